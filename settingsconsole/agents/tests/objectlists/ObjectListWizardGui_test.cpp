// The object-list wizard, the audit status notification and the object list
// name dialog, offscreen on the real main window over real settings files:
// the pages are filled and clicked, the member lists are edited with the
// frame's real list dialogs, and what was stored is read back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "gui/CheckListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/agents/gui/AuditDialogs.h"
#include "settingsconsole/agents/gui/ObjectListWizard.h"
#include "settingsconsole/foundation/CustomGridCtrl.h"
#include "settingsconsole/lists/gui/MemberListEditors.h"
#include "settingsconsole/lists/gui/ModifyAuditListDlg.h"
#include "settingsconsole/lists/gui/ListManagementView.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"
#include "common/DbSQLite.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsstore/AlertNotifyFile.h"

namespace {

// Looks through the whole widget tree below the parent by object name and type. A miss is recorded
// as a non-fatal failure and null comes back, so a caller that uses the result at once stops there
// with the missing name already reported.
template <typename W>
W* Child(QWidget* parent, const QString& name) {
  W* widget = parent->findChild<W*>(name);
  EXPECT_NE(widget, nullptr) << name.toStdString();
  return widget;
}
// Controls carry their numeric id as object name: 1419 becomes "id1419". The number has to be
// unique below the parent passed in, which is why callers pass a single page and not the whole
// sheet.
template <typename W>
W* Id(QWidget* parent, int id) {
  return Child<W>(parent, QString("id%1").arg(id));
}

// Keeps the order in which the boxes appeared, so one comparison checks their number, their
// wording and their sequence.
QStringList Boxes(const ScopedMessageBoxAnswers& answers) {
  QStringList out;
  for (const auto& shown : answers.shown()) out << shown.text;
  return out;
}

// A click that opens a modal dialog comes back only after that dialog has closed. Whatever is to
// drive the dialog must therefore be handed to OnNextModal before the click.
void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Gives RegisterMemberListEditors the shape of a frame extension, a plain function that takes only
// the frame. The wizard's Add and Modify buttons then reach the same list dialogs as in the
// console.
void RegisterEditors(CMainFrame& frame) { RegisterMemberListEditors(frame.Dialogs(), &frame); }

// Tests here share one pattern: seed the store, set the sheet's public fields, call Start, click
// through the pages and read back the store or the sheet's texts. Member lists are found by name,
// the object list's name in lower case plus the kind, so "Docs" owns "docsdrivelist".
class ObjectListWizardGuiTest : public ShellGuiTest {
 protected:
  // Runs once, before the SetUp of the first test, so both hooks are in the list before any test
  // of this suite works with its frame.
  static void SetUpTestSuite() {
    FrameExtensions().push_back(&RegisterEditors);
    FrameExtensions().push_back(&RegisterAuditAlertDialog);
  }
  // One pop for each push in SetUpTestSuite. A hook added there needs its own pop here, or it
  // stays registered for the suites that run later in the same process.
  static void TearDownTestSuite() {
    FrameExtensions().pop_back();
    FrameExtensions().pop_back();
  }

  // Kind 0 gives the grid with the Include and Exclude choice and a visible summary line; with
  // kind 1 the summary stays hidden. The kind is set here because Start builds the pages from it.
  std::unique_ptr<CAddAuditListSheet> NewSheet(int gridKind) {
    auto sheet = std::make_unique<CAddAuditListSheet>(Store(), frame_.get());
    sheet->gridKind = gridKind;
    return sheet;
  }
  // Fields such as existingNames, modifyFlag and the initial values must be set before this call,
  // since OnInitDialog is where the sheet takes them up.
  void Start(CAddAuditListSheet& sheet) {
    sheet.OnInitDialog();
    sheet.show();
    // A failed ASSERT in a helper leaves only the helper, so the test itself would still go on to
    // its next line.
    ASSERT_TRUE(guitest::WaitUntil([&] { return sheet.currentPage() == &sheet.First(); }));
  }
  // Page 1 with a name, then Next.
  void NamePage(CAddAuditListSheet& sheet, const QString& name) {
    Id<QLineEdit>(&sheet.First(), 1419)->setText(name);
    Click(sheet.button(QWizard::NextButton));
  }
  // The member list's items as the store holds them.
  StringArray Drives(const std::string& list) {
    StringArray items;
    EXPECT_TRUE(Store().GetDriveListItems(list, items));
    return items;
  }
  QStringList GroupItems(CTovikExpPlainGrid* grid, const QString& group) {
    QStringList items;
    // A group that is not in the grid gives an empty list, so the caller's comparison fails with
    // readable contents rather than on a null row. Column 1 holds the member's text.
    if (CGridRow* row = grid->FindGroup(group)) {
      for (int i = 0; i < row->childCount(); ++i) items << row->child(i)->text(1);
    }
    return items;
  }
  // The stored rows of Settings_MonitoringTimeList for one list.
  ST_MONITORING_TIME_ROWS TimeRows(const std::string& list) {
    // The result is indexed by column first and row second: columns[kMtType].size() is the number
    // of stored rows, and columns[kMtType][0] is the type of the first.
    ST_MONITORING_TIME_ROWS rows;
    EXPECT_TRUE(Store().GetMonitoringTimeList(list, rows));
    return rows;
  }
};

// The straight way through the wizard: a name, two drives and the time left at "Always". Only the
// drives get a list of their own; the kinds left alone must come back as the default lists.
TEST_F(ObjectListWizardGuiTest, DocsWithTwoDrivesGivesItsDriveListAndTheDefaultDirectoryList) {
  auto sheet = NewSheet(1);
  // Compared without regard to case, so "fINANCE" below is refused. The blank name is refused too,
  // because spaces are trimmed before the check for an empty name.
  sheet->existingNames = {"Finance"};
  Start(*sheet);
  EXPECT_EQ(sheet->windowTitle(), "Add Object List");
  {
    ScopedMessageBoxAnswers answers;
    NamePage(*sheet, "   ");
    NamePage(*sheet, "fINANCE");
    EXPECT_EQ(Boxes(answers), (QStringList{"Please enter object list name.",
                                           "Object list name already exists. Please enter different name."}));
    EXPECT_EQ(sheet->currentPage(), &sheet->First());
  }
  NamePage(*sheet, " Docs ");
  ASSERT_EQ(sheet->currentPage(), &sheet->Second());
  CAddAuditListSecond& objects = sheet->Second();
  EXPECT_FALSE(Id<QLabel>(&objects, 1450)->isVisible());

  // Add with "Drive" opens the frame's drive list dialog on "docsdrivelist".
  guitest::OnNextModal([](QWidget* dialog) {
    auto* list = Child<CCheckListCtrl>(dialog, "id1106");
    // Sets every row one way or the other, so the result does not depend on what the dialog had
    // checked when it opened. Rows 2 and 3 are C: and D:.
    for (int r = 0; r < list->GetItemCount(); ++r) list->SetCheck(r, r == 2 || r == 3);
    Click(Child<QPushButton>(dialog, "IDOK"));
  });
  Id<QComboBox>(&objects, 1468)->setCurrentText("Drive");
  Click(Id<QPushButton>(&objects, 1470));
  // The members are in the store as soon as the drive dialog closes with OK, well before Finish.
  // That is why Cancel has lists to clean up.
  EXPECT_EQ(Drives("docsdrivelist"), (StringArray{"C:", "D:"}));
  EXPECT_EQ(GroupItems(objects.Grid(), "Drives"), (QStringList{"C:", "D:"}));
  EXPECT_TRUE(objects.Changed());
  guitest::SaveScreenshot(sheet.get(), kShots, "objectlist-objects");

  Click(sheet->button(QWizard::NextButton));
  ASSERT_EQ(sheet->currentPage(), &sheet->Third());
  EXPECT_EQ(Id<QComboBox>(&sheet->Third(), 1351)->currentText(), "Always");
  Click(sheet->button(QWizard::FinishButton));
  EXPECT_EQ(sheet->finished, 1);
  StringArray result;
  ASSERT_TRUE(sheet->GetResult(result));
  ASSERT_EQ(result.size(), 14u);
  EXPECT_EQ(result[0], "Docs");
  EXPECT_EQ(result[objectlist::kDriveList], "docsdrivelist");
  EXPECT_EQ(result[objectlist::kDriveStatus], "Include");
  EXPECT_EQ(result[objectlist::kDirectoryList], "Default Directory List");
  EXPECT_EQ(result[objectlist::kFileTypeList], "Default File Type List");
  EXPECT_EQ(result[objectlist::kMonitoringTimeList], "Default Monitoring Time List");
  // "Always" needs no time rows: the result points to the default time list and nothing is stored
  // under the name that "Docs" would have used.
  EXPECT_EQ(Store().GetRowCount("SELECT * FROM Settings_MonitoringTimeList WHERE List_Name = 'docsmonitoringtimelist'"),
            0);
}

TEST_F(ObjectListWizardGuiTest, ExcludedDriveWithADirectoryOnItIsRefusedAndTheSummaryFollowsTheBoxes) {
  // Both lists are saved under the names the wizard derives from "Docs", so the second page shows
  // them as soon as that name is entered, without any dialog. The directory lies on the listed
  // drive, which sets up the conflict.
  ASSERT_TRUE(Store().SaveDriveList("docsdrivelist", "-", {"C:"}));
  ASSERT_TRUE(Store().SaveDirectoryList("docsdirectorylist", "-", {"C:\\Data"}));
  auto sheet = NewSheet(0);
  Start(*sheet);
  NamePage(*sheet, "Docs");
  ASSERT_EQ(sheet->currentPage(), &sheet->Second());
  // The cast succeeds only because the sheet was made with kind 0; GetGroupChoice and the position
  // of the second button belong to this grid class.
  auto* grid = dynamic_cast<CCustomGridCtrl*>(sheet->Second().Grid());
  ASSERT_NE(grid, nullptr);
  auto* summary = Id<QLabel>(&sheet->Second(), 1450);
  EXPECT_TRUE(summary->isVisible());
  // The first argument is the state of the drives, 1 for included and 2 for excluded, and the
  // second that of the directories; 0 stands for a kind with no list. The expected text comes from
  // SummarySentence itself, so this checks the states the page passes, not the wording.
  EXPECT_EQ(summary->text().toStdString(), objectlist::SummarySentence(1, 1, 0, 0, 0));

  // Exclude on the drives' group row.
  CGridRow* drives = grid->FindGroup("Drives");
  ASSERT_NE(drives, nullptr);
  const QRect rect = grid->visualItemRect(drives);
  // The Exclude choice is reached by its position in the row, not as a widget. The point lies 5
  // pixels inside the second button, measured from the left edge of column 1 in viewport
  // coordinates, and halfway down the row.
  const QPoint at(grid->header()->sectionViewportPosition(1) + CCustomGridCtrl::kSecondButtonLeft + 5,
                  rect.center().y());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(grid->GetGroupChoice("Drives")->secondChecked);
  EXPECT_EQ(summary->text().toStdString(), objectlist::SummarySentence(2, 1, 0, 0, 0));
  guitest::SaveScreenshot(sheet.get(), kShots, "objectlist-excluded-drive");

  ScopedMessageBoxAnswers answers;
  Click(sheet->button(QWizard::NextButton));
  EXPECT_EQ(Boxes(answers), QStringList{"The object list settings are not proper. Results may vary."});
  EXPECT_EQ(sheet->currentPage(), &sheet->Second());
  // The choice has reached the sheet's texts even though Next was refused: C: is excluded while
  // C:\Data is still listed, and the page stays for the user to sort it out.
  EXPECT_EQ(sheet->texts[objectlist::kDriveStatus], "Exclude");
}

TEST_F(ObjectListWizardGuiTest, RemoveActsOnAGroupRowOnlyAfterYes) {
  ASSERT_TRUE(Store().SaveDriveList("docsdrivelist", "-", {"C:", "D:"}));
  auto sheet = NewSheet(1);
  Start(*sheet);
  NamePage(*sheet, "Docs");
  ASSERT_EQ(sheet->currentPage(), &sheet->Second());
  CTovikExpPlainGrid* grid = sheet->Second().Grid();
  auto* remove = Id<QPushButton>(&sheet->Second(), 1435);
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kNo});
    // No selection at all brings the request to select something. This is a different case from
    // the item row below, which is selected but brings no box.
    grid->SetCurSel(nullptr);
    Click(remove);
    // An item row does nothing; the group row asks, and No keeps the list.
    CGridRow* group = grid->FindGroup("Drives");
    ASSERT_NE(group, nullptr);
    grid->SetCurSel(static_cast<CGridRow*>(group->child(0)));
    Click(remove);
    grid->SetCurSel(group);
    Click(remove);
    // Three clicks but two boxes: the click on the item row adds none.
    EXPECT_EQ(Boxes(answers),
              (QStringList{"Please select object list to remove.", "Are you sure to remove selected list?"}));
    EXPECT_EQ(Drives("docsdrivelist"), (StringArray{"C:", "D:"}));
  }
  ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
  grid->SetCurSel(grid->FindGroup("Drives"));
  Click(remove);
  // Yes deletes the stored rows at once and takes the group out of the grid. With its only group
  // gone the page reports no change, unlike after an Add.
  EXPECT_EQ(Store().GetRowCount("SELECT * FROM Settings_DriveList WHERE List_Name = 'docsdrivelist'"), 0);
  EXPECT_EQ(grid->FindGroup("Drives"), nullptr);
  EXPECT_FALSE(sheet->Second().Changed());
}

// Cancelling a new object list deletes the member lists made under its name, except those a saved
// policy refers to. Here P1 names "docsdrivelist", which stays, while "docsprocesslist" is used by
// nobody and goes.
TEST_F(ObjectListWizardGuiTest, CancelOfANewObjectListKeepsTheListsARuleUses) {
  ASSERT_TRUE(Store().SaveDriveList("docsdrivelist", "-", {"C:"}));
  ASSERT_TRUE(Store().SaveProcessList("docsprocesslist", "-", {"a.exe"}));
  ST_POLICY_INFO policy;
  policy.name = "P1";
  policy.arrays[ST_POLICY_INFO::kObjectLists] = {"Other"};
  for (std::size_t k = 1; k <= 7; ++k) policy.arrays[k] = {"Default"};
  // Set after the loop so that the loop's "Default" cannot replace it. This entry is the reference
  // that protects the drive list on Cancel.
  policy.arrays[ST_POLICY_INFO::kDriveLists] = {"docsdrivelist"};
  for (std::size_t k = 8; k <= 14; ++k) policy.arrays[k] = {"Include"};
  ASSERT_TRUE(Store().SavePolicy(policy)) << Store().GetErrorText();

  auto sheet = NewSheet(1);
  Start(*sheet);
  NamePage(*sheet, "Docs");
  ASSERT_EQ(sheet->currentPage(), &sheet->Second());
  Click(sheet->button(QWizard::CancelButton));
  EXPECT_EQ(Drives("docsdrivelist"), StringArray{"C:"});
  EXPECT_EQ(Store().GetRowCount("SELECT * FROM Settings_ProcessList WHERE List_Name = 'docsprocesslist'"), 0);
  EXPECT_EQ(sheet->finished, 0);
}

// Each run makes one object list with its own kind of schedule, and the first is then reopened for
// modifying. This checks both directions: from controls to stored text and from stored text back
// to controls.
TEST_F(ObjectListWizardGuiTest, WeeklyAndMonthlyTimesAreStoredAndShownAgainWhenModifying) {
  struct Run {
    const char* name;
    const char* type;
    std::vector<int> boxes;
    const char* day;
  };
  // The box ids run in calendar order: 1047 is Monday, so 1051, four further on, is Friday; 1031
  // is January, so 1040, nine further on, is October. The stored texts below confirm it.
  const Run runs[] = {{"Docs", "Weekly", {1047, 1051}, nullptr}, {"Mon", "Monthly", {1031, 1040}, "15"}};
  for (const Run& run : runs) {
    auto sheet = NewSheet(1);
    Start(*sheet);
    NamePage(*sheet, run.name);
    Click(sheet->button(QWizard::NextButton));
    ASSERT_EQ(sheet->currentPage(), &sheet->Third());
    QWidget* page = &sheet->Third();
    Id<QComboBox>(page, 1351)->setCurrentText(run.type);
    for (int id : run.boxes) {
      auto* box = Id<QCheckBox>(page, id);
      // Choosing the type has to bring up its own boxes first; a hidden box could not be clicked
      // by a user.
      EXPECT_TRUE(box->isVisible()) << id;
      Click(box);
    }
    if (run.day != nullptr) {
      auto* day = Id<QLineEdit>(page, 1054);
      day->clear();
      QTest::keyClicks(day, "32");  // refused: back to 1
      EXPECT_EQ(day->text(), "1");
      // The refused entry left "1" in the field. Without clearing it, the new digits would be
      // typed next to that "1" instead of giving 15.
      day->clear();
      QTest::keyClicks(day, run.day);
    }
    // 9:00 to 9:00 is an empty span, which Finish refuses while keeping the page. Only the end
    // time changes afterwards, so the second Finish shows that the equal times were the sole
    // obstacle.
    Id<QTimeEdit>(page, 1029)->setTime(QTime(9, 0));
    Id<QTimeEdit>(page, 1030)->setTime(QTime(9, 0));
    {
      ScopedMessageBoxAnswers answers;
      Click(sheet->button(QWizard::FinishButton));
      EXPECT_EQ(Boxes(answers), QStringList{"Start and End Time cannot be same."});
    }
    Id<QTimeEdit>(page, 1030)->setTime(QTime(17, 0));
    guitest::SaveScreenshot(sheet.get(), kShots, QString("objectlist-time-%1").arg(run.type));
    Click(sheet->button(QWizard::FinishButton));
    EXPECT_EQ(sheet->finished, 1);
  }
  ST_MONITORING_TIME_ROWS weekly = TimeRows("docsmonitoringtimelist");
  ASSERT_EQ(weekly.columns[kMtType].size(), 1u);
  EXPECT_EQ(weekly.columns[kMtWeeklyWeekDetails][0], "Monday,Friday");
  // Columns that do not apply to the chosen type hold "-" rather than an empty text: a weekly row
  // has no months and no single date.
  EXPECT_EQ(weekly.columns[kMtMonthDetails][0], "-");
  EXPECT_EQ(weekly.columns[kMtOneTimeDate][0], "-");
  EXPECT_EQ(weekly.columns[kMtStartTime][0], "09:00:00");
  EXPECT_EQ(weekly.columns[kMtEndTime][0], "17:00:00");
  ST_MONITORING_TIME_ROWS monthly = TimeRows("monmonitoringtimelist");
  ASSERT_EQ(monthly.columns[kMtType].size(), 1u);
  // The stored spelling mixes cases, "Jan" but "oct". The comparison is exact, so tidying the
  // month names would change the stored data and fail here.
  EXPECT_EQ(monthly.columns[kMtMonthDetails][0], "Jan,oct");
  EXPECT_EQ(monthly.columns[kMtMonthType][0], "Set Day");
  EXPECT_EQ(monthly.columns[kMtMonthSetDay][0], "15");
  EXPECT_EQ(monthly.columns[kMtMonthSetWeekDay][0], "-");

  // Modify shows the stored week days and times.
  auto sheet = NewSheet(1);
  sheet->modifyFlag = 1;
  // Values go by position: the name is at index 0 and the time list at index 7, so the six empty
  // texts between them are needed to put it in its place.
  sheet->SetInitialValues({"Docs", "", "", "", "", "", "", "docsmonitoringtimelist"});
  Start(*sheet);
  EXPECT_FALSE(Id<QLineEdit>(&sheet->First(), 1419)->isEnabled());
  EXPECT_EQ(sheet->windowTitle(), "Modify Object List");
  Click(sheet->button(QWizard::NextButton));
  Click(sheet->button(QWizard::NextButton));
  ASSERT_EQ(sheet->currentPage(), &sheet->Third());
  QWidget* page = &sheet->Third();
  EXPECT_EQ(Id<QComboBox>(page, 1351)->currentText(), "Weekly");
  EXPECT_TRUE(Id<QCheckBox>(page, 1047)->isChecked());
  EXPECT_TRUE(Id<QCheckBox>(page, 1051)->isChecked());
  // Tuesday was not chosen; checking it rules out a page that simply ticks every day.
  EXPECT_FALSE(Id<QCheckBox>(page, 1048)->isChecked());
  EXPECT_EQ(Id<QTimeEdit>(page, 1029)->time(), QTime(9, 0));
  EXPECT_EQ(Id<QTimeEdit>(page, 1030)->time(), QTime(17, 0));
}

// Makes a store failure on demand and checks that Finish neither closes the sheet nor counts as
// finished, and that the same sheet can finish once the cause is gone.
TEST_F(ObjectListWizardGuiTest, ATimeRowTheStoreRefusesIsReportedAndThePageStays) {
  // A second connection to the settings file. A trigger is part of the database, so it also acts
  // on inserts made through the store's own connection. Its condition limits it to this one list,
  // and RAISE(ABORT) makes the insert fail with an error.
  CDbSQLite peek;
  ASSERT_TRUE(peek.Open(console::SettingsDbPath()));
  ASSERT_TRUE(peek.ExecuteDirect(
      "CREATE TRIGGER refuse_time BEFORE INSERT ON Settings_MonitoringTimeList WHEN NEW.List_Name = "
      "'docsmonitoringtimelist' BEGIN SELECT RAISE(ABORT, 'refused'); END"))
      << peek.GetLastError();
  auto sheet = NewSheet(1);
  Start(*sheet);
  NamePage(*sheet, "Docs");
  Click(sheet->button(QWizard::NextButton));
  ASSERT_EQ(sheet->currentPage(), &sheet->Third());
  QWidget* page = &sheet->Third();
  Id<QComboBox>(page, 1351)->setCurrentText("Daily");
  Id<QTimeEdit>(page, 1029)->setTime(QTime(8, 0));
  Id<QTimeEdit>(page, 1030)->setTime(QTime(18, 0));
  {
    ScopedMessageBoxAnswers answers;
    Click(sheet->button(QWizard::FinishButton));
    // Must be an ASSERT, as the next lines read the first box.
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kError);
    EXPECT_TRUE(answers.shown()[0].text.startsWith("The monitoring time could not be stored."));
  }
  EXPECT_EQ(sheet->currentPage(), &sheet->Third());
  EXPECT_EQ(sheet->finished, 0);
  EXPECT_TRUE(sheet->isVisible());

  ASSERT_TRUE(peek.ExecuteDirect("DROP TRIGGER refuse_time"));
  Click(sheet->button(QWizard::FinishButton));
  EXPECT_EQ(sheet->finished, 1);
  EXPECT_EQ(sheet->texts[objectlist::kMonitoringTimeList], "docsmonitoringtimelist");
  // Exactly one row: the refused attempt left nothing behind that the second Finish would have
  // added to.
  EXPECT_EQ(TimeRows("docsmonitoringtimelist").columns[kMtType], StringArray{"Daily"});
}

// "Docs" is used by policy P1, so leaving the second page after a change asks what to do. The test
// answers the question twice, first staying on the page and then making a copy, which must get its
// own member lists instead of sharing those of "Docs".
TEST_F(ObjectListWizardGuiTest, ModifyingAListPoliciesUseAsACopyAsksANewNameAndCopiesTheMembers) {
  ST_OBJECT_LIST_INFO entry;
  entry.name = "Docs";
  entry.monitoringTimeList = "Default Monitoring Time List";
  ASSERT_TRUE(entry.Save(Store()));
  ASSERT_TRUE(Store().SaveDriveList("docsdrivelist", "-", {"C:"}));
  ST_POLICY_INFO policy;
  policy.name = "P1";
  policy.arrays[ST_POLICY_INFO::kObjectLists] = {"Docs"};
  for (std::size_t k = 1; k <= 7; ++k) policy.arrays[k] = {"Default"};
  for (std::size_t k = 8; k <= 14; ++k) policy.arrays[k] = {"Include"};
  ASSERT_TRUE(Store().SavePolicy(policy)) << Store().GetErrorText();

  auto sheet = NewSheet(1);
  sheet->modifyFlag = 1;
  sheet->SetInitialValues({"Docs"});
  Start(*sheet);
  Click(sheet->button(QWizard::NextButton));
  ASSERT_EQ(sheet->currentPage(), &sheet->Second());
  // Modify on the drives: the frame's drive dialog, left unchanged.
  guitest::OnNextModal([](QWidget* dialog) { Click(Child<QPushButton>(dialog, "IDOK")); });
  Click(Id<QPushButton>(&sheet->Second(), 1357));
  // Closing the drive dialog with OK counts as a change even though no member was altered.
  ASSERT_TRUE(sheet->Second().Changed());

  // "Cancel" of the three-way question stays.
  guitest::OnNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->done(CModifyAuditListDlg::kCancel); });
  Click(sheet->button(QWizard::NextButton));
  EXPECT_EQ(sheet->currentPage(), &sheet->Second());

  // "Create New Object List": a rule name is refused, then "Docs Copy" taken.
  ScopedMessageBoxAnswers answers;
  guitest::OnNextModal([](QWidget* dialog) {
    static_cast<QDialog*>(dialog)->done(CModifyAuditListDlg::kCreateNew);
    // Registered from inside the first handler because the name dialog opens only after the
    // question has closed, still within the same click on Next.
    guitest::OnNextModal([](QWidget* nameDialog) {
      Child<QLineEdit>(nameDialog, "id1419")->setText("docs");
      // "docs" differs from the existing "Docs" only in case and is refused. The name dialog stays
      // open, so the same handler can enter the second name.
      Click(Child<QPushButton>(nameDialog, "id1"));
      Child<QLineEdit>(nameDialog, "id1419")->setText(" Docs Copy ");
      Click(Child<QPushButton>(nameDialog, "id1"));
    });
  });
  Click(sheet->button(QWizard::NextButton));
  EXPECT_EQ(Boxes(answers), QStringList{"Policy Rule name already exists. Please enter different name."});
  ASSERT_EQ(sheet->currentPage(), &sheet->Third());
  EXPECT_EQ(sheet->texts[objectlist::kName], "Docs Copy");
  // The copy's list name follows the usual rule, lower case plus the kind, with the inner space
  // kept: "Docs Copy" gives "docs copydrivelist".
  EXPECT_EQ(Drives("docs copydrivelist"), StringArray{"C:"});
  EXPECT_EQ(sheet->texts[objectlist::kDriveList], "docs copydrivelist");
}

// The console as its program starts it: List Management's Add runs the
// object-list wizard, and the list it makes is shown; Modify runs it again
// on the selected list.
TEST(ObjectListWizardProgramTest, ListManagementsAddAndModifyRunTheWizard) {
  // The application object has to exist before any widget is made. This test does not use the
  // fixture, so it sets up the application and the settings folder itself.
  guitest::App();
  platform::paths::TestSysRoot root;
  std::filesystem::create_directories(platform::paths::DbSettingFolder());
  std::unique_ptr<SettingsConsoleWindow> window;
  {
    // Limited to the start-up by its block, so the notices shown there do not mix with anything
    // the test does later.
    ScopedMessageBoxAnswers startup;  // the start-up's own notices
    InstallSettingsConsoleStartup();
    window = StartSettingsConsoleWindow();
  }
  CMainFrame& frame = window->frame;
  // The view, as the console's own links bring it up.
  SendUserMessage(&frame, 15, CTovikListManagementView::kViewId, 0);
  auto* view = dynamic_cast<CTovikListManagementView*>(frame.HandlerView()->View(CTovikListManagementView::kViewId));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  auto names = [view] {
    QStringList shown;
    for (int i = 0; i < view->ObjectListGrid()->GetRowCount(); ++i) shown << view->ObjectListGrid()->GetRow(i)->text(0);
    return shown;
  };

  QString title;
  // Captures locals by reference, which works because the handler runs during the click on Add
  // further down, while they are still alive.
  guitest::OnNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<CAddAuditListSheet*>(modal);
    ASSERT_NE(sheet, nullptr);
    title = sheet->windowTitle();
    Id<QLineEdit>(&sheet->First(), 1419)->setText("Sales");
    Click(sheet->button(QWizard::NextButton));
    Click(sheet->button(QWizard::NextButton));
    ASSERT_EQ(sheet->currentPage(), &sheet->Third());
    Click(sheet->button(QWizard::FinishButton));
  });
  Click(Child<QToolButton>(view, QString("id%1").arg(CTovikListManagementView::kAdd)));
  EXPECT_EQ(title, "Add Object List");
  EXPECT_TRUE(names().contains("Sales")) << names().join(",").toStdString();
  ST_OBJECT_LIST_INFO stored;
  // The name is the search key: GetRuleListEntry looks up the entry whose name is already filled
  // in.
  stored.name = "Sales";
  EXPECT_TRUE(frame.Store().GetRuleListEntry(stored));

  CTovikNonExpPlainGrid* grid = view->ObjectListGrid();
  for (int i = 0; i < grid->GetRowCount(); ++i) {
    // Modify works on the selected row, so the new list is looked up by name rather than by an
    // assumed position.
    if (grid->GetRow(i)->text(0) == "Sales") grid->SetCurSel(grid->GetRow(i));
  }
  QString shownName;
  guitest::OnNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<CAddAuditListSheet*>(modal);
    ASSERT_NE(sheet, nullptr);
    title = sheet->windowTitle();
    shownName = Id<QLineEdit>(&sheet->First(), 1419)->text();
    guitest::SaveScreenshot(sheet, kShots, "objectlist-modify-from-list-management");
    // Ends the modal sheet without changing anything; the click on Modify returns only after this.
    sheet->reject();
  });
  Click(Child<QToolButton>(view, QString("id%1").arg(CTovikListManagementView::kModify)));
  EXPECT_EQ(title, "Modify Object List");
  EXPECT_EQ(shownName, "Sales");
}

// ------------------------------------------------------ audit status notification

std::vector<uint8_t> AltBytes() {
  // Binary mode keeps the bytes as they are on disk. A missing file reads as an empty vector.
  std::ifstream in(AlertNotifyFilePath(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// OK checks in a fixed order: an address is present, it has a valid form, a mail server is
// defined. The dialog closes only after the file has been written as well, and a failure at any of
// these points leaves it open.
TEST_F(ObjectListWizardGuiTest, AuditAlertDialogStoresWhatItShowsAndStaysWhenItCannot) {
  CAuditAlertDlg dialog(frame_.get(), &Store());
  dialog.OnInitDialog();
  auto* send = Id<QCheckBox>(&dialog, 1463);
  auto* address = Id<QLineEdit>(&dialog, 1419);
  EXPECT_FALSE(send->isChecked());
  EXPECT_FALSE(address->isEnabled());
  dialog.show();
  Click(send);
  EXPECT_TRUE(address->isEnabled());
  {
    // One answer for each box in the order they appear; the last one declines to define a mail
    // server.
    ScopedMessageBoxAnswers answers({MsgAnswer::kOk, MsgAnswer::kOk, MsgAnswer::kNo});
    Click(Id<QPushButton>(&dialog, 1));
    address->setText("not-an-address");
    Click(Id<QPushButton>(&dialog, 1));
    address->setText("a@corp.com");
    Click(Id<QPushButton>(&dialog, 1));  // no mail server: declined
    ASSERT_EQ(answers.shown().size(), 3u);
    EXPECT_EQ(answers.shown()[0].text, "Please enter email address.");
    EXPECT_TRUE(answers.shown()[1].text.startsWith("Please enter valid email address in the format "));
    EXPECT_EQ(answers.shown()[2].text, "Please define mail server settings. Do you want to define it?");
  }
  EXPECT_FALSE(std::filesystem::exists(AlertNotifyFilePath()));
  EXPECT_TRUE(dialog.isVisible());

  // With a mail server stored, the same click on OK gets past the question and reaches the writing
  // of the file.
  ASSERT_TRUE(Store().SaveEmailServerSettings("smtp.corp.com", "25", 0, "", "", "console@corp.com", "Console"));
  // The file cannot be made (a folder stands under its name): reported, the
  // dialog stays.
  std::filesystem::create_directories(AlertNotifyFilePath());
  {
    ScopedMessageBoxAnswers answers;
    Click(Id<QPushButton>(&dialog, 1));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kError);
  }
  EXPECT_TRUE(dialog.isVisible());
  std::filesystem::remove(AlertNotifyFilePath());

  Click(Id<QPushButton>(&dialog, 1));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // 4 bytes of flag, 3 marker bytes, 1 count byte and 10 characters of 2 bytes each: 4 + 3 + 1 +
  // 20 = 28.
  EXPECT_EQ(AltBytes().size(), 28u);
  int32_t flag = 0;
  std::string stored;
  ASSERT_TRUE(LoadAlertNotifyAddress(AlertNotifyFilePath(), flag, stored));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(stored, "a@corp.com");

  // Shown again, unchecked and OK: flag 0 and an empty address.
  CAuditAlertDlg again(frame_.get(), &Store());
  again.OnInitDialog();
  EXPECT_TRUE(Id<QCheckBox>(&again, 1463)->isChecked());
  EXPECT_EQ(Id<QLineEdit>(&again, 1419)->text(), "a@corp.com");
  again.show();
  guitest::SaveScreenshot(&again, kShots, "audit-status-notification");
  Click(Id<QCheckBox>(&again, 1463));
  Click(Id<QPushButton>(&again, 1));
  // Switching the notification off also drops the address from the file, so it will not be offered
  // again: zero flag, the marker and a count of 0.
  EXPECT_EQ(AltBytes(), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0}));
}

// Yes to the mail server question, but no server gets defined. Unlike No, which keeps the dialog
// open and writes nothing, this closes it and stores the notification as off, without the address
// that was typed.
TEST_F(ObjectListWizardGuiTest, AuditAlertDialogWithAMailServerLeftUndefinedStoresOff) {
  CAuditAlertDlg dialog(frame_.get(), &Store());
  dialog.OnInitDialog();
  dialog.show();
  Click(Id<QCheckBox>(&dialog, 1463));
  Id<QLineEdit>(&dialog, 1419)->setText("ops@corp.com");
  ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
  Click(Id<QPushButton>(&dialog, 1));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(AltBytes(), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0}));
}

}  // namespace
