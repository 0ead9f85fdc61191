/*
 * Pins the byte layout of the record format and what a refused read does. Records are built with
 * the append functions and read back through one ByteReader, whose position moves on with each
 * successful read.
 */
#include "platform/text/ByteReader.h"

#include <gtest/gtest.h>

using namespace platform::text;

TEST(ByteReader, WritesAndReadsRecords) {
  std::string bytes;
  AppendInt32(bytes, 0x01020304);
  AppendInt32(bytes, -2);
  AppendCountedUtf16(bytes, u"ab\xD834\xDD1E");
  AppendCountedUtf16(bytes, u"");
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x04\x03\x02\x01\xFE\xFF\xFF\xFF", 8));
  // The count is in UTF-16 units: a, b and the two halves of one surrogate pair make 4.
  EXPECT_EQ(bytes.substr(8, 4), std::string("\x04\0\0\0", 4));

  ByteReader r(bytes);
  EXPECT_EQ(r.ReadInt32(), 0x01020304);
  EXPECT_EQ(r.ReadInt32(), -2);
  EXPECT_EQ(r.ReadCountedUtf16(4), u"ab\xD834\xDD1E");  // exactly the limit
  EXPECT_EQ(r.ReadCountedUtf16(0), u"");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.ReadInt32());
}

TEST(ByteReader, RefusesBadCountsWithoutConsuming) {
  auto counted = [](int32_t count, std::string units) {
    std::string b;
    AppendInt32(b, count);
    return b + units;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"negative count", counted(-1, "")},
      {"count above the limit", counted(5, std::string(10, 'x'))},
      {"units past the end", counted(3, std::string(5, 'x'))},
      {"huge count", counted(0x7FFFFFFF, "xx")},
      {"truncated count", std::string("\x01\0", 2)},
  };
  for (const auto& c : cases) {
    ByteReader r(c.bytes);
    EXPECT_FALSE(r.ReadCountedUtf16(4)) << c.what;
    // A refused text leaves even its count unread, so the position is still 0.
    EXPECT_EQ(r.Position(), 0u) << c.what;
  }
}

TEST(ByteReader, ReadBytesStopsAtTheEnd) {
  ByteReader r("abc");
  EXPECT_EQ(r.ReadBytes(2), "ab");
  // One byte is left, so asking for two fails whole and "c" stays readable.
  EXPECT_FALSE(r.ReadBytes(2));
  EXPECT_EQ(r.ReadBytes(1), "c");
  EXPECT_EQ(r.ReadBytes(0), "");
}
