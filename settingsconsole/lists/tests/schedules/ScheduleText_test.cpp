/*
 * Checks how a schedule moves between the choice made in a dialog and the row of texts that is
 * stored. BuildScheduleFields checks a choice and writes the texts, ReadScheduleFields turns them
 * back, and smaller helpers handle comma lists, day and month names, times and dates. An empty
 * returned text means the choice was accepted; otherwise it is the message to show. The written
 * times and dates are also passed to the agent's own parsers, so that both sides keep agreeing on
 * the form.
 */
#include <gtest/gtest.h>

#include "agent/MonitoringTime.h"
#include "settingsconsole/lists/ScheduleText.h"

using namespace lists;

TEST(ScheduleText, CommaHelpers) {
  EXPECT_EQ(CountCommas(""), 0);
  EXPECT_EQ(CountCommas("Jan,Feb,Mar"), 2);
  // Items count from 1 and come back with their comma. The last item has none after it, so asking
  // for it gives the text "NULL", as do index 0 and an empty list.
  EXPECT_EQ(GetCommaListItem("Jan,Feb,Mar", 1), "Jan,");
  EXPECT_EQ(GetCommaListItem("Jan,Feb,Mar", 2), "Feb,");
  EXPECT_EQ(GetCommaListItem("Jan,Feb,Mar", 3), "NULL");
  EXPECT_EQ(GetCommaListItem("Monday,Thursday", 1), "Monday,");
  EXPECT_EQ(GetCommaListItem("", 1), "NULL");
  EXPECT_EQ(GetCommaListItem("a,b", 0), "NULL");
}

TEST(ScheduleText, DayAndMonthListsRoundTrip) {
  struct Case {
    const char* stored;
    // Index 0 is Monday and index 6 is Sunday.
    std::array<bool, 7> days;
  };
  // An unknown name is skipped without losing the rest: "Funday,Tuesday" still sets Tuesday. A
  // lone "-" sets no day.
  const Case cases[] = {
      {"Monday,Sunday", {true, false, false, false, false, false, true}},
      {"Friday", {false, false, false, false, true, false, false}},   // no comma at all
      {"monday ,SUNDAY ", {true, false, false, false, false, false, true}},  // case and blanks
      {"-", {}},
      {"Funday,Tuesday", {false, true, false, false, false, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadWeekDayList(c.stored), c.days) << c.stored;
  // The built list has no comma at its end, and no days give an empty text rather than "-".
  EXPECT_EQ(BuildWeekDayList({true, false, false, false, false, false, true}), "Monday,Sunday");
  EXPECT_EQ(BuildWeekDayList({}), "");

  std::array<bool, 12> october{};
  // Months count from 0, so index 9 is October. Names are the three-letter forms and are read
  // without regard to case.
  october[9] = true;
  EXPECT_EQ(BuildMonthList(october), "Oct");
  EXPECT_EQ(ReadMonthList("oct"), october);
  std::array<bool, 12> three{};
  three[0] = three[5] = three[11] = true;
  EXPECT_EQ(ReadMonthList(BuildMonthList(three)), three);
}

namespace {
// Fills in name and description, which BuildScheduleFields is expected to leave alone, and lets it
// write the rest. The fields are returned even when the choice is refused; callers that care pass
// a string for the message.
ScheduleFields Build(const ScheduleChoice& choice, std::string* refusal = nullptr) {
  ScheduleFields fields;
  fields[kMtListName] = "x";
  fields[kMtDescription] = "-";
  const std::string text = BuildScheduleFields(choice, kModifyDialogMessages, fields);
  if (refusal) *refusal = text;
  return fields;
}
}  // namespace

// Each type writes exactly the texts the table of types gives, in the forms the
// store and the agent accept, and reads back into the same choice.
TEST(ScheduleText, TypesWriteTheirTextsAndReadBack) {
  ScheduleChoice weekly;
  weekly.type = ScheduleType::Weekly;
  weekly.start = QTime(9, 0);
  weekly.end = QTime(17, 0);
  weekly.days[0] = weekly.days[6] = true;
  // The later choices are copies, so a change to the weekly times also reaches monthly, fixedDay
  // and once. The days are cleared because the stored "-" reads back as no days.
  ScheduleChoice monthly = weekly;
  monthly.type = ScheduleType::Monthly;
  monthly.days = {};
  monthly.months[9] = true;
  monthly.setDay = false;
  // Ordinal 4 is written as "Last", and weekday 4, counted from Monday as 0, as "Friday".
  monthly.ordinal = 4;
  monthly.weekDay = 4;
  ScheduleChoice fixedDay = monthly;
  fixedDay.setDay = true;
  fixedDay.day = 31;
  ScheduleChoice once = weekly;
  once.type = ScheduleType::OneTime;
  once.days = {};
  once.date = QDate(2024, 2, 29);
  ScheduleChoice always;
  always.start = QTime(18, 0);  // later than the end: no matter for Always
  always.end = QTime(8, 0);

  struct Case {
    ScheduleChoice choice;
    ScheduleFields expected;
  };
  // The texts stand in the order of the kMt indexes. Fields a type does not use must hold "-", not
  // an empty text.
  const Case cases[] = {
      {weekly, {"x", "-", "Weekly", "09:00:00", "17:00:00", "Monday,Sunday", "-", "-", "-", "-", "-"}},
      {monthly, {"x", "-", "Monthly", "09:00:00", "17:00:00", "-", "Oct", "Set Weekday", "-", "Last-Friday", "-"}},
      {fixedDay, {"x", "-", "Monthly", "09:00:00", "17:00:00", "-", "Oct", "Set Day", "31", "-", "-"}},
      {once, {"x", "-", "One Time Only", "09:00:00", "17:00:00", "-", "-", "-", "-", "-", "2024-02-29"}},
      {always, {"x", "-", "Always", "-", "-", "-", "-", "-", "-", "-", "-"}},
  };
  for (const Case& c : cases) {
    std::string refusal;
    const ScheduleFields fields = Build(c.choice, &refusal);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(fields, c.expected) << c.expected[kMtType];
    for (std::size_t k : {kMtStartTime, kMtEndTime}) {
      if (fields[k] != "-") {
        EXPECT_TRUE(IsMonitoringTimeText(fields[k]));
        EXPECT_TRUE(ParseTimeOfDay(fields[k]).has_value()) << fields[k];
      }
    }
    if (fields[kMtOneTimeDate] != "-") {
      EXPECT_TRUE(ParseMonitoringDate(fields[kMtOneTimeDate]).has_value());
    }

    const ScheduleChoice back = ReadScheduleFields(fields);
    EXPECT_EQ(back.type, c.choice.type);
    // Always stores "-" for both times, so its 18:00 and 08:00 cannot come back.
    if (c.choice.type != ScheduleType::Always) {
      EXPECT_EQ(back.start, c.choice.start);
      EXPECT_EQ(back.end, c.choice.end);
    }
    EXPECT_EQ(back.days, c.choice.days);
    EXPECT_EQ(back.months, c.choice.months);
    // Just one of the two forms is stored, the day number or the ordinal with its weekday, so only
    // that one is compared.
    if (c.choice.type == ScheduleType::Monthly) {
      EXPECT_EQ(back.setDay, c.choice.setDay);
      if (back.setDay) {
        EXPECT_EQ(back.day, c.choice.day);
      } else {
        EXPECT_EQ(back.ordinal, c.choice.ordinal);
        EXPECT_EQ(back.weekDay, c.choice.weekDay);
      }
    }
    EXPECT_EQ(back.date, c.choice.date);
  }
}

TEST(ScheduleText, RefusalsKeepTheDialogOpen) {
  ScheduleChoice choice;
  choice.start = choice.end = QTime(10, 0);
  std::string refusal;
  // No day or month is ticked here, yet Weekly and Monthly report the times: the time check comes
  // first.
  for (ScheduleType type : {ScheduleType::Daily, ScheduleType::Weekly, ScheduleType::Monthly, ScheduleType::OneTime}) {
    choice.type = type;
    Build(choice, &refusal);
    EXPECT_EQ(refusal, "Given time values are equal.");
  }
  choice.type = ScheduleType::Always;
  Build(choice, &refusal);
  EXPECT_EQ(refusal, "");

  choice.type = ScheduleType::Daily;
  choice.start = QTime(12, 0);
  // Seconds count: 11:59:59 is one second before the start. A range across midnight is refused for
  // the same reason.
  choice.end = QTime(11, 59, 59);
  Build(choice, &refusal);
  EXPECT_EQ(refusal, "Start time should be less than end time.");

  // 08:00 to 11:59:59 passes the time check, which lets the missing day and month show up.
  choice.start = QTime(8, 0);
  choice.type = ScheduleType::Weekly;
  Build(choice, &refusal);
  EXPECT_EQ(refusal, kNoWeekDayText);
  choice.type = ScheduleType::Monthly;
  Build(choice, &refusal);
  EXPECT_EQ(refusal, kNoMonthText);
  ScheduleFields fields{};
  // The other message set shares the month text but words the equal times differently.
  EXPECT_EQ(BuildScheduleFields(choice, kScheduleDialogMessages, fields), kNoMonthText);
  choice.end = choice.start;
  EXPECT_EQ(BuildScheduleFields(choice, kScheduleDialogMessages, fields), "Start and End Time cannot be same.");
}

TEST(ScheduleText, StoredFormsOnly) {
  EXPECT_EQ(ScheduleTimeText(QTime(7, 5, 9)), "07:05:09");
  EXPECT_EQ(ScheduleDateText(QDate(2031, 12, 1)), "2031-12-01");
  EXPECT_EQ(ScheduleTimeText(QTime()), "-");
  for (const char* text : {"9:00:00", "09:00", "09:00:00 AM", "2024-01-01 09:00:00", "-", ""})
    EXPECT_FALSE(ParseScheduleTime(text).isValid()) << text;
  // "2023-02-29" has the right form but names a day that does not exist.
  for (const char* text : {"29.02.2024", "2/29/2024", "2023-02-29", "-"})
    EXPECT_FALSE(ParseScheduleDate(text).isValid()) << text;
  EXPECT_EQ(ParseScheduleDate("2024-02-29"), QDate(2024, 2, 29));
}

TEST(ScheduleText, SetWeekDayAndFieldHelpers) {
  int ordinal = 0, weekDay = 0;
  SplitSetWeekDay("last-fri", ordinal, weekDay);
  EXPECT_EQ(ordinal, 4);
  EXPECT_EQ(weekDay, 4);
  // An unknown ordinal gives -1, while the weekday is still read: Monday is 0.
  SplitSetWeekDay("Tenth-Monday", ordinal, weekDay);
  EXPECT_EQ(ordinal, -1);
  EXPECT_EQ(weekDay, 0);

  // Records the indexes passed to it in place of ticking boxes. "Sun" and "-" must cause no call,
  // so the vectors hold one entry each.
  struct Recorder : IScheduleChecks {
    std::vector<int> days, months;
    void CheckWeekDay(int k) override { days.push_back(k); }
    void CheckMonth(int k) override { months.push_back(k); }
  } rec;
  CheckWeekDayButton("SUNDAY", rec);
  CheckWeekDayButton("Sun", rec);
  CheckMonthButton("dec", rec);
  CheckMonthButton("-", rec);
  EXPECT_EQ(rec.days, std::vector<int>{6});
  EXPECT_EQ(rec.months, std::vector<int>{11});

  ScheduleFields fields;
  // Filling each field with "v" shows which ones a helper touches: the first clears the day
  // details and leaves the times, the second also clears the times and leaves the type.
  fields.fill("v");
  ClearScheduleDays(fields);
  EXPECT_EQ(fields[kMtEndTime], "v");
  EXPECT_EQ(fields[kMtWeeklyWeekDetails], "-");
  ClearScheduleTimesAndDays(fields);
  EXPECT_EQ(fields[kMtType], "v");
  EXPECT_EQ(fields[kMtStartTime], "-");
  ST_MONITORING_TIME_INFO info;
  CopyScheduleFields(fields, info);
  EXPECT_EQ(info.values, fields);
  // Resetting gives empty texts, unlike the two clearing helpers, which write "-".
  ResetScheduleFields(fields);
  for (const auto& f : fields) EXPECT_TRUE(f.empty());
}
