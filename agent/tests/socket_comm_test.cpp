/*
 * These tests drive the agent's sending side over real loopback connections and check what
 * arrives, what is reported back and what is left in the agent folder. A typical test makes a
 * folder fixture, starts a server on a port the system picks, builds a sender from a context for
 * that folder, sends one message and compares the result, the error text and the files.
 * AgentMessageReceiver decodes whole messages and can be told to misbehave, while ScriptedServer
 * answers with raw bytes for replies the receiver would not give. The later tests go through
 * CTovikSocketManager and the notice functions, which choose between two server addresses.
 */
#include "agent/TovikSocketComm.h"

#include <gtest/gtest.h>

#include <thread>

#include "agent/AgentNotices.h"
#include "agent/tests/AgentTestFiles.h"
#include "peers/receiver/AgentMessageReceiver.h"
#include "platform/net/HostInfo.h"
#include "platform/net/TcpListener.h"

namespace {

using namespace agent_testing;
using peers::receiver::AgentMessageReceiver;
using peers::receiver::PayloadKind;
using peers::receiver::ReceiverAction;
using std::chrono::milliseconds;

// Upper bound for the waits on the server side. It is longer than the client time-outs used here
// (2000 ms at most), so the client gives up first and a scripted server sees the connection end
// instead of running into its own limit.
constexpr milliseconds kWait{5000};

// Keeps a failing exchange short and drops the pause at closing. Tests that count on a time-out
// being reached lower receiveTimeout further in their own copy of the context.
AgentTimings ShortTimings() {
  AgentTimings t;
  t.connectTimeout = milliseconds(2000);
  t.sendTimeout = milliseconds(2000);
  t.receiveTimeout = milliseconds(2000);
  t.closeDelay = milliseconds(0);
  return t;
}

// The address and the name given here are the values the framing test expects back in header
// fields 1 and 2, so change them together.
AgentExchangeContext Context(const AgentFolderFixture& f) {
  return AgentExchangeContext{f.folder(), "10.9.8.7", "filer-one", ShortTimings()};
}

// A port on 127.0.0.1 where nothing listens (taken and released again).
uint16_t ClosedPort() {
  // Port 0 lets the system pick a free port. The number is read while the listener still holds it,
  // and the listener's destructor gives it up on return.
  platform::net::TcpListener l;
  EXPECT_TRUE(l.Listen("127.0.0.1", 0, 1));
  return l.LocalPort();
}

// A server scripted byte by byte: answers the length with `first`, then, when
// `final` is set, reads headers and payload and answers with it.
class ScriptedServer {
 public:
  // Listening starts before the thread does, so port() is valid and a client can connect as soon
  // as the constructor returns. The thread takes copies of both answers because the constructor's
  // parameters are gone while it still runs.
  ScriptedServer(std::string first, std::optional<std::string> final) {
    EXPECT_TRUE(listener_.Listen("127.0.0.1", 0, 1));
    thread_ = std::thread([this, first, final] {
      auto s = listener_.Accept(kWait);
      if (!s) return;
      char length[4];
      if (!s->RecvExact(length, 4, kWait)) return;
      // An empty first answer sends nothing, which leaves the client waiting for its reply to the
      // length.
      if (!first.empty()) s->SendAll(first.data(), first.size(), kWait);
      if (!final) {
        // Hold the connection open without a word until the client gives up.
        char sink[4096];
        while (s->Recv(sink, sizeof sink, kWait) > 0) {
        }
        return;
      }
      // The length comes low byte first, and the two bytes used here cover payloads up to 65535
      // bytes. A 50-byte notice gives 50 | (0 << 8) = 50. The casts keep bytes above 127 from
      // turning negative.
      const uint32_t n = static_cast<unsigned char>(length[0]) | (static_cast<unsigned char>(length[1]) << 8);
      // Three header fields of 260 bytes come before the payload, so a 50-byte notice makes 780 +
      // 50 = 830 bytes. The final answer goes out only after all of them were read.
      std::string rest(3 * 260 + n, '\0');
      if (s->RecvExact(rest.data(), rest.size(), kWait)) {
        s->SendAll(final->data(), final->size(), kWait);
      }
    });
  }
  ~ScriptedServer() {
    listener_.Stop();
    // The thread uses listener_, and destroying a std::thread that is still joinable ends the
    // process, so the join must come before the members go.
    thread_.join();
  }
  uint16_t port() const { return listener_.LocalPort(); }

 private:
  platform::net::TcpListener listener_;
  std::thread thread_;
};

// Fills an answer with NUL bytes to 12, so "ACKNOW" becomes six letters and six NULs.
std::string Padded(const std::string& word) {
  std::string r = word;
  r.resize(12, '\0');
  return r;
}

TEST(TovikSocketCommTest, ControlMessageFraming) {
  AgentFolderFixture f;
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  CTovikSocketComm comm(Context(f));
  // Starting with a text shows that a successful send clears the caller's error instead of leaving
  // it as it was.
  std::string error = "stale";
  ASSERT_TRUE(comm.SendControlMessage(BuildNoticePayload(true), "127.0.0.1", std::to_string(receiver.Port()), error));
  EXPECT_EQ(error, "");
  ASSERT_TRUE(receiver.WaitForMessages(1, kWait));
  const auto m = receiver.Messages().at(0);
  EXPECT_TRUE(m.acknowledged);
  EXPECT_EQ(m.announcedLength, 50);
  EXPECT_EQ(m.field1, "10.9.8.7");   // the filer's address in the host-name field
  EXPECT_EQ(m.field2, "filer-one");  // and its name in the address field
  EXPECT_EQ(m.field3, "N/A");
  EXPECT_EQ(m.kind, PayloadKind::kStartNotice);
  // Ten characters and 40 NULs make the 50 bytes announced above. std::string compares by length,
  // so the trailing NULs count too.
  EXPECT_EQ(m.payload, std::string("STAT//AGNT") + std::string(40, '\0'));
}

TEST(TovikSocketCommTest, EventBatchNamesThisComputerInField3) {
  AgentFolderFixture f;
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  CTovikSocketComm comm(Context(f));
  comm.SetHostFacts("AGENT01", "10.0.0.5");
  // 200000 bytes: more than three 64 KiB pieces.
  std::string payload(200000, '\0');
  // Since 7 is odd the pattern runs through all 256 byte values, starting with NUL, so a sender
  // that handled the payload as text would cut it short. The size is three pieces of 65536 bytes
  // and a rest of 3392.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(comm.SendEventBatch(payload, "127.0.0.1", std::to_string(receiver.Port())));
  ASSERT_TRUE(receiver.WaitForMessages(1, kWait));
  const auto m = receiver.Messages().at(0);
  // Only the event batch carries the host facts in this field; a control message has the plain
  // "N/A".
  EXPECT_EQ(m.field3, "N/A(AGENT01~10.0.0.5");
  EXPECT_EQ(m.payload, payload);
}

TEST(TovikSocketCommTest, HostFactsFromThisHost) {
  AgentFolderFixture f;
  CTovikSocketComm comm(Context(f));
  EXPECT_EQ(comm.ComputerName(), platform::net::ShortHostName());
  EXPECT_EQ(comm.ComputerName().find('.'), std::string::npos);
  const auto addresses = platform::net::LocalIPv4Addresses();
  // A machine without an IPv4 address reports an empty text, so the test also holds there.
  EXPECT_EQ(comm.ReportedAddress(), addresses.empty() ? "" : addresses.front());
}

TEST(TovikSocketCommTest, ReportedAddressFromConnectSettings) {
  struct Case {
    std::string connect;
    std::vector<std::string> addresses;
    std::string reported;
  };
  const Case cases[] = {
      {"\\\\10.0.0.5", {"192.168.1.9", "10.0.0.5"}, "10.0.0.5"},
      {"\\\\10.0.0.7", {"192.168.1.9", "10.0.0.5"}, "192.168.1.9"},
      {"\\\\agenthost", {"192.168.1.9", "10.0.0.5"}, "192.168.1.9"},
      {"", {"192.168.1.9"}, "192.168.1.9"},
      {"\\\\10.0.0.5", {}, ""},
      // An exact match wins over an address that is only part of the text.
      {"\\\\10.0.0.55", {"10.0.0.5", "10.0.0.55"}, "10.0.0.55"},
      // The text is searched after its first character.
      {"10.0.0.5", {"192.168.1.9", "0.0.0.5"}, "0.0.0.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseReportedAddress(c.connect, c.addresses), c.reported) << c.connect;
  }

  AgentFolderFixture f;
  WriteBytes(f.File("ConSett.txt"), CountedText("\\\\127.0.0.1"));
  CTovikSocketComm comm(Context(f));
  const auto addresses = platform::net::LocalIPv4Addresses();
  // The expected value comes from the same choice function, so the check does not depend on which
  // addresses this machine has or whether loopback is among them.
  EXPECT_EQ(comm.ReportedAddress(), ChooseReportedAddress("\\\\127.0.0.1", addresses));
}

// Port 0 stands for a text that gives no usable port: empty, above 65535 or an unknown service
// name. Leading digits are enough, so "3000x" still gives 3000. The "http" case needs the system's
// service names to be available.
TEST(TovikSocketCommTest, PortTextsAndHeaderFields) {
  EXPECT_EQ(ParseServerPort("3000"), 3000);
  EXPECT_EQ(ParseServerPort("3000x"), 3000);
  EXPECT_EQ(ParseServerPort("70000"), 0);
  EXPECT_EQ(ParseServerPort(""), 0);
  EXPECT_EQ(ParseServerPort("http"), 80);
  EXPECT_EQ(ParseServerPort("no-such-service-here"), 0);

  EXPECT_EQ(BuildHeaderField("N/A"), std::string("N/A") + std::string(257, '\0'));
  // The two UTF-8 bytes of the last letter become the single byte E9, so four characters and 256
  // NULs fill the 260-byte field.
  EXPECT_EQ(BuildHeaderField("caf\xC3\xA9"), std::string("caf\xE9") + std::string(256, '\0'));
  const std::string longText(300, 'x');
  // A long text is cut to 259 characters so that the field still ends with a NUL.
  EXPECT_EQ(BuildHeaderField(longText), std::string(259, 'x') + '\0');
}

TEST(TovikSocketCommTest, DeniedEmptiesTheRuleSet) {
  AgentFolderFixture f;
  WriteBytes(f.File("Sett.ndr"), "rules");
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  receiver.SetDefaultAction(ReceiverAction::kDeny);
  CTovikSocketComm comm(Context(f));
  std::string error;
  EXPECT_FALSE(comm.SendControlMessage(BuildNoticePayload(false), "127.0.0.1", std::to_string(receiver.Port()), error));
  EXPECT_EQ(error, "going in DENIED case");
  // The rule file has to remain, with no content. Checking that it exists matters because an empty
  // read alone might not tell an emptied file from a missing one.
  ASSERT_TRUE(Exists(f.File("Sett.ndr")));
  EXPECT_EQ(ReadBytes(f.File("Sett.ndr")), "");
  EXPECT_NE(f.Log().find("refused"), std::string::npos);
}

TEST(TovikSocketCommTest, OnlyTheFirstSixBytesDecideARefusal) {
  struct Case {
    std::string first;
    bool refused;
  };
  const Case cases[] = {
      {"DENIED and more", true},
      {Padded("denied"), false},
      {Padded("ACKNOW"), false},
      {"", false},  // no answer at all is not a refusal either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    AgentFolderFixture f;
    WriteBytes(f.File("Sett.ndr"), "rules");
    AgentExchangeContext ctx = Context(f);
    // In the case without a first answer the client waits this time out before it goes on to the
    // header and payload, so a short value keeps the test quick.
    ctx.timings.receiveTimeout = milliseconds(300);
    // A refused client sends nothing more, so that server gets no final answer and just reads
    // until the connection ends. The other cases need the final ACKNOW to succeed.
    ScriptedServer server(c.first, c.refused ? std::nullopt : std::optional<std::string>(Padded("ACKNOW")));
    CTovikSocketComm comm(ctx);
    std::string error;
    const bool ok = comm.SendControlMessage(BuildNoticePayload(true), "127.0.0.1", std::to_string(server.port()), error);
    EXPECT_EQ(ok, !c.refused);
    EXPECT_EQ(error, c.refused ? "going in DENIED case" : "");
    EXPECT_EQ(ReadBytes(f.File("Sett.ndr")), c.refused ? "" : "rules");
  }
}

TEST(TovikSocketCommTest, FailuresWithoutTheFinalAcknow) {
  AgentFolderFixture f;
  WriteBytes(f.File("Sett.ndr"), "rules");
  const std::string payload = BuildNoticePayload(true);
  std::string error;
  {
    // Closed without answering the length: not a refusal, but not delivered.
    AgentMessageReceiver receiver;
    ASSERT_TRUE(receiver.Start());
    receiver.SetDefaultAction(ReceiverAction::kCloseWithoutReply);
    CTovikSocketComm comm(Context(f));
    EXPECT_FALSE(comm.SendControlMessage(payload, "127.0.0.1", std::to_string(receiver.Port()), error));
    // Only the refusal text is ruled out here; the exact error for this case is left open.
    EXPECT_NE(error, "going in DENIED case");
    EXPECT_EQ(ReadBytes(f.File("Sett.ndr")), "rules");
  }
  {
    // Took the whole message, dropped the connection before the final answer.
    AgentMessageReceiver receiver;
    ASSERT_TRUE(receiver.Start());
    receiver.SetDefaultAction(ReceiverAction::kDropBeforeFinalAck);
    CTovikSocketComm comm(Context(f));
    EXPECT_FALSE(comm.SendControlMessage(payload, "127.0.0.1", std::to_string(receiver.Port()), error));
    EXPECT_EQ(error, "final ACKNOW not received");
  }
  {
    // Accepts and never says a word: the receive time-out ends it.
    AgentExchangeContext ctx = Context(f);
    ctx.timings.receiveTimeout = milliseconds(200);
    // With neither answer scripted, the client passes the missing first reply, sends everything
    // and fails at the final one, which is why the error names the final ACKNOW.
    ScriptedServer silent("", std::nullopt);
    CTovikSocketComm comm(ctx);
    EXPECT_FALSE(comm.SendControlMessage(payload, "127.0.0.1", std::to_string(silent.port()), error));
    EXPECT_EQ(error, "final ACKNOW not received");
  }
  {
    CTovikSocketComm comm(Context(f));
    EXPECT_FALSE(comm.SendControlMessage(payload, "127.0.0.1", std::to_string(ClosedPort()), error));
    EXPECT_EQ(error, "connect failed");
    // An empty address and an empty port are reported just like a port where nobody listens.
    EXPECT_FALSE(comm.SendControlMessage(payload, "", "3000", error));
    EXPECT_EQ(error, "connect failed");
    EXPECT_FALSE(comm.SendControlMessage(payload, "127.0.0.1", "", error));
    EXPECT_EQ(error, "connect failed");
  }
}

TEST(TovikSocketCommTest, EmptyFilerAddressStopsBeforeTheHeader) {
  AgentFolderFixture f;
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  AgentExchangeContext ctx = Context(f);
  ctx.filerAddress.clear();
  CTovikSocketComm comm(ctx);
  std::string error;
  EXPECT_FALSE(comm.SendControlMessage(BuildNoticePayload(true), "127.0.0.1", std::to_string(receiver.Port()), error));
  EXPECT_EQ(error, "strHostName IsEmpty");
  receiver.Stop();  // lets the receiver finish with the connection
  // Holds both when the receiver recorded nothing and when it recorded a message that broke off.
  for (const auto& m : receiver.Messages()) EXPECT_FALSE(m.complete);
}

TEST(TovikSocketCommTest, SecondAddressFirstThenTheFirst) {
  AgentFolderFixture f;
  AgentMessageReceiver onFirst;
  ASSERT_TRUE(onFirst.Start("127.0.0.1"));
  const std::string port = std::to_string(onFirst.Port());
  {
    // Nothing listens on 127.0.0.2 with that port: the first address takes it.
    CTovikSocketManager sender(Context(f));
    sender.SetServerSettings({"127.0.0.1", "127.0.0.2", port});
    std::string error;
    EXPECT_TRUE(sender.SendControlToServers(BuildNoticePayload(true), error));
    EXPECT_EQ(onFirst.Messages().size(), 1u);
  }
  AgentMessageReceiver onSecond;
  if (!onSecond.Start("127.0.0.2", onFirst.Port())) GTEST_SKIP() << "127.0.0.2 unavailable";
  {
    CTovikSocketManager sender(Context(f));
    sender.SetServerSettings({"127.0.0.1", "127.0.0.2", port});
    // The explicit length of 8 is needed because the literal contains NULs; without it the string
    // would end after the first byte.
    EXPECT_TRUE(sender.SendEventBatchToServers(std::string("\x02\0\0\0#\0#\0", 8)));
    EXPECT_EQ(onSecond.Messages().size(), 1u);
    // Still the one message from the block above.
    EXPECT_EQ(onFirst.Messages().size(), 1u);  // never contacted
  }
}

TEST(AgentNoticesTest, NoticeRecordAndServerChoice) {
  AgentFolderFixture f;
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  const std::string port = std::to_string(receiver.Port());
  f.WriteCommSett("127.0.0.1", "127.0.0.2", port);

  EXPECT_TRUE(SendAgentNotice(Context(f), true));
  // The record holds the second address, the first address, the port, 1 or 0 for the outcome and
  // the error text, one per line. It is read before the next notice because each notice replaces
  // it.
  EXPECT_EQ(ReadBytes(f.File("myTempEmail.txt")), "127.0.0.2\n127.0.0.1\n" + port + "\n1\n\n");
  EXPECT_TRUE(SendAgentNotice(Context(f), false));
  ASSERT_TRUE(receiver.WaitForMessages(2, kWait));
  EXPECT_EQ(receiver.Messages()[0].kind, PayloadKind::kStartNotice);
  EXPECT_EQ(receiver.Messages()[1].kind, PayloadKind::kStopNotice);
  EXPECT_EQ(receiver.Messages()[1].payload, std::string("STOP//AGNT") + std::string(40, '\0'));

  receiver.Stop();
  EXPECT_FALSE(SendAgentNotice(Context(f), false));
  EXPECT_EQ(ReadBytes(f.File("myTempEmail.txt")), "127.0.0.2\n127.0.0.1\n" + port + "\n0\nconnect failed\n");
}

TEST(AgentNoticesTest, NoticeWithoutServerSettings) {
  AgentFolderFixture f;
  EXPECT_FALSE(SendAgentNotice(Context(f), true));
  // Without settings both addresses and the port are empty lines, and the failure is still
  // recorded.
  EXPECT_EQ(ReadBytes(f.File("myTempEmail.txt")), "\n\n\n0\nconnect failed\n");
}

TEST(AgentNoticesTest, FilerStatus) {
  // The payload is 50 bytes longer than the status text: 12 for the prefix, 9 for "Connected" and
  // 38 NULs make 59.
  EXPECT_EQ(BuildFilerStatusPayload("Connected"), std::string("FILER_INFO//Connected") + std::string(38, '\0'));
  AgentFolderFixture f;
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  // The result is 0 here and also after a real send below, so only the receiver's messages show
  // whether something went out.
  EXPECT_EQ(SendFilerStatus(Context(f), "Connected"), 0);  // no settings file: nothing sent
  f.WriteCommSett("127.0.0.1", "127.0.0.1", std::to_string(receiver.Port()));
  EXPECT_EQ(SendFilerStatus(Context(f), "Connetion error : timed out"), 0);
  ASSERT_TRUE(receiver.WaitForMessages(1, kWait));
  const auto m = receiver.Messages().at(0);
  EXPECT_EQ(m.kind, PayloadKind::kFilerStatus);
  EXPECT_EQ(m.filerStatus, "Connetion error : timed out");
  EXPECT_EQ(m.announcedLength, 27 + 50);
  EXPECT_EQ(m.field3, "N/A");
  // One message in all: the first call sent none, and naming the same server twice does not
  // deliver the status twice.
  EXPECT_EQ(receiver.Messages().size(), 1u);
}

}  // namespace
