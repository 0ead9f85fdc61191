// The widget-free texts of report schedules: the address test, the stored
// date and time forms with the older locale forms, and the address list.
#include <gtest/gtest.h>

#include "reportconsole/export/EmailAddressCheck.h"
#include "reportconsole/export/ReportScheduleController.h"

namespace {

TEST(EmailAddressCheckTest, TableOfAddresses) {
  const struct {
    const char* address;
    bool valid;
  } kCases[] = {
      {"ann@example.com", true},
      {"a.b-c_d@mail.example.org", true},
      {"x@y.z", true},                 // one character after the last dot
      {"A1@B2.C3", true},
      {"@example.com", false},         // "@" at the start
      {"ann@@example.com", false},     // two "@"
      {"ann@x@example.com", false},
      {"ann.smith@example", false},    // the only dot before the "@"
      {"ann@.example.com", false},     // dot right after "@"
      {"ann..b@example.com", false},   // two dots in a row
      {"ann-.b@example.com", false},   // dot next to a dash
      {"ann_@example.com", false},     // "@" next to an underscore
      {"ann b@example.com", false},    // blank inside
      {".ann@example.com", false},     // not a letter or digit at the start
      {"ann@example.com.", false},     // nor at the end
      {"j\xC3\xBCrgen@example.com", false},  // accented letter
      {"ann@exampl\xC3\xA9.com", false},
      {"ann+tag@example.com", false},
      {"ann", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsValidEmailAddress(c.address), c.valid) << c.address;
}

TEST(ScheduleTextsTest, StoredAndLegacyFormsReadBack) {
  const ScheduleMoment base{2020, 6, 15, 1, 2, 3};
  const struct {
    const char* text;
    bool reads;
    ScheduleMoment expected;
  } kCases[] = {
      {"2024-03-01 14:05:09", true, {2024, 3, 1, 14, 5, 9}},
      {"2024-03-01", true, {2024, 3, 1, 1, 2, 3}},
      {"14:05:09", true, {2020, 6, 15, 14, 5, 9}},
      {"3/1/2024 2:05:09 PM", true, {2024, 3, 1, 14, 5, 9}},
      {"3/1/2024 12:00:00 AM", true, {2024, 3, 1, 0, 0, 0}},
      {"12/31/1999", true, {1999, 12, 31, 1, 2, 3}},
      {"01.03.2024 09:30", true, {2024, 3, 1, 9, 30, 0}},
      {"2:05:09 pm", true, {2020, 6, 15, 14, 5, 9}},
      {"  2024-02-29 ", true, {2024, 2, 29, 1, 2, 3}},
      {"2023-02-29", false, {}},
      {"13/1/2024", false, {}},
      {"25:00:00", false, {}},
      {"13:00:00 PM", false, {}},
      {"Friday, Mar 1, 2024", false, {}},
      {"", false, {}},
  };
  for (const auto& c : kCases) {
    const auto read = ParseScheduleMoment(c.text, base);
    ASSERT_EQ(read.has_value(), c.reads) << c.text;
    if (read) {
      EXPECT_EQ(*read, c.expected) << c.text;
    }
  }
  const ScheduleMoment m{2024, 3, 1, 7, 8, 9};
  EXPECT_EQ(ScheduleDateText(m), "2024-03-01");
  EXPECT_EQ(ScheduleTimeText(m), "07:08:09");
  EXPECT_EQ(ScheduleDateTimeText(m), "2024-03-01 07:08:09");
  EXPECT_EQ(ParseScheduleMoment(ScheduleDateTimeText(m)), m);
}

TEST(ScheduleTextsTest, AddressListsSplitInOrder) {
  EXPECT_EQ(CountSubstring("a,,b", ","), 2);
  EXPECT_EQ(CountSubstring("aaa", "aa"), 2);  // the search restarts one character on
  EXPECT_EQ(GetCommaItem("a@x.y,b@x.y,c", 2), "b@x.y,");
  EXPECT_EQ(GetCommaItem("a@x.y", 1), "NULL");
  EXPECT_EQ(SplitAddressList("a@x.y,B@x.y"), (std::vector<std::string>{"a@x.y", "B@x.y"}));
  EXPECT_EQ(SplitAddressList("a@x.y"), (std::vector<std::string>{"a@x.y"}));
  EXPECT_EQ(SplitAddressList("a@x.y,"), (std::vector<std::string>{"a@x.y"}));
  EXPECT_TRUE(SplitAddressList("").empty());
  EXPECT_EQ(EveryTextMinutes("Every 6 hour"), 360);
  EXPECT_EQ(EveryTextMinutes("Every 23 hour"), 1380);
  EXPECT_EQ(EveryTextMinutes("Every 2 hour"), 0);
}

}  // namespace
