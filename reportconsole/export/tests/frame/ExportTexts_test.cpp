// The export frame's fixed texts: column headings by report type, the
// grouped export's headings, the permission change texts, the group level
// texts and the format table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "reportconsole/export/ReportExporter.h"

namespace {

using Headings = std::vector<std::string>;

// The lists are compared as whole vectors, so the order of the headings counts as much as their
// wording. Types that share a layout share one of these constants; layouts used by a single type
// are written out in the case table.
const Headings kFull = {"When Changed", "File Server", "Who Changed", "File Name", "Rename Path",
                        "What Changed", "Event Status", "Process Name", "Where"};
// This and the next two lists each leave out one column of kEvents: When Changed here, File Server
// in kByServer, Who Changed in kByUser. This one also puts Who Changed ahead of File Server, so it
// can't be built by just dropping a column.
const Headings kByDate = {"Who Changed", "File Server", "File Name", "What Changed", "Process Name", "Where"};
const Headings kByServer = {"When Changed", "Who Changed", "File Name", "What Changed", "Process Name", "Where"};
const Headings kByUser = {"When Changed", "File Server", "File Name", "What Changed", "Process Name", "Where"};
const Headings kEvents = {"When Changed", "File Server", "Who Changed", "File Name",
                          "What Changed", "Process Name", "Where"};

// The table ties each type number to an exact heading list. Types 99 to 102 each drop one column
// of kFull: 99 loses When Changed, 100 What Changed, 101 Who Changed and 102 File Server, with 99
// also starting at Who Changed. The last row holds numbers without a list, among them -1 and 103
// just outside the range, which must give an empty result.
TEST(ReportColumnHeadings, EveryReportTypeHasItsList) {
  struct Case {
    std::vector<int> types;
    Headings headings;
  };
  const Case cases[] = {
      {{0, 25, 26, 27, 37}, kFull},
      {{4, 8, 12, 16}, kByDate},
      {{5, 9, 13, 17}, kByServer},
      {{6, 10, 14, 18}, kByUser},
      {{7}, {"When Changed", "File Server", "Who Changed", "File Name", "Path", "Process Name", "Where"}},
      {{11, 15, 19, 24, 28, 29, 30, 31, 38}, kEvents},
      {{20}, {"When Changed", "File Server", "Who Changed", "File Name", "Process Name", "Where"}},
      {{21}, {"Who Changed", "File Server", "File Name", "Process Name", "Where"}},
      {{22}, {"When Changed", "Who Changed", "File Name", "Process Name", "Where"}},
      {{23}, {"When Changed", "File Server", "File Name", "Process Name", "Where"}},
      {{32},
       {"When Changed", "File Server", "Who Changed", "File Name", "Path", "Rename Path", "What Changed",
        "Event Status", "Process Name", "Where"}},
      {{99},
       {"Who Changed", "File Server", "File Name", "Rename Path", "What Changed", "Event Status", "Process Name",
        "Where"}},
      {{100},
       {"When Changed", "File Server", "Who Changed", "File Name", "Rename Path", "Event Status", "Process Name",
        "Where"}},
      {{101},
       {"When Changed", "File Server", "File Name", "Rename Path", "What Changed", "Event Status", "Process Name",
        "Where"}},
      {{102},
       {"When Changed", "Who Changed", "File Name", "Rename Path", "What Changed", "Event Status", "Process Name",
        "Where"}},
      {{1, 2, 3, 33, 34, 35, 36, -1, 39, 103}, {}},
  };
  for (const Case& c : cases) {
    for (int type : c.types) {
      // The vector starts with a stale entry so that a function which appends, or which returns
      // early for an unknown type without clearing, fails the comparison.
      Headings out = {"left over"};
      GetReportColumnHeadings(out, type);
      EXPECT_EQ(out, c.headings) << "type " << type;
      for (const std::string& h : out) EXPECT_NE(h, "Where(IP)") << "type " << type;
    }
  }
}

// The grouped lists are chosen separately from the plain ones, and the same type can differ
// between them. Type 2 has no plain headings but gets the full list here, types 4, 24 and 25 are
// the other way round, and type 7 gains What Changed.
TEST(ReportColumnHeadings, GroupedExportListsNameTheTwelveColumns) {
  const Headings all = {"When Changed", "File Server", "Who Changed", "File Name", "Path", "Rename Path",
                        "What Changed", "Event Status", "Process Name", "Where"};
  const Headings events = {"When Changed", "File Server", "Who Changed", "File Name",
                           "Path", "What Changed", "Process Name", "Where"};
  const Headings modify = {"When Changed", "File Server", "Who Changed", "File Name", "Path", "Process Name",
                           "Where"};
  struct Case {
    std::vector<int> types;
    const Headings* headings;
  };
  const Headings none;
  const Case cases[] = {{{0, 2, 27, 32, 37}, &all},
                        {{7, 11, 15, 19, 28, 29, 30, 31, 36, 38}, &events},
                        {{20}, &modify},
                        {{1, 3, 4, 24, 25, 33}, &none}};
  for (const Case& c : cases) {
    for (int type : c.types) {
      Headings out = {"left over"};
      GetGroupedReportColumnHeadings(out, type);
      EXPECT_EQ(out, *c.headings) << "type " << type;
    }
  }
}

// Heading matches ignore case but cover the whole text, so a trailing blank is enough to miss. An
// empty grouping list matches nothing.
TEST(ReportColumnHeadings, GroupingColumnsAndAuditDetails) {
  const Headings grouping = {"Who Changed", "what changed"};
  EXPECT_TRUE(IsGroupingColumn("WHO CHANGED", grouping));
  EXPECT_TRUE(IsGroupingColumn("What Changed", grouping));
  EXPECT_FALSE(IsGroupingColumn("Who Changed ", grouping));
  EXPECT_FALSE(IsGroupingColumn("File Name", grouping));
  EXPECT_FALSE(IsGroupingColumn("Who Changed", {}));
  EXPECT_TRUE(ContainsColumnIndex({3, 9}, 9));
  // 4 lies between 3 and 9, which shows that the list is a set of single indexes and not a range.
  EXPECT_FALSE(ContainsColumnIndex({3, 9}, 4));
  // The loop runs past both ends of the types with details, 0 and 38, so a widened range in the
  // function would show up.
  for (int type = -1; type <= 40; ++type) {
    const bool expected = type == 0 || type == 27 || (type >= 28 && type <= 31) || type == 37 || type == 38;
    EXPECT_EQ(HasAuditDetails(type), expected) << "type " << type;
  }
}

// The heading decides how the value is shown: dates are rearranged by the context, event codes
// become words, and status digits become Allowed or Denied. Values under other headings pass
// through unchanged, backslash and apostrophe included. The lower-case "when changed" row shows
// that this choice ignores case.
TEST(GroupLevelText, ShowsDaysEventWordsAndStatus) {
  ExportContext mdy;
  mdy.dateOrder = 1;
  ExportContext dmyDots;
  // Order 0 puts the day first and separator 2 is a dot, so 03/14/2025 comes out as 14.03.2025.
  dmyDots.dateOrder = 0;
  dmyDots.dateSeparator = 2;
  struct Case {
    const char* heading;
    const char* value;
    const ExportContext* context;
    const char* shown;
  };
  const Case cases[] = {
      {"When Changed", "03/14/2025", &mdy, "03/14/2025"},
      {"when changed", "03/14/2025", &dmyDots, "14.03.2025"},
      {"What Changed", "FDS", &mdy, "Folder Security Change (Permissions)"},
      {"What Changed", "!DEZ", &mdy, "File Delete (Shared)"},
      {"Event Status", "1", &mdy, "Allowed"},
      {"Event Status", "0", &mdy, "Denied"},
      {"Who Changed", "CORP\\o'brien", &mdy, "CORP\\o'brien"},
      {"File Name", "", &mdy, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GroupLevelText({c.heading, c.value}, *c.context), c.shown) << c.heading << " " << c.value;
  }
}

// An access entry is account|action|mask|flags, and its four texts are joined by two blanks. An
// empty part keeps its blanks, hence the runs of four or six in some results. The second argument
// picks the wording: mask 1 reads List Directory for a folder and Read Data for a file.
TEST(SecurityChangeText, ReadsOwnerChangesAndAccessEntries) {
  const std::string folder = "Folder Security Change (Permissions)";
  const std::string file = "File Security Change (Permissions)";
  struct Case {
    const char* security;
    std::string words;
    const char* text;
  };
  // In the first row 1179817 is 1 + 32 + 8 + 128 + 131072 + 1048576, giving the six rights in the
  // order shown, which is not numeric order. Flags add up as well: 1 covers files, 2 subfolders,
  // and 8 leaves out the object itself, so 11 reads "Subfolders and files only". Full Control
  // hides even the extra 16777216 contained in 18809343.
  const Case cases[] = {
      // An account with a leading "\", allowed (added), folder rights, flags 3.
      {"\\CORP\\o'brien|11|1179817|3", folder,
       "CORP\\o'brien  Allow(Added)  List Directory,File Traverse,Read Extended Attributes,Read Attribute,"
       "Read Control,Synchronize  This folder, subfolders and files"},
      {"old|*O*|new", "File Security Change (Owner)", "Owner Before Change:old  Owner After Change:new"},
      {"|*O*|CORP\\new", "File Security Change (Owner)", "Owner Before Change:  Owner After Change:CORP\\new"},
      // "*O*" at the start is no owner change: one entry.
      {"*O*|x|y", file, "*O*      This Object only"},
      // Two entries run together.
      {"a|11|1|0,b|10|2|1", file,
       "a  Allow(Added)  Read Data  This Object onlyb  Allow(Removed)  Write Data  This folder and files"},
      // Full Control wins over further bits; a mask of 0 has no rights.
      {"u|01|18809343|0", folder, "u  Deny(Added)  Full Control  This folder only"},
      {"u|00|0|2", folder, "u  Deny(Removed)    This folder and subfolders"},
      {"u|REM1|2|11", folder, "u  User Removed - Allow  Add File  Subfolders and files only"},
      {"u|REM0|4|10", folder, "u  User Removed - Deny  Add Subdirectory  Subfolders only"},
      {"u|11NEW|64|9", folder, "u  Added User - Allow  Delete Child  Files only"},
      {"u|01NEW|64|9", file, "u  Added User - Deny    Files only"},
      {"u|01OW|256|8", file, "u  Added - Onto  Write Attributes  This Object only"},
      {"u|00OW|256|8", folder, "u  Removed  - Onto  Write Attributes  This folder only"},
      {"u|XX|1|0", file, "u    Read Data  This Object only"},
      // Generic texts for files only, after the single bits.
      {"u|11|1179785|0", file,
       "u  Allow(Added)  Read Data,Read Extended Attributes,Read Attribute,Generic Read,Read Control,"
       "Synchronize  This Object only"},
      {"u|11|16777216|0", file, "u  Allow(Added)  Access System Security  This Object only"},
      // "Folder " with its blank picks the folder rights; "File" the object text.
      {"u|11|1|0", "Folders changed", "u  Allow(Added)  Read Data  This folder only"},
      {"u|11|1|0", "file security change", "u  Allow(Added)  Read Data  This folder only"},
      // A comma at the start does not split; one at the end adds nothing.
      {",a|11|1|0", file, ",a  Allow(Added)  Read Data  This Object only"},
      {"a|11|1|0,", file, "a  Allow(Added)  Read Data  This Object only"},
      // An entry without "|": every piece empty.
      {"plain", file, "      This Object only"},
      {"", file, ""},
      {"(null)", folder, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatSecurityChangeText(c.security, c.words), c.text) << c.security << " / " << c.words;
  }
}

// Id, extension and format object must agree, and a path ending in the extension must lead back to
// the same id. The dot in the folder "a.b" checks that only the file name's extension is used.
TEST(ExportFormatTable, IdsExtensionsAndPaths) {
  const std::pair<int, const char*> known[] = {
      {1050, "csv"}, {1051, "doc"}, {1052, "html"}, {1053, "txt"}, {1061, "pdf"}};
  for (const auto& [id, extension] : known) {
    EXPECT_EQ(ExportFormatExtension(id), extension);
    EXPECT_NE(MakeExportFormat(id), nullptr) << id;
    EXPECT_EQ(ExportFormatFromPath(std::string("/tmp/a.b/report.") + extension), id);
  }
  // These ids include direct neighbours of the known ones, so treating 1050 to 1061 as one
  // continuous range would fail. 0 is also what ExportFormatFromPath returns for no match, so it
  // must never name a format.
  for (int id : {1049, 1054, 1057, 1060, 1062, 0}) {
    EXPECT_EQ(ExportFormatExtension(id), "") << id;
    EXPECT_EQ(MakeExportFormat(id), nullptr) << id;
  }
  // Extensions match whatever their case, but only in full: "htm" is not taken for "html". A dot
  // in a folder name doesn't count, nor does a bare "pdf" without a dot.
  EXPECT_EQ(ExportFormatFromPath("C:\\Reports\\weekly.PDF"), 1061);
  EXPECT_EQ(ExportFormatFromPath("weekly.Html"), 1052);
  EXPECT_EQ(ExportFormatFromPath("weekly.htm"), 0);
  EXPECT_EQ(ExportFormatFromPath("weekly.rtf"), 0);
  EXPECT_EQ(ExportFormatFromPath("/tmp/reports.csv/weekly"), 0);
  EXPECT_EQ(ExportFormatFromPath("pdf"), 0);
}

// The order of the steps matters: the first read has to come before any write, since it covers the
// value not being there yet. The root object is declared ahead of all registry calls and lives
// until the test ends.
TEST(MakerAddress, OneValueUnderTheProductKeyWithADefault) {
  platform::paths::TestSysRoot root;
  EXPECT_EQ(ReadMakerAddress(), kDefaultMakerAddress);
  // ASSERT ends the test when the write fails, because the read after it would then say nothing
  // about the stored value.
  ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, kMakerAddressValue, "").ok());
  EXPECT_EQ(ReadMakerAddress(), kDefaultMakerAddress);
  ASSERT_TRUE(
      platform::registry::WriteString(platform::registry::kProductKey, kMakerAddressValue, "https://example.test/")
          .ok());
  EXPECT_EQ(ReadMakerAddress(), "https://example.test/");
}

}  // namespace
