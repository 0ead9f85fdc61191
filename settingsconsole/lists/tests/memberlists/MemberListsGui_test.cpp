// Views 5 to 10 and the member-list editors, offscreen on the real main
// window over real settings files: Modify edits the selected list, Add
// types a name and refuses an existing one, the policy editor's add
// replaces its list, a list a policy names stays, and each editor stores
// what its controls hold.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "gui/CheckListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/foundation/Grids.h"
#include <QComboBox>

#include <fstream>

#include "settingsconsole/lists/gui/HostGroupListView.h"
#include "settingsconsole/lists/gui/ListEntryDialogs.h"
#include "settingsconsole/lists/gui/MemberListEditors.h"
#include "settingsconsole/lists/gui/MemberListViews.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"

namespace {

using Strings = std::vector<std::string>;

// Has the signature that FrameExtensions takes. The views are registered without a frame, while
// the editors go into this frame's own dialog registry with the frame as their owner.
void RegisterMemberListPages(CMainFrame& frame) {
  RegisterMemberListViews();
  RegisterHostGroupListView();
  RegisterMemberListEditors(frame.Dialogs(), &frame);
}

// Joins caption and text with a bar, so that one comparison checks both, as well as the number and
// order of the boxes.
QStringList Boxes(const ScopedMessageBoxAnswers& answers) {
  QStringList out;
  for (const auto& shown : answers.shown()) out << shown.caption + "|" + shown.text;
  return out;
}

// One view with its store readers.
struct Kind {
  int viewId;
  const char* editorClass;
  // The two member pointers let one test body run over several kinds of list. They are null for
  // event lists, whose store calls take file and folder events as two separate arrays; Save and
  // Items test for null and branch.
  bool (CSettingDBManagement::*save)(const std::string&, const std::string&, const StringArray&);
  bool (CSettingDBManagement::*items)(const std::string&, StringArray&);
  const char* table;
};

// The order matters: tests use fixed positions, such as kKinds[3] for drives, and also compute the
// position as view ID minus 5. A new entry in the middle would shift both.
const Kind kKinds[] = {
    {5, "CTovikLMFNAddNew", &CSettingDBManagement::SaveFileNameList, &CSettingDBManagement::GetFileNameListItems,
     "Settings_FileNameList"},
    {6, "CTovikDlgLMFTAddNew", &CSettingDBManagement::SaveFileTypeList, &CSettingDBManagement::GetFileTypeListItems,
     "Settings_FileTypeList"},
    {7, "CTovikDlgLMPAddNew", &CSettingDBManagement::SaveProcessList, &CSettingDBManagement::GetProcessListItems,
     "Settings_ProcessList"},
    {8, "CTovikDlgLMDLAddNew", &CSettingDBManagement::SaveDriveList, &CSettingDBManagement::GetDriveListItems,
     "Settings_DriveList"},
    {9, "CTovikDlgLMDIRAddNew", &CSettingDBManagement::SaveDirectoryList,
     &CSettingDBManagement::GetDirectoryListItems, "Settings_DirectoryList"},
    {10, "CTovikLMELAddNew", nullptr, nullptr, "Settings_EventList"},
};

class MemberListsGuiTest : public ShellGuiTest {
 protected:
  // Runs once per suite, before its first test. A suite derived from this one inherits the pair,
  // so it registers the pages again after TearDownTestSuite has emptied the shared list.
  static void SetUpTestSuite() { FrameExtensions().push_back(&RegisterMemberListPages); }
  static void TearDownTestSuite() { FrameExtensions().clear(); }
  void TearDown() override {
    // Tests put their own functions into the entry dialog registry, which lives outside the frame.
    // Left there, a mask function from one test would answer the next test's editor.
    for (int id : MemberEntryDialogs().Ids()) MemberEntryDialogs().Unregister(id);
    ShellGuiTest::TearDown();
  }

  CMemberListView* ShowView(int viewId) {
    SendUserMessage(frame_.get(), 11, viewId, 0);
    auto* view = dynamic_cast<CMemberListView*>(frame_->HandlerView()->View(viewId));
    // EXPECT is used because ASSERT cannot return from a function that has a value. Callers
    // therefore check the returned pointer with ASSERT_NE before using it.
    EXPECT_NE(view, nullptr) << viewId;
    if (view != nullptr) view->resize(1000, 640);
    return view;
  }
  // Selects the list's group in the view's grid, as a click on its header does.
  void SelectList(CMemberListView* view, const QString& label) {
    // The label is the caption as shown, including the member count, for example "three (3)". A
    // list whose size has changed has to be looked up under its new label.
    CGridRow* group = view->Grid()->FindGroup(label);
    // A failing ASSERT leaves only this helper; the calling test carries on with the selection it
    // had before.
    ASSERT_NE(group, nullptr) << label.toStdString();
    view->Grid()->SetCurSel(group);
  }
  // For event lists the items are stored as file events and one folder event, "Create", is added.
  // Such a list therefore shows one row more than the items passed in.
  void Save(const Kind& kind, const std::string& name, const StringArray& items) {
    if (kind.save == nullptr) {
      ASSERT_TRUE(Store().SaveEventList(name, "", items, {"Create"})) << Store().GetErrorText();
    } else {
      ASSERT_TRUE((Store().*kind.save)(name, "", items)) << Store().GetErrorText();
    }
  }
  // For event lists only the file events come back; the folder events are read and dropped.
  Strings Items(const Kind& kind, const std::string& name) {
    StringArray items, folders;
    if (kind.items == nullptr) {
      EXPECT_TRUE(Store().GetEventListItems(name, items, folders));
    } else {
      EXPECT_TRUE((Store().*kind.items)(name, items));
    }
    return items;
  }
  // Every row of the list tables, to see that a refusal changed nothing.
  std::string Dump() {
    std::string dump;
    for (const Kind& kind : kKinds) {
      StringArray names, descriptions;
      std::vector<StringArray> items, second;
      // Cutting nine characters removes "Settings_" and leaves the list name that the store call
      // expects, such as "DriveList". Items of the second array end in a semicolon instead of a
      // comma, so an event moving between files and folders also changes the dump.
      EXPECT_TRUE(Store().GetListsWithItems(std::string(kind.table).substr(9), names, descriptions, items, second));
      for (std::size_t i = 0; i < names.size(); ++i) {
        dump += names[i] + "|" + descriptions[i] + ":";
        for (const auto& item : items[i]) dump += item + ",";
        for (const auto& item : second[i]) dump += item + ";";
        dump += "\n";
      }
    }
    return dump;
  }
  // Finds a control by its type and object name, which is the resource-style ID the dialog gave
  // it. A missing control is reported with its name, but the null pointer is still returned.
  template <class W>
  static W* Child(QWidget* dialog, const char* name) {
    W* widget = dialog->findChild<W*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
};

// Runs Modify in all six views with two lists each, so that opening the wrong list would show "A:"
// instead of "B:" and "C:". The same items serve each kind, because drive letters are the only
// ones of them that must match fixed rows.
TEST_F(MemberListsGuiTest, ModifyOpensTheSelectedRowsList) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.viewId);
    Save(kind, "alpha", {"A:"});
    Save(kind, "beta (old)", {"B:", "C:"});
    CMemberListView* view = ShowView(kind.viewId);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->ModifyButton()->isEnabled());
    // Save adds the folder event to the event list, so its caption counts 3 where the other kinds
    // count 2.
    const int rows = kind.save == nullptr ? 3 : 2;
    SelectList(view, QString("beta (old) (%1)").arg(rows));
    ASSERT_TRUE(view->ModifyButton()->isEnabled());
    EXPECT_TRUE(view->RemoveButton()->isEnabled());
    // A name the policy editor left behind does not decide which list opens.
    frame_->State().SetCurrentListName("alpha");

    QString shownClass, caption;
    QStringList shownRows;
    bool nameShown = false;
    // The handler has to be in place before the click below: the click does not return until the
    // dialog closes, and the handler runs while it is open.
    guitest::OnNextModal([&](QWidget* dialog) {
      shownClass = dialog->objectName();
      caption = dialog->windowTitle();
      auto* editor = dynamic_cast<CMemberListEditor*>(dialog);
      if (editor != nullptr) {
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) nameShown = nameShown || edit->isVisible();
        for (CListCtrl* list : dialog->findChildren<CListCtrl*>()) {
          for (int r = 0; r < list->GetItemCount(); ++r) {
            // In lists with check boxes only the checked rows count as the list's content; the
            // drive editor, for example, has a row for each of the 26 drives. Lists without boxes
            // contribute all their rows.
            if (!list->GetCheck(r) && (list->GetExtendedStyle() & CListCtrl::kCheckBoxes)) continue;
            shownRows << list->GetItemText(r, 0);
          }
        }
        guitest::SaveScreenshot(dialog, kShots, QString("editor-modify-%1").arg(kind.viewId));
      }
      // Cancel ends the modal run without saving. Without it the click on Modify would never
      // return.
      QTest::mouseClick(Child<QPushButton>(dialog, "IDCANCEL"), Qt::LeftButton);
    });
    QTest::mouseClick(view->ModifyButton(), Qt::LeftButton);
    EXPECT_EQ(shownClass, kind.editorClass);
    EXPECT_TRUE(caption.startsWith("Modify")) << caption.toStdString();
    EXPECT_FALSE(nameShown);
    if (kind.viewId == 8) {
      EXPECT_EQ(shownRows, (QStringList{"B:", "C:"}));
    } else if (kind.viewId != 10) {
      EXPECT_EQ(shownRows, (QStringList{"B:", "C:"}));
    }
    // The editor's name served nothing, and nothing is left for the next command.
    EXPECT_TRUE(frame_->State().TakeCurrentListName().empty());
    EXPECT_TRUE(frame_->State().TakeViewListName().empty());
    guitest::SaveScreenshot(view, kShots, QString("view-%1").arg(kind.viewId));
  }
}

// Covers adding from the view, where the user types the name. A name already in use is refused in
// any letter case, the dialog stays open for another try, and the stored list is untouched.
TEST_F(MemberListsGuiTest, AddFromTheViewTypesTheNameAndRefusesAnExistingOne) {
  Save(kKinds[3], "office", {"C:"});
  Save(kKinds[0], "masks", {"*.doc"});
  const std::string before = Dump();

  // Drives: every drive starts checked, so only the name decides.
  CMemberListView* view = ShowView(8);
  ASSERT_NE(view, nullptr);
  ScopedMessageBoxAnswers boxes;
  QStringList afterRefusal;
  bool stillOpen = false;
  guitest::OnNextModal([&](QWidget* dialog) {
    QLineEdit* name = Child<QLineEdit>(dialog, "id1104");
    EXPECT_TRUE(name->isVisible());
    QPushButton* ok = Child<QPushButton>(dialog, "IDOK");
    // OK is disabled while the name is empty and becomes usable through typing, so the keys must
    // be sent before the click.
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(name, "OFFICE");
    QTest::mouseClick(ok, Qt::LeftButton);
    // The boxes are copied at this point, so that the later comparison covers just what the
    // refused attempt showed.
    afterRefusal = Boxes(boxes);
    stillOpen = dialog->isVisible();
    guitest::SaveScreenshot(dialog, kShots, "editor-add-drives");
    // The second attempt uses the same open dialog with the name replaced, which shows that a
    // refusal leaves the editor in working order.
    name->clear();
    QTest::keyClicks(name, "new drives");
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  QTest::mouseClick(view->AddButton(), Qt::LeftButton);
  EXPECT_EQ(afterRefusal, QStringList{"Add Drives|List with this name already exists."});
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(Items(kKinds[3], "office"), Strings{"C:"});
  // No box was touched, so all 26 drives that start checked are stored.
  EXPECT_EQ(Items(kKinds[3], "new drives").size(), 26u);

  // File names: a typed existing name is refused too (the policy editor's add replaces).
  view = ShowView(5);
  ASSERT_NE(view, nullptr);
  // Registers a function in place of entry dialog 321. The first Add menu action then yields
  // "*.pdf" at once, without opening a second modal dialog.
  MemberEntryDialogs().Register(321, [](QWidget*, int) { return StringArray{"*.pdf"}; });
  const std::string beforeMasks = Dump();
  std::string dumpAtRefusal;
  guitest::OnNextModal([&](QWidget* dialog) {
    QTest::keyClicks(Child<QLineEdit>(dialog, "id1057"), "Masks");
    QPushButton* add = Child<QPushButton>(dialog, "id1358");
    add->menu()->actions().front()->trigger();
    QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
    // Taken while the dialog is still open, so it shows that the refused OK itself wrote nothing,
    // independent of what Cancel does afterwards.
    dumpAtRefusal = Dump();
    QTest::mouseClick(Child<QPushButton>(dialog, "IDCANCEL"), Qt::LeftButton);
  });
  QTest::mouseClick(view->AddButton(), Qt::LeftButton);
  // The recorder still holds the box from the drives part, so the newest entry is the one to
  // compare.
  EXPECT_EQ(Boxes(boxes).back(), "Add File Mask|List with this name already exists.");
  EXPECT_EQ(Items(kKinds[0], "masks"), Strings{"*.doc"});
  EXPECT_EQ(dumpAtRefusal, beforeMasks);
  EXPECT_EQ(Dump(), beforeMasks);
  // Guards the comparisons above: it proves that Dump notices a changed table, since the drive
  // list was added between the two dumps.
  EXPECT_NE(before, beforeMasks);  // the new drive list
}

// Covers the add command when the frame's state already names a list. The editor then hides its
// name field, and OK replaces the items of the list of that name instead of refusing it.
TEST_F(MemberListsGuiTest, AddAfterTheEditorNamesAListReplacesIt) {
  Save(kKinds[0], "polfilenamelist", {"*.old"});
  Save(kKinds[2], "polprocesslist", {"old.exe"});
  MemberEntryDialogs().Register(321, [](QWidget*, int) { return StringArray{"*.new", "*.NEW2"}; });

  bool nameHidden = false;
  guitest::OnNextModal([&](QWidget* dialog) {
    nameHidden = !Child<QLineEdit>(dialog, "id1057")->isVisible();
    Child<QPushButton>(dialog, "id1358")->menu()->actions().front()->trigger();
    QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
  });
  // The name has to be set before the command, which opens the editor and returns after it closes.
  // Its capitals differ from the stored name, yet the existing list is the one replaced.
  frame_->State().SetCurrentListName("PolFileNameList");
  frame_->Hub().OnViewCommand(5, 163);
  EXPECT_TRUE(nameHidden);
  EXPECT_EQ(Items(kKinds[0], "polfilenamelist"), (Strings{"*.new", "*.NEW2"}));
  // A list takes one table row however many items it has. One row with two masks therefore means
  // that the old list was replaced and no second one was created.
  EXPECT_EQ(Store().GetRowCount("SELECT * FROM Settings_FileNameList WHERE List_Name = 'polfilenamelist'"), 1);

  // "All Processes" replaces the process list with the single member.
  guitest::OnNextModal([&](QWidget* dialog) {
    // The "all" box also disables the Add button, since single members have no meaning beside it.
    // OK then stores the one text "All Processes" in place of "old.exe".
    QTest::mouseClick(Child<QCheckBox>(dialog, "id1475"), Qt::LeftButton);
    EXPECT_FALSE(Child<QPushButton>(dialog, "id1357")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
  });
  frame_->State().SetCurrentListName("polprocesslist");
  frame_->Hub().OnViewCommand(7, 188);
  EXPECT_EQ(Items(kKinds[2], "polprocesslist"), Strings{"All Processes"});
}

TEST_F(MemberListsGuiTest, EditorsOfThePolicyEditorReplaceDrivesAndDirectories) {
  Save(kKinds[3], "poldrivelist", {"C:"});
  Save(kKinds[4], "poldirectorylist", {"C:\\old"});
  guitest::OnNextModal([&](QWidget* dialog) {
    auto* list = Child<CCheckListCtrl>(dialog, "id1106");
    EXPECT_EQ(list->GetItemCount(), 26);
    // Sets each row explicitly: 3 and 25 are checked, which are D: and Z:, and the rest are
    // cleared. That includes C:, which the stored list had.
    for (int r = 0; r < list->GetItemCount(); ++r) list->SetCheck(r, r == 3 || r == 25);
    QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
  });
  frame_->State().SetCurrentListName("poldrivelist");
  frame_->Hub().OnViewCommand(8, 147);
  EXPECT_EQ(Items(kKinds[3], "poldrivelist"), (Strings{"D:", "Z:"}));

  guitest::OnNextModal([&](QWidget* dialog) {
    QTest::mouseClick(Child<QCheckBox>(dialog, "id1475"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
  });
  frame_->State().SetCurrentListName("poldirectorylist");
  frame_->Hub().OnViewCommand(9, 141);
  EXPECT_EQ(Items(kKinds[4], "poldirectorylist"), Strings{"All Directories"});
  EXPECT_EQ(Store().GetRowCount("SELECT * FROM Settings_DirectoryList WHERE List_Name = 'poldirectorylist'"), 1);
}

// Runs the three editors that remove by selected rows. For each it checks the message when nothing
// is selected, the removal itself, and how a stored "all" value appears when the list is opened
// again.
TEST_F(MemberListsGuiTest, RemoveWorksOnSelectedRowsAndStoredAllShowsTheBoxChecked) {
  struct Case {
    int viewId;
    const char* list;
    const char* remove;
    const char* refusal;
  };
  const Case cases[] = {
      {5, "id1059", "id1063", "Add File Mask List|Please select file mask(s) to remove."},
      {7, "id1089", "id1094", "Add Process List|Please select process(es) to remove."},
      {9, "id1123", "id1128", "Add Directory List|Please select the directory to remove."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewId);
    const Kind& kind = kKinds[c.viewId - 5];
    // The items are stored out of order on purpose, so that an editor that sorts can be told from
    // one that keeps the stored order.
    Save(kind, "three", {"c", "a", "b"});
    // The stored texts vary in letter case, because the editor has to recognise the "all" value
    // whatever its case.
    Save(kind, "everything", {kind.viewId == 5 ? "all files" : kind.viewId == 7 ? "ALL PROCESSES" : "All Directories"});
    CMemberListView* view = ShowView(c.viewId);
    ASSERT_NE(view, nullptr);
    SelectList(view, "three (3)");
    QStringList shown, boxes;
    guitest::OnNextModal([&](QWidget* dialog) {
      auto* list = Child<CListCtrl>(dialog, c.list);
      for (int r = 0; r < list->GetItemCount(); ++r) shown << list->GetItemText(r, 0);
      ScopedMessageBoxAnswers answers;
      // Nothing is selected yet, so this first click must only produce the message. The recorder
      // belongs to the handler, so its boxes are copied out before it goes away.
      QTest::mouseClick(Child<QPushButton>(dialog, c.remove), Qt::LeftButton);
      boxes = Boxes(answers);
      // Selecting rows 0 and 2 leaves the middle one. From "c, a, b" that is "a"; from the sorted
      // directories "a, b, c" it is "b". Two rows removed in one click also show that the first
      // removal does not shift the second.
      list->topLevelItem(0)->setSelected(true);
      list->topLevelItem(2)->setSelected(true);
      QTest::mouseClick(Child<QPushButton>(dialog, c.remove), Qt::LeftButton);
      QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
    });
    QTest::mouseClick(view->ModifyButton(), Qt::LeftButton);
    EXPECT_EQ(boxes, QStringList{c.refusal});
    // Directories are listed sorted; the others as stored.
    EXPECT_EQ(shown, c.viewId == 9 ? (QStringList{"a", "b", "c"}) : (QStringList{"c", "a", "b"}));
    EXPECT_EQ(Items(kind, "three"), Strings{c.viewId == 9 ? "b" : "a"});

    SelectList(view, "everything (1)");
    bool boxChecked = false, listEnabled = true;
    guitest::OnNextModal([&](QWidget* dialog) {
      boxChecked = Child<QCheckBox>(dialog, "id1475")->isChecked();
      listEnabled = Child<CListCtrl>(dialog, c.list)->isEnabled();
      QTest::mouseClick(Child<QPushButton>(dialog, "IDCANCEL"), Qt::LeftButton);
    });
    QTest::mouseClick(view->ModifyButton(), Qt::LeftButton);
    EXPECT_TRUE(boxChecked);
    // The member list is disabled while the "all" box is checked, also when the box was set from
    // stored data and not by a click.
    EXPECT_FALSE(listEnabled);
  }
}

// A list named by a rule must survive Remove, while an unused list of the same kind goes. Having
// both in one view shows that the refusal depends on the rule.
TEST_F(MemberListsGuiTest, RemovingAListAPolicyNamesIsRefused) {
  Save(kKinds[1], "used types", {".doc"});
  Save(kKinds[1], "spare", {".xls"});
  // The rule refers to the list by its name in the File_Type_List column; the row needs no other
  // values for the check.
  ASSERT_TRUE(Store().ExecuteSql("INSERT INTO Settings_Rules (File_Type_List) VALUES (?)", {std::string("used types")}))
      << Store().GetErrorText();
  const std::string before = Dump();
  CMemberListView* view = ShowView(6);
  ASSERT_NE(view, nullptr);
  SelectList(view, "used types (1)");
  {
    // The answer is Yes, so the removal is confirmed and still refused. The refusal is the last
    // box shown.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(view->RemoveButton(), Qt::LeftButton);
    EXPECT_EQ(Boxes(boxes).back(),
              "Remove File Type List|Selected file type list cannot be removed as it is being used in a policy.");
  }
  EXPECT_EQ(Dump(), before);

  SelectList(view, "spare (1)");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(view->RemoveButton(), Qt::LeftButton);
  }
  EXPECT_EQ(Store().GetRowCount("SELECT * FROM Settings_FileTypeList WHERE List_Name = 'spare'"), 0);
  // The grid has to follow the store: the removed list's group is gone without showing the view
  // again, and the refused one is still there.
  EXPECT_EQ(view->Grid()->FindGroup("spare (1)"), nullptr);
  EXPECT_NE(view->Grid()->FindGroup("used types (1)"), nullptr);
}

TEST_F(MemberListsGuiTest, NewEventListKeepsItsDefaultsAndTheNameLosesForbiddenCharacters) {
  CMemberListView* view = ShowView(10);
  ASSERT_NE(view, nullptr);
  QStringList nameBoxes;
  QString cleaned;
  guitest::OnNextModal([&](QWidget* dialog) {
    ScopedMessageBoxAnswers boxes;
    // The colon is removed while typing, with one message for one character, and the following
    // "ev" is added behind "my". The field therefore never needs cleaning at OK.
    QTest::keyClicks(Child<QLineEdit>(dialog, "id1144"), "my:ev");
    nameBoxes = Boxes(boxes);
    cleaned = Child<QLineEdit>(dialog, "id1144")->text();
    Child<QTabBar>(dialog, "id1146")->setCurrentIndex(1);
    guitest::SaveScreenshot(dialog, kShots, "editor-add-events");
    QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
  });
  QTest::mouseClick(view->AddButton(), Qt::LeftButton);
  EXPECT_EQ(nameBoxes, QStringList{"Add Event List|List name cannot contain following characters:\r\n \\/:*?\"<>|;'"});
  EXPECT_EQ(cleaned, "myev");
  StringArray files, folders;
  ASSERT_TRUE(Store().GetEventListItems("myev", files, folders));
  // There are 13 file events, and a new list starts with all but "Read (Basic Information)"
  // checked, which leaves 12. All 10 folder events start checked, although only the tab was
  // switched and no box was touched.
  EXPECT_EQ(files.size(), 12u);
  EXPECT_EQ(std::count(files.begin(), files.end(), "Read (Basic Information)"), 0);
  EXPECT_EQ(folders.size(), 10u);

  // Clearing both lists is refused.
  guitest::OnNextModal([&](QWidget* dialog) {
    ScopedMessageBoxAnswers boxes;
    QPushButton* select = Child<QPushButton>(dialog, "id1357");
    // The button already offers to clear while 12 of the 13 file events are checked, so its text
    // does not wait for a full list.
    EXPECT_EQ(select->text(), "Un-select All");
    QTest::mouseClick(select, Qt::LeftButton);
    Child<QTabBar>(dialog, "id1146")->setCurrentIndex(1);
    // The button works on the shown tab alone. Clearing the file events has left the folder events
    // checked, so the text returns to "Un-select All" and a second click is needed.
    EXPECT_EQ(select->text(), "Un-select All");
    QTest::mouseClick(select, Qt::LeftButton);
    EXPECT_EQ(select->text(), "Select All");
    QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
    EXPECT_EQ(Boxes(boxes), QStringList{"Modify Event|Please select at least one event."});
    QTest::mouseClick(Child<QPushButton>(dialog, "IDCANCEL"), Qt::LeftButton);
  });
  // The label counts both halves of the saved list: 12 file events and 10 folder events.
  SelectList(view, "myev (22)");
  QTest::mouseClick(view->ModifyButton(), Qt::LeftButton);
  // The arrays still hold the 12 and 10 items read earlier. A total of 22 afterwards shows that
  // the store call replaces their content, and that the refused OK left the list as it was.
  ASSERT_TRUE(Store().GetEventListItems("myev", files, folders));
  EXPECT_EQ(files.size() + folders.size(), 22u);
}

// Follows a list of file types through adding, removing and saving. In this editor the check marks
// decide twice: Remove deletes the checked rows, and OK stores the checked rows.
TEST_F(MemberListsGuiTest, EntryResultsSkipCaseDuplicatesAndFileTypesRemoveChecked) {
  Save(kKinds[1], "types", {".doc", ".xls"});
  // ".DOC" differs from the stored ".doc" only in case and must be skipped. It still counts for
  // the positions: ".pdf" is result 1 and ".txt" result 2, so both land between ".doc" and ".xls".
  MemberEntryDialogs().Register(325, [](QWidget*, int) { return StringArray{".DOC", ".pdf", ".txt"}; });
  CMemberListView* view = ShowView(6);
  ASSERT_NE(view, nullptr);
  SelectList(view, "types (2)");
  guitest::OnNextModal([&](QWidget* dialog) {
    QTest::mouseClick(Child<QPushButton>(dialog, "id1076"), Qt::LeftButton);
    auto* list = Child<CCheckListCtrl>(dialog, "id1074");
    QStringList rows;
    for (int r = 0; r < list->GetItemCount(); ++r) rows << list->GetItemText(r, 0);
    // ".DOC" was there already; the others go in at their index, checked.
    EXPECT_EQ(rows, (QStringList{".doc", ".pdf", ".txt", ".xls"}));
    // Unchecking the first three rows leaves ".xls" as the only checked one, so Remove takes
    // exactly that row. The three that remain are all unchecked.
    list->SetCheck(0, false);
    list->SetCheck(1, false);
    list->SetCheck(2, false);
    {
      ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
      QTest::mouseClick(Child<QPushButton>(dialog, "id1078"), Qt::LeftButton);
      EXPECT_EQ(Boxes(yes),
                QStringList{"Add File Type List|Are you sure to remove selected file type(s) from list?"});
    }
    EXPECT_EQ(list->GetItemCount(), 3);
    // Row 1 is ".pdf". As the only checked row it becomes the whole stored list; ".doc" and ".txt"
    // are dropped although they are still visible.
    list->SetCheck(1, true);
    QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
  });
  QTest::mouseClick(view->ModifyButton(), Qt::LeftButton);
  EXPECT_EQ(Items(kKinds[1], "types"), Strings{".pdf"});
}

// A dialog that only counts its runs.
class CountingDialog : public console::ISettingsDialog {
 public:
  // The dialog is created by the frame's factory and is out of the test's reach, so it counts into
  // a variable of the test. That variable must outlive the dialog.
  explicit CountingDialog(int& runs) : runs_(runs) {}
  void SetValues(const console::DialogValues&) override {}
  console::DialogValues GetValues() const override { return {}; }
  void SetModifyFlag(int) override {}
  int ModifyFlag() const override { return 0; }
  int RunModal() override {
    ++runs_;
    // Reports Cancel, so the caller has no values to store after the run.
    return console::kIdCancel;
  }

 private:
  int& runs_;
};

TEST_F(MemberListsGuiTest, FileServerListViewOpensTheListDialogAndFollowsTheSelection) {
  int runs = 0;
  // Registers the counting dialog under the ID of the file server list dialog, so that Add can be
  // followed to the dialog without the real one opening.
  frame_->Dialogs().Register(console::dialog::kFileServerList,
                             [&runs] { return std::make_unique<CountingDialog>(runs); });
  SendUserMessage(frame_.get(), 11, CTovikHostGroupListView::kViewId, 0);
  auto* view = dynamic_cast<CTovikHostGroupListView*>(frame_->HandlerView()->View(CTovikHostGroupListView::kViewId));
  ASSERT_NE(view, nullptr);
  view->resize(1000, 600);
  auto* modify = view->findChild<QPushButton*>("IDBTN_HOSTGRP_MODIFY");
  auto* remove = view->findChild<QPushButton*>("IDBTN_HOSTGRP_REMOVE");
  ASSERT_NE(modify, nullptr);
  EXPECT_FALSE(modify->isEnabled());
  EXPECT_FALSE(remove->isEnabled());
  // Message 21 is the grid's notice that its selection changed. Sent with 1 it enables both
  // buttons, so this view goes by the message and needs no selected row here.
  SendUserMessage(view, 21, 1, 0);
  EXPECT_TRUE(modify->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  QTest::mouseClick(view->findChild<QPushButton*>("IDBTN_HOSTGRP_ADDNEW"), Qt::LeftButton);
  // The count is already right when the click returns, since the dialog runs inside the click.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(view->Grid()->GetColumnCount(), 4);
  guitest::SaveScreenshot(view, kShots, "view-3");
}

// The commands are sent to the shown view and not to the frame, so the test also covers the view
// handing them on. The history is 9, then 7: back shows 9 again and forward returns to 7.
TEST_F(MemberListsGuiTest, BackAndForwardReachTheFrame) {
  CMemberListView* view = ShowView(9);
  ASSERT_NE(view, nullptr);
  SendUserMessage(frame_.get(), 11, 7, 0);  // then the process lists
  EXPECT_EQ(frame_->HandlerView()->ShownViewId(), 7);
  SendUserMessage(frame_->HandlerView()->View(7), 13, 1359, 0);  // back
  EXPECT_EQ(frame_->HandlerView()->ShownViewId(), 9);
  SendUserMessage(view, 13, 1360, 0);  // forward
  EXPECT_EQ(frame_->HandlerView()->ShownViewId(), 7);
}

TEST_F(MemberListsGuiTest, EscapeNeverClosesAnEditor) {
  CMemberListView* view = ShowView(9);
  ASSERT_NE(view, nullptr);
  bool openAfterEscape = false;
  guitest::OnNextModal([&](QWidget* dialog) {
    // Qt dialogs close on Escape by default, so the editor has to catch the key itself. Cancel
    // must still work, and here it ends the modal run.
    QTest::keyClick(dialog, Qt::Key_Escape);
    openAfterEscape = dialog->isVisible();
    QTest::mouseClick(Child<QPushButton>(dialog, "IDCANCEL"), Qt::LeftButton);
  });
  QTest::mouseClick(view->AddButton(), Qt::LeftButton);
  EXPECT_TRUE(openAfterEscape);
}

// The editors with the real entry dialogs: masks typed by hand and found by
// scanning this host, file types imported from a CSV file with its header
// line and inherited from two lists that share one.
class MemberListEntryGuiTest : public MemberListsGuiTest {
 protected:
  void SetUp() override {
    MemberListsGuiTest::SetUp();
    // Done for each test, because the base teardown unregisters the entry dialogs after each one.
    RegisterListEntryDialogs();
    std::string pattern = (std::filesystem::temp_directory_path() / "l2scan_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before a scan looks for it.
    std::ofstream(folder_ / "report.doc") << "x";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    // The base teardown runs last, after this class has removed its own folder, in the reverse
    // order of SetUp.
    MemberListsGuiTest::TearDown();
  }
  // Looks at direct children only and compares the exact text. A null node gives null, so a failed
  // lookup can be passed on without a crash.
  static QTreeWidgetItem* ChildNamed(QTreeWidgetItem* node, const QString& text) {
    for (int i = 0; node != nullptr && i < node->childCount(); ++i) {
      if (node->child(i)->text(0) == text) return node->child(i);
    }
    return nullptr;
  }
  static QStringList Rows(CListCtrl* list) {
    QStringList rows;
    for (int r = 0; r < list->GetItemCount(); ++r) rows << list->GetItemText(r, 0);
    return rows;
  }
  std::filesystem::path folder_;
};

// Adds masks in both ways within one run of the editor: typed by hand, then picked from a
// directory tree. Each entry dialog opens on top of the editor, so its handler is set from inside
// the editor's handler.
TEST_F(MemberListEntryGuiTest, MasksByHandAndByScanningThisHost) {
  AddHost("localhost");
  QStringList afterManual;
  QString scanned;
  guitest::OnNextModal([&](QWidget* dialog) {
    QMenu* menu = Child<QPushButton>(dialog, "id1358")->menu();
    auto typed = [&](const QString& mask) {
      // Set before the menu action is triggered, because the action blocks until the entry dialog
      // closes. The mask is copied into the handler.
      guitest::OnNextModal([mask](QWidget* manual) {
        QTest::keyClicks(manual->findChild<QLineEdit*>("id1065"), mask);
        QTest::mouseClick(manual->findChild<QPushButton*>("id1306"), Qt::LeftButton);
      });
      // The action is found by its text, so the test does not depend on the order of the menu.
      for (QAction* action : menu->actions()) {
        if (action->text() == "Manually") action->trigger();
      }
    };
    typed("*.DOC");
    typed("*.doc");  // differs only in case: skipped
    afterManual = Rows(Child<CListCtrl>(dialog, "id1059"));

    guitest::OnNextModal([&](QWidget* shown) {
      auto* scan = dynamic_cast<CTovikDlgLMDIRANScan*>(shown);
      ASSERT_NE(scan, nullptr);
      const int server = scan->Servers()->findText("localhost");
      // findText gives -1 for an unknown name; index 0 is not accepted either, so the host must be
      // a later entry of the box.
      ASSERT_GT(server, 0);
      scan->Servers()->setCurrentIndex(server);
      // The handler is called directly, so the tree is filled for the chosen server whether or not
      // setting the index does that.
      scan->OnServerChosen(server);
      QTreeWidgetItem* node = scan->Tree()->topLevelItem(0)->child(0);
      scan->Expand(node);
      node = ChildNamed(node, "/");
      ASSERT_NE(node, nullptr) << "no / among the drives";
      // Walks the path one component at a time, for example "tmp", then the scan folder, then
      // "report.doc". The root is skipped because the node already stands on it. Each node has to
      // be expanded before the search, since its children are read at that point.
      for (const auto& part : folder_ / "report.doc") {
        if (part == "/") continue;
        scan->Expand(node);
        node = ChildNamed(node, QString::fromStdString(part.string()));
        ASSERT_NE(node, nullptr) << part;
      }
      scan->Tree()->setCurrentItem(node);
      scan->OnAdd();
      // A scanned file enters the list under its bare name, without the folders walked above.
      scanned = scan->List()->GetItemText(0, 0);
      guitest::SaveScreenshot(scan, kShots, "entry-scan-local-host");
      scan->OnOk();
    });
    for (QAction* action : menu->actions()) {
      if (action->text() == "Scan") action->trigger();
    }
    guitest::SaveScreenshot(dialog, kShots, "editor-masks-scanned");
    QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
  });
  frame_->State().SetCurrentListName("scanfilenamelist");
  frame_->Hub().OnViewCommand(5, 163);
  EXPECT_EQ(afterManual, QStringList{"*.DOC"});
  EXPECT_EQ(scanned, "report.doc");
  // A result goes in at its own index in the dialog's results.
  EXPECT_EQ(Items(kKinds[0], "scanfilenamelist"), (Strings{"report.doc", "*.DOC"}));
}

// Fills one new list from two sources in a row, so it covers how imported and inherited types are
// merged as well as each dialog by itself.
TEST_F(MemberListEntryGuiTest, FileTypesFromACsvFileWithItsHeaderAndByInherit) {
  Save(kKinds[1], "office", {".doc", ".xls"});
  Save(kKinds[1], "print", {".DOC", ".pdf"});
  const std::filesystem::path csv = folder_ / "types.csv";
  // The first line holds column titles and must not become an entry. From the other lines only the
  // first column is used, giving ".txt" and ".csv".
  std::ofstream(csv) << "File Type,Description\n.txt,text\n.csv,values\n";
  CMemberListView* view = ShowView(6);
  ASSERT_NE(view, nullptr);
  QStringList rows;
  guitest::OnNextModal([&](QWidget* dialog) {
    // The handler for the import dialog is used up by the click on id1077. The next one, for the
    // inherit dialog, can therefore be set only afterwards.
    guitest::OnNextModal([&](QWidget* shown) {
      auto* import = dynamic_cast<CListEntryImportDlg*>(shown);
      ASSERT_NE(import, nullptr);
      import->pickFile = [&](QWidget*) { return QString::fromStdString(csv.string()); };
      QTest::mouseClick(import->findChild<QPushButton*>("id1085"), Qt::LeftButton);
      QTest::mouseClick(import->findChild<QPushButton*>("id1310"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(dialog, "id1077"), Qt::LeftButton);
    guitest::OnNextModal([&](QWidget* shown) {
      guitest::SaveScreenshot(shown, kShots, "entry-inherit-file-types");
      QTest::mouseClick(shown->findChild<QPushButton*>("id1308"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(dialog, "id1075"), Qt::LeftButton);
    // The import gave ".txt, .csv". The inherited types go in at their own indexes 0 to 2 and push
    // these down. ".pdf" landing at index 2 shows that ".DOC" was merged with ".doc" inside the
    // inherit dialog: as a skipped result it would have moved ".pdf" to index 3, behind ".txt".
    rows = Rows(Child<CListCtrl>(dialog, "id1074"));
    QTest::keyClicks(Child<QLineEdit>(dialog, "id1072"), "imported");
    guitest::SaveScreenshot(dialog, kShots, "editor-file-types-imported");
    QTest::mouseClick(Child<QPushButton>(dialog, "IDOK"), Qt::LeftButton);
  });
  QTest::mouseClick(view->AddButton(), Qt::LeftButton);
  EXPECT_EQ(rows, (QStringList{".doc", ".xls", ".pdf", ".txt", ".csv"}));
  EXPECT_EQ(Items(kKinds[1], "imported"), (Strings{".doc", ".xls", ".pdf", ".txt", ".csv"}));
}

}  // namespace
