// Views 11 and 15 in the real main frame over a real settings file, driven
// through their controls: the policy view's lists and details, its refusals
// and the policy removal; the rule view's chooser, panes and switches; and,
// on the console as its program starts it, the object-list change through
// the real wizard.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QWizard>
#include <sstream>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/agents/gui/ObjectListWizard.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/rules/PolicyViewDetails.h"
#include "settingsconsole/rules/gui/PolicyManagementView.h"
#include "settingsconsole/rules/gui/RuleManagementView.h"
#include "settingsconsole/rules/gui/RulesRegistration.h"
#include "settingsconsole/rules/tests/views/ViewsStore.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/SettingsModification.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/RulePanes.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

using namespace viewstest;

// QStringLiteral takes nothing but a literal, so the build must define the macro as a quoted
// string.
const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// A test stores its records through the frame's own store, works the controls by mouse and
// keyboard, and then compares the grids, the message boxes and the settings file. The helpers find
// controls by number and rows by their text.
class ViewsGuiTest : public ::testing::Test {
 protected:
  // The application object comes first, as Qt allows no widget before it. The settings folder is
  // made and the views are registered before the frame is built; the dialogs follow it because
  // they are registered with the frame's own Dialogs(). The current file server is set outside the
  // fixture's members, so it is cleared here in case another test left one.
  void SetUp() override {
    guitest::App();
    SetCurrentFileServer(QString());
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
    RegisterRulesViews();
    frame_ = std::make_unique<CMainFrame>();
    RegisterRulesDialogs(frame_->Dialogs());
    frame_->resize(1100, 760);
    frame_->show();
    path_ = console::SettingsDbPath();
  }
  // The frame goes first, while the root with its settings file still exists.
  void TearDown() override {
    frame_.reset();
    SetCurrentFileServer(QString());
  }

  CSettingDBManagement& Store() { return frame_->Store(); }

  // Selects the view as the frame does and lets pending events run, so its grids can be read at
  // once. The result is null if the number has no view or one of another class, which is why
  // callers check it.
  template <class View>
  View* Show(int viewId) {
    frame_->OnSelectView(viewId);
    QApplication::processEvents();
    return qobject_cast<View*>(frame_->HandlerView()->View(viewId));
  }

  // Gives the first row whose text matches exactly, case included, or -1. Rows are looked up by
  // text because removals and reloads can move them.
  static int FindRow(CTovikGridBase* grid, const QString& text, int column = 0) {
    for (int r = 0; r < grid->GetRowCount(); ++r) {
      if (grid->GetRow(r)->text(column) == text) return r;
    }
    return -1;
  }
  // A click on the row's first cell, as a person selects it.
  static void ClickRow(CTovikGridBase* grid, const QString& text) {
    // The row is scrolled into sight first, because the click goes to a point of the viewport and
    // would miss a row outside it. The last check proves that the click selected this row. A
    // failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    const int row = FindRow(grid, text);
    ASSERT_GE(row, 0) << text.toStdString();
    grid->scrollToItem(grid->GetRow(row));
    const QRect rect = grid->visualItemRect(grid->GetRow(row));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 20, rect.center().y()));
    ASSERT_EQ(grid->GetCurSel(), grid->GetRow(row)) << text.toStdString();
  }
  static QStringList Column(CTovikGridBase* grid, int column) {
    QStringList texts;
    for (int r = 0; r < grid->GetRowCount(); ++r) texts << grid->GetRow(r)->text(column);
    return texts;
  }
  // A control's object name is "id" and its number, so 1490 is looked up as "id1490", at whatever
  // depth below the parent. A control of another type than T gives null.
  template <class T>
  static T* Child(QWidget* parent, int id) {
    return parent->findChild<T*>(QString("id%1").arg(id));
  }
  // Keeps the order in which the boxes appeared, so comparing the whole list also fails on an
  // unexpected extra box.
  static std::vector<std::string> Boxes(const ScopedMessageBoxAnswers& boxes) {
    std::vector<std::string> texts;
    for (const auto& shown : boxes.shown()) texts.push_back(shown.text.toStdString());
    return texts;
  }

  platform::paths::TestSysRoot root_;
  std::unique_ptr<CMainFrame> frame_;
  std::string path_;
};

TEST_F(ViewsGuiTest, PolicyViewShowsListsRefusesBuiltInsAndRemovesOnlyAnUnusedPolicy) {
  ASSERT_TRUE(Store().SavePolicy(PolicyRecord("finance", "money", {OwnLists("Finance")})));
  ASSERT_TRUE(Store().SaveDirectoryList("financedirectorylist", "", {"\\\\fs1\\finance"}));
  // Two policies with the same object list, so that removing "other" leaves "Common" in use by
  // "shared".
  ASSERT_TRUE(Store().SavePolicy(PolicyRecord("shared", "", {OwnLists("Common")})));
  ASSERT_TRUE(Store().SavePolicy(PolicyRecord("other", "", {OwnLists("Common")})));
  ASSERT_TRUE(Store().SaveDirectoryList("commondirectorylist", "", {"\\\\fs1\\common"}));
  // This policy and the next two are each held in a different way: by a rule, by a group with a
  // member, and by a group without one. Each has a refusal text of its own below.
  ASSERT_TRUE(Store().SavePolicy(PolicyRecord("ruled", "", {Builtin("All Objects")})));
  ASSERT_TRUE(Store().SavePolicy(PolicyRecord("grouped", "", {Builtin("All Objects")})));
  AddRule(Store(), RuleRecord("watch", "fs1", "ruled"));
  ASSERT_TRUE(Store().SaveUserGroup("sales", "grouped", "", {"ann"}, {"User"}, {"CORP"})) << Store().GetErrorText();
  // A group without members of its own (users of another group's making).
  ASSERT_TRUE(Store().SavePolicy(PolicyRecord("teamed", "", {Builtin("All Objects")})));
  // Written straight into the table. The policy's number is given out by the database, so it is
  // looked up by name inside the statement.
  RunSql(path_,
         "INSERT INTO Settings_UserGroup VALUES ('team', (SELECT Policy_ID FROM Settings_PolicyManagement "
         "WHERE Policy_Name = 'teamed'), '', 99)");

  auto* view = Show<CTovikPolicyManagementView>(11);
  ASSERT_NE(view, nullptr);
  CTovikNonExpPlainGrid* policies = view->PolicyGrid();
  // The three built-ins come first, then the policies in the order they were saved.
  EXPECT_EQ(Column(policies, 0), (QStringList{"Audit All", "Audit Shares Only", "Audit all but Shares", "finance",
                                              "shared", "other", "ruled", "grouped", "teamed"}));
  EXPECT_TRUE(policies->isColumnHidden(1));
  EXPECT_FALSE(policies->isColumnHidden(2));

  // A policy's object lists, the first one's details.
  ClickRow(policies, "finance");
  EXPECT_EQ(Column(view->ObjectListGrid(), 0), QStringList{"Finance"});
  // The texts are collected from all rows and searched, so the check does not depend on where the
  // details place the path or the monitoring time.
  QStringList entries;
  for (int r = 0; r < view->DetailsGrid()->GetRowCount(); ++r) entries << view->DetailsGrid()->GetRow(r)->text(1);
  EXPECT_TRUE(entries.contains("\\\\fs1\\finance")) << entries.join("|").toStdString();
  EXPECT_TRUE(entries.contains("Always"));
  guitest::SaveScreenshot(view, kShots, "policy_view");

  // The built-ins are shown but neither modified nor removed.
  ClickRow(policies, "Audit Shares Only");
  EXPECT_EQ(Column(view->ObjectListGrid(), 0), QStringList{"Shared Objects Only"});
  {
    // No answers are prepared: a built-in is refused at once, with no question before it. Button
    // 205 modifies and 206 removes.
    ScopedMessageBoxAnswers boxes;
    QTest::mouseClick(Child<QToolButton>(view, 205), Qt::LeftButton);
    QTest::mouseClick(Child<QToolButton>(view, 206), Qt::LeftButton);
    EXPECT_EQ(Boxes(boxes),
              (std::vector<std::string>{"Default Policy cannot be modified.", "Default policy cannot be removed."}));
  }

  // A policy a rule or a group's user uses stays, and so does every row.
  struct Refusal {
    const char* policy;
    const char* text;
  };
  for (const Refusal& refusal :
       {Refusal{"ruled", "Selected policy cannot be removed as it is being used in a rule."},
        Refusal{"grouped", "Selected policy cannot be removed as it is assigned to user."},
        Refusal{"teamed", "Selected policy cannot be removed as it is assigned to user group."}}) {
    SCOPED_TRACE(refusal.policy);
    // Taken anew for each policy and compared after the refusal, so a removal that deletes
    // something before it notices the use is caught.
    const std::string before = Dump(path_);
    ClickRow(policies, refusal.policy);
    // The Yes answers the removal question, which is box 0. The refusal is box 1, so the use is
    // reported only after the administrator has confirmed.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(Child<QToolButton>(view, 206), Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text.toStdString(), refusal.text);
    EXPECT_EQ(boxes.shown()[1].caption, "Remove Policy");
    EXPECT_EQ(Dump(path_), before);
  }

  // An object list another policy still names stays with its lists.
  ClickRow(policies, "other");
  {
    // A removal that succeeds shows nothing after its question, so exactly one box is expected.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(Child<QToolButton>(view, 206), Qt::LeftButton);
    EXPECT_EQ(Boxes(boxes), std::vector<std::string>{"Are you sure to remove selected policy?"});
  }
  EXPECT_EQ(FindRow(policies, "other"), -1);
  EXPECT_EQ(One(Store(), "SELECT count(*) FROM Settings_PolicyManagement WHERE Policy_Name = 'other'"), "0");
  // "Common" stays because "shared" names it. The two directories are those of the finance list
  // and the common list, so neither lost its entry.
  EXPECT_EQ(One(Store(), "SELECT count(*) FROM Settings_RuleList WHERE Rule_Name = 'Common'"), "1");
  EXPECT_EQ(One(Store(), "SELECT count(*) FROM Settings_Directories"), "2");
  ClickRow(policies, "shared");
  EXPECT_EQ(Column(view->ObjectListGrid(), 0), QStringList{"Common"});

  // A failure half-way leaves the file as it was and shows the store's text.
  Inject(path_, "keep_lists", "BEFORE DELETE ON Settings_AttributeStatus");
  // Taken after the injection, so that what the injection adds to the file is on both sides of the
  // comparison.
  const std::string before = Dump(path_);
  ClickRow(policies, "finance");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(Child<QToolButton>(view, 206), Qt::LeftButton);
    // The question and then the error. The policy must still be complete, as the same removal is
    // repeated below.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
    EXPECT_EQ(boxes.shown()[1].caption, "Remove Policy");
  }
  EXPECT_EQ(Dump(path_), before);
  // Must go before the next attempt, which would otherwise fail in the same way.
  Drop(path_, "keep_lists");

  // Its own object list goes with its last policy.
  ClickRow(policies, "finance");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(Child<QToolButton>(view, 206), Qt::LeftButton);
    EXPECT_EQ(boxes.shown().size(), 1u);
  }
  EXPECT_EQ(FindRow(policies, "finance"), -1);
  // "finance" was the one policy with this object list, so the list and its directory list go too.
  // "All Objects" is a single row that "ruled", "grouped" and "teamed" share, and it stays.
  EXPECT_EQ(One(Store(), "SELECT count(*) FROM Settings_RuleList WHERE Rule_Name = 'Finance'"), "0");
  EXPECT_EQ(One(Store(), "SELECT count(*) FROM Settings_DirectoryList WHERE List_Name = 'financedirectorylist'"), "0");
  EXPECT_EQ(One(Store(), "SELECT count(*) FROM Settings_RuleList WHERE Rule_Name = 'All Objects'"), "1");
}

TEST_F(ViewsGuiTest, PolicyViewMenuRefusesBuiltIns) {
  // The built-in list is put first on purpose: choosing a policy selects its first object list, so
  // the button below acts on "All Objects" without another click.
  ASSERT_TRUE(Store().SavePolicy(PolicyRecord("finance", "money", {Builtin("All Objects"), OwnLists("Finance")})));
  auto* view = Show<CTovikPolicyManagementView>(11);
  ClickRow(view->PolicyGrid(), "finance");
  ASSERT_EQ(Column(view->ObjectListGrid(), 0), (QStringList{"All Objects", "Finance"}));

  // The built-in object list is refused before any wizard runs. (The
  // policy's own one changes through the real wizard: the program test.)
  {
    ScopedMessageBoxAnswers boxes;
    Child<QToolButton>(view, 559)->click();
    EXPECT_EQ(Boxes(boxes), std::vector<std::string>{"Default object list cannot be modified."});
  }

  // The context menu's Modify is the button's: a built-in is refused there too.
  ClickRow(view->PolicyGrid(), "Audit All");
  // Lives to the end of the test, so it also covers the keyboard menu further down.
  ScopedMessageBoxAnswers boxes;
  // Set before the menu is opened, because the choice has to be made while ShowPolicyMenu is still
  // running.
  guitest::OnNextMenu([](QMenu* menu) { EXPECT_TRUE(guitest::ChooseMenuItem(menu, "Modify")); });
  view->ShowPolicyMenu(view->mapToGlobal(QPoint(100, 200)));
  EXPECT_EQ(Boxes(boxes), std::vector<std::string>{"Default Policy cannot be modified."});

  // From the keyboard the menu opens just below the selected row.
  CTovikNonExpPlainGrid* grid = view->PolicyGrid();
  const QRect rect = grid->visualItemRect(grid->GetCurSel());
  QPoint opened;
  // Notes the position while the menu is open and closes it again without choosing anything.
  guitest::OnNextMenu([&opened](QMenu* menu) {
    opened = menu->pos();
    menu->close();
  });
  // A keyboard request carries no useful pointer position, here -1,-1, so the view has to work out
  // the place from the selected row.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
  QApplication::sendEvent(view, &key);
  // QRect counts its bottom inside the rectangle, so one more is the first pixel below it: a row
  // from 20 with a height of 18 has its bottom at 37, and the menu opens at 38.
  EXPECT_EQ(opened, grid->viewport()->mapToGlobal(QPoint(rect.left(), rect.bottom() + 1)));
}

// The console as its program starts it: the policy's own object list is
// changed through the real object-list wizard, and the policy keeps what the
// wizard gave.
class PolicyViewProgramTest : public ViewsGuiTest {
 protected:
  // Does not call the base SetUp, which would build a second main frame. So frame_ stays null and
  // path_ empty, and tests of this class must go through window_->frame instead of Store() and
  // Show(). The policy is saved before the program starts, so the console finds it in its file as
  // it would on a real start.
  void SetUp() override {
    guitest::App();
    SetCurrentFileServer(QString());
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
    CSettingDBManagement store;
    ASSERT_TRUE(console::EnsureSettingsDatabase(console::SettingsDbPath()));
    ASSERT_TRUE(store.OpenDatabase(console::SettingsDbPath()));
    ASSERT_TRUE(store.SavePolicy(PolicyRecord("finance", "money", {Builtin("All Objects"), OwnLists("Finance")})));
    ScopedMessageBoxAnswers startup;  // the start-up's own notices
    InstallSettingsConsoleStartup();
    window_ = StartSettingsConsoleWindow();
  }
  // Replaces the base TearDown as well: the window, which holds the frame, is closed while the
  // root still exists.
  void TearDown() override {
    window_.reset();
    SetCurrentFileServer(QString());
  }
  std::unique_ptr<SettingsConsoleWindow> window_;
};

TEST_F(PolicyViewProgramTest, ThePolicysOwnObjectListChangesThroughTheWizard) {
  CMainFrame& frame = window_->frame;
  SendUserMessage(&frame, 15, 11, 0);  // as the console's own links show the view
  auto* view = qobject_cast<CTovikPolicyManagementView*>(frame.HandlerView()->View(11));
  ASSERT_NE(view, nullptr);
  // The clicks below use the positions of rows on the screen, so the view has to be really shown
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  ClickRow(view->PolicyGrid(), "finance");
  // Selects the second object list. The first is a built-in, for which the button would show a
  // refusal and open no wizard.
  ClickRow(view->ObjectListGrid(), "Finance");

  QString title, name;
  // The wizard is modal, so these steps are set up beforehand and run inside the click on button
  // 559 further down. Title and name are carried out of the lambda and compared afterwards; they
  // stay empty, and the test fails, if no wizard appeared.
  guitest::OnNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<CAddAuditListSheet*>(modal);
    ASSERT_NE(sheet, nullptr);
    title = sheet->windowTitle();
    name = Child<QLineEdit>(&sheet->First(), 1419)->text();
    // Two steps forward with everything left as the wizard filled it in. The page check then makes
    // sure that no page held the wizard back before the time controls are touched.
    QTest::mouseClick(sheet->button(QWizard::NextButton), Qt::LeftButton);
    QTest::mouseClick(sheet->button(QWizard::NextButton), Qt::LeftButton);
    ASSERT_EQ(sheet->currentPage(), &sheet->Third());
    // Monitored daily from 9 to 5 instead of always.
    Child<QComboBox>(&sheet->Third(), 1351)->setCurrentText("Daily");
    Child<QTimeEdit>(&sheet->Third(), 1029)->setTime(QTime(9, 0));
    Child<QTimeEdit>(&sheet->Third(), 1030)->setTime(QTime(17, 0));
    guitest::SaveScreenshot(sheet, kShots, "policy-object-list-wizard");
    QTest::mouseClick(sheet->button(QWizard::FinishButton), Qt::LeftButton);
  });
  QTest::mouseClick(Child<QToolButton>(view, 559), Qt::LeftButton);
  EXPECT_EQ(title, "Modify Object List");
  EXPECT_EQ(name, "Finance");

  // Loaded again from the store by name alone, so the check rests on what was saved and not on
  // what the view shows.
  ST_POLICY_INFO stored;
  stored.name = "finance";
  ASSERT_TRUE(stored.LoadRules(frame.Store()));
  // One entry for each object list, in the policy's order: 0 belongs to "All Objects", which must
  // keep its default time list, and 1 to "Finance".
  const StringArray& times = stored.arrays[ST_POLICY_INFO::kMonitoringTimeLists];
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0], "Default Monitoring Time List");
  ST_MONITORING_TIME_ROWS rows;
  // The wizard chose the name of the new time list, so it is taken from the policy. One row means
  // that the daily time replaced the old setting and was not added to it; 9:00 and 17:00 are
  // stored as "09:00:00" and "17:00:00".
  ASSERT_TRUE(frame.Store().GetMonitoringTimeList(times[1], rows)) << times[1];
  ASSERT_EQ(rows.columns[kMtType].size(), 1u) << times[1];
  EXPECT_EQ(rows.columns[kMtType][0], "Daily");
  EXPECT_EQ(rows.columns[kMtStartTime][0], "09:00:00");
  EXPECT_EQ(rows.columns[kMtEndTime][0], "17:00:00");
}

// Gives -1 for a cell that holds no button, so a wrong column fails the comparison and does not
// crash the test.
int SwitchState(CTovikNonExpIconicBtnGrid* grid, int row, int column) {
  const auto* button = dynamic_cast<const CButtonItem*>(grid->GetRow(row)->GetItem(column));
  return button == nullptr ? -1 : button->GetState();
}

TEST_F(ViewsGuiTest, RuleViewChoosesARuleShowsItAndSwitchesItThroughTheFrame) {
  ASSERT_TRUE(Store().SavePolicy(PolicyRecord("finance", "", {Builtin("All Objects")})));
  AddRule(Store(), RuleRecord("alpha", "fs1,fs2"));
  AddRule(Store(), RuleRecord("beta", "fs3", "finance"));
  // Kept from the start, as the per-server status and the grid's column 8 go by the rule's number
  // and not by its name.
  const std::string alpha = RuleId(Store(), "alpha");

  auto* view = Show<CTovikRuleManagementView>(15);
  ASSERT_NE(view, nullptr);
  // The grid is hidden from the user but still filled. The test reads it as the view's own record
  // of the rules.
  EXPECT_TRUE(view->RuleGrid()->isHidden());
  QComboBox* chooser = view->Chooser()->RuleCombo();
  ASSERT_EQ(chooser->count(), 2);
  EXPECT_EQ(chooser->itemText(0), "alpha");
  // The first rule is shown as soon as the view opens, without a choice being made.
  EXPECT_EQ(Child<QLineEdit>(view->SummaryPane(), 1490)->text(), "fs1,fs2");

  chooser->setFocus();
  // Keys make the combo report a choice by the user; setCurrentIndex would not emit activated.
  QTest::keyClick(chooser, Qt::Key_Down);
  EXPECT_EQ(chooser->currentText(), "beta");
  EXPECT_EQ(Child<QLineEdit>(view->SummaryPane(), 1487)->text(), "finance");
  EXPECT_EQ(view->UsersPane()->Label()->text(), "All Users :");
  QTest::keyClick(chooser, Qt::Key_Up);
  ASSERT_EQ(chooser->currentText(), "alpha");
  guitest::SaveScreenshot(view, kShots, "rule_view");

  // Disable Rule: the servers' rows only; the rule's own row keeps its state.
  const std::string before = Dump(path_);
  QWidget* ruleLink = Child<QWidget>(view->SummaryPane(), 1488);
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(ruleLink, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Boxes(boxes), std::vector<std::string>{"Do you really want to disable the rule?"});
  }
  // One click switches the rule on every server it names, so both fs1 and fs2 are checked.
  EXPECT_EQ(Store().GetHostRuleStatus(alpha, "fs1"), 0);
  EXPECT_EQ(Store().GetHostRuleStatus(alpha, "fs2"), 0);
  EXPECT_EQ(One(Store(), "SELECT Rule_Status FROM Settings_RulesManagement WHERE Rule_Name = 'alpha'"), "1");
  EXPECT_EQ(SwitchState(view->RuleGrid(), 0, 1), 4);
  EXPECT_EQ(Child<QLabel>(view->SummaryPane(), 1488)->text(), "Disabled");
  // Nothing but those rows changed.
  std::string changed;
  {
    const std::string after = Dump(path_);
    // The dumps are compared line by line, which works because an update leaves each row in its
    // place. An added or removed row would shift all later lines and bring other tables into the
    // result, so the checks below would catch that too.
    std::istringstream a(before), b(after);
    std::string x, y;
    while (std::getline(a, x) && std::getline(b, y)) {
      if (x != y) changed += y + "\n";
    }
  }
  // Proves first that a change was found at all; with an empty text the checks for the other
  // tables would pass without meaning anything.
  EXPECT_NE(changed.find("Settings_Rule_InfoStatus"), std::string::npos);
  for (const char* table : {"Settings_RulesManagement", "Settings_Rules_Assign_Policy", "Settings_PolicyManagement"})
    EXPECT_EQ(changed.find(table), std::string::npos) << changed;

  // Enabling the alert of a rule without query and recipients is refused.
  {
    // The question comes first, and only the Yes leads to the check that refuses. The rule was
    // stored with its alert off, so the link offers to enable it.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(Child<QWidget>(view->SummaryPane(), 1489), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Boxes(boxes),
              (std::vector<std::string>{"Do you really want to enable the alert?", console::kAlertNotConfigured}));
  }
  EXPECT_EQ(One(Store(), "SELECT Alert_Status FROM Settings_RulesManagement WHERE Rule_Name = 'alpha'"), "0");

  // A switch the store refuses is shown, and the grid shows the store again.
  Inject(path_, "no_switch", "BEFORE UPDATE ON Settings_Rule_InfoStatus");
  {
    // The rule is disabled by now, so the same link asks about enabling. The trigger stops the
    // update after the Yes, which gives the error as the second box.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(ruleLink, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Do you really want to enable the rule?");
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
    EXPECT_EQ(boxes.shown()[1].caption, "Rule Management");
  }
  // Still 0, the value from before the click.
  EXPECT_EQ(Store().GetHostRuleStatus(alpha, "fs1"), 0);
  // Reloaded: the grid's rows are the store's, the summary the servers' state.
  ASSERT_GE(FindRow(view->RuleGrid(), QString::fromStdString(alpha), 8), 0);
  // Both rules once each: the reload replaced the rows and did not append them.
  EXPECT_EQ(view->RuleGrid()->GetRowCount(), 2);
  EXPECT_EQ(Child<QLabel>(view->SummaryPane(), 1488)->text(), "Disabled");
  Drop(path_, "no_switch");

  // Remove through the chooser: asked, gone from the store, the grid and the chooser.
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(Child<QWidget>(view->Chooser(), 1493), Qt::LeftButton);
    EXPECT_EQ(Boxes(boxes), std::vector<std::string>{"Do you really want to remove the selected rule?"});
  }
  // An empty number means the rule is gone from the store.
  EXPECT_EQ(RuleId(Store(), "alpha"), "");
  EXPECT_EQ(Column(view->RuleGrid(), 4), QStringList{"beta"});
  EXPECT_EQ(chooser->count(), 1);
  // The chooser has moved on to "beta", and the summary follows it without another click.
  EXPECT_EQ(Child<QLineEdit>(view->SummaryPane(), 1490)->text(), "fs3");
}

}  // namespace

namespace {

TEST_F(ViewsGuiTest, RuleViewWithoutRulesShowsNothingAndAsksForASelection) {
  auto* view = Show<CTovikRuleManagementView>(15);
  ASSERT_NE(view, nullptr);
  // With nothing to choose, the panes must come up empty and not fail for lack of a current rule.
  EXPECT_EQ(view->Chooser()->RuleCombo()->count(), 0);
  EXPECT_TRUE(Child<QLineEdit>(view->SummaryPane(), 1490)->text().isEmpty());
  EXPECT_TRUE(view->UsersPane()->Label()->text().isEmpty());
  // Button 1492 modifies and 1493 removes. Both stop at a notice, so no answer is prepared and
  // neither a dialog nor a removal question may appear.
  ScopedMessageBoxAnswers boxes;
  QTest::mouseClick(Child<QWidget>(view->Chooser(), 1492), Qt::LeftButton);
  QTest::mouseClick(Child<QWidget>(view->Chooser(), 1493), Qt::LeftButton);
  EXPECT_EQ(Boxes(boxes),
            (std::vector<std::string>{"Please select a rule to modify.", "Please select a rule to remove."}));
}

}  // namespace
