// The policy editor offscreen on the real main frame and real settings files:
// a policy built with the controls (name filter, Add through the directory
// editor, Include/Exclude, OK), a refused name and a cancelled new policy
// leaving the file as it was, and a cancelled modification.
#include <gtest/gtest.h>
#include <stdio.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <filesystem>
#include <memory>

#include "common/DbSQLite.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/CustomGridCtrl.h"
#include "gui/ListCtrl.h"
#include "settingsconsole/lists/gui/MemberListEditors.h"
#include "settingsconsole/lists/gui/ScheduleDialogs.h"
#include "settingsconsole/rules/gui/DlgPMAddNewPolicy.h"
#include "settingsconsole/shell/ConsoleStartup.h"
#include "settingsconsole/shell/gui/MainFrame.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
constexpr int kLimitMs = 20000;
using Strings = std::vector<std::string>;

template <class W>
W* Child(QWidget* parent, const QString& name) {
  W* w = parent->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name.toStdString();
  return w;
}

QStringList Boxes(const ScopedMessageBoxAnswers& answers) {
  QStringList out;
  for (const auto& shown : answers.shown()) out << shown.caption + "|" + shown.text;
  return out;
}

class PolicyEditorGuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FrameExtensions().push_back([](CMainFrame& frame) {
      RegisterMemberListEditors(frame.Dialogs(), &frame);
      RegisterPolicyEditor(frame.Dialogs());
    });
  }
  static void TearDownTestSuite() { FrameExtensions().clear(); }

  void SetUp() override {
    guitest::App();
    SetCurrentFileServer(QString());
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
    frame_ = std::make_unique<CMainFrame>();
    // The directory editor's "Manually" gives these two; it puts each on top.
    MemberEntryDialogs().Register(339, [](QWidget*, int) { return StringArray{"C:\\Board", "D:\\Finance"}; });
  }
  void TearDown() override {
    for (int id : MemberEntryDialogs().Ids()) MemberEntryDialogs().Unregister(id);
    frame_.reset();
  }

  CSettingDBManagement& Store() { return frame_->Store(); }

  // What `sqlite3 .dump` prints for the settings file.
  static std::string Dump() {
    std::string out;
    if (FILE* pipe = ::popen(("sqlite3 '" + console::SettingsDbPath() + "' .dump").c_str(), "r")) {
      char buffer[4096];
      size_t n = 0;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
      ::pclose(pipe);
    }
    EXPECT_NE(out.find("CREATE TABLE Settings_RuleList"), std::string::npos);
    return out;
  }
  Strings Column(const std::string& sql) {
    StringArray rows[1];
    EXPECT_TRUE(Store().ReadColumns(sql, rows)) << sql;
    return rows[0];
  }

  // Runs view 11's Add and hands the editor to `act`.
  void WithNewPolicy(const std::function<void(CTovikDlgPMAddNewPolicy*)>& act) {
    bool reached = false;
    guitest::OnNextModal([&](QWidget* w) {
      auto* dialog = dynamic_cast<CTovikDlgPMAddNewPolicy*>(w);
      ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
      reached = true;
      act(dialog);
      if (dialog->isVisible()) {
        ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
        dialog->reject();
      }
    }, kLimitMs);
    frame_->Hub().OnViewCommand(11, 204);
    EXPECT_TRUE(reached);
  }
  // "Add" with "Directory" chosen: the directory editor takes both directories.
  void AddDirectories(CTovikDlgPMAddNewPolicy* dialog) {
    bool edited = false;
    guitest::OnNextModal([&](QWidget* editor) {
      edited = true;
      Child<QPushButton>(editor, "id1357")->menu()->actions().front()->trigger();
      QTest::mouseClick(Child<QPushButton>(editor, "IDOK"), Qt::LeftButton);
    }, kLimitMs);
    Child<QComboBox>(dialog, "id1434")->setCurrentText("Directory");
    QTest::mouseClick(Child<QPushButton>(dialog, "id1198"), Qt::LeftButton);
    EXPECT_TRUE(edited);
  }
  // A click on a group's Exclude button.
  static void ClickExclude(CCustomGridCtrl* grid, const QString& group) {
    CGridRow* row = grid->FindGroup(group);
    ASSERT_NE(row, nullptr) << group.toStdString();
    const QRect rect = grid->visualItemRect(row);
    const int left = grid->columnViewportPosition(1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint(left + CCustomGridCtrl::kSecondButtonLeft + 3, rect.center().y()));
  }
  static QStringList GridTexts(CCustomGridCtrl* grid) {
    QStringList out;
    for (int i = 0; i < grid->GetRowCount(); ++i) out << grid->GetRow(i)->text(0) + "|" + grid->GetRow(i)->text(1);
    return out;
  }

  platform::paths::TestSysRoot root_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(PolicyEditorGuiTest, FinanceWithTwoDirectoriesBuiltWithTheControls) {
  // A working list an earlier editor left behind goes when the editor opens.
  ASSERT_TRUE(Store().SaveDirectoryList("tmpprnameobjectlistdirectorylist", "", {"D:\\left over"}));
  ScopedMessageBoxAnswers boxes;
  QStringList shownAtName;
  QString emptySummary, includedSummary, excludedSummary;
  QStringList rows;
  bool okEnabledAtStart = true;
  WithNewPolicy([&](CTovikDlgPMAddNewPolicy* dialog) {
    okEnabledAtStart = Child<QPushButton>(dialog, "id1290")->isEnabled();
    // Enter does nothing while OK is disabled.
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    emptySummary = dialog->Summary();
    auto* name = Child<QLineEdit>(dialog, "id1194");
    QTest::keyClicks(name, "Fin/ance");
    shownAtName = Boxes(boxes);
    EXPECT_EQ(name->text(), "Finance");
    QTest::keyClicks(Child<QLineEdit>(dialog, "id1195"), "Finance shares");

    AddDirectories(dialog);
    rows = GridTexts(dialog->Grid());
    includedSummary = dialog->Summary();
    ClickExclude(dialog->Grid(), "Directories");
    excludedSummary = Child<QLabel>(dialog, "id1450")->text();
    guitest::SaveScreenshot(dialog, kShots, "policy-editor-finance");
    QTest::mouseClick(Child<QPushButton>(dialog, "id1290"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
  });

  EXPECT_FALSE(okEnabledAtStart);
  EXPECT_EQ(emptySummary,
            "All type of access to \"All drives, directories and files\" by all processes will be audited.");
  EXPECT_EQ(shownAtName, QStringList{"Add New Policy|List name cannot contain following characters:\r\n "
                                     "\\/:*?\"<>|;'"});
  EXPECT_EQ(rows, (QStringList{"Directories|D:\\Finance", "Directories|C:\\Board"}));
  EXPECT_EQ(includedSummary,
            "All type of access to \"All Files, Drives and selected directories\" by all Process will be audited.");
  EXPECT_EQ(excludedSummary,
            "All type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process will "
            "be audited.");

  StringArray rowsRead[9];
  ASSERT_TRUE(Store().ReadColumns(
      "SELECT p.Policy_Name, p.Description, r.Rule_Name, r.File_Type_List, r.File_Name_List, r.Process_List, "
      "r.Monitoring_Time_List, r.Driver_List, r.Directory_List FROM Settings_PolicyManagement p JOIN "
      "Settings_Rules r ON r.Policy_ID = p.Policy_ID WHERE p.Policy_Name = 'finance'",
      rowsRead));
  Strings row;
  for (const StringArray& column : rowsRead) row.push_back(column.empty() ? "<none>" : column[0]);
  EXPECT_EQ(row, (Strings{"finance", "Finance shares", "FinanceObjectList", "Default File Type List",
                          "Default File Name List", "Default Process List", "Default Monitoring Time List",
                          "Default Drive List", "financeobjectlistdirectorylist"}));
  EXPECT_EQ(Column("SELECT Status FROM Settings_AttributeStatus WHERE Policy_Name = 'finance' AND List_Type = 2"),
            Strings{"Exclude"});
  StringArray directories;
  ASSERT_TRUE(Store().GetDirectoryListItems("financeobjectlistdirectorylist", directories));
  EXPECT_EQ(directories, (Strings{"D:\\Finance", "C:\\Board"}));
  EXPECT_TRUE(Column("SELECT List_Name FROM Settings_DirectoryList WHERE List_Name LIKE 'tmppr%'").empty());
  EXPECT_EQ(Column("SELECT Rule_Name FROM Settings_RuleList WHERE Rule_Name = 'FinanceObjectList'"),
            Strings{"FinanceObjectList"});
}

TEST_F(PolicyEditorGuiTest, ARefusedNameAndACancelledNewPolicyLeaveTheFileAsItWas) {
  ST_POLICY_INFO stored;
  stored.name = "finance";
  stored.arrays[ST_POLICY_INFO::kObjectLists] = {"FinanceObjectList"};
  for (size_t k = 1; k <= 7; ++k) stored.arrays[k] = {"Default"};
  for (size_t k = 8; k <= 14; ++k) stored.arrays[k] = {"Include"};
  ASSERT_TRUE(Store().SavePolicy(stored));
  const std::string before = Dump();

  std::string atRefusal;
  QStringList refusals;
  bool openAfterRefusal = false;
  QStringList afterCancel;
  WithNewPolicy([&](CTovikDlgPMAddNewPolicy* dialog) {
    ScopedMessageBoxAnswers boxes;
    AddDirectories(dialog);
    const std::string withLists = Dump();
    QTest::keyClicks(Child<QLineEdit>(dialog, "id1194"), "FINANCE");
    QTest::mouseClick(Child<QPushButton>(dialog, "id1290"), Qt::LeftButton);
    openAfterRefusal = dialog->isVisible();
    refusals = Boxes(boxes);
    atRefusal = Dump();
    EXPECT_EQ(atRefusal, withLists);
    EXPECT_EQ(GridTexts(dialog->Grid()), (QStringList{"Directories|D:\\Finance", "Directories|C:\\Board"}));
    // Esc does not close it; Cancel asks, and No keeps it open.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    {
      ScopedMessageBoxAnswers no({MsgAnswer::kNo});
      QTest::mouseClick(Child<QPushButton>(dialog, "IDCANCEL"), Qt::LeftButton);
      EXPECT_TRUE(dialog->isVisible());
    }
    ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
    QTest::mouseClick(Child<QPushButton>(dialog, "IDCANCEL"), Qt::LeftButton);
    afterCancel = Boxes(yes);
    EXPECT_FALSE(dialog->isVisible());
  });
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(refusals, QStringList{"Add New Policy|Policy with specified name already exists."});
  EXPECT_EQ(afterCancel, QStringList{"Add New Policy|Are you sure to cancel current process?"});
  EXPECT_EQ(Dump(), before);
}

TEST_F(PolicyEditorGuiTest, TimesAndModifyGoThroughTheirEditors) {
  QStringList afterTime, afterRemove;
  int modifyRows = -1;
  ScopedMessageBoxAnswers all;
  WithNewPolicy([&](CTovikDlgPMAddNewPolicy* dialog) {
    QTest::keyClicks(Child<QLineEdit>(dialog, "id1194"), "Payroll");
    AddDirectories(dialog);
    auto addTime = [&] {
      bool timed = false;
      guitest::OnNextModal([&](QWidget* editor) {
        timed = dynamic_cast<CMonitoringTimeDlg*>(editor) != nullptr;
        auto* type = Child<QComboBox>(editor, "id1351");
        type->setCurrentIndex(type->findText("Daily"));
        emit type->activated(type->currentIndex());
        Child<QTimeEdit>(editor, "id1029")->setTime(QTime(9, 0));
        Child<QTimeEdit>(editor, "id1030")->setTime(QTime(17, 0));
        QTest::mouseClick(Child<QAbstractButton>(editor, "id1"), Qt::LeftButton);
      }, kLimitMs);
      Child<QComboBox>(dialog, "id1434")->setCurrentText("Monitoring Time");
      QTest::mouseClick(Child<QPushButton>(dialog, "id1198"), Qt::LeftButton);
      EXPECT_TRUE(timed);
    };
    addTime();
    afterTime = GridTexts(dialog->Grid());

    // Modify on the directories opens their editor on the stored list.
    CCustomGridCtrl* grid = dialog->Grid();
    grid->SetCurSel(grid->FindGroup("Directories"));
    guitest::OnNextModal([&](QWidget* editor) {
      modifyRows = Child<CListCtrl>(editor, "id1123")->GetItemCount();
      QTest::mouseClick(Child<QPushButton>(editor, "IDOK"), Qt::LeftButton);
    }, kLimitMs);
    QTest::mouseClick(Child<QPushButton>(dialog, "id1357"), Qt::LeftButton);

    // Removing the time entry takes the whole time list.
    for (int i = 0; i < grid->GetRowCount(); ++i) {
      if (grid->GetRow(i)->text(0) == "Monitoring Time") grid->SetCurSel(grid->GetRow(i));
    }
    {
      ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
      QTest::mouseClick(Child<QPushButton>(dialog, "id1197"), Qt::LeftButton);
    }
    afterRemove = GridTexts(grid);
    addTime();
    ScopedMessageBoxAnswers boxes;
    QTest::mouseClick(Child<QPushButton>(dialog, "id1290"), Qt::LeftButton);
    EXPECT_TRUE(boxes.shown().empty());
  });
  EXPECT_TRUE(all.shown().empty()) << Boxes(all).join("\n").toStdString();
  EXPECT_EQ(afterTime, (QStringList{"Directories|D:\\Finance", "Directories|C:\\Board", "Monitoring Time|Daily"}));
  EXPECT_EQ(modifyRows, 2);
  // (The directory editor's OK may give the directories in another order.)
  afterRemove.sort();
  EXPECT_EQ(afterRemove, (QStringList{"Directories|C:\\Board", "Directories|D:\\Finance"}));
  EXPECT_EQ(Column("SELECT Monitoring_Time_List FROM Settings_Rules WHERE Rule_Name = 'PayrollObjectList'"),
            Strings{"payrollobjectlistmonitoringtimelist"});
  EXPECT_EQ(Column("SELECT Type FROM Settings_MonitoringTimeList WHERE List_Name = "
                   "'payrollobjectlistmonitoringtimelist'"),
            Strings{"Daily"});
}

TEST_F(PolicyEditorGuiTest, AFailureMidOkIsShownAndRolledBack) {
  QStringList shown;
  std::string before;
  WithNewPolicy([&](CTovikDlgPMAddNewPolicy* dialog) {
    QTest::keyClicks(Child<QLineEdit>(dialog, "id1194"), "Finance");
    AddDirectories(dialog);
    before = Dump();
    // The directory list has its new name when the policy's states fail.
    CDbSQLite db;
    ASSERT_TRUE(db.Open(console::SettingsDbPath()));
    ASSERT_TRUE(db.ExecuteDirect("CREATE TRIGGER injected BEFORE INSERT ON Settings_AttributeStatus "
                                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    ScopedMessageBoxAnswers boxes;
    QTest::mouseClick(Child<QPushButton>(dialog, "id1290"), Qt::LeftButton);
    shown = Boxes(boxes);
    ASSERT_TRUE(db.ExecuteDirect("DROP TRIGGER injected"));
  });
  EXPECT_EQ(shown, QStringList{"VarnelAuditor for File Server - Settings Console|injected failure"});
  EXPECT_EQ(Dump(), before);
  EXPECT_TRUE(Column("SELECT Policy_Name FROM Settings_PolicyManagement WHERE Policy_Name = 'finance'").empty());
}

TEST_F(PolicyEditorGuiTest, ACancelledModificationRestoresTheListsOfALowerCasePolicy) {
  // "hr" typed in lower case: its object list is named after the stored name.
  WithNewPolicy([&](CTovikDlgPMAddNewPolicy* dialog) {
    QTest::keyClicks(Child<QLineEdit>(dialog, "id1194"), "hr");
    AddDirectories(dialog);
    ScopedMessageBoxAnswers boxes;
    QTest::mouseClick(Child<QPushButton>(dialog, "id1290"), Qt::LeftButton);
  });
  ASSERT_EQ(Column("SELECT Rule_Name FROM Settings_RuleList WHERE Rule_Name = 'hrObjectList'"),
            Strings{"hrObjectList"});

  ST_POLICY_INFO policy;
  policy.name = "hr";
  ASSERT_TRUE(policy.LoadRules(Store()));
  std::unique_ptr<console::ISettingsDialog> dialog = (*frame_->Dialogs().Find(console::dialog::kPolicy))();
  dialog->SetModifyFlag(1);
  dialog->SetValues(console::PolicyDialogValues{policy, {}});
  QStringList shownRows;
  QString title, summary;
  bool nameReadOnly = false;
  guitest::OnNextModal([&](QWidget* w) {
    auto* editor = dynamic_cast<CTovikDlgPMAddNewPolicy*>(w);
    ASSERT_NE(editor, nullptr);
    title = editor->windowTitle();
    nameReadOnly = Child<QLineEdit>(editor, "id1194")->isReadOnly();
    shownRows = GridTexts(editor->Grid());
    // Remove one directory through the grid, then cancel.
    CCustomGridCtrl* grid = editor->Grid();
    grid->SetCurSel(grid->GetRow(0));
    ScopedMessageBoxAnswers yes({MsgAnswer::kYes, MsgAnswer::kYes});
    QTest::mouseClick(Child<QPushButton>(editor, "id1197"), Qt::LeftButton);
    EXPECT_EQ(GridTexts(grid), (QStringList{"Directories|C:\\Board", "File Masks|All Files",
                                            "Processes|All Processes", "Events|All Events",
                                            "Monitoring Time|Always"}));
    summary = editor->Summary();
    guitest::SaveScreenshot(editor, kShots, "policy-editor-modify");
    QTest::mouseClick(Child<QPushButton>(editor, "IDCANCEL"), Qt::LeftButton);
  }, kLimitMs);
  EXPECT_EQ(dialog->RunModal(), console::kIdCancel);
  EXPECT_EQ(title, "Modify Policy");
  EXPECT_TRUE(nameReadOnly);
  EXPECT_EQ(shownRows, (QStringList{"Directories|D:\\Finance", "Directories|C:\\Board", "File Masks|All Files",
                                     "Processes|All Processes", "Events|All Events", "Monitoring Time|Always"}));
  EXPECT_EQ(summary,
            "All type of access to \"All Files, Drives and selected directories\" by all Process will be audited.");
  StringArray directories;
  ASSERT_TRUE(Store().GetDirectoryListItems("hrobjectlistdirectorylist", directories));
  EXPECT_EQ(directories, (Strings{"D:\\Finance", "C:\\Board"}));
  EXPECT_EQ(Column("SELECT Rule_Name FROM Settings_RuleList WHERE Rule_Name = 'hrObjectList'"),
            Strings{"hrObjectList"});
  EXPECT_EQ(Column("SELECT Rule_Name FROM Settings_Rules WHERE Rule_Name = 'hrObjectList'"), Strings{"hrObjectList"});
}

}  // namespace
