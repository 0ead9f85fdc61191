/*
 * Exercises the store of custom reports, an INI file with one section per report, and the checks
 * on report names. The store tests save records through a shared fixture, then read them back
 * through the store's functions or open the INI file directly to see its keys. The name tests need
 * no file: they pass in the typed name and, where needed, the list of existing names.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/IniFile.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/shell/CustomReports.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

// Opens the file anew, so the keys come from disk and in their stored order. A section that is not
// there gives an empty list.
std::vector<std::string> KeysOf(const std::string& section) {
  CIniFile ini(CustomReportsFilePath(), true);
  std::vector<std::string> names;
  const CIniFile::CIniSection* s = ini.FindSection(section);
  if (s == nullptr) return names;
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  s->GetKeyList(keys);
  for (auto* key : keys) names.push_back(key->GetName());
  return names;
}

class CustomReportsTest : public ::testing::Test {
 protected:
  // The filter texts cover three forms: INCLUDE with a list, EXCLUDE with a list, and plain text.
  // The loading test expects them back as 1, 2 and 0.
  static CustomReportRecord Sample() {
    CustomReportRecord r;
    r.reportType = 7;
    r.groupColumns = {"User Name", "File Server"};
    r.description = "Reads by user";
    r.timeSpan = "Monday, Jan 5, 2009 10:30:15 AM to Tuesday, Jan 6, 2009 11:00:00 PM";
    r.user = "INCLUDE alice, bob";
    r.host = "FAS01";
    r.event = "EXCLUDE File Delete";
    r.directory = "All Paths";
    r.fileName = "INCLUDE *.doc";
    r.process = "All Processes";
    return r;
  }
  // ASSERT_TRUE returns from this helper only; the calling test carries on after a failed save.
  void Save(const std::string& name, const CustomReportRecord& record) {
    std::string error;
    ASSERT_TRUE(SaveCustomReport(name, record, error)) << error;
  }
  platform::paths::TestSysRoot root_;
};

TEST_F(CustomReportsTest, ASavedReportReadsBackWithItsKeysInOrder) {
  std::vector<std::string> names;
  // With no file yet the call reports false but still delivers the built-in title, so a caller can
  // fill its list either way.
  EXPECT_FALSE(ListCustomReports(names));
  EXPECT_EQ(names, std::vector<std::string>{kAllChangesTitle});

  Save("Weekly reads", Sample());
  CustomReportRecord read;
  ASSERT_TRUE(ReadCustomReport("weekly READS", read));
  EXPECT_EQ(read, Sample());
  EXPECT_EQ(KeysOf("Weekly reads"),
            (std::vector<std::string>{"Report Type", "ColCount", "Col0", "Col1", "Description", "Time Span", "User",
                                      "Host", "Event", "Directory", "File Name", "Process"}));

  // Replacing rewrites the section at the end of the file.
  Save("Second", Sample());
  CustomReportRecord changed = Sample();
  changed.groupColumns.clear();
  changed.description = "changed";
  // The name matches the old section without regard to case, and the new spelling replaces the old
  // one. The section also moves behind Second.
  Save("weekly reads", changed);
  names.clear();
  ASSERT_TRUE(ListCustomReports(names));
  EXPECT_EQ(names, (std::vector<std::string>{kAllChangesTitle, "Second", "weekly reads"}));
  // Twelve keys less ColCount, Col0 and Col1. Without group columns not even ColCount is written,
  // and none of the old column keys survive.
  EXPECT_EQ(KeysOf("weekly reads").size(), 9u);
}

TEST_F(CustomReportsTest, StoredFormsOfTypesColumnsAndPlaceholder) {
  struct Case {
    int type;
    size_t columns;
    const char* host;
    int storedType;
    const char* colCount;
    const char* storedHost;
  };
  // Types 33 and 35 are stored as 0, while 12 is kept. Column counts of 2 and 4 are stored; 0 and
  // 5 leave ColCount empty, so five columns are dropped altogether and not cut to four. The host
  // placeholder is matched in any case and stored in one fixed spelling with All in front.
  const Case cases[] = {
      {33, 2, "File Server(s)", 0, "2", "All File Server(s)"},
      {35, 0, "file server(s)", 0, "", "All File Server(s)"},
      {12, 4, "FAS01", 12, "4", "FAS01"},
      {12, 5, "FAS01", 12, "", "FAS01"},
  };
  for (const Case& c : cases) {
    CustomReportRecord r = Sample();
    r.reportType = c.type;
    r.groupColumns.assign(c.columns, "Col");
    r.host = c.host;
    Save("R", r);
    CIniFile ini(CustomReportsFilePath(), true);
    EXPECT_EQ(ini.GetKeyValue("R", "Report Type"), std::to_string(c.storedType)) << c.type;
    EXPECT_EQ(ini.GetKeyValue("R", "ColCount"), c.colCount) << c.columns;
    // Four columns end at Col3, and five store none, so Col4 stays empty in all rows.
    EXPECT_EQ(ini.GetKeyValue("R", "Col4"), "") << c.columns;
    EXPECT_EQ(ini.GetKeyValue("R", "Host"), c.storedHost) << c.host;
  }
}

TEST_F(CustomReportsTest, LoadingFillsTheFiltersAndDescriptionsFallBack) {
  Save("Weekly reads", Sample());
  CTovikFilterMain filters;
  EXPECT_EQ(LoadCustomReportFilters("Weekly reads", filters), 7);
  // The leading word sets the first number and is taken off; the rest is split at commas and the
  // blanks around the names go.
  EXPECT_EQ(filters.m_userFilter, (ST_FILTER_LIST{1, {"alice", "bob"}, {}}));
  EXPECT_EQ(filters.m_fileServerFilter, (ST_FILTER_LIST{0, {"FAS01"}, {}}));
  EXPECT_EQ(filters.m_eventFilter, (ST_FILTER_LIST{2, {"File Delete"}, {}}));
  EXPECT_EQ(filters.m_fileMaskFilter, (ST_FILTER_LIST{1, {"*.doc"}, {}}));
  EXPECT_EQ(filters.m_processFilter, (ST_FILTER_LIST{0, {"All Processes"}, {}}));
  EXPECT_EQ(filters.m_timeSpan.kind, 1);
  EXPECT_EQ(filters.m_timeSpan.from, ReportDateTime::FromParts(2009, 1, 5, 10, 30, 15));

  // Missing: empty filters and the default span.
  const ReportDateTime now = ReportDateTime::FromParts(2024, 1, 17, 14, 0, 0);
  // The default span ends at the current time, so the clock is fixed to make that end comparable.
  SetReportClock([now] { return now; });
  // A leftover value is planted to show that a failed load resets the filters and does not keep
  // what the caller had.
  filters.m_userFilter.groups = {"x"};
  EXPECT_EQ(LoadCustomReportFilters("Gone", filters), 0);
  // The clock is set through a free function and would otherwise stay fixed for the tests that
  // follow.
  SetReportClock({});
  EXPECT_EQ(filters.m_userFilter, (ST_FILTER_LIST{0, {""}, {}}));
  EXPECT_EQ(filters.m_timeSpan.kind, 0);
  EXPECT_EQ(filters.m_timeSpan.hours, "24");
  EXPECT_EQ(filters.m_timeSpan.to, now);

  std::vector<std::string> columns = {"kept"};
  // The stored description wins over the type passed in, here 0, and the stored columns replace
  // the caller's. When the report is missing, the type picks the text (7 gives Successful Read, 2
  // gives none) and the columns stay untouched.
  EXPECT_EQ(CustomReportDescription("Weekly reads", 0, columns), "Reads by user");
  EXPECT_EQ(columns, (std::vector<std::string>{"User Name", "File Server"}));
  columns = {"kept"};
  EXPECT_EQ(CustomReportDescription("Gone", 7, columns), "Successful Read");
  EXPECT_EQ(CustomReportDescription("Gone", 2, columns), "");
  EXPECT_EQ(CustomReportDescription("Gone", 1, columns), "All Changes");
  EXPECT_EQ(columns, std::vector<std::string>{"kept"});
}

TEST_F(CustomReportsTest, RenameAndDeleteWorkOnTheNamedSectionOnly) {
  // Without a file, deleting fails. Once the file exists, deleting an unknown name counts as
  // success, as checked further down.
  EXPECT_FALSE(DeleteCustomReport("Weekly"));
  EXPECT_FALSE(RenameCustomReport("Weekly", "Monthly", "d"));
  Save("Weekly", Sample());
  Save("Other", Sample());
  // A change of case alone is a valid rename. The section keeps its place before Other, whereas
  // saving again would move it to the end.
  ASSERT_TRUE(RenameCustomReport("Weekly", "weekly", "new description"));
  std::vector<std::string> names;
  ListCustomReports(names);
  EXPECT_EQ(names, (std::vector<std::string>{kAllChangesTitle, "weekly", "Other"}));
  CustomReportRecord read;
  ASSERT_TRUE(ReadCustomReport("weekly", read));
  EXPECT_EQ(read.description, "new description");
  EXPECT_EQ(read.user, Sample().user);

  EXPECT_TRUE(DeleteCustomReport("not there"));
  ASSERT_TRUE(DeleteCustomReport("WEEKLY"));
  names.clear();
  ListCustomReports(names);
  EXPECT_EQ(names, (std::vector<std::string>{kAllChangesTitle, "Other"}));
  EXPECT_FALSE(IsNewReportName("other"));
  EXPECT_TRUE(IsNewReportName("weekly"));
}

TEST(CustomReportNamesTest, TypedNamesLoseForbiddenCharacters) {
  struct Case {
    const char* typed;
    const char* clean;
    bool removed;
  };
  // The flag tells of forbidden characters only; trimming blanks does not set it. In the fourth
  // row, taking out the colon leaves blanks in front of x, so trimming has to cover what the
  // removal leaves behind.
  const Case cases[] = {
      {"My:Report", "MyReport", true},
      {"  Weekly  ", "Weekly", false},
      {"a\\b/c:d*e?f<g>h\"i|j;k'l", "abcdefghijkl", true},
      {" : x", "x", true},
      {"Plain name", "Plain name", false},
  };
  for (const Case& c : cases) {
    bool removed = false;
    EXPECT_EQ(CleanReportName(c.typed, removed), c.clean) << c.typed;
    EXPECT_EQ(removed, c.removed) << c.typed;
  }
}

TEST(CustomReportNamesTest, AddAndRenameCheckNamesAlike) {
  const std::vector<std::string> existing = {"All Changes", "Weekly", "Old All Changes"};
  struct Case {
    const char* name;
    ReportNameVerdict add;
    std::string addMessage;
    ReportNameVerdict rename;  // renaming "Weekly"
    std::string renameMessage;
  };
  // Names are compared trimmed and without case. An existing name makes adding ask for replacement
  // but makes renaming fail, unless it is the report's own name in another case. The built-in
  // title is refused outright in both, yet only as a whole name: Old All Changes is an ordinary
  // report.
  const Case cases[] = {
      {"  All changes ", ReportNameVerdict::refused, kMsgReportNameExists, ReportNameVerdict::refused,
       kMsgReportNameExists},
      {"   ", ReportNameVerdict::refused, kMsgEnterReportName, ReportNameVerdict::refused,
       kMsgEnterReportNameRename},
      {"weekly", ReportNameVerdict::askReplace, kMsgReplaceReport, ReportNameVerdict::ok, ""},
      {"old all changes", ReportNameVerdict::askReplace, kMsgReplaceReport, ReportNameVerdict::refused,
       kMsgReportNameExists},
      {"My:Report", ReportNameVerdict::refused, ForbiddenReportNameCharsMessage(), ReportNameVerdict::refused,
       ForbiddenReportNameCharsMessage()},
      {"[Section]", ReportNameVerdict::refused, kMsgInvalidReportName, ReportNameVerdict::refused,
       kMsgInvalidReportName},
      {".hidden", ReportNameVerdict::refused, kMsgInvalidReportName, ReportNameVerdict::refused,
       kMsgInvalidReportName},
      {"New one", ReportNameVerdict::ok, "", ReportNameVerdict::ok, ""},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(CheckAddReportName(c.name, existing, message), c.add) << c.name;
    EXPECT_EQ(message, c.addMessage) << c.name;
    // The same message string is passed again, so a rename that is accepted has to clear what the
    // add check left there, as the weekly row shows.
    EXPECT_EQ(CheckRenameReportName(c.name, "Weekly", existing, message), c.rename) << c.name;
    EXPECT_EQ(message, c.renameMessage) << c.name;
  }
}

}  // namespace
