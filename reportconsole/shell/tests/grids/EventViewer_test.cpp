// The event viewer offscreen: the security list for owner changes and
// permission entries, the fields, the buttons at the ends, Escape, and
// Previous/Next sent to the main window when nobody steps in-process.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "reportconsole/shell/grids/EventViewerDialog.h"
#include "reportconsole/shell/tests/grids/GridTestSupport.h"

namespace {

// Builds the eleven values a viewer takes, in field order. Entries 2, 3 and 10 carry line feeds on
// purpose, so a test can see them removed, and the caller's text lands at index 5.
std::vector<std::string> Fields(const std::string& whatChanged) {
  return {"12/01/2026 10:00:00", "FS-ALPHA", "DOM\\ann\n", "plan\n.docx", "NULL", whatChanged, "Allowed",
          "explorer.exe",        "WS7",      "10.0.0.7", "\\\\srv\\share\\pro\njects"};
}

// Reads as many cells as the item itself holds, so a row with a missing or surplus column fails
// the comparison with its expected list.
QStringList Row(QTreeWidgetItem* item) {
  QStringList out;
  for (int c = 0; c < item->columnCount(); ++c) out << item->text(c);
  return out;
}

class EventViewerTest : public ::testing::Test, public guitest::AppFirst {};

TEST_F(EventViewerTest, OwnerChangeShowsTwoGroups) {
  CTovikDlgEventViewer viewer;
  // The marker *O* between two names selects the owner layout: one column, two groups and one name
  // in each.
  viewer.SetEventRows(Fields("Folder Security Change (Owner)"), 1, 3, "DOM\\old|*O*|DOM\\new");
  viewer.show();
  CListCtrl_Groups* list = viewer.SecurityList();
  EXPECT_EQ(list->columnCount(), 1);
  EXPECT_EQ(list->headerItem()->text(0), "Owner");
  EXPECT_TRUE(list->IsGroupViewEnabled());
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Owner Before Change");
  EXPECT_EQ(list->topLevelItem(1)->text(0), "Owner After Change");
  ASSERT_EQ(list->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->child(0)->text(0), "DOM\\old");
  EXPECT_EQ(list->topLevelItem(1)->child(0)->text(0), "DOM\\new");
  // Group ids count from zero, so the child under the second heading reports 1.
  EXPECT_EQ(list->GetItemGroupId(list->topLevelItem(1)->child(0)), 1);
  // Line feeds leave the name fields; the hidden boxes still hold theirs.
  EXPECT_EQ(viewer.FieldText(2), "DOM\\ann");
  // The break sits inside the name; the two halves are joined with nothing put in its place.
  EXPECT_EQ(viewer.FieldText(3), "plan.docx");
  EXPECT_EQ(viewer.FieldText(10), "\\\\srv\\share\\projects");
  EXPECT_EQ(viewer.WhatChanged(), "Folder Security Change (Owner)");
}

TEST_F(EventViewerTest, PermissionEntriesFillFiveColumns) {
  struct Case {
    const char* security;
    const char* whatChanged;
    std::vector<QStringList> rows;
  };
  // An entry reads name|type|mask|flags, and commas part the entries. In the first text the
  // leading backslash is dropped and flag 16 gives "Inherited". Mask 1 reads "List Directory" for
  // a folder change but "Read Data" for a file change. Flags 11 are 8+2+1: 2 adds subfolders, 1
  // adds files and 8 leaves out the object itself.
  const Case cases[] = {
      {"\\DOM\\ann|11|2032127|16,DOM\\bob|00OW|1|3", "Folder Security Change (Permissions)",
       {{"DOM\\ann", "Allow(Added)", "Full Control", "Inherited", "This folder only"},
        {"DOM\\bob", "Removed  - Onto", "List Directory", "Not Inherited", "This folder, subfolders and files"}}},
      {"DOM\\bob|01|1|11", "File Security Change (Permissions)",
       {{"DOM\\bob", "Deny(Added)", "Read Data", "Not Inherited", "Subfolders and files only"}}},
      {"DOM\\bob|10|1|0", "File Security Change (Permissions)",
       {{"DOM\\bob", "Allow(Removed)", "Read Data", "Not Inherited", "This Object only"}}},
      {"*O*|x|y", "File Security Change (Owner)", {}},  // marker at the start: entries, none with a type
      {"no separators", "File Modify", {}},
      {"", "File Modify", {}},
  };
  for (const Case& c : cases) {
    CTovikDlgEventViewer viewer;
    viewer.SetEventRows(Fields(c.whatChanged), 0, 2, c.security);
    viewer.show();
    CListCtrl_Groups* list = viewer.SecurityList();
    // The five headings are expected even when the text yields no rows, as in the last two cases.
    EXPECT_EQ(list->columnCount(), 5) << c.security;
    EXPECT_EQ(list->headerItem()->text(4), "Applies To");
    const auto rows = list->Rows();
    // This case has an empty expected list yet shows one row, so it is checked here and skips the
    // general size comparison below.
    if (std::string(c.security) == "*O*|x|y") {
      ASSERT_EQ(rows.size(), 1);
      EXPECT_EQ(rows[0]->text(0), "*O*");
      EXPECT_EQ(rows[0]->text(1), "");
      continue;
    }
    // Stops the test on a wrong count, because the loop below indexes the rows by the expected
    // size.
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(c.rows.size())) << c.security;
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(Row(rows[static_cast<int>(i)]), c.rows[i]) << c.security;
  }
}

TEST_F(EventViewerTest, ButtonsAtTheEndsAndEscape) {
  struct Case {
    int position, count;
    bool previous, next;
  };
  // Previous needs a position above 0 and Next a position below count - 1. Position 2 of 3 is the
  // last row, so only Previous is on; a single row turns both off.
  const Case cases[] = {{0, 1, false, false}, {0, 3, false, true}, {2, 3, true, false}, {1, 3, true, true}};
  for (const Case& c : cases) {
    CTovikDlgEventViewer viewer;
    viewer.SetEventRows(Fields("File Modify"), c.position, c.count, "");
    viewer.show();
    EXPECT_EQ(viewer.PreviousButton()->isEnabled(), c.previous) << c.position << "/" << c.count;
    EXPECT_EQ(viewer.NextButton()->isEnabled(), c.next) << c.position << "/" << c.count;
    // At either end the button that still works is the default one. Nothing is asserted for the
    // middle row or the single row.
    if (c.position == 0 && c.count == 3) {
      EXPECT_TRUE(viewer.NextButton()->isDefault());
    }
    if (c.position == 2) {
      EXPECT_TRUE(viewer.PreviousButton()->isDefault());
    }
    // A plain QDialog closes on Escape; the viewer has to stay open.
    QTest::keyClick(&viewer, Qt::Key_Escape);
    EXPECT_TRUE(viewer.isVisible());
  }
}

TEST_F(EventViewerTest, StepsGoToTheMainWindowAndScreenshot) {
  // Declared before the viewer so that it outlives the dialog that sends to it.
  guitest::UserMessageRecorder mainWindow;
  mainWindow.answer = 1;
  CTovikDlgEventViewer viewer(&mainWindow);
  // Position 1 of 3 keeps both buttons enabled; click() on a disabled button does nothing.
  viewer.SetEventRows(Fields("Folder Security Change (Permissions)"), 1, 3,
                      "DOM\\ann|11|2032127|16,DOM\\bob|11NEW|1179817|3,DOM\\eve|REM0|1|0");
  viewer.show();
  viewer.NextButton()->click();
  // Both steps use message 14 and pass the viewer's own address as the last value. The middle
  // value tells them apart: 1025 for Next, 1072 for Previous. Last() holds just the newest
  // message, hence a check after each click.
  EXPECT_EQ(mainWindow.Last(), (guitest::UserMessage{14, 1025, reinterpret_cast<std::intptr_t>(&viewer)}));
  viewer.PreviousButton()->click();
  EXPECT_EQ(mainWindow.Last(), (guitest::UserMessage{14, 1072, reinterpret_cast<std::intptr_t>(&viewer)}));
  guitest::SaveScreenshot(&viewer, gridtest::ScreenshotDir(), "event-viewer");
}

}  // namespace
