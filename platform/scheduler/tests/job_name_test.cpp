/*
 * Pins which names the job-name check accepts, and that its error text leaves the name out.
 */
#include <gtest/gtest.h>

#include "platform/scheduler/JobName.h"

namespace sch = platform::scheduler;

// The length limit is tested from both sides: 250 bytes pass, 251 fail. The NUL case gives its
// length, 5, because a plain literal would end at the NUL and test only "nul".
TEST(JobName, OneCheckForEveryName) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"Weekly archive", true},
      {"Bericht März", true},
      {"a.b", true},
      {"50% done (old)", true},
      {"", false},
      {".hidden", false},
      {"..", false},
      {" leading blank", false},
      {"trailing blank ", false},
      {"inner  blanks", true},
      {"a/b", false},
      {"a\\b", false},
      {"[section]", false},
      {"key=value", false},
      {"say \"hi\"", false},
      {"tab\there", false},
      {"line\nbreak", false},
      {std::string("nul\0x", 5), false},
      {"del\x7f", false},
      {"c1\xc2\x85", false},      // NEL, a C1 control
      {"bad\xff utf8", false},
      {std::string(250, 'a'), true},
      {std::string(251, 'a'), false},
  };
  // EXPECT lets the remaining cases run after a failure; the brackets make leading and trailing
  // blanks visible.
  for (const auto& c : cases) EXPECT_EQ(sch::IsValidJobName(c.name), c.ok) << "[" << c.name << "]";
}

TEST(JobName, ErrorTextDoesNotRepeatTheName) {
  auto r = sch::CheckJobName("secret/name");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().find("secret"), std::string::npos);
}
