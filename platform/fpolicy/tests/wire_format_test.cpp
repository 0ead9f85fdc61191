/*
 * These tests pin down the frame format byte by byte and the behaviour of the code that reads and
 * writes it. Valid frames go through the Encode and Decode helpers, which fail the test themselves
 * when coding fails, so a round trip only has to compare the result. Refused input goes straight
 * to DecodeFrame, DecodeFrameBody or EncodeFrame, because there the return value and the error
 * text are what is checked. A false result with an empty error means more bytes are needed; a
 * false result with an error text means the frame is bad.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fpolicy/Interfaces.h"
#include "platform/fpolicy/WireFormat.h"

using namespace platform::fpolicy;

namespace {

std::string Encode(const Frame& f) {
  std::string out, error;
  EXPECT_TRUE(EncodeFrame(f, &out, &error)) << error;
  return out;
}

Frame Decode(const std::string& bytes) {
  Frame f;
  size_t used = 0;
  std::string error;
  EXPECT_TRUE(DecodeFrame(bytes, &f, &used, &error)) << error;
  // A single encoded frame must be used up whole, length prefix included; a smaller count would
  // leave bytes that a stream reader takes for the next frame.
  EXPECT_EQ(used, bytes.size());
  return f;
}

// Body bytes with the length prefix put in front.
std::string WithPrefix(const std::string& body) {
  std::string out;
  const uint32_t n = static_cast<uint32_t>(body.size());
  // Lowest byte first: a body of 19 bytes gets the prefix 13 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
  return out + body;
}

}  // namespace

TEST(InterfaceIdTest, ParsesAndWritesTheUuidText) {
  auto id = InterfaceId::Parse("0CF7E8C8-ce75-4488-b3fb-f763339786bb", 2, 0);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->UuidText(), kFilerInterfaceUuid);
  // The bytes keep the order of the text, so the first is 0x0c; a layout that swaps the first
  // group would put 0xc8 here.
  EXPECT_EQ(id->uuid[0], 0x0c);
  EXPECT_EQ(id->uuid[15], 0xbb);
  EXPECT_EQ(id->ToString(), std::string(kFilerInterfaceUuid) + " v2.0");
  // The second text lacks a hyphen but has an extra digit, so it still has 36 characters and a
  // length check alone would let it through. The others are empty, end in a non-hex digit, or have
  // '+' for the last hyphen.
  for (const char* bad : {"", "0cf7e8c8ce75-4488-b3fb-f763339786bb0", "0cf7e8c8-ce75-4488-b3fb-f763339786bg",
                          "0cf7e8c8-ce75-4488-b3fb+f763339786bb"}) {
    EXPECT_FALSE(InterfaceId::Parse(bad, 1, 0)) << bad;
  }
}

TEST(WireFormatTest, EveryFrameTypeRoundTrips) {
  // Picked for the edges: a negative number, one that needs more than 32 bits, null beside empty,
  // and text with two-byte and four-byte UTF-8 characters.
  FieldList fields{Field::Int32(-5), Field::Int64(0x123456789abcLL), Field::String(std::nullopt), Field::String(""),
                   Field::String("\\\\FAS01\\vol\\caf\xC3\xA9 \xF0\x9F\x98\x80")};
  Frame hello = Decode(Encode(Frame::Hello(CallbackInterface(), std::string("k3y"))));
  EXPECT_EQ(hello.type, FrameType::kHello);
  EXPECT_EQ(hello.iface, CallbackInterface());
  ASSERT_EQ(hello.fields.size(), 1u);
  EXPECT_EQ(*hello.fields[0].text, "k3y");
  // A missing key travels as no field at all, not as a null string field.
  EXPECT_TRUE(Decode(Encode(Frame::Hello(FilerInterface(2), std::nullopt))).fields.empty());

  EXPECT_EQ(Decode(Encode(Frame::HelloAck(1717))).status, 1717u);

  Frame call = Decode(Encode(Frame::Call(77, 4, fields)));
  EXPECT_EQ(call.type, FrameType::kCall);
  EXPECT_EQ(call.callId, 77u);
  EXPECT_EQ(call.opnum, 4);
  EXPECT_EQ(call.fields, fields);  // null and empty strings stay apart

  Frame reply = Decode(Encode(Frame::Reply(9, fields)));
  EXPECT_FALSE(reply.fault);
  EXPECT_EQ(reply.fields, fields);
  Frame fault = Decode(Encode(Frame::Fault(9, 0xC00000BD)));
  EXPECT_TRUE(fault.fault);
  EXPECT_EQ(fault.faultCode, 0xC00000BDu);
}

TEST(WireFormatTest, StringsTravelAsCountedUtf16) {
  // "é" is one UTF-16 unit, the emoji two: count 3, then six bytes.
  std::string bytes = Encode(Frame::Call(1, 0, {Field::String("\xC3\xA9\xF0\x9F\x98\x80")}));
  const std::string body = bytes.substr(4);
  ASSERT_EQ(body.size(), 1u + 4 + 2 + 1 + 1 + 4 + 6);
  EXPECT_EQ(body[7], 3);        // field tag
  EXPECT_EQ(body[8], 1);        // present
  EXPECT_EQ(body[9], 3);        // count of units
  EXPECT_EQ(body[13], '\xE9');  // U+00E9 little-endian
  EXPECT_EQ(body[14], '\0');
}

TEST(WireFormatTest, IncompleteFramesWaitForMoreBytes) {
  const std::string whole = Encode(Frame::Call(1, 1, {Field::Int32(1)}));
  for (size_t n = 0; n < whole.size(); ++n) {
    Frame f;
    // Starts at 99 so that the check for 0 proves DecodeFrame wrote it.
    size_t used = 99;
    std::string error;
    EXPECT_FALSE(DecodeFrame(std::string_view(whole).substr(0, n), &f, &used, &error));
    EXPECT_EQ(used, 0u);
    EXPECT_TRUE(error.empty()) << n << ": " << error;
  }
}

TEST(WireFormatTest, MalformedBodiesAreRefused) {
  // Type 3, call id 1, opnum 0: a valid header, so the cases built on it can fail only in their
  // fields. The explicit lengths are needed because a literal with zero bytes would otherwise end
  // at the first one.
  const std::string callHeader = std::string("\x03", 1) + std::string("\x01\x00\x00\x00", 4) + std::string("\x00\x00", 2);
  // Each body breaks one rule. In "string count past the frame", for instance, count 5 announces
  // ten bytes and only four follow.
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"empty body", ""},
      {"unknown frame type", std::string("\x09", 1)},
      {"truncated hello", std::string("\x01", 1) + std::string(10, 'x')},
      {"hello with an int field", std::string("\x01", 1) + std::string(20, '\0') + std::string("\x01\x00\x00\x00\x00", 5)},
      {"truncated ack", std::string("\x02\x00\x00", 3)},
      {"truncated call header", std::string("\x03\x01\x00", 3)},
      {"unknown field tag", callHeader + std::string("\x07", 1)},
      {"truncated int32", callHeader + std::string("\x01\x00\x00", 3)},
      {"truncated int64", callHeader + std::string("\x02\x00\x00\x00\x00", 5)},
      {"bad null flag", callHeader + std::string("\x03\x02", 2)},
      {"string count past the frame", callHeader + std::string("\x03\x01\x05\x00\x00\x00", 6) + "abcd"},
      {"huge string count", callHeader + std::string("\x03\x01\xff\xff\xff\xff", 6)},
      {"reply with bad outcome", std::string("\x04\x01\x00\x00\x00\x02", 6)},
      {"fault without code", std::string("\x04\x01\x00\x00\x00\x01\x00", 7)},
      {"bytes after an ack", std::string("\x02\x00\x00\x00\x00\x00", 6)},
  };
  for (const Case& c : cases) {
    Frame f;
    std::string error;
    EXPECT_FALSE(DecodeFrameBody(c.body, &f, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    size_t used = 0;
    // The same body behind a correct prefix: the frame is complete, so it must be refused and not
    // wait for more bytes.
    EXPECT_FALSE(DecodeFrame(WithPrefix(c.body), &f, &used, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(WireFormatTest, OverlongFramesAreRefusedBothWays) {
  std::string prefix("\x01\x00\x10\x00", 4);  // 0x100001 bytes announced
  Frame f;
  size_t used = 0;
  std::string error;
  // Four bytes are enough for the refusal. Waiting for the announced body would make a reader
  // buffer it first.
  EXPECT_FALSE(DecodeFrame(prefix, &f, &used, &error));
  EXPECT_NE(error.find("too long"), std::string::npos);

  std::string out;
  // Each 'a' becomes a two-byte unit, so the string alone takes twice the body limit.
  EXPECT_FALSE(EncodeFrame(Frame::Call(1, 1, {Field::String(std::string(kMaxFrameBody, 'a'))}), &out, &error));
  FieldList many(kMaxFields + 1, Field::Int32(0));
  EXPECT_FALSE(EncodeFrame(Frame::Call(1, 1, many), &out, &error));
}

TEST(FieldReaderTest, ReadsInOrderAndStopsAtTheFirstMismatch) {
  FieldList fields{Field::Int32(1), Field::String("a"), Field::Int64(2)};
  FieldReader r(fields);
  int32_t i = 0;
  std::optional<std::string> s;
  int64_t l = 0;
  EXPECT_TRUE(r.Int32(&i));
  EXPECT_TRUE(r.String(&s));
  EXPECT_FALSE(r.Done());
  EXPECT_TRUE(r.Int64(&l));
  EXPECT_TRUE(r.Done());
  EXPECT_FALSE(r.Int32(&i));  // past the end
  // No field is left, yet Done() is false because the failed read sticks. A caller can therefore
  // chain reads and rely on the final Done().
  EXPECT_FALSE(r.Done());

  FieldReader wrong(fields);
  EXPECT_FALSE(wrong.String(&s));
  EXPECT_FALSE(wrong.Int32(&i));  // a failed reader stays failed
}
