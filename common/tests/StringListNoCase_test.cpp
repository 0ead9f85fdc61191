/*
 * Checks that strings compare equal regardless of case, beyond ASCII too, and that the list search
 * built on the same idea matches whole entries and reports the first position.
 */
#include "common/StringListNoCase.h"

#include <gtest/gtest.h>

namespace {

TEST(StringListNoCaseTest, EqualityIgnoresCaseOfEveryLetter) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"FS01", "fs01", true},
      {"Jürgen", "JÜRGEN", true},        // Latin-1 letters
      {"Ωmega", "ωMEGA", true},          // Greek
      {"fs01", "fs01 ", false},          // length counts
      {"", "", true},
      {"a", "", false},
      {"CORP\\Alice", "corp\\alice", true},
      {"\xC3", "\xC3", true},            // a cut-off sequence equals itself
      {"\xC3", "\xE3", false},           // and nothing else
      {"\xC3\xA4", "\xC3\x84", true},    // ä / Ä
  };
  // Each pair is compared both ways round, so an answer that depends on the order of the arguments
  // fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal);
    EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal);
  }
}

// "bob" also fits index 2, but the search stops at 1. "al" is only the start of "alice" and finds
// nothing, as does a search in an empty list.
TEST(StringListNoCaseTest, FindGivesFirstMatchOrMinusOne) {
  const std::vector<std::string> list{"alice", "Bob", "BOB", "Zoë"};
  EXPECT_EQ(FindStringNoCase("ALICE", list), 0);
  EXPECT_EQ(FindStringNoCase("bob", list), 1);
  EXPECT_EQ(FindStringNoCase("ZOË", list), 3);
  EXPECT_EQ(FindStringNoCase("carol", list), -1);
  EXPECT_EQ(FindStringNoCase("al", list), -1);
  EXPECT_EQ(FindStringNoCase("x", {}), -1);
  EXPECT_TRUE(IsStringInArrayNoCase("bOb", list));
  EXPECT_FALSE(IsStringInArrayNoCase("", list));
}

}  // namespace
