/*
 * Checks the parsing of times of day and dates, and the conversion between OLE dates and calendar
 * parts, from tables of inputs with their expected results. Refused inputs stand in the same
 * tables under a value that no accepted input has, and each failure message names its row.
 */
#include <gtest/gtest.h>

#include "agent/MonitoringTime.h"

namespace {

// An hour may have one digit, but minutes and seconds need two. With AM or PM the hour runs from 1
// to 12, and 12 AM is hour 0: "1:02:03 pm" gives 46800 + 120 + 3 = 46923.
TEST(MonitoringTime, TimeOfDayForms) {
  struct Case {
    const char* text;
    int seconds;  // -1: refused
  };
  const Case cases[] = {
      // The settings store's fixed form.
      {"00:00:00", 0},
      {"08:30:15", 8 * 3600 + 30 * 60 + 15},
      {"23:59:59", 86399},
      {" 18:00:00 ", 18 * 3600},
      // Legacy 24-hour forms.
      {"8:05", 8 * 3600 + 5 * 60},
      {"8:05:09", 8 * 3600 + 5 * 60 + 9},
      // Legacy 12-hour forms.
      {"12:00:00 AM", 0},
      {"12:30:00 PM", 12 * 3600 + 30 * 60},
      {"1:02:03 pm", 13 * 3600 + 2 * 60 + 3},
      {"11:59:59 PM", 86399},
      {"6:00 AM", 6 * 3600},
      // Refused.
      {"", -1},
      {"24:00:00", -1},
      {"10:60:00", -1},
      {"10:00:60", -1},
      {"13:00:00 PM", -1},
      {"0:30:00 AM", -1},
      {"10:0", -1},
      {"10:00:", -1},
      {"10:00:00 XM", -1},
      {"100:00:00", -1},
      {"10-00-00", -1},
      {"2024-01-01", -1},
  };
  for (const Case& c : cases) {
    const std::optional<int> got = ParseTimeOfDay(c.text);
    if (c.seconds < 0) {
      EXPECT_FALSE(got) << c.text;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the optional.
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, c.seconds) << c.text;
    }
  }
}

// The dashed form is year first and the slashed form month first; both want a four-digit year and
// a day that exists in that month, so 29 February passes in 2024 and not in 2023.
TEST(MonitoringTime, DateForms) {
  struct Case {
    const char* text;
    CivilDate date;  // year 0: refused
  };
  const Case cases[] = {
      {"2024-02-29", {2024, 2, 29}},
      {"1999-12-31", {1999, 12, 31}},
      {"2/29/2024", {2024, 2, 29}},
      {"12/01/2023", {2023, 12, 1}},
      {" 2024-03-05 ", {2024, 3, 5}},
      {"2023-02-29", {}},
      {"2024-13-01", {}},
      {"2024-00-10", {}},
      {"4/31/2024", {}},
      {"2024/02/01", {}},
      {"24-02-01", {}},
      {"2/1/24", {}},
      {"2024-02-01 10:00:00", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const std::optional<CivilDate> got = ParseMonitoringDate(c.text);
    if (c.date.year == 0) {
      EXPECT_FALSE(got) << c.text;
    } else {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, c.date) << c.text;
    }
  }
}

// Day 0 is 30 December 1899 and weekdays count from Sunday as 0. For -1.25 the whole part goes one
// day back and the fraction .25 still means 06:00.
TEST(MonitoringTime, OleDatesBothWays) {
  struct Case {
    double ole;
    CivilDate date;
    int seconds;
    int dayOfWeek;
  };
  const Case cases[] = {
      {0.0, {1899, 12, 30}, 0, 6},                          // a Saturday
      {2.25, {1900, 1, 1}, 6 * 3600, 1},                    // a Monday
      {-1.25, {1899, 12, 29}, 6 * 3600, 5},                 // before the epoch the fraction still counts forward
      {45351.5, {2024, 2, 29}, 12 * 3600, 4},               // a Thursday
      {45351.0 + 86399.0 / 86400.0, {2024, 2, 29}, 86399, 4},
      {2958465.0, {9999, 12, 31}, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ole);
    const std::optional<OleDateParts> parts = SplitOleDate(c.ole);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->date, c.date);
    EXPECT_EQ(parts->secondsOfDay, c.seconds);
    EXPECT_EQ(parts->dayOfWeek, c.dayOfWeek);
    // Splits the seconds into clock parts: 86399 becomes 23, 59 and 59.
    const std::optional<double> back = MakeOleDate(c.date, c.seconds / 3600, c.seconds / 60 % 60, c.seconds % 60);
    ASSERT_TRUE(back);
    // A billionth of a day is under 0.1 ms, far finer than the one-second steps tested.
    EXPECT_NEAR(*back, c.ole, 1e-9);
  }
  // Half a second before midnight rounds into the next day.
  const std::optional<OleDateParts> late = SplitOleDate(45351.0 + 86399.6 / 86400.0);
  // 86399.6 rounds to 86400, a full day, so the date has to carry over 29 February into March.
  ASSERT_TRUE(late);
  EXPECT_EQ(late->date, (CivilDate{2024, 3, 1}));
  EXPECT_EQ(late->secondsOfDay, 0);

  // 3e6 lies past 2958465, the last day of 9999, and -7e5 more than 1900 years before 1899. NaN
  // fails every ordered comparison, so a range check has to be written to catch it.
  EXPECT_FALSE(SplitOleDate(3e6));
  EXPECT_FALSE(SplitOleDate(-7e5));
  EXPECT_FALSE(SplitOleDate(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(MakeOleDate({2023, 2, 29}, 0, 0, 0));
  EXPECT_FALSE(MakeOleDate({2024, 2, 1}, 24, 0, 0));
}

}  // namespace
