// The widget-free rules behind the grids and the event viewer: security
// texts, report column indexes, print wrapping and page layout.
#include <gtest/gtest.h>

#include <numeric>

#include "reportconsole/shell/ReportGridRules.h"
#include "reportconsole/shell/SecurityText.h"

namespace {

// The event text belongs to the input because it changes the wording: the same mask or flags can
// read differently for a file and a folder.
struct EntryCase {
  const char* entry;
  const char* whatChanged;
  SecurityTextRow row;
};

TEST(SecurityText, EntriesDecodeToRows) {
  // Mask 1179785 is 1048576+131072+128+8+1. Each of these five bits gets its name and "Generic
  // Read" joins them, while 2032127 collapses to "Full Control". An unknown type such as ZZ or a
  // zero mask leaves an empty text but still gives a row. "x|11" stops after the type: the
  // permissions stay empty and the flags count as 0.
  const EntryCase cases[] = {
      {"\\DOM\\ann|11|2032127|0", "File Security Change (Permissions)",
       {"DOM\\ann", "Allow(Added)", "Full Control", "Not Inherited", "This Object only"}},
      {"bob|00OW|1|16", "Folder Security Change (Permissions)",
       {"bob", "Removed  - Onto", "List Directory", "Inherited", "This folder only"}},
      {"bob|01|1|3", "File Security Change (Permissions)",
       {"bob", "Deny(Added)", "Read Data", "Not Inherited", "This folder, subfolders and files"}},
      {"bob|REM1|131072|11", "Folder Security Change (Permissions)",
       {"bob", "User Removed - Allow", "Read Control", "Not Inherited", "Subfolders and files only"}},
      {"x|ZZ|1179785|10", "File Modify",
       {"x", "", "Read Data,Read Extended Attributes,Read Attribute,Generic Read,Read Control,Synchronize",
        "Not Inherited", "Subfolders only"}},
      {"x|11NEW|3|9", "File Modify", {"x", "Added User - Allow", "Read Data,Write Data", "Not Inherited", "Files only"}},
      {"x|01NEW|0|2", "Folder Create", {"x", "Added User - Deny", "", "Not Inherited", "This folder and subfolders"}},
      {"x|01OW|0|1", "Folder Create", {"x", "Added - Onto", "", "Not Inherited", "This folder and files"}},
      {"x|11", "File Modify", {"x", "Allow(Added)", "", "Not Inherited", "This Object only"}},
  };
  for (const auto& c : cases) {
    // A fresh row for each entry, so no text left from the previous one can satisfy a check.
    SecurityTextRow row;
    ASSERT_TRUE(SecurityTextDecodeEntry(c.entry, c.whatChanged, row)) << c.entry;
    EXPECT_EQ(row.name, c.row.name) << c.entry;
    EXPECT_EQ(row.type, c.row.type) << c.entry;
    EXPECT_EQ(row.permissions, c.row.permissions) << c.entry;
    EXPECT_EQ(row.inherited, c.row.inherited) << c.entry;
    EXPECT_EQ(row.appliesTo, c.row.appliesTo) << c.entry;
  }
  SecurityTextRow row;
  // Text without a bar is no entry; the result is the only thing checked here.
  EXPECT_FALSE(SecurityTextDecodeEntry("no bars here", "File Modify", row));
}

TEST(SecurityText, OwnerChangeAndEntrySplitting) {
  EXPECT_TRUE(SecurityTextIsOwnerChange("DOM\\old|*O*|DOM\\new"));
  // The marker counts as an owner change only with a name before it; at the start the text is
  // treated as ordinary entries.
  EXPECT_FALSE(SecurityTextIsOwnerChange("*O*|x|y"));
  std::string before, after;
  SecurityTextOwners("DOM\\old|*O*|DOM\\new", before, after);
  EXPECT_EQ(before, "DOM\\old");
  EXPECT_EQ(after, "DOM\\new");

  using V = std::vector<std::string>;
  EXPECT_EQ(SecurityTextEntries("a|11|1|0,b|00|2|0"), (V{"a|11|1|0", "b|00|2|0"}));
  // A trailing comma adds no empty entry, but a leading one stays part of the first entry. Empty
  // text gives one empty entry, not an empty list, so callers must cope with an entry that does
  // not decode.
  EXPECT_EQ(SecurityTextEntries("a|11|1|0,"), (V{"a|11|1|0"}));
  EXPECT_EQ(SecurityTextEntries(",a|11|1|0"), (V{",a|11|1|0"}));
  EXPECT_EQ(SecurityTextEntries(""), (V{""}));
}

TEST(ReportGridRules, ColumnIndexesAreCaseBlind) {
  // The whole heading is compared, not its beginning: "where(ip)" gives 10 and "Where" gives 9. An
  // unknown heading gives -1.
  EXPECT_EQ(GetReportColumnIndex("where(ip)"), 10);
  EXPECT_EQ(GetReportColumnIndex("WHEN CHANGED"), 0);
  EXPECT_EQ(GetReportColumnIndex("Where"), 9);
  EXPECT_EQ(GetReportColumnIndex("Size"), -1);
  // Going through the index and back turns any letter case into the heading's own spelling.
  EXPECT_EQ(ReportColumnHeading(GetReportColumnIndex("file name")), "File Name");
}

TEST(ReportGridRules, WrapTextForPrint) {
  const std::string thirty(30, 'a');
  EXPECT_EQ(WrapTextForPrint(thirty, 10, 3), std::string(10, 'a') + "\n" + std::string(10, 'a') + "\n" +
                                                 std::string(10, 'a'));
  const std::string t35 = "abcdefghijklmnopqrstuvwxyz012345678";
  // The 35 characters leave as lines of 10, 10, 9 and 6, so the third line is one short of the
  // width and no character is lost.
  EXPECT_EQ(WrapTextForPrint(t35, 10, 4), "abcdefghij\nklmnopqrst\nuvwxyz012\n345678");
  // Text that fits on one line gets no line feed.
  EXPECT_EQ(WrapTextForPrint("abcdefghij", 10, 1), "abcdefghij");
}

TEST(ReportGridRules, PageLayoutPlacesEveryRowOnce) {
  struct Case {
    std::vector<int> heights;
    int page;
    std::vector<int> firsts;
  };
  // The expected numbers are the index of the first row on each page. With 40, 40, 40 on a page of
  // 100, two rows take 80 and a third would reach 120, so row 2 opens the next page. Two rows of
  // 50 fill the page exactly and still fit. No rows means no pages.
  const Case cases[] = {
      {{}, 100, {}},
      {{40, 40, 40}, 100, {0, 2}},
      {{50, 50, 50, 50}, 100, {0, 2}},
      {{30, 250, 30}, 100, {0, 1, 2}},  // a row taller than the page stands alone
      {{250}, 100, {0}},
  };
  for (const auto& c : cases) EXPECT_EQ(LayoutPrintPages(c.heights, c.page), c.firsts);
  EXPECT_EQ(ReportPrintRowHeight(20, 5), 20);
  // The height does not grow evenly: with a first value of 10, going from 12 to 13 lifts it from
  // 19 to 32.
  EXPECT_EQ(ReportPrintRowHeight(10, 12), 19);
  EXPECT_EQ(ReportPrintRowHeight(10, 13), 32);
  EXPECT_EQ(ReportPrintRowHeight(10, 300), 400);
}

TEST(ReportGridRules, PicturesFitTheirCell) {
  struct Case {
    int w, h;
    PictureRect target, drawn;
  };
  // Divisions round down. 200x50 halves to 100x25, and (50-25)/2 puts it at y 12. 50x200 becomes
  // 12x50, and x is 10+(100-12)/2 = 54. 400x400 is first cut to 100x100 by width, is still too
  // tall, and ends as 50x50 at x 25.
  const Case cases[] = {
      {20, 10, {0, 0, 100, 50}, {40, 20, 20, 10}},     // smaller: 1:1, centred
      {200, 50, {0, 0, 100, 50}, {0, 12, 100, 25}},    // wider: to the width
      {50, 200, {10, 10, 100, 50}, {54, 10, 12, 50}},  // taller: to the height
      {400, 400, {0, 0, 100, 50}, {25, 0, 50, 50}},    // both, width first
  };
  for (const Case& c : cases) EXPECT_EQ(FitPictureRect(c.w, c.h, c.target), c.drawn) << c.w << "x" << c.h;
}

}  // namespace
