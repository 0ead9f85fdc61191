/*
 * Drives a running receiver over loopback TCP with hand-built bytes, and also calls its batch
 * parser and payload classifier directly. In the socket tests, Send walks through the exchange in
 * a fixed order: payload length, first reply, three fixed-width fields plus payload, final reply.
 * What came back over the wire is checked first, then what the receiver recorded about the
 * connection. Each socket test starts its own receiver, so queued actions and recorded messages do
 * not carry over.
 */
#include "peers/receiver/AgentMessageReceiver.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/net/TcpSocket.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"

namespace {

using namespace peers::receiver;
using platform::net::TcpSocket;
using std::chrono::milliseconds;

// Applies to each connect, send, receive or wait separately, so one Send can take several times
// this long before it fails.
constexpr milliseconds kWait{5000};

// Fields travel at a fixed 260 bytes, filled up with NULs: "filer1" becomes 6 characters and 254
// NULs. Longer text would be cut without notice.
std::string Field(const std::string& text) {
  std::string f = text;
  f.resize(260, '\0');
  return f;
}

std::string Record(std::u16string_view text) {
  std::string out;
  platform::text::AppendCountedUtf16(out, text);
  return out;
}

// Plays the agent's side by hand, so the receiver is checked against the
// framing itself rather than against the agent's client.
struct RawExchange {
  std::string first;  // first reply
  std::string final;  // final reply
  bool finalArrived = false;
};

RawExchange Send(uint16_t port, const std::string& payload, bool sendRest = true) {
  RawExchange out;
  TcpSocket s = TcpSocket::Connect("127.0.0.1", port, kWait);
  EXPECT_TRUE(s.IsOpen()) << s.ErrorText();
  std::string length;
  // The length counts the payload alone. The three fields, 3 * 260 = 780 bytes, go out later
  // without being announced.
  platform::text::AppendInt32(length, static_cast<int32_t>(payload.size()));
  EXPECT_TRUE(s.SendAll(length.data(), 4, kWait));
  char buf[64];
  int n = s.Recv(buf, 12, kWait);
  if (n > 0) out.first.assign(buf, static_cast<size_t>(n));
  // Nothing received means the receiver closed without a reply. The payload is then held back and
  // first stays empty, which the callers test for.
  if (!sendRest || n <= 0) return out;
  const std::string rest = Field("10.1.1.1") + Field("filer1") + Field("N/A") + payload;
  EXPECT_TRUE(s.SendAll(rest.data(), rest.size(), kWait));
  out.final.assign(12, '\0');
  // final already holds 12 NULs here, so finalArrived is what tells a real reply from a dropped
  // connection.
  out.finalArrived = s.RecvExact(out.final.data(), 12, kWait);
  return out;
}

TEST(AgentMessageReceiverTest, AcknowledgesTwiceAndKeepsHeaderAndRecords) {
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  // In the first record U+FF5C stands for a "|" inside the fourth field, so splitting at "|" still
  // gives nine fields; the empty fifth one counts.
  const std::string payload =
      Record(u"'2013-04-02T16:05:09'|D\\u|CRZ|\\\\f\\a\uFF5Cb.txt||system|7|host|(null)##") +
      Record(u"t|u|DSZ|p||system|7|host|D\\x|11|1|0,D\\y|10|2|0##");
  RawExchange x = Send(receiver.Port(), payload);
  // The explicit 12 is needed: without it the expected string would end at the first NUL, after 6
  // characters.
  EXPECT_EQ(x.first, std::string("ACKNOW\0\0\0\0\0\0", 12));
  ASSERT_TRUE(x.finalArrived);
  EXPECT_EQ(x.final, std::string("ACKNOW\0\0\0\0\0\0", 12));

  ASSERT_TRUE(receiver.WaitForMessages(1, kWait));
  const ReceivedMessage m = receiver.Messages().at(0);
  EXPECT_TRUE(m.complete);
  EXPECT_TRUE(m.acknowledged);
  EXPECT_EQ(m.field1, "10.1.1.1");
  EXPECT_EQ(m.field2, "filer1");
  EXPECT_EQ(m.field3, "N/A");
  EXPECT_EQ(m.kind, PayloadKind::kEventBatch);
  ASSERT_EQ(m.batch.records.size(), 2u);
  EXPECT_FALSE(m.batch.cutShort);
  const EventRecord& r0 = m.batch.records[0];
  EXPECT_TRUE(r0.wellFormed);
  ASSERT_EQ(r0.fields.size(), 9u);
  EXPECT_EQ(r0.fields[3], "\\\\f\\a|b.txt");  // U+FF5C turned back
  EXPECT_EQ(r0.fields[8], "(null)");
  // Field 9 keeps its own "|".
  EXPECT_EQ(m.batch.records[1].fields[8], "D\\x|11|1|0,D\\y|10|2|0");
}

TEST(AgentMessageReceiverTest, ActionsPerConnection) {
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  // One action is used up per connection, in this order; the fourth connection finds none left and
  // is handled normally.
  receiver.QueueActions({ReceiverAction::kDeny, ReceiverAction::kDropBeforeFinalAck,
                         ReceiverAction::kCloseWithoutReply});
  const std::string payload = Record(u"a|b|c|d|e|f|g|h|i##");

  RawExchange denied = Send(receiver.Port(), payload);
  EXPECT_EQ(denied.first, std::string("DENIED\0\0\0\0\0\0", 12));
  RawExchange dropped = Send(receiver.Port(), payload);
  EXPECT_EQ(dropped.first.substr(0, 6), "ACKNOW");
  EXPECT_FALSE(dropped.finalArrived);
  RawExchange silent = Send(receiver.Port(), payload);
  EXPECT_TRUE(silent.first.empty());
  RawExchange normal = Send(receiver.Port(), payload);  // the default again
  EXPECT_TRUE(normal.finalArrived);

  ASSERT_TRUE(receiver.WaitForMessages(4, kWait));
  auto all = receiver.Messages();
  EXPECT_FALSE(all[0].complete);
  EXPECT_TRUE(all[1].complete);
  EXPECT_FALSE(all[1].acknowledged);
  EXPECT_FALSE(all[2].complete);
  EXPECT_TRUE(all[3].acknowledged);
  // Each connection offered one record, but the dropped one does not count here although it
  // arrived complete, because its final reply was not sent.
  EXPECT_EQ(receiver.AcknowledgedRecords().size(), 1u);
}

TEST(AgentMessageReceiverTest, ZeroLengthClosesWithoutReply) {
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  RawExchange x = Send(receiver.Port(), std::string());
  EXPECT_TRUE(x.first.empty());
  EXPECT_TRUE(receiver.Messages().empty());
}

TEST(AgentMessageReceiverTest, BatchReadingStopsAtCountOutOfRange) {
  const std::u16string big(kRecordMaxUnits + 1, u'x');
  const std::u16string atCap(kRecordMaxUnits, u'y');
  struct Case {
    std::string payload;
    size_t records;
    bool cutShort;
  };
  std::string negative;
  platform::text::AppendInt32(negative, -1);
  // A count equal to the cap is still read; one more ends the batch. Records before the bad one
  // stay in the result, and the "x##" after the oversized one is not reached. In the last case the
  // count says 5 while two bytes follow it.
  const Case cases[] = {
      {Record(u"a|b|c|d|e|f|g|h|i##") + Record(atCap), 2, false},
      {Record(u"a|b|c|d|e|f|g|h|i##") + Record(big) + Record(u"x##"), 1, true},
      {Record(u"a|b|c|d|e|f|g|h|i##") + negative, 1, true},
      {Record(u"a|b|c|d|e|f|g|h|i##") + std::string("\x05\0\0\0a\0", 6), 1, true},
  };
  for (const Case& c : cases) {
    ParsedBatch b = ParseEventBatch(c.payload);
    EXPECT_EQ(b.records.size(), c.records);
    EXPECT_EQ(b.cutShort, c.cutShort);
  }
}

TEST(AgentMessageReceiverTest, ClassifiesPayloads) {
  // The tag's 10 characters plus 40 NULs make a notice of 50 bytes.
  EXPECT_EQ(ClassifyPayload(std::string("STAT//AGNT") + std::string(40, '\0')), PayloadKind::kStartNotice);
  EXPECT_EQ(ClassifyPayload(std::string("STOP//AGNT") + std::string(40, '\0')), PayloadKind::kStopNotice);
  EXPECT_EQ(ClassifyPayload("FILER_INFO//Connected"), PayloadKind::kFilerStatus);
  EXPECT_EQ(ClassifyPayload(Record(u"a##")), PayloadKind::kEventBatch);
}

}  // namespace
