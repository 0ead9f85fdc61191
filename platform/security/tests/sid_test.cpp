/*
 * Checks the text form of SIDs: what Sid::Parse accepts, the one spelling ToString gives back, and
 * where ParsePrefix stops when more text follows.
 */
#include "platform/security/Sid.h"

#include <gtest/gtest.h>

namespace platform::security {
namespace {

TEST(SidTest, ParsesAndWritesTheTextForm) {
  struct Case {
    const char* text;
    const char* written;
    uint64_t authority;
    size_t subCount;
  };
  // A hex authority is written in decimal when small, as 0x5 becomes 5, while 0x123456789abc,
  // which needs more than 32 bits, stays in hex. A SID may have no sub-authority at all, and at
  // most 15.
  const Case cases[] = {
      {"S-1-5-32-544", "S-1-5-32-544", 5, 2},
      {"S-1-1-0", "S-1-1-0", 1, 1},
      {"S-1-5-21-1004336348-1177238915-682003330-512", "S-1-5-21-1004336348-1177238915-682003330-512", 5, 5},
      {"s-1-5-18", "S-1-5-18", 5, 1},
      {"S-1-5", "S-1-5", 5, 0},
      {"S-1-0x5-18", "S-1-5-18", 5, 1},
      {"S-1-0x123456789abc-7", "S-1-0x123456789abc-7", 0x123456789abcull, 1},
      {"S-1-5-4294967295", "S-1-5-4294967295", 5, 1},
      {"S-1-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", "S-1-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Sid> sid = Sid::Parse(c.text);
    ASSERT_TRUE(sid.has_value());
    EXPECT_EQ(sid->authority, c.authority);
    EXPECT_EQ(sid->subAuthorities.size(), c.subCount);
    EXPECT_EQ(sid->ToString(), c.written);
    EXPECT_EQ(Sid::Parse(sid->ToString()), sid);
  }
}

TEST(SidTest, RefusesMalformedText) {
  // 281474976710656 is 2^48, one past the six bytes of an authority, and 4294967296 is 2^32, one
  // past a sub-authority.
  const char* bad[] = {
      "", "S", "S-", "S-1", "S-1-", "S-2-5-18", "S-0-5", "S-1-5-", "S-1-5--1", "S-1-5-4294967296",
      "S-1-281474976710656", "S-1-5-18x", "X-1-5-18", "S-1-0x", "S-1-0x1234567890abc",
      "S-1-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", "S-1-5-18 ", " S-1-5-18", "S-1--5",
      "S-1-5-99999999999999999999999",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Sid::Parse(text).has_value());
  }
}

TEST(SidTest, PrefixStopsWhereTheSidEnds) {
  Sid sid;
  // The result is the number of characters used, here the 12 of S-1-5-32-544, and 0 if the text
  // does not start with a SID.
  EXPECT_EQ(Sid::ParsePrefix("S-1-5-32-544G:SY", &sid), 12u);
  EXPECT_EQ(sid.ToString(), "S-1-5-32-544");
  // A "D:" after the SID is not taken as a hex digit of the last part.
  EXPECT_EQ(Sid::ParsePrefix("S-1-5-21-7D:(A;;FA;;;BA)", &sid), 10u);
  EXPECT_EQ(Sid::ParsePrefix("BAG:SY", &sid), 0u);
}

}  // namespace
}  // namespace platform::security
