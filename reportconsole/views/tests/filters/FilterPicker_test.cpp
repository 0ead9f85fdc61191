// The filter picker opened through the main frame's filter command, over a
// settings database the settings store made: what each page lists, what it
// refuses, what OK stores into the holder, the filter bar and the saved
// list, and what Cancel leaves alone.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <fstream>

#include "gui/MessageBoxHelper.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/grids/EventTreeGrid.h"
#include "reportconsole/views/FilterListFile.h"
#include "reportconsole/views/FilterPickerPages.h"
#include "reportconsole/views/gui/TovikFilerSelectUser.h"
#include "reportconsole/views/tests/filters/FilterTestSupport.h"

namespace {

using filtertest::Control;
using filtertest::OnNextDialog;
using Strings = std::vector<std::string>;
using Picker = CTovikFilerSelectUser;

Strings Column(QTreeWidget* list, int column = 0) {
  Strings texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts.push_back(list->topLevelItem(i)->text(column).toStdString());
  return texts;
}

// Texts of the rows marked as saved values.
Strings SavedRows(QTreeWidget* list) {
  Strings texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == 1) texts.push_back(list->topLevelItem(i)->text(0).toStdString());
  }
  return texts;
}

QTreeWidgetItem* Row(QTreeWidget* list, const std::string& text) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->text(0).toStdString() == text) return list->topLevelItem(i);
  }
  ADD_FAILURE() << "no row " << text;
  return nullptr;
}

void SelectRows(QTreeWidget* list, const Strings& texts) {
  list->clearSelection();
  for (const std::string& text : texts) {
    if (QTreeWidgetItem* row = Row(list, text)) row->setSelected(true);
  }
}

void Click(QWidget* dialog, int id) { QTest::mouseClick(Control<QPushButton>(dialog, id), Qt::LeftButton); }

void Choose(QWidget* dialog, int position) { Control<QComboBox>(dialog, 1138)->setCurrentIndex(position); }

void AddByHand(QWidget* dialog, const QString& text) {
  QLineEdit* edit = Control<QLineEdit>(dialog, 1022);
  edit->clear();
  QTest::keyClicks(edit, text);
  Click(dialog, 1026);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FilterPickerTest : public filtertest::FilterFrameTest {};

TEST_F(FilterPickerTest, UsersPageListsEachMemberOnceAndStoresTheSelection) {
  ASSERT_TRUE(store_.SaveUserGroup("Admins", "Audit All", "", {"alice", "bob"}, {"User", "User"}, {"CORP", "CORP"}));
  ASSERT_TRUE(store_.SaveUserGroup("Finance", "Audit All", "", {"carol", "ALICE"}, {"User", "User"}, {"EMEA", "EMEA"}));
  MakeFrame();
  ScopedMessageBoxAnswers boxes;
  bool checked = false;
  OnNextDialog<Picker>([&](Picker* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Select User");
    EXPECT_EQ(dialog->BannerText(), "Please select user(s) to filter changes");
    EXPECT_EQ(Control<QLabel>(dialog, 1028)->text(), "User Name");
    QTreeWidget* available = Control<QTreeWidget>(dialog, 1024);
    QTreeWidget* selected = Control<QTreeWidget>(dialog, 1030);
    // Mode 0: "All", lists and edit disabled, nothing selected.
    EXPECT_EQ(Control<QComboBox>(dialog, 1138)->currentText(), "All");
    EXPECT_FALSE(available->isEnabled());
    EXPECT_FALSE(selected->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, 1022)->isEnabled());
    EXPECT_EQ(selected->topLevelItemCount(), 0);
    // A later group's members stand above an earlier one's; a member of two
    // groups (in any case) is listed once, with its first domain.
    EXPECT_EQ(Column(available), (Strings{"carol", "alice", "bob"}));
    EXPECT_EQ(Column(available, 1), (Strings{"EMEA", "CORP", "CORP"}));
    EXPECT_TRUE(SavedRows(available).empty());

    // Include with nothing picked is refused and stores nothing.
    Choose(dialog, 1);
    EXPECT_TRUE(available->isEnabled());
    Click(dialog, 1015);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Please select items from the list.");
    EXPECT_EQ(boxes.shown()[0].caption, "Select User");
    EXPECT_TRUE(dialog->isVisible());
    ST_FILTER_LIST held;
    frame_->Logic().Filters().GetUserFilter(held);
    EXPECT_EQ(held, ST_FILTER_LIST{});

    // Copying twice keeps one row per value.
    SelectRows(available, {"alice", "bob"});
    Click(dialog, 1159);
    SelectRows(available, {"alice"});
    Click(dialog, 1159);
    EXPECT_EQ(Column(selected), (Strings{"alice", "bob"}));
    SelectRows(selected, {"alice"});
    Click(dialog, 1017);
    EXPECT_EQ(Column(selected), (Strings{"bob"}));
    filtertest::Screenshot(dialog, "users-include");
    checked = true;
    Click(dialog, 1015);
  });
  OpenFilter(105);
  ASSERT_TRUE(checked);
  ST_FILTER_LIST held;
  frame_->Logic().Filters().GetUserFilter(held);
  EXPECT_EQ(held.mode, 1);
  EXPECT_EQ(held.values, Strings{"bob"});
  EXPECT_EQ(held.groups, Strings{"List Selected"});
  EXPECT_EQ(frame_->FilterBoxText(105), "INCLUDE bob");
  // No saved rows: the saved list is an empty file.
  EXPECT_EQ(ReadAll(ZyrFile("users.ini")), "");
}

TEST_F(FilterPickerTest, FileMasksRefuseDuplicatesAndStarAndSaveTheTypedMask) {
  ASSERT_TRUE(store_.SaveFileNameList("Reports", "", {"*.doc", "budget?.xls"}));
  ASSERT_TRUE(store_.SaveFileTypeList("Office", "", {"doc", "xls"}));
  MakeFrame();
  ScopedMessageBoxAnswers boxes;
  bool checked = false;
  OnNextDialog<Picker>([&](Picker* dialog) {
    QTreeWidget* available = Control<QTreeWidget>(dialog, 1024);
    // Listed values of the database (the types' list above the names'),
    // then the built-in masks as saved rows but "*.DOC", which the database
    // lists already.
    const Strings rows = Column(available);
    ASSERT_EQ(rows.size(), 4u + 70u);
    EXPECT_EQ(Strings(rows.begin(), rows.begin() + 4), (Strings{"doc", "xls", "*.doc", "budget?.xls"}));
    Strings builtIn = DefaultFileMasks();
    builtIn.erase(builtIn.begin() + 2);
    ASSERT_EQ(builtIn[2], "*.DOCX");
    EXPECT_EQ(SavedRows(available), builtIn);
    Choose(dialog, 2);

    // A listed value in another case: refused, the listed row selected.
    AddByHand(dialog, "*.DOC");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Provided filter name already exists in the list.");
    EXPECT_EQ(boxes.shown()[0].caption, "Add Filter Name");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1022)->text(), "");
    ASSERT_EQ(available->selectedItems().size(), 1);
    EXPECT_EQ(available->selectedItems()[0]->text(0), "*.doc");
    // "*" alone is no file mask; "*.*" is.
    AddByHand(dialog, "*");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, "Invalid file name.");
    EXPECT_EQ(boxes.shown()[1].caption, "Add File Name");
    AddByHand(dialog, "  *.iso  ");
    EXPECT_EQ(Column(available)[0], "*.iso");
    // Remove without a selection is refused; then drop one built-in mask.
    available->clearSelection();
    Click(dialog, 1025);
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[2].text, "Please select filter name to remove from list.");
    EXPECT_EQ(boxes.shown()[2].caption, "Remove Filter");
    SelectRows(available, {"*.ODT"});
    Click(dialog, 1025);
    SelectRows(available, {"*.iso", "*.doc"});
    Click(dialog, 1159);
    checked = true;
    Click(dialog, 1015);
  });
  OpenFilter(110);
  ASSERT_TRUE(checked);
  ST_FILTER_LIST held;
  frame_->Logic().Filters().GetFileMaskFilter(held);
  EXPECT_EQ(held.mode, 2);
  EXPECT_EQ(held.values, (Strings{"*.iso", "*.doc"}));
  EXPECT_EQ(frame_->FilterBoxText(110), "EXCLUDE *.iso, *.doc");
  // The typed mask first, then the built-in masks but the removed one and
  // the one the database lists; the database's rows are not saved.
  const std::string bytes = ReadAll(ZyrFile("files.ini"));
  EXPECT_EQ(bytes.substr(0, 14), std::string("\x0A\0\0\0*\0.\0i\0s\0o\0", 14));
  Strings expected{"*.iso"};
  expected.insert(expected.end(), DefaultFileMasks().begin() + 1, DefaultFileMasks().end());
  expected.erase(expected.begin() + 2);  // "*.DOC"
  ASSERT_EQ(expected[1], "*.ODS");
  ASSERT_EQ(expected[2], "*.DOCX");
  EXPECT_EQ(DecodeFilterList(bytes), expected);
}

TEST_F(FilterPickerTest, SavedListsShowOnceAndCancelLeavesTheFile) {
  ASSERT_TRUE(store_.SaveProcessList("Editors", "", {"winword.exe", "vim"}));
  WriteFile(ZyrFile("processes.ini"), EncodeFilterList({"WINWORD.EXE", "backup.sh", "rsync"}));
  const std::string before = ReadAll(ZyrFile("processes.ini"));
  MakeFrame();
  ScopedMessageBoxAnswers boxes;
  // Cancel after removing a saved row: the file stays as it was.
  OnNextDialog<Picker>([&](Picker* dialog) {
    QTreeWidget* available = Control<QTreeWidget>(dialog, 1024);
    // The saved value the database also lists shows once, as the database's.
    EXPECT_EQ(Column(available), (Strings{"winword.exe", "vim", "backup.sh", "rsync"}));
    EXPECT_EQ(SavedRows(available), (Strings{"backup.sh", "rsync"}));
    Choose(dialog, 1);
    SelectRows(available, {"rsync"});
    Click(dialog, 1025);
    QTest::keyClick(dialog, Qt::Key_Escape);  // Escape cancels this dialog
  });
  OpenFilter(108);
  EXPECT_EQ(ReadAll(ZyrFile("processes.ini")), before);
  ST_FILTER_LIST held;
  frame_->Logic().Filters().GetProcessFilter(held);
  EXPECT_EQ(held, ST_FILTER_LIST{});

  // OK after the same removal: the file keeps the saved rows that remain.
  OnNextDialog<Picker>([&](Picker* dialog) {
    Choose(dialog, 1);
    SelectRows(Control<QTreeWidget>(dialog, 1024), {"rsync"});
    Click(dialog, 1025);
    Choose(dialog, 0);
    Click(dialog, 1015);
  });
  OpenFilter(108);
  EXPECT_EQ(ReadFilterListFile(ZyrFile("processes.ini")), Strings{"backup.sh"});
  frame_->Logic().Filters().GetProcessFilter(held);
  EXPECT_EQ(held.mode, 0);
  EXPECT_EQ(held.values, Strings{"All Processes"});
  EXPECT_EQ(held.groups, Strings{"All Processes"});
}

TEST_F(FilterPickerTest, BuiltInListsComeBackWhenNothingIsSaved) {
  // An empty saved list counts as none; a missing one too.
  WriteFile(ZyrFile("files.ini"), "");
  MakeFrame();
  const struct {
    int page;
    const char* file;
    const Strings& builtIn;
  } cases[] = {{110, "files.ini", DefaultFileMasks()},
               {108, "processes.ini", DefaultProcessNames()},
               {107, "paths.ini", DefaultDirectoryNames()}};
  for (const auto& c : cases) {
    bool checked = false;
    OnNextDialog<Picker>([&](Picker* dialog) {
      EXPECT_EQ(SavedRows(Control<QTreeWidget>(dialog, 1024)), c.builtIn) << c.file;
      checked = true;
      Click(dialog, 1015);
    });
    OpenFilter(c.page);
    ASSERT_TRUE(checked) << c.file;
    // OK saves them like any saved value, in their order.
    EXPECT_EQ(ReadFilterListFile(ZyrFile(c.file)), c.builtIn) << c.file;
  }
}

TEST_F(FilterPickerTest, DirectoriesListDrivesOfEachListAndRestoreTheFilter) {
  ASSERT_TRUE(store_.SaveDirectoryList("Shares", "", {"/srv/finance", "/srv/hr"}));
  ASSERT_TRUE(store_.SaveDirectoryList("More shares", "", {"/SRV/FINANCE"}));
  ASSERT_TRUE(store_.SaveDriveList("Data drives", "", {"/srv"}));
  ASSERT_TRUE(store_.SaveDriveList("Backup drives", "", {"/srv"}));
  WriteFile(ZyrFile("paths.ini"), EncodeFilterList({"/srv/projects"}));
  MakeFrame();
  ST_FILTER_LIST exclude;
  exclude.mode = 2;
  exclude.values = {"/srv/hr", "/srv/projects"};
  exclude.groups = {"List Selected", "List Selected"};
  frame_->Logic().Filters().SetDirectoryFilter(exclude);
  ScopedMessageBoxAnswers boxes;
  bool checked = false;
  OnNextDialog<Picker>([&](Picker* dialog) {
    QTreeWidget* available = Control<QTreeWidget>(dialog, 1024);
    // A directory in two lists once, a drive in two lists twice; the one
    // saved value and no built-in names.
    EXPECT_EQ(Column(available), (Strings{"/srv", "/srv", "/srv/finance", "/srv/hr", "/srv/projects"}));
    EXPECT_EQ(SavedRows(available), Strings{"/srv/projects"});
    EXPECT_EQ(Control<QComboBox>(dialog, 1138)->currentText(), "Exclude Selected");
    EXPECT_EQ(Column(Control<QTreeWidget>(dialog, 1030)), (Strings{"/srv/hr", "/srv/projects"}));
    EXPECT_TRUE(Control<QPushButton>(dialog, 1029)->isVisible());
    filtertest::Screenshot(dialog, "directories-restored");
    checked = true;
    Click(dialog, 1015);
  });
  OpenFilter(107);
  ASSERT_TRUE(checked);
  ST_FILTER_LIST held;
  frame_->Logic().Filters().GetDirectoryFilter(held);
  EXPECT_EQ(held, exclude);
  EXPECT_EQ(frame_->FilterBoxText(107), "EXCLUDE /srv/hr, /srv/projects");
}

// The frame refuses the events page exactly for the report types whose
// event tree would be empty.
TEST(FilterPickerEvents, TheFrameRefusesTheTypesWithoutEvents) {
  for (int type = -1; type <= 110; ++type) {
    const EventTreeItems items = EventTreeItemsOf(type);
    EXPECT_EQ(ReportHasEventFilter(type), !items.file.empty() || !items.folder.empty()) << type;
  }
}

TEST_F(FilterPickerTest, EventTreeFollowsTheReportType) {
  MakeFrame();
  ScopedMessageBoxAnswers boxes;
  using reportconsole::CTovikTreeGrid;
  auto tree = [](Picker* dialog) {
    std::vector<std::pair<std::string, Strings>> parts;
    auto* grid = Control<CTovikTreeGrid>(dialog, 100);
    for (int t = 0; t < grid->topLevelItemCount(); ++t) {
      Strings events;
      for (int c = 0; c < grid->topLevelItem(t)->childCount(); ++c) {
        events.push_back(grid->topLevelItem(t)->child(c)->text(1).toStdString());
      }
      parts.emplace_back(grid->topLevelItem(t)->text(1).toStdString(), events);
    }
    return parts;
  };

  // Type 0: every event; "All" stores mode 0 with "All Events".
  frame_->Logic().m_reportType = 0;
  OnNextDialog<Picker>([&](Picker* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Select Event");
    EXPECT_FALSE(Control<QTreeWidget>(dialog, 1024)->isVisible());
    const auto parts = tree(dialog);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].first, "File Events");
    ASSERT_EQ(parts[0].second.size(), 13u);
    EXPECT_EQ(parts[0].second[0], "File Open/Modify (Fail)");
    EXPECT_EQ(parts[1].first, "Folder Events");
    ASSERT_EQ(parts[1].second.size(), 10u);
    EXPECT_EQ(parts[1].second[9], "Folder Share Remove");
    EXPECT_FALSE(Control<CTovikTreeGrid>(dialog, 100)->isEnabled());
    filtertest::Screenshot(dialog, "events-type0");
    Click(dialog, 1015);
  });
  OpenFilter(114);
  ST_FILTER_LIST held;
  frame_->Logic().Filters().GetEventFilter(held);
  EXPECT_EQ(held.mode, 0);
  EXPECT_EQ(held.values, Strings{"All Events"});
  EXPECT_EQ(held.groups, Strings{"All Events"});

  // Type 12: checking "Folder Create" with Include stores it with its group.
  frame_->Logic().m_reportType = 12;
  OnNextDialog<Picker>([&](Picker* dialog) {
    const auto parts = tree(dialog);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].second, Strings{"File Create"});
    EXPECT_EQ(parts[1].second, Strings{"Folder Create"});
    Choose(dialog, 1);
    auto* grid = Control<CTovikTreeGrid>(dialog, 100);
    EXPECT_TRUE(grid->isEnabled());
    QTreeWidgetItem* folderCreate = grid->topLevelItem(1)->child(0);
    grid->ToggleRow(folderCreate);
    EXPECT_EQ(CTovikTreeGrid::CheckImage(grid->topLevelItem(1)), CTovikTreeGrid::kChecked);
    filtertest::Screenshot(dialog, "events-type12");
    Click(dialog, 1015);
  });
  OpenFilter(114);
  frame_->Logic().Filters().GetEventFilter(held);
  EXPECT_EQ(held.mode, 1);
  EXPECT_EQ(held.values, Strings{"Folder Create"});
  EXPECT_EQ(held.groups, Strings{"Folder Events"});
  EXPECT_EQ(frame_->FilterBoxText(114), "INCLUDE Folder Create");

  // Reopened, the stored event is checked again; type 24's "All" stores the
  // report's own events.
  frame_->Logic().m_reportType = 24;
  ST_FILTER_LIST deleteEvents;
  deleteEvents.mode = 1;
  deleteEvents.values = {"Folder Delete"};
  deleteEvents.groups = {"Folder Events"};
  frame_->Logic().Filters().SetEventFilter(deleteEvents);
  OnNextDialog<Picker>([&](Picker* dialog) {
    const auto parts = tree(dialog);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].second, Strings{"File Delete"});
    EXPECT_EQ(parts[1].second, Strings{"Folder Delete"});
    auto* grid = Control<CTovikTreeGrid>(dialog, 100);
    EXPECT_EQ(CTovikTreeGrid::CheckImage(grid->topLevelItem(0)->child(0)), CTovikTreeGrid::kUnchecked);
    EXPECT_EQ(CTovikTreeGrid::CheckImage(grid->topLevelItem(1)->child(0)), CTovikTreeGrid::kChecked);
    EXPECT_EQ(CTovikTreeGrid::CheckImage(grid->topLevelItem(1)), CTovikTreeGrid::kChecked);
    Choose(dialog, 0);
    Click(dialog, 1015);
  });
  OpenFilter(114);
  frame_->Logic().Filters().GetEventFilter(held);
  EXPECT_EQ(held.mode, 1);
  EXPECT_EQ(held.values, (Strings{"File Delete", "Folder Delete"}));
  EXPECT_TRUE(held.groups.empty());
  // The events page has no saved list.
  EXPECT_FALSE(std::filesystem::exists(ZyrFile("events.ini")));
}

}  // namespace
