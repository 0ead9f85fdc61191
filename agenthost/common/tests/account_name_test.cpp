#include <gtest/gtest.h>

#include "agenthost/common/AccountName.h"

TEST(AccountWithoutDomain, KeepsTheNameAfterTheDomain) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"CORP\\admin", "admin"},
      {"admin", "admin"},
      {"\\admin", "\\admin"},            // starts with the only backslash: kept whole
      {"\\CORP\\admin", "CORP\\admin"},  // text after the first backslash
      {"a\\b\\c", "b\\c"},
      {"CORP\\", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AccountWithoutDomain(c.in), c.out) << c.in;
}
