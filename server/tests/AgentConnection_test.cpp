// The agents' endpoint on real sockets: the reading rules, the replies on
// the wire, the limits, and the agent's own client at the other end.
#include <poll.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "agent/TovikSocketComm.h"
#include "platform/net/TcpSocket.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/text/ByteReader.h"
#include "server/TovikSocketCommServer.h"

namespace {

using namespace std::chrono_literals;
using platform::net::TcpSocket;

// Upper bound for a single wait. It is longer than the receive time-outs these tests give the
// server (300 ms to 4 s), so a stalled connection is ended by the server before the test gives up
// on it.
constexpr std::chrono::milliseconds kWait{5000};

// Polls on the calling thread, about every 10 ms. The condition is checked before the clock, so
// one that already holds succeeds even with a limit of zero.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// No delay before binding, so tests start at once, and time-outs of 2 s, well under kWait. Fields
// not set here keep the defaults of ServerTimings.
ServerTimings ShortTimings() {
  ServerTimings t;
  t.bindDelay = 0ms;
  t.receiveTimeout = 2000ms;
  t.sendTimeout = 2000ms;
  return t;
}

// Owner that copies each message it is handed, so a test can inspect it after the server's call
// has ended. Server threads fill the lists while the test thread reads them: mutex_ guards the
// lists and both switches, and changed_ announces a new dispatch as well as a change of the hold.
class RecordingOwner : public AgentMessageOwner {
 public:
  // The copy is made whatever the answer, so Prepared() counts how often the server asked, not how
  // many messages were accepted. On false the server withholds the final reply and does not call
  // Dispatch.
  bool PrepareAcknowledge(AgentMessage& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    prepared_.push_back(message);
    return acknowledge_;
  }
  void AbandonMessage(AgentMessage& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_.push_back(message);
  }
  // The message is recorded and announced before the call may block, so WaitDispatched returns
  // while the serving thread is still held in here. This is how a test keeps a serving thread busy
  // for as long as it needs.
  void Dispatch(AgentMessage& message) override {
    std::unique_lock<std::mutex> lock(mutex_);
    dispatched_.push_back(message);
    changed_.notify_all();
    // The wait gives up mutex_ while it sleeps; otherwise HoldDispatch(false) could not take the
    // lock to end it, nor could Dispatched() read the list. With no hold set the predicate is true
    // and the call returns at once.
    changed_.wait(lock, [this] { return !holdDispatch_; });
  }

  void SetAcknowledge(bool value) {
    std::lock_guard<std::mutex> lock(mutex_);
    acknowledge_ = value;
  }
  void HoldDispatch(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdDispatch_ = hold;
    // Two kinds of waiter share changed_, a held Dispatch and WaitDispatched, so waking just one
    // could wake the wrong one.
    changed_.notify_all();
  }
  // The count is the total since the owner was created, not the number of new messages: a test
  // that has seen one message and waits for the next passes 2.
  bool WaitDispatched(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] { return dispatched_.size() >= count; });
  }
  std::vector<AgentMessage> Prepared() {
    std::lock_guard<std::mutex> lock(mutex_);
    return prepared_;
  }
  std::vector<AgentMessage> Dispatched() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dispatched_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool acknowledge_ = true;
  bool holdDispatch_ = false;
  std::vector<AgentMessage> prepared_, abandoned_, dispatched_;
};

// Runs a real server for each test and reaches it over loopback. The server keeps a pointer to
// owner_ and a callback that uses logMutex_ and log_. Those two are declared after server_ and so
// destroyed before it, which is why TearDown stops the server while they still exist.
class AgentConnectionTest : public ::testing::Test {
 protected:
  void StartServer(ServerTimings timings = ShortTimings()) {
    server_ = std::make_unique<CTovikSocketCommServer>(timings);
    // Owner and log are set before Start, so the first connection already finds both.
    server_->SetOwner(&owner_);
    server_->SetLog([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex_);
      log_.push_back(line);
    });
    // Port 0 asks the system for a free port, so tests do not compete for a fixed number. The real
    // number exists once the socket is bound, hence the wait before BoundPort(). A failed ASSERT
    // leaves only this helper, not the test, and port_ then stays 0.
    ASSERT_TRUE(server_->Start("0"));
    ASSERT_TRUE(server_->WaitUntilListening(kWait));
    port_ = server_->BoundPort();
  }
  void TearDown() override {
    // Release first: a test that failed while holding Dispatch would leave a serving thread
    // blocked, and Stop would run into its limit.
    owner_.HoldDispatch(false);
    if (server_) {
      EXPECT_TRUE(server_->Stop(kWait));
    }
  }
  TcpSocket Connect() {
    TcpSocket s = TcpSocket::Connect("127.0.0.1", port_, kWait);
    // EXPECT because gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(s.IsOpen()) << s.ErrorText();
    return s;
  }
  // The four bytes that open an exchange. The number counts the payload alone, not the three
  // header fields: Length(10) goes with the ten characters of STAT//AGNT.
  static std::string Length(int32_t n) {
    std::string out;
    platform::text::AppendInt32(out, n);
    return out;
  }
  // Header fields have a fixed width, so a short text is filled up with NUL bytes; resize would
  // cut a longer one.
  static std::string Field(const std::string& text) {
    std::string out = text;
    out.resize(kAgentHeaderFieldBytes, '\0');
    return out;
  }
  // Everything the server sends until it closes.
  static std::string ReadToClose(TcpSocket& s) {
    std::string out;
    char buf[256];
    for (;;) {
      const int n = s.Recv(buf, sizeof buf, kWait);
      // A close, an error and a time-out all end the loop, so the result alone does not tell a
      // close from kWait of silence.
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
  }

  platform::paths::TestSysRoot root_;
  RecordingOwner owner_;
  std::unique_ptr<CTovikSocketCommServer> server_;
  uint16_t port_ = 0;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

// The explicit 12 keeps the six NUL bytes after the six letters. Built from the literal alone, the
// string would end at the first NUL and match no reply.
const std::string kAck("ACKNOW\0\0\0\0\0\0", 12);

TEST_F(AgentConnectionTest, OneMessageWithBothRepliesOnTheWire) {
  StartServer();
  std::string payload = "FILER_INFO//Connected";
  // The text has 21 characters; the NUL bytes that fill it up to the announced 59 belong to the
  // payload and must reach the owner too.
  payload.resize(59, '\0');
  TcpSocket s = Connect();
  ASSERT_TRUE(s.SendAll(Length(59).data(), 4, kWait));
  char reply[12];
  ASSERT_TRUE(s.RecvExact(reply, sizeof reply, kWait));
  EXPECT_EQ(std::string(reply, 12), kAck);
  // Header texts are single bytes: 0xE9 is "é".
  const std::string headers = Field("10.9.8.7") + Field("filer-\xE9") + Field("N/A");
  ASSERT_TRUE(s.SendAll(headers.data(), headers.size(), kWait));
  ASSERT_TRUE(s.SendAll(payload.data(), payload.size(), kWait));
  EXPECT_EQ(ReadToClose(s), kAck);

  // The server replies and closes without waiting for Dispatch to return, so having read the final
  // reply does not mean the message is recorded yet.
  ASSERT_TRUE(owner_.WaitDispatched(1));
  const AgentMessage m = owner_.Dispatched()[0];
  EXPECT_EQ(m.host, "10.9.8.7");
  // The single byte 0xE9 arrives as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(m.address, "filer-\xC3\xA9");
  EXPECT_EQ(m.domain, "N/A");
  // The peer comes from the connection, unlike host, which repeats what the sender wrote in its
  // header.
  EXPECT_EQ(m.peer, "127.0.0.1");
  EXPECT_EQ(m.payload, payload);
  EXPECT_EQ(m.kind, AgentPayloadKind::kFilerStatus);
}

TEST_F(AgentConnectionTest, TheFirstReadTakesOnlyTheLength) {
  StartServer();
  // A sender that does not wait for the first reply: nothing of its header
  // may be lost to the length's read.
  const std::string payload(200000, 'p');
  const std::string all = Length(static_cast<int32_t>(payload.size())) + Field("h") + Field("a") + Field("d") + payload;
  TcpSocket s = Connect();
  // One send carries everything, so header and payload bytes may already be waiting when the
  // server reads the length. A read of more than four bytes would shift the fields that follow.
  ASSERT_TRUE(s.SendAll(all.data(), all.size(), kWait));
  EXPECT_EQ(ReadToClose(s), kAck + kAck);
  ASSERT_TRUE(owner_.WaitDispatched(1));
  const AgentMessage m = owner_.Dispatched()[0];
  EXPECT_EQ(m.host, "h");
  EXPECT_EQ(m.domain, "d");
  EXPECT_EQ(m.payload, payload);
  EXPECT_EQ(m.kind, AgentPayloadKind::kEventBatch);
}

// An unacceptable length gets no reply at all, while an acceptable one gets the first reply even
// if the rest never comes. With the limit at 1000, 1001 is the smallest length refused for its
// size, and 49 of 50 payload bytes is one short. The 300 ms time-out keeps the stalled cases
// quick.
TEST_F(AgentConnectionTest, BadLengthsAndShortExchangesDispatchNothing) {
  ServerTimings timings = ShortTimings();
  timings.maxPayloadBytes = 1000;
  timings.receiveTimeout = 300ms;
  StartServer(timings);
  struct Case {
    const char* name;
    std::string sent;
    std::string replies;
  } cases[] = {
      {"length 0", Length(0), ""},
      {"negative length", Length(-5), ""},
      {"over the limit", Length(1001), ""},
      {"closed after the length", Length(50), kAck},
      {"stalled in the headers", Length(50) + Field("h"), kAck},
      {"short payload", Length(50) + Field("h") + Field("a") + Field("d") + std::string(49, 'x'), kAck},
  };
  for (const Case& c : cases) {
    TcpSocket s = Connect();
    ASSERT_TRUE(s.SendAll(c.sent.data(), c.sent.size(), kWait)) << c.name;
    // This case has to close from the client's side, so it reads the first reply itself and skips
    // the common check, which would wait for the server to close.
    if (std::string(c.name) == "closed after the length") {
      char reply[12];
      ASSERT_TRUE(s.RecvExact(reply, 12, kWait));
      s.Close();
      continue;
    }
    EXPECT_EQ(ReadToClose(s), c.replies) << c.name;  // the stalled ones end by the time-out
  }
  // One that arrives whole afterwards is still served.
  TcpSocket s = Connect();
  const std::string ok = Length(10) + Field("h") + Field("a") + Field("d") + "STAT//AGNT";
  ASSERT_TRUE(s.SendAll(ok.data(), ok.size(), kWait));
  EXPECT_EQ(ReadToClose(s), kAck + kAck);
  ASSERT_TRUE(owner_.WaitDispatched(1));
  // Exactly one message in total, so none of the six cases above was dispatched.
  EXPECT_EQ(owner_.Dispatched().size(), 1u);
  EXPECT_EQ(owner_.Dispatched()[0].kind, AgentPayloadKind::kStartNotice);
  const auto log = Log();
  // Of the six cases only the length over the limit leaves a log line; zero, negative, closed and
  // stalled exchanges are dropped silently.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("1001 bytes from 127.0.0.1 refused"), std::string::npos) << log[0];
}

TEST_F(AgentConnectionTest, AMessageTheOwnerCannotKeepGetsNoFinalReply) {
  StartServer();
  owner_.SetAcknowledge(false);
  TcpSocket s = Connect();
  const std::string all = Length(8) + Field("h") + Field("a") + Field("d") + std::string("\x02\0\0\0#\0#\0", 8);
  ASSERT_TRUE(s.SendAll(all.data(), all.size(), kWait));
  EXPECT_EQ(ReadToClose(s), kAck);
  // The owner was asked once and refused, and the connection closed after the first reply alone.
  EXPECT_EQ(owner_.Prepared().size(), 1u);
  EXPECT_TRUE(owner_.Dispatched().empty());
}

TEST_F(AgentConnectionTest, TheAgentsClientAtTheOtherEnd) {
  StartServer();
  const std::string folder = root_.path() + "/agent";
  std::filesystem::create_directories(folder);
  AgentTimings timings;
  timings.closeDelay = 0ms;
  CTovikSocketComm comm(AgentExchangeContext{folder, "10.9.8.7", "filer-one", timings});
  comm.SetHostFacts("AGENT01", "127.0.0.1");

  std::string error;
  std::string notice = "STOP//AGNT";
  // The client is given the notice already filled to 50 bytes; the server still recognises it by
  // the text before the first NUL.
  notice.resize(50, '\0');
  ASSERT_TRUE(comm.SendControlMessage(notice, "127.0.0.1", std::to_string(port_), error)) << error;
  const std::string batch = std::string("\x02\0\0\0#\0#\0", 8);
  ASSERT_TRUE(comm.SendEventBatch(batch, "127.0.0.1", std::to_string(port_))) << comm.LastError();
  ASSERT_TRUE(owner_.WaitDispatched(2));
  const auto messages = owner_.Dispatched();
  EXPECT_EQ(messages[0].kind, AgentPayloadKind::kStopNotice);
  EXPECT_EQ(messages[0].host, "10.9.8.7");
  EXPECT_EQ(messages[0].address, "filer-one");
  EXPECT_EQ(messages[0].domain, "N/A");
  EXPECT_EQ(messages[1].kind, AgentPayloadKind::kEventBatch);
  // Unlike the notice above, whose domain is a bare N/A, a batch also carries the name passed to
  // SetHostFacts.
  EXPECT_EQ(messages[1].domain, "N/A(AGENT01~127.0.0.1");
  EXPECT_EQ(messages[1].payload, batch);

  // Without the final reply the agent keeps its batch.
  owner_.SetAcknowledge(false);
  EXPECT_FALSE(comm.SendEventBatch(batch, "127.0.0.1", std::to_string(port_)));
}

TEST_F(AgentConnectionTest, ServingThreadsAreBoundedAndStopWaitsForThem) {
  ServerTimings timings = ShortTimings();
  timings.maxConnections = 1;
  StartServer(timings);
  owner_.HoldDispatch(true);
  const std::string message = Length(10) + Field("h") + Field("a") + Field("d") + "STAT//AGNT";
  TcpSocket first = Connect();
  ASSERT_TRUE(first.SendAll(message.data(), message.size(), kWait));
  // The client sees both replies and the close although Dispatch is still held, so only the
  // serving thread stays occupied.
  EXPECT_EQ(ReadToClose(first), kAck + kAck);
  ASSERT_TRUE(owner_.WaitDispatched(1));  // its thread is still busy

  // The second is read whole without a thread, then waits for one: its
  // final reply does not come while the only serving thread is busy.
  TcpSocket second = Connect();
  ASSERT_TRUE(second.SendAll(message.data(), message.size(), kWait));
  char reply[12];
  ASSERT_TRUE(second.RecvExact(reply, sizeof reply, kWait));
  EXPECT_EQ(std::string(reply, 12), kAck);
  ASSERT_TRUE(WaitFor([&] { return server_->WaitingMessages() == 1; }, kWait));
  // -1 is a time-out on a connection that is still open; a close by the server would give 0.
  EXPECT_EQ(second.Recv(reply, sizeof reply, 300ms), -1);
  // The first connection still counts while its thread is in Dispatch, although its client has
  // already seen the close.
  EXPECT_EQ(server_->ActiveConnections(), 2u);
  EXPECT_EQ(server_->ServingThreads(), 1u);

  // A stop does not wait past its grace for a thread that is still busy;
  // the waiting message is closed without its final reply (its agent keeps it).
  EXPECT_FALSE(server_->Stop(100ms));
  // Empty because the first reply was read above, so any byte here would be part of a final reply.
  EXPECT_EQ(ReadToClose(second), "");
  owner_.HoldDispatch(false);
  // Stop may be called again after it ran out of time. With the hold released the thread finishes
  // and this call succeeds; TearDown then calls it once more.
  EXPECT_TRUE(server_->Stop(kWait));
  EXPECT_EQ(server_->ActiveConnections(), 0u);
  EXPECT_EQ(owner_.Dispatched().size(), 1u);
  EXPECT_EQ(owner_.Prepared().size(), 1u);
}

// Peers that connect and send nothing, or stop inside the length, the
// headers or the payload, each from the same address.
struct Stallers {
  // Grouped by where the sender stopped, since the reply expected at the end depends on it.
  std::vector<TcpSocket> idle, inLength, inHeader, inPayload;

  // The pointers lead into the vectors, and a later push_back may move the sockets, so the list is
  // built anew for each use and not kept.
  std::vector<TcpSocket*> All() {
    std::vector<TcpSocket*> out;
    for (auto* group : {&idle, &inLength, &inHeader, &inPayload})
      for (TcpSocket& s : *group) out.push_back(&s);
    return out;
  }
  // None of them has been closed by the server.
  bool AllStillOpen() {
    for (TcpSocket* s : All()) {
      pollfd p{s->Descriptor(), POLLRDHUP, 0};  // a first reply may wait unread
      // Besides the requested POLLRDHUP, poll reports POLLHUP and POLLERR unasked, so a reset
      // connection counts as closed too. The zero time-out makes this a look at the present state
      // without waiting.
      if (::poll(&p, 1, 0) != 0) return false;
    }
    return true;
  }
};

// 200 idle, 3 in the length, 5 in the headers and 5 in the payload make 213 open connections
// against two serving threads. If a stalled connection took a thread, the agent's messages would
// not get through.
TEST_F(AgentConnectionTest, IdleAndStalledConnectionsHoldNoThreadAndEndByTheTimeOut) {
  ServerTimings timings = ShortTimings();
  timings.maxConnections = 2;
  // Long enough for the agent's two exchanges to finish while the stalled connections are still
  // open, yet below kWait.
  timings.receiveTimeout = 4000ms;
  StartServer(timings);
  auto connect = [&] {
    TcpSocket s = TcpSocket::Connect("127.0.0.1", port_, kWait);
    EXPECT_TRUE(s.IsOpen()) << s.ErrorText();
    return s;
  };
  Stallers stallers;
  for (int i = 0; i < 200; ++i) stallers.idle.push_back(connect());
  for (int i = 0; i < 3; ++i) {
    stallers.inLength.push_back(connect());
    // Two of the four length bytes, so the server cannot know the size yet and sends no reply.
    ASSERT_TRUE(stallers.inLength.back().SendAll(Length(100).data(), 2, kWait));
  }
  const std::string partialHeader = Length(100) + Field("h").substr(0, 120);
  const std::string partialPayload = Length(100) + Field("h") + Field("a") + Field("d") + std::string(60, 'x');
  for (int i = 0; i < 5; ++i) {
    stallers.inHeader.push_back(connect());
    ASSERT_TRUE(stallers.inHeader.back().SendAll(partialHeader.data(), partialHeader.size(), kWait));
    stallers.inPayload.push_back(connect());
    ASSERT_TRUE(stallers.inPayload.back().SendAll(partialPayload.data(), partialPayload.size(), kWait));
  }
  const size_t stalled = stallers.All().size();
  ASSERT_TRUE(WaitFor([&] { return server_->ActiveConnections() == stalled; }, kWait));

  // The agent's own client gets through while all of them are open.
  const std::string folder = root_.path() + "/agent";
  std::filesystem::create_directories(folder);
  AgentTimings agent;
  agent.closeDelay = 0ms;
  CTovikSocketComm comm(AgentExchangeContext{folder, "10.9.8.7", "filer-one", agent});
  comm.SetHostFacts("AGENT01", "127.0.0.1");
  std::string error;
  std::string notice = "STAT//AGNT";
  notice.resize(50, '\0');
  ASSERT_TRUE(comm.SendControlMessage(notice, "127.0.0.1", std::to_string(port_), error)) << error;
  const std::string batch(300000, 'b');
  ASSERT_TRUE(comm.SendEventBatch(batch, "127.0.0.1", std::to_string(port_))) << comm.LastError();
  ASSERT_TRUE(owner_.WaitDispatched(2));
  EXPECT_EQ(owner_.Dispatched()[0].kind, AgentPayloadKind::kStartNotice);
  EXPECT_EQ(owner_.Dispatched()[1].payload, batch);
  // Checked after the exchanges: the server must not have closed a waiting connection to make room
  // for the agent.
  EXPECT_TRUE(stallers.AllStillOpen());
  EXPECT_LE(server_->ServingThreads(), 2u);

  // Each of them ends by the time-out, with no more than the first reply
  // for those past the length, and nothing is dispatched for them.
  ASSERT_TRUE(WaitFor([&] { return server_->ActiveConnections() == 0; }, 4 * kWait));
  for (TcpSocket& s : stallers.idle) EXPECT_EQ(ReadToClose(s), "");
  for (TcpSocket& s : stallers.inLength) EXPECT_EQ(ReadToClose(s), "");
  for (TcpSocket& s : stallers.inHeader) EXPECT_EQ(ReadToClose(s), kAck);
  for (TcpSocket& s : stallers.inPayload) EXPECT_EQ(ReadToClose(s), kAck);
  EXPECT_EQ(owner_.Dispatched().size(), 2u);
  // Time-outs are not logged, even for 213 connections.
  EXPECT_TRUE(Log().empty());
}

TEST_F(AgentConnectionTest, AnAgentThatGaveUpWaitingGetsNoFinalReply) {
  ServerTimings timings = ShortTimings();
  timings.maxConnections = 1;
  StartServer(timings);
  owner_.HoldDispatch(true);
  const std::string message = Length(10) + Field("h") + Field("a") + Field("d") + "STAT//AGNT";
  TcpSocket first = Connect();
  ASSERT_TRUE(first.SendAll(message.data(), message.size(), kWait));
  // The only serving thread must be occupied before the second message is sent, or that message
  // would be served at once.
  ASSERT_TRUE(owner_.WaitDispatched(1));
  // Whole, then closed by its sender while it waited for the busy thread:
  // a final reply would count a message the agent will send again.
  TcpSocket second = Connect();
  ASSERT_TRUE(second.SendAll(message.data(), message.size(), kWait));
  char reply[12];
  ASSERT_TRUE(second.RecvExact(reply, sizeof reply, kWait));
  // Waiting until the message is queued makes sure the close below meets a complete message and
  // not one still being read.
  ASSERT_TRUE(WaitFor([&] { return server_->WaitingMessages() == 1; }, kWait));
  second.Close();
  owner_.HoldDispatch(false);
  ASSERT_TRUE(WaitFor([&] { return server_->ActiveConnections() == 0; }, kWait));
  // Still one: the server notices that the sender has gone before it asks the owner, so the second
  // message is neither prepared nor dispatched.
  EXPECT_EQ(owner_.Prepared().size(), 1u);
  EXPECT_EQ(owner_.Dispatched().size(), 1u);
}

// A notice must match its text exactly up to the first NUL: one extra letter makes it an event
// batch, though the payload is still 50 bytes long. The filer prefix is case-sensitive, and
// whatever matches nothing is an event batch.
TEST(AgentPayload, KindsAndPorts) {
  struct Case {
    std::string payload;
    AgentPayloadKind kind;
  } cases[] = {
      {std::string("STAT//AGNT") + std::string(40, '\0'), AgentPayloadKind::kStartNotice},
      {std::string("STOP//AGNT") + std::string(40, '\0'), AgentPayloadKind::kStopNotice},
      {std::string("STAT//AGNTx") + std::string(39, '\0'), AgentPayloadKind::kEventBatch},
      {"FILER_INFO//Connected", AgentPayloadKind::kFilerStatus},
      {"filer_info//Connected", AgentPayloadKind::kEventBatch},
      {std::string("\x02\0\0\0#\0#\0", 8), AgentPayloadKind::kEventBatch},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyAgentPayload(c.payload), c.kind) << c.payload;
  // The text ends at the first NUL, so the y behind it is dropped.
  EXPECT_EQ(SingleByteText(std::string("FILER_INFO//x\0y", 15)), "FILER_INFO//x");

  EXPECT_EQ(CTovikSocketCommServer::ResolvePort("3000"), 3000);
  // Leading digits are enough for a port, as the letters after 3001 show. Numbers above 65535 give
  // 0 and are not wrapped: 70000 cut to 16 bits would be 4464.
  EXPECT_EQ(CTovikSocketCommServer::ResolvePort("3001abc"), 3001);
  EXPECT_EQ(CTovikSocketCommServer::ResolvePort(""), 0);
  EXPECT_EQ(CTovikSocketCommServer::ResolvePort("70000"), 0);
  EXPECT_EQ(CTovikSocketCommServer::ResolvePort("no-such-service-name"), 0);
}

}  // namespace
