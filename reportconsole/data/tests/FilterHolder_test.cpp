/*
 * Checks that the filter holder stores six value filters and a time span as independent copies,
 * and that it turns them into the filter used for the report views. The six filters share one
 * type, so a table of setter, getter and member lets the same checks run over each of them. The
 * last test follows the settings through BuildViewFilter, where event names become codes and the
 * other values tested pass unchanged. No database is needed.
 */
#include <gtest/gtest.h>

#include "reportconsole/data/ReportViews.h"
#include "reportconsole/data/TovikFilterMain.h"

namespace {

ST_FILTER_LIST List(int mode, std::vector<std::string> values, std::vector<std::string> groups = {}) {
  ST_FILTER_LIST f;
  f.mode = mode;
  f.values = std::move(values);
  f.groups = std::move(groups);
  return f;
}

using Setter = void (CTovikFilterMain::*)(const ST_FILTER_LIST&);
using Getter = void (CTovikFilterMain::*)(ST_FILTER_LIST&) const;

// The member pointer lets a test look past the getter, so a setter and getter that both used the
// wrong member would still be noticed.
struct Accessor {
  const char* name;
  Setter set;
  Getter get;
  ST_FILTER_LIST CTovikFilterMain::*member;
};

// The loops below cover just the filters listed here, so a new filter needs its own row.
const Accessor kAccessors[] = {
    {"users", &CTovikFilterMain::SetUserFilter, &CTovikFilterMain::GetUserFilter, &CTovikFilterMain::m_userFilter},
    {"file servers", &CTovikFilterMain::SetFileServerFilter, &CTovikFilterMain::GetFileServerFilter,
     &CTovikFilterMain::m_fileServerFilter},
    {"events", &CTovikFilterMain::SetEventFilter, &CTovikFilterMain::GetEventFilter, &CTovikFilterMain::m_eventFilter},
    {"directories", &CTovikFilterMain::SetDirectoryFilter, &CTovikFilterMain::GetDirectoryFilter,
     &CTovikFilterMain::m_directoryFilter},
    {"processes", &CTovikFilterMain::SetProcessFilter, &CTovikFilterMain::GetProcessFilter,
     &CTovikFilterMain::m_processFilter},
    {"file masks", &CTovikFilterMain::SetFileMaskFilter, &CTovikFilterMain::GetFileMaskFilter,
     &CTovikFilterMain::m_fileMaskFilter},
};

TEST(FilterHolder, StartsWithoutFiltersAndTheLast24Hours) {
  const CTovikFilterMain holder;
  for (const Accessor& a : kAccessors) {
    // Filled beforehand, so that a getter which left its target alone would fail; a default object
    // would hide that.
    ST_FILTER_LIST out = List(2, {"stale"}, {"stale"});
    (holder.*a.get)(out);
    EXPECT_EQ(out, ST_FILTER_LIST{}) << a.name;
  }
  ST_TIME_SPAN span;
  span.kind = 1;
  span.hours = "";
  holder.GetTimeSpan(span);
  EXPECT_EQ(span.kind, 0);
  EXPECT_EQ(span.hours, "24");
  EXPECT_EQ(span.from.value, ReportDateTime::ZeroDate());
  EXPECT_EQ(span.to.status, ReportDateTime::valid);
}

TEST(FilterHolder, EachFilterIsCopiedWholeInAndOut) {
  for (const Accessor& a : kAccessors) {
    CTovikFilterMain holder;
    // The group name occurs twice, once for each value, and both entries must survive the copy.
    const ST_FILTER_LIST in = List(1, {"a", "b"}, {"List Selected", "List Selected"});
    (holder.*a.set)(in);
    // Only this member changed.
    for (const Accessor& other : kAccessors) {
      EXPECT_EQ(holder.*other.member, other.member == a.member ? in : ST_FILTER_LIST{}) << a.name << "/" << other.name;
    }
    // A get replaces the target's arrays, it does not append to them.
    ST_FILTER_LIST out = List(2, {"x", "y", "z"}, {"g"});
    (holder.*a.get)(out);
    EXPECT_EQ(out, in) << a.name;
    // Replacing with fewer values leaves no trace of the old ones.
    (holder.*a.set)(List(2, {"c"}));
    (holder.*a.get)(out);
    EXPECT_EQ(out, List(2, {"c"})) << a.name;
  }
}

TEST(FilterHolder, FixedPeriodKeepsItsEmptyHoursAndStatuses) {
  CTovikFilterMain holder;
  ST_TIME_SPAN span;
  span.kind = 1;
  span.hours = "";
  span.from = ReportDateTime::FromParts(2026, 1, 2, 3, 4, 5);
  span.to = ReportDateTime::FromParts(2026, 1, 3, 0, 0, 0);
  // The date itself is well formed; only its status is invalid, which shows that the status is
  // copied and not worked out again from the value.
  span.to.status = ReportDateTime::invalid;
  holder.SetTimeSpan(span);
  ST_TIME_SPAN out;
  holder.GetTimeSpan(out);
  EXPECT_EQ(out, span);
  EXPECT_EQ(out.hours, "");
}

TEST(FilterHolder, ViewFilterTakesModesValuesCodesAndPeriod) {
  CTovikFilterMain holder;
  holder.SetUserFilter(List(0, {"All Users"}, {"All Users"}));
  holder.SetFileServerFilter(List(2, {"FS1"}));
  // Each event name yields four codes: "File Read" gives RD and RDZ, and both again with a leading
  // "!". Two names therefore make the eight codes expected below, in the order of the names.
  holder.SetEventFilter(List(1, {"File Read", "Folder Create"}, {"File Events", "Folder Events"}));
  holder.SetDirectoryFilter(List(1, {"C:\\Data_1"}));
  ST_TIME_SPAN span;
  span.kind = 1;
  span.from = ReportDateTime::FromParts(2026, 5, 1);
  span.to = ReportDateTime::FromParts(2026, 5, 2);
  holder.SetTimeSpan(span);

  const ReportViewFilter f = holder.BuildViewFilter();
  EXPECT_EQ(f.users.mode, 0);
  EXPECT_EQ(f.fileServers.mode, 2);
  EXPECT_EQ(f.fileServers.values, std::vector<std::string>{"FS1"});
  EXPECT_EQ(f.eventCodes.mode, 1);
  EXPECT_EQ(f.eventCodes.values,
            (std::vector<std::string>{"RD", "RDZ", "!RDZ", "!RD", "FCR", "FCRZ", "!FCRZ", "!FCR"}));
  // Patterns are made by the view builder, not here.
  EXPECT_EQ(f.directories.values, std::vector<std::string>{"C:\\Data_1"});
  // The process filter was never set, so it reaches the views with the default mode 0.
  EXPECT_EQ(f.processes.mode, 0);
  EXPECT_EQ(f.from, span.from);
  EXPECT_EQ(f.to, span.to);
}

}  // namespace
