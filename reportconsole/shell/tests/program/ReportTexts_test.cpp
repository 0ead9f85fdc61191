/*
 * Checks the texts the report console writes and reads: filter lists, delimited fields, long
 * dates, time spans, schedule spans and displayed timestamps. Most tests send a table of cases
 * through one parser or formatter and print the input on failure; several also feed a formatter's
 * output to the matching parser, so the two sides must change together. Results that depend on the
 * present need a FixedClock that stays alive across the calls, because the clock is shared state
 * set through SetReportClock.
 */
#include <gtest/gtest.h>

#include "reportconsole/shell/ReportFilterBarText.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

// Parts left out of the time are zero, so At(2024, 1, 16) is midnight at the start of that day.
ReportDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return ReportDateTime::FromParts(y, mo, d, h, mi, s);
}

// Holds the report clock at one moment for a test.
class FixedClock {
 public:
  // The lambda keeps its own copy of the moment, so a temporary such as At(...) may be passed in.
  explicit FixedClock(ReportDateTime now) { SetReportClock([now] { return now; }); }
  // Replaces the fixed clock with an empty function, so the held moment does not carry over into
  // the next test or the next case of a loop.
  ~FixedClock() { SetReportClock({}); }
};

// The mode word counts when it is in capitals and followed by values: "INCLUDE a, b" is mode 1,
// while "INCLUDE" alone and "include a" are plain values with mode 0. One space after a comma
// belongs to the separator, but a space before it stays in the value, so "a ,b" gives "a " and
// "b". Empty text gives one empty value, not an empty list.
TEST(ReportTextsTest, FilterTextsReadBackAsTheBarWritesThem) {
  struct Case {
    const char* text;
    int mode;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"INCLUDE a, b", 1, {"a", "b"}},
      {"EXCLUDE x", 2, {"x"}},
      {"a, b", 0, {"a", "b"}},
      {"", 0, {""}},
      {"All Users", 0, {"All Users"}},
      {"INCLUDE", 0, {"INCLUDE"}},
      {"include a", 0, {"include a"}},
      {"a ,b", 0, {"a ", "b"}},
      {"INCLUDE \\\\fs1\\share, *.doc,x", 1, {"\\\\fs1\\share", "*.doc", "x"}},
  };
  for (const Case& c : cases) {
    ST_FILTER_LIST list;
    // Filled beforehand to show that parsing replaces the mode and the values but leaves the
    // groups alone.
    list.groups = {"kept"};
    ParseFilterText(c.text, list);
    EXPECT_EQ(list.mode, c.mode) << c.text;
    EXPECT_EQ(list.values, c.values) << c.text;
    EXPECT_EQ(list.groups, std::vector<std::string>{"kept"}) << c.text;
  }
  // Written by the filter bar, read back unchanged.
  ST_FILTER_LIST written{2, {"alice", "bob smith"}, {}};
  // The text carries no groups, so the comparison holds because they are empty on both sides.
  ST_FILTER_LIST read;
  ParseFilterText(FormatFilterText(written), read);
  EXPECT_EQ(read, written);
}

// Fields count from 1, and a field is returned with the first character of the separator that ends
// it. The last piece has no separator after it, so field 3 of "a,b,c" gives the text "NULL", as
// does field 0.
TEST(ReportTextsTest, DelimitedFieldsKeepTheSeparatorsFirstCharacter) {
  EXPECT_EQ(GetDelimitedField(",", "a,b,c", 1), "a,");
  EXPECT_EQ(GetDelimitedField(",", "a,b,c", 2), "b,");
  EXPECT_EQ(GetDelimitedField(",", "a,b,c", 3), "NULL");
  EXPECT_EQ(GetDelimitedField(",", "a,b,c", 0), "NULL");
  // The first " to " is found at position 1, so the second piece starts at position 2 with "to y
  // to z"; its own separator is found after "to y", and one character of it is added.
  EXPECT_EQ(GetDelimitedField(" to ", "x to y to z", 2), "to y ");  // the next piece starts one past the find
  // Matches may overlap: "aa" is found at positions 0, 1 and 2.
  EXPECT_EQ(CountOccurrences("aa", "aaaa"), 3);
  EXPECT_EQ(CountOccurrences(",", ""), 0);
}

// 12 AM is hour 0, 12 PM stays 12, and 1 PM becomes 13. Without AM or PM the hour is taken as
// written, so 22:30:15 is read on the 24-hour clock.
TEST(ReportTextsTest, LongDatesReadWithTheTwelveHourClock) {
  struct Case {
    const char* text;
    ReportDateTime expected;
  };
  const Case cases[] = {
      {"Monday, Jan 5, 2009 12:00:01 AM", At(2009, 1, 5, 0, 0, 1)},
      {"Monday, Jan 5, 2009 12:30:00 PM", At(2009, 1, 5, 12, 30, 0)},
      {"Monday, Jan 5, 2009 11:59:59 PM", At(2009, 1, 5, 23, 59, 59)},
      {"Monday, Jan 5, 2009 10:30:15 AM", At(2009, 1, 5, 10, 30, 15)},
      {"Monday, Jan 5, 2009 10:30:15", At(2009, 1, 5, 10, 30, 15)},
      {"Monday, Jan 5, 2009 22:30:15", At(2009, 1, 5, 22, 30, 15)},
      {"Sunday, Dec 31, 2023 1:02:03 PM", At(2023, 12, 31, 13, 2, 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseReportDate(c.text), c.expected) << c.text;
  // Month names are case-sensitive, and a day or hour outside its range makes the whole date
  // invalid instead of rolling over into the next one.
  for (const char* bad : {"Monday, jan 5, 2009 10:30:15 AM", "Monday, Feb 30, 2009 10:00:00 AM", "", "garbage",
                          "Monday, Jan 5, 2009 25:00:00"})
    EXPECT_FALSE(ParseReportDate(bad).IsValid()) << bad;
  // The writer's form reads back.
  const ReportDateTime t = At(2009, 1, 5, 10, 30, 15);
  EXPECT_EQ(FormatReportDate(t), "Monday, Jan 5, 2009 10:30:15 AM");
  EXPECT_EQ(FormatReportDate(At(2024, 2, 29, 0, 5, 0)), "Thursday, Feb 29, 2024 12:05:00 AM");
  // The second argument replaces the time of day, while the date still comes from the first.
  EXPECT_EQ(FormatReportDate(t, "11:59:59 PM"), "Monday, Jan 5, 2009 11:59:59 PM");
  EXPECT_EQ(ParseReportDate(FormatReportDate(At(2024, 2, 29, 23, 5, 9))), At(2024, 2, 29, 23, 5, 9));
}

// A relative text has kind 0 and counts back from the clock, with days turned into hours: 7 days
// is "168" and 30 days is "720". A fixed "from to until" text has kind 1 and does not touch the
// hours, which is why each case starts them at "keep".
TEST(ReportTextsTest, TimeSpansReadRelativeAndFixedForms) {
  const ReportDateTime now = At(2024, 1, 17, 14, 0, 0);
  FixedClock clock(now);
  struct Case {
    const char* text;
    int kind;
    const char* hours;
    ReportDateTime from;
    ReportDateTime to;
  };
  const Case cases[] = {
      {"The last 12 hours", 0, "12", At(2024, 1, 17, 2, 0, 0), now},
      {"The last 24 hours", 0, "24", At(2024, 1, 16, 14, 0, 0), now},
      {"The LAST 7 DAYS", 0, "168", At(2024, 1, 10, 14, 0, 0), now},
      {"The last 30 days", 0, "720", At(2023, 12, 18, 14, 0, 0), now},
      {"Monday, Jan 5, 2009 10:30:15 AM to Tuesday, Jan 6, 2009 11:00:00 PM", 1, "keep",
       At(2009, 1, 5, 10, 30, 15), At(2009, 1, 6, 23, 0, 0)},
  };
  for (const Case& c : cases) {
    ST_TIME_SPAN span;
    span.hours = "keep";
    ParseTimeSpanText(c.text, span);
    EXPECT_EQ(span.kind, c.kind) << c.text;
    EXPECT_EQ(span.hours, c.hours) << c.text;
    EXPECT_EQ(span.from, c.from) << c.text;
    EXPECT_EQ(span.to, c.to) << c.text;
  }
}

// The fallback is all or nothing: one unreadable half of a fixed span, or extra words after a
// relative one, discards the rest too. The leading "The" must have its capital, although "The LAST
// 7 DAYS" is accepted.
TEST(ReportTextsTest, AnUnreadableTimeSpanBecomesTheLast24HoursAndIsShownSo) {
  const ReportDateTime now = At(2024, 1, 17, 14, 0, 0);
  FixedClock clock(now);
  for (const char* text : {"", "The last", "the last 12 hours", "The last many hours", "Someday to never",
                           "Monday, Jan 5, 2009 10:30:15 AM to nonsense", "The last 12 hours from garbage"}) {
    ST_TIME_SPAN span;
    // Starts as a fixed span without hours, so the checks pass only if the fallback writes these
    // fields itself.
    span.kind = 1;
    span.hours = "";
    ParseTimeSpanText(text, span);
    EXPECT_EQ(span.kind, 0) << text;
    EXPECT_EQ(span.hours, "24") << text;
    EXPECT_EQ(span.to, now) << text;
    EXPECT_EQ(span.from, At(2024, 1, 16, 14, 0, 0)) << text;
    EXPECT_EQ(FormatTimeSpanText(span), kLast24HoursText) << text;
  }
}

// Whole-day spans run from 12:00:01 AM to 11:59:59 PM, while hourly ones keep the clock's time of
// day. "Last Month" is the thirty days that end with the previous month: from March 15, 2023 it
// ends on February 28 and starts on January 30. A "One Time" period comes back as given, and a
// pair that is not known, such as "Every 2 hour", gives empty text.
TEST(ReportTextsTest, ScheduleSpansFollowTheirFrequency) {
  struct Case {
    ReportDateTime now;
    const char* frequency;
    const char* period;
    const char* text;
  };
  const Case cases[] = {
      // A Wednesday: the last week is Sunday ten days back to Saturday four days back.
      {At(2024, 1, 17, 14, 0, 0), "Weekly", "Last Week",
       "Sunday, Jan 7, 2024 12:00:01 AM to Saturday, Jan 13, 2024 11:59:59 PM"},
      // On a Sunday it ends the day before.
      {At(2024, 1, 21, 9, 0, 0), "weekly", "last week",
       "Sunday, Jan 14, 2024 12:00:01 AM to Saturday, Jan 20, 2024 11:59:59 PM"},
      {At(2023, 3, 15, 9, 0, 0), "Monthly", "Last Month",
       "Monday, Jan 30, 2023 12:00:01 AM to Tuesday, Feb 28, 2023 11:59:59 PM"},
      {At(2023, 3, 15, 9, 0, 0), "Monthly", "Last 30 Days",
       "Monday, Feb 13, 2023 12:00:01 AM to Wednesday, Mar 15, 2023 11:59:59 PM"},
      {At(2024, 1, 17, 14, 0, 0), "Weekly", "Last 7 Days",
       "Thursday, Jan 11, 2024 12:00:01 AM to Wednesday, Jan 17, 2024 11:59:59 PM"},
      {At(2024, 1, 1, 8, 0, 0), "Daily", "Last Day",
       "Sunday, Dec 31, 2023 12:00:01 AM to Sunday, Dec 31, 2023 11:59:59 PM"},
      {At(2024, 1, 17, 14, 5, 6), "Daily", "Last 24 Hours",
       "Tuesday, Jan 16, 2024 2:05:06 PM to Wednesday, Jan 17, 2024 2:05:06 PM"},
      {At(2024, 1, 17, 1, 0, 0), "Frequently", "Every 3 hour",
       "Tuesday, Jan 16, 2024 10:00:00 PM to Wednesday, Jan 17, 2024 1:00:00 AM"},
      {At(2024, 1, 17, 1, 0, 0), "One Time", "The last 12 hours", "The last 12 hours"},
      {At(2024, 1, 17, 1, 0, 0), "Daily", "", ""},
      {At(2024, 1, 17, 1, 0, 0), "Frequently", "Every 2 hour", ""},
      {At(2024, 1, 17, 1, 0, 0), "Yearly", "Last Year", ""},
  };
  for (const Case& c : cases) {
    // Built anew in each pass, since every case has its own present.
    FixedClock clock(c.now);
    EXPECT_EQ(BuildScheduleTimeSpan(c.frequency, c.period), c.text) << c.frequency << " / " << c.period;
  }
}

// Reading a schedule text back moves a start of 12:00:01 AM to midnight, so the first second of
// the day is part of the query. "Last Day" on January 17 therefore starts at January 16, 00:00:00.
TEST(ReportTextsTest, ScheduleDaySpansQueryWholeDays) {
  FixedClock clock(At(2024, 1, 17, 14, 0, 0));
  struct Case {
    const char* frequency;
    const char* period;
    ReportDateTime from;
    ReportDateTime to;
  };
  const Case cases[] = {
      {"Daily", "Last Day", At(2024, 1, 16), At(2024, 1, 16, 23, 59, 59)},
      {"Weekly", "Last Week", At(2024, 1, 7), At(2024, 1, 13, 23, 59, 59)},
      {"Monthly", "Last Month", At(2023, 12, 2), At(2023, 12, 31, 23, 59, 59)},
      // Spans with their own time of day keep it.
      {"Daily", "Last 24 Hours", At(2024, 1, 16, 14, 0, 0), At(2024, 1, 17, 14, 0, 0)},
  };
  for (const Case& c : cases) {
    const std::string text = BuildScheduleTimeSpan(c.frequency, c.period);
    ST_TIME_SPAN span;
    ParseTimeSpanText(text, span);
    EXPECT_EQ(span.kind, 1) << text;
    EXPECT_EQ(span.from, c.from) << text;
    EXPECT_EQ(span.to, c.to) << text;  // the views cover the whole last second
  }
}

// The stored text is month first. Orders 0 to 5 arrange it as day-month-year, month-day-year,
// year-month-day, year-day-month, day-year-month and month-year-day; order 9, which is not known,
// falls back to month first. Separators 0, 1 and 2 are slash, dash and dot, and other numbers give
// a slash. The milliseconds are dropped.
TEST(ReportTextsTest, DisplayedDatesFollowTheViewSettings) {
  const char* db = "01/05/2009 10:30:15:000AM";
  struct Case {
    int order;
    int separator;
    bool dateOnly;
    const char* expected;
  };
  const Case cases[] = {
      {0, 1, false, "05-01-2009 10:30:15AM"}, {1, 0, false, "01/05/2009 10:30:15AM"},
      {0, 1, true, "05-01-2009"},             {2, 2, true, "2009.01.05"},
      {3, 0, true, "2009/05/01"},             {4, 7, true, "05/2009/01"},
      {5, -1, true, "01/2009/05"},            {9, 1, true, "01-05-2009"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDisplayTimestamp(db, c.dateOnly, c.order, c.separator), c.expected) << c.order << c.separator;
  // An hour of one digit, padded with a second space, is not in the expected form, so the text
  // comes back unchanged with its milliseconds.
  EXPECT_EQ(FormatDisplayTimestamp("01/05/2009  9:30:15:120PM", false, 1, 0), "01/05/2009  9:30:15:120PM");
  // Text that is too short is still rearranged: the day is "0", the month "01" and the missing
  // year is empty.
  EXPECT_EQ(FormatDisplayTimestamp("01/0", true, 0, 0), "0/01/");

  const ReportDateTime t = At(2009, 1, 5, 9, 7, 3);
  // The time parts are written without leading zeros after two spaces, so 09:07:03 reads 9:7:3.
  EXPECT_EQ(FormatDisplayDate(t, 1, 2), "01.5.2009  9:7:3");
  EXPECT_EQ(FormatDisplayDate(t, 0, 2), "5.1.2009  9:7:3");
  EXPECT_EQ(FormatDisplayDate(t, 7, 0), "01/5/2009  9:7:3");
  EXPECT_EQ(FormatDisplayDate(t, 2, 1), "2009-1-5  9:7:3");
}

}  // namespace
