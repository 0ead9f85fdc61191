// The settings console as its program starts it, offscreen over a private
// system root: what the console stores and shows stays true. A rule switched
// off reads as off everywhere, also after a refill and a restart; built-in
// names are taken without case; a user is in one group; a failed read refuses
// a save; a list file with a byte-order mark imports its first entry as
// written; and the window keeps answering while a mail server or a directory
// is slow.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWizard>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "common/DbSQLite.h"
#include "gui/BusyWork.h"
#include "gui/CheckListCtrl.h"
#include "gui/HyperLink.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "gui/testing/NextModal.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/directory/testing/SlapdFixture.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "remoteadmin/gui/ObjPickerDlg.h"
#include "settingsconsole/agents/gui/AddFileServerPages.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/lists/gui/FileServerEntryDialogs.h"
#include "settingsconsole/lists/gui/ListEntryDialogs.h"
#include "settingsconsole/lists/gui/MemberListViews.h"
#include "settingsconsole/lists/gui/UserEntryDialogs.h"
#include "settingsconsole/lists/gui/UserGroupDialog.h"
#include "settingsconsole/lists/gui/UserGroupView.h"
#include "settingsconsole/rules/gui/AccountViews.h"
#include "settingsconsole/rules/gui/DlgPMAddNewPolicy.h"
#include "settingsconsole/rules/gui/MessageServiceDialogs.h"
#include "settingsconsole/rules/gui/PolicyManagementView.h"
#include "settingsconsole/rules/gui/RuleManagementView.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/SettingsModification.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsconsole/shell/gui/FileServerPanes.h"
#include "settingsconsole/shell/gui/RuleManagementPane.h"
#include "settingsconsole/shell/gui/RulePanes.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

namespace fs = std::filesystem;
// Milliseconds; the limit handed to the waits for dialogs, menus and conditions. The hand-written
// polls add 10 to a counter on each 10 ms tick, so they give up after 2000 ticks.
constexpr int kLimitMs = 20000;
const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// Flattens each box to "caption|text", so one list comparison checks the number of boxes, their
// order and both of their texts.
QStringList Boxes(const ScopedMessageBoxAnswers& answers) {
  QStringList out;
  for (const auto& shown : answers.shown()) out << shown.caption + "|" + shown.text;
  return out;
}

// A missing child is recorded as a failure that does not stop the caller, because a gtest ASSERT
// needs a void function. The null result then ends in the ASSERT of Type or Click; callers that
// use the pointer directly have no such stop.
template <class W>
W* Child(QObject* parent, const QString& name) {
  W* found = parent->findChild<W*>(name);
  EXPECT_NE(found, nullptr) << name.toStdString();
  return found;
}

// Sends key events instead of calling setText, so the edit also emits textEdited as it does for a
// user. The clear is needed because the keys add to text already there. The ASSERT leaves only
// this helper, not the test that called it.
void Type(QLineEdit* edit, const QString& text) {
  ASSERT_NE(edit, nullptr);
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Runs the click handler before it returns. If the handler opens a dialog with its own event loop,
// Click comes back only after that dialog has closed, so whatever is to answer the dialog has to
// be registered beforehand.
void Click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Runs `open` (which shows a modal dialog of class D) and hands it to `fill`;
// a dialog left open is closed afterwards.
template <class D>
bool WithDialog(const std::function<void()>& open, const std::function<void(D*)>& fill) {
  // Set only after the cast succeeds, so a dialog of another class fails the check at the end just
  // as one that never appears does.
  bool reached = false;
  guitest::OnNextModal(
      [&](QWidget* w) {
        auto* dialog = dynamic_cast<D*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        reached = true;
        fill(dialog);
        // Without this a dialog that `fill` left open would keep its event loop running, and
        // `open` would not return.
        if (dialog->isVisible()) dialog->reject();
      },
      kLimitMs);
  // The handler above is registered first because this call blocks while the dialog is up.
  open();
  EXPECT_TRUE(reached) << D::staticMetaObject.className();
  return reached;
}

// Counts the ticks of a timer on the GUI thread: the window answers while it rises.
class Heartbeat {
 public:
  // The timer fires only when the GUI thread's event loop runs, so a blocked thread leaves the
  // count where it was. At 20 ms a tick, ten ticks mean about 200 ms of answering.
  Heartbeat() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { ++ticks_; });
    timer_.start(20);
  }
  int ticks() const { return ticks_; }

 private:
  QTimer timer_;
  int ticks_ = 0;
};

// Each test gets its own root and its own window. Tests reach the stored state in two ways:
// through the window's store, and through Column and Run, which open the database file themselves.
class SettingsWindowTest : public ::testing::Test {
 protected:
  // The application object must exist before any widget is made, and the settings folder before
  // the console starts. The current file server is shared by the whole process, so it is cleared
  // here and again in TearDown to keep one test's choice out of the next.
  void SetUp() override {
    guitest::App();
    SetCurrentFileServer(QString());
    fs::create_directories(platform::paths::DbSettingFolder());
    InstallSettingsConsoleStartup();
    Start();
  }
  // The window goes while root_ still exists, so the console never outlives the folder it works
  // on.
  void TearDown() override {
    window_.reset();
    SetCurrentFileServer(QString());
  }

  // A failed ASSERT leaves only this function. Called from SetUp, it still keeps the test body
  // from running, since gtest skips the body after a fatal failure there; after Restart the test
  // goes on.
  void Start() {
    ScopedMessageBoxAnswers quiet;  // start-up notices are not what these tests look at
    window_ = StartSettingsConsoleWindow();
    ASSERT_NE(window_, nullptr);
    window_->frame.resize(1200, 800);
  }
  // The old window is destroyed before the new one is built, so widget state cannot carry over.
  // Pointers to views, links and the store taken before this call are dead afterwards and have to
  // be fetched again.
  void Restart() {
    window_.reset();
    Start();
  }

  CMainFrame& Frame() { return window_->frame; }
  CSettingDBManagement& Store() { return Frame().Store(); }

  // The navigation's message for a view, as the tree sends it.
  template <class V>
  V* ShowView(int viewId) {
    // The message is sent first and the view is then looked up by its id. A missing view or one of
    // another type gives null and a recorded failure. The pointer is not the caller's to delete.
    SendUserMessage(&Frame(), 11, viewId, 0);
    auto* view = dynamic_cast<V*>(Frame().HandlerView()->View(viewId));
    EXPECT_NE(view, nullptr) << viewId;
    return view;
  }

  // Reads through a connection of its own, so it sees what has reached the database file and not
  // what the window holds in memory. Only the first column is kept, also for "SELECT *". A failed
  // query gives an empty list besides its recorded failure.
  std::vector<std::string> Column(const std::string& sql) {
    CDbSQLite db;
    EXPECT_TRUE(db.Open(console::SettingsDbPath()));
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(db.ExecuteWithRows(sql, rows)) << sql << ": " << db.GetLastError();
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.empty() ? std::string() : row[0]);
    return out;
  }
  // Changes the database behind the console's back: no view is told. A test that wants the window
  // to show the change restarts it afterwards.
  void Run(const std::string& sql) {
    CDbSQLite db;
    ASSERT_TRUE(db.Open(console::SettingsDbPath()));
    ASSERT_TRUE(db.ExecuteDirect(sql)) << sql << ": " << db.GetLastError();
  }

  // Declared before window_ so that it is destroyed after it, since members go in reverse order.
  platform::paths::TestSysRoot root_;
  std::unique_ptr<SettingsConsoleWindow> window_;
};

// ------------------------------------------------------------ rule switch

class RuleSwitchTest : public SettingsWindowTest {
 protected:
  // Rule "alpha" on srv1 and srv2, switched on, with a query and an e-mail
  // recipient (so its alert may be switched on while the rule is enabled).
  void AddRule() {
    // Hosts, query and recipient are stored first because the rule refers to them by name. An
    // ASSERT in here ends only AddRule, not the test.
    ASSERT_TRUE(Store().AddHosts({"srv1", "srv2"}, {"CORP", "CORP"})) << Store().GetErrorText();
    ASSERT_TRUE(Store().SaveQuery("deletes", "Deleted", "d", "Event Name Equals to \"File Delete\""));
    ASSERT_TRUE(Store().SaveEmailRecipient("desk", "", "desk@example.com"));
    ST_RULE_INFO rule;
    rule.ruleName = "alpha";
    rule.fileServers = "srv1,srv2";
    rule.usersMode = 2;
    rule.policyMode = 0;
    rule.ruleStatus = 1;
    rule.alertStatus = 1;  // the recipients are linked with the alert on; it is switched off below
    rule.queryName = "deletes";
    rule.throughEmail = 1;
    rule.emailRecipientNames = {"desk"};
    ASSERT_TRUE(Store().AddRule(rule)) << Store().GetErrorText();
    ASSERT_TRUE(Store().AddRuleHostStatus(rule, {"srv1", "srv2"})) << Store().GetErrorText();
    // The id is read back from the table. Exactly one rule may exist, which is also why the UPDATE
    // below needs no WHERE and why the grid helpers look at the first row alone.
    const std::vector<std::string> ids = Column("SELECT Rules_ID FROM Settings_RulesManagement");
    ASSERT_EQ(ids.size(), 1u);
    id_ = ids[0];
    Run("UPDATE Settings_RulesManagement SET Alert_Status = 0");
    // What makes the alert possible once the rule is on.
    ST_RULE_INFO stored;
    // Guards the meaning of the later refusal: with no recipient address or no query stored, the
    // alert could be refused for that reason and not because the rule is off.
    ASSERT_TRUE(Store().GetRuleDetails(id_, stored));
    ASSERT_EQ(stored.emailAddresses, StringArray{"desk@example.com"});
    ASSERT_EQ(stored.queryName, "deletes");
  }

  // State of the button in column 1 of the first row. In these tests 5 goes with an enabled rule
  // and 4 with a disabled one; -1 stands for no grid, no row or no button, so it can match
  // neither.
  static int Icon(CTovikNonExpIconicBtnGrid* grid) {
    if (grid == nullptr || grid->GetRowCount() == 0) return -1;
    const auto* button = dynamic_cast<const CButtonItem*>(grid->GetRow(0)->GetItem(1));
    return button == nullptr ? -1 : button->GetState();
  }
  CTovikRuleManagementView* RuleView() { return ShowView<CTovikRuleManagementView>(15); }
  // Link 1488 shows and switches the rule's state, link 1489 switches its alert. The result
  // belongs to the summary pane and dies with the window.
  CHyperLink* SummaryLink(CTovikRuleManagementView* view, int id) {
    return Child<CHyperLink>(view->SummaryPane(), QString("id%1").arg(id));
  }
  // The File Server page's rule pane: the rule's row for `server`.
  int PaneIcon(const QString& server) {
    // This leaves the rule view for the File Server page, so callers fetch the rule view again
    // afterwards. The negative results tell failures apart: -2 for a missing page or pane, -3 for
    // a server not in the box, -1 from Icon.
    auto* page = ShowView<QWidget>(console::kViewFileServer);
    if (page == nullptr) return -2;
    // The server chosen in the page's server box, with the keyboard.
    auto* servers = page->findChild<CDlgFileServerSelection*>()->findChild<QComboBox*>("id1434");
    // The target index is looked up first so that the loops below have an end to reach: with the
    // box at 0 and the server at 2, Down is pressed twice and the Up loop does nothing.
    const int target = servers->findText(server);
    if (target < 0) return -3;
    while (servers->currentIndex() < target) QTest::keyClick(servers, Qt::Key_Down);
    while (servers->currentIndex() > target) QTest::keyClick(servers, Qt::Key_Up);
    auto* pane = page->findChild<CDlgRuleManagement*>();
    return pane == nullptr ? -2 : Icon(pane->findChild<CTovikNonExpIconicBtnGrid*>("id15"));
  }
  // With no rule stored this gives an empty string, which equals neither "0" nor "1", so a lost
  // rule fails the comparison too.
  std::string AlertStatus() {
    const auto values = Column("SELECT Alert_Status FROM Settings_RulesManagement");
    return values.empty() ? std::string() : values[0];
  }

  std::string id_;
};

TEST_F(RuleSwitchTest, RuleSwitchOffReadsAsOffAfterRefillAndRestartAndRefusesTheAlert) {
  AddRule();
  // The rule was written straight to the store and by SQL, so the window is rebuilt to start from
  // the stored state.
  Restart();
  CTovikRuleManagementView* view = RuleView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Icon(view->RuleGrid()), 5);
  EXPECT_EQ(SummaryLink(view, 1488)->text(), "Enabled");

  // The summary's link switches the rule off on every server.
  {
    // The answer has to be in place before the click, because the question is asked inside it. The
    // narrow scope keeps this list to the boxes of this one click.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(SummaryLink(view, 1488));
    EXPECT_EQ(Boxes(boxes), QStringList{kConsoleTitle + "|Do you really want to disable the rule?"});
  }
  // One row for each server: the link has to reach both srv1 and srv2, not just the first.
  EXPECT_EQ(Column("SELECT Rule_Status FROM Settings_Rule_InfoStatus ORDER BY Host_Name"),
            (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(Icon(view->RuleGrid()), 4);
  EXPECT_EQ(SummaryLink(view, 1488)->text(), "Disabled");

  // A refill, then a restart: the same state everywhere.
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 keeps the window and only changes views; pass 1 builds a new one. Both then run the
    // same checks, so a state held only in memory would get through the first and fail the second.
    if (pass == 1) Restart();
    // Going to another view and back is what makes the rule view fill again.
    ShowView<QWidget>(17);
    view = RuleView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Icon(view->RuleGrid()), 4) << pass;
    EXPECT_EQ(SummaryLink(view, 1488)->text(), "Disabled") << pass;
    EXPECT_EQ(PaneIcon("srv1"), 4) << pass;
    // PaneIcon left the File Server page showing, so the rule view is brought back before its
    // alert link is clicked.
    view = RuleView();

    // Its alert cannot be switched on while it is off.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    // Two boxes are expected from one click: the question, answered with Yes, and then the notice
    // that refuses. The stored status is checked as well, since a notice alone would not prove
    // that nothing was written.
    Click(SummaryLink(view, 1489));
    EXPECT_EQ(Boxes(boxes), (QStringList{kConsoleTitle + "|Do you really want to enable the alert?",
                                         QString("Rule Management|") + console::kAlertNotConfigured}))
        << pass;
    EXPECT_EQ(AlertStatus(), "0") << pass;
  }
  guitest::SaveScreenshot(&Frame(), kShots, "rule-switched-off");

  // Switched on again on one server only: enabled, and the alert goes on.
  Run("UPDATE Settings_Rule_InfoStatus SET Rule_Status = 1 WHERE Host_Name = 'srv2'");
  // The update above went past the window, so it has to start again to pick it up.
  Restart();
  view = RuleView();
  // The rule counts as enabled when it is on for at least one server: with srv1 at 0 and srv2 at 1
  // the grid shows 5, while the pane for srv1 still shows 4.
  EXPECT_EQ(Icon(view->RuleGrid()), 5);
  EXPECT_EQ(SummaryLink(view, 1488)->text(), "Enabled");
  EXPECT_EQ(PaneIcon("srv1"), 4);  // the pane shows the rule on its own server
  EXPECT_EQ(PaneIcon("srv2"), 5);
  view = RuleView();
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(SummaryLink(view, 1489));
    // The list is compared whole, so the refusal notice seen earlier must be absent here.
    EXPECT_EQ(Boxes(boxes), QStringList{kConsoleTitle + "|Do you really want to enable the alert?"})
        << Boxes(boxes).join("\n").toStdString();
  }
  EXPECT_EQ(AlertStatus(), "1");
}

// --------------------------------------------------------------- case twins

TEST_F(SettingsWindowTest, CaseTwinOfABuiltInPolicyIsRefused) {
  auto* view = ShowView<CTovikPolicyManagementView>(CTovikPolicyManagementView::kViewId);
  ASSERT_NE(view, nullptr);
  // Upper case, lower case and the exact stored spelling all have to meet the same refusal.
  for (const QString& name : {QString("AUDIT SHARES ONLY"), QString("audit all but shares"), QString("Audit All")}) {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes, MsgAnswer::kYes});
    WithDialog<CTovikDlgPMAddNewPolicy>([&] { Click(Child<QToolButton>(view, "id204")); },
                                        [&](CTovikDlgPMAddNewPolicy* dialog) {
                                          Type(Child<QLineEdit>(dialog, "id1194"), name);
                                          Click(Child<QPushButton>(dialog, "id1290"));
                                          // Checked in here because WithDialog rejects a dialog
                                          // that is still open as soon as this function returns.
                                          EXPECT_TRUE(dialog->isVisible()) << name.toStdString();
                                        });
    // Has to stop the test, as front() on an empty list is undefined.
    ASSERT_FALSE(boxes.shown().empty()) << name.toStdString();
    EXPECT_EQ(boxes.shown().front().text, "Policy with specified name already exists.") << name.toStdString();
  }
  // A twin that slipped through would show up as a fourth row.
  EXPECT_EQ(Column("SELECT Policy_Name FROM Settings_PolicyManagement ORDER BY Policy_ID"),
            (std::vector<std::string>{"Audit All", "Audit Shares Only", "Audit all but Shares"}));
}

TEST_F(SettingsWindowTest, CaseTwinOfADefaultListIsRefusedAndTheBuiltInKeepsItsItems) {
  const fs::path csv = fs::path(root_.path()) / "types.csv";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the console opens it. Binary mode keeps the CR LF as written.
  std::ofstream(csv, std::ios::binary) << ".doc\r\n";
  // Both tables are captured before the attempts, so the later comparison does not depend on what
  // the built-in lists contain. For the items it covers the number and order of rows and their
  // first column.
  const std::vector<std::string> lists = Column("SELECT List_Name FROM Settings_FileTypeList ORDER BY rowid");
  const std::vector<std::string> items = Column("SELECT * FROM Settings_FileTypes ORDER BY rowid");
  // The second name also has a space at each end, so the check must ignore those as well as case.
  for (const QString& typed : {QString("DEFAULT FILE TYPE LIST"), QString(" default file type list ")}) {
    auto* view = ShowView<CMemberListView>(6);
    ASSERT_NE(view, nullptr);
    QStringList boxes;
    bool stayed = false;
    // The handlers nest as the dialogs do. This one waits for the editor that the view's Add
    // button opens; the one for the import dialog is registered inside it, just before the click
    // that opens the import.
    guitest::OnNextModal(
        [&](QWidget* editor) {
          EXPECT_EQ(editor->objectName(), "CTovikDlgLMFTAddNew");
          guitest::OnNextModal(
              [&](QWidget* shown) {
                auto* import = dynamic_cast<CListEntryImportDlg*>(shown);
                ASSERT_NE(import, nullptr) << shown->metaObject()->className();
                import->pickFile = [&](QWidget*) { return QString::fromStdString(csv.string()); };
                // pickFile was replaced above, so this button takes the prepared path and needs no
                // file chooser.
                Click(Child<QPushButton>(import, "id1085"));
                Click(Child<QPushButton>(import, "id1310"));
              },
              kLimitMs);
          // An entry is imported before the name is tried, so a save that got through would add
          // .doc to the items and change the comparison below.
          Click(Child<QPushButton>(editor, "id1077"));
          Type(Child<QLineEdit>(editor, "id1072"), typed);
          {
            // Ends before the editor is cancelled, so `boxes` holds only what the save itself
            // said.
            ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
            Click(Child<QPushButton>(editor, "IDOK"));
            boxes = Boxes(answers);
          }
          // Has to be read before the cancel below, which closes the editor in either case.
          stayed = editor->isVisible();
          ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
          if (editor->isVisible()) Click(Child<QPushButton>(editor, "IDCANCEL"));
        },
        kLimitMs);
    Click(view->AddButton());
    EXPECT_TRUE(stayed) << typed.toStdString();
    EXPECT_EQ(boxes, QStringList{"Add File Type List|List with this name already exists."}) << typed.toStdString();
    EXPECT_EQ(Column("SELECT List_Name FROM Settings_FileTypeList ORDER BY rowid"), lists) << typed.toStdString();
    EXPECT_EQ(Column("SELECT * FROM Settings_FileTypes ORDER BY rowid"), items) << typed.toStdString();
  }
}

// ---------------------------------------------------------------- one group

class OneGroupTest : public SettingsWindowTest {
 protected:
  CTovikUserGroupView* GroupView() { return ShowView<CTovikUserGroupView>(CTovikUserGroupView::kViewId); }
  // "Manually" in the group dialog's Add menu.
  static void AddManually(CTovikDlgUMUGAddNewGroup* group, const QString& name, const QString& domain) {
    // Registered before the menu action is triggered, because the trigger opens the dialog. The
    // references it captures stay valid, since the dialog is answered while this function is still
    // running.
    guitest::OnNextModal(
        [&](QWidget* w) {
          ASSERT_NE(dynamic_cast<CTovikDlgUMUANAddManually*>(w), nullptr) << w->metaObject()->className();
          Type(Child<QLineEdit>(w, "id1229"), name);
          Type(Child<QLineEdit>(w, "id1230"), domain);
          Child<QComboBox>(w, "id1350")->setCurrentIndex(1);
          Click(Child<QPushButton>(w, "id1228"));
        },
        kLimitMs);
    // The actions are triggered directly, without popping up the menu.
    for (QAction* action : group->AddMenu()->actions())
      if (action->text() == "Manually") action->trigger();
  }
  // A new group `name` with one user typed by hand, saved with Yes to every question.
  QStringList SaveNewGroup(const QString& name, const QString& user, const QString& domain, bool& closed) {
    // Returns the boxes shown and reports through `closed` whether the dialog went away by itself.
    // `closed` is written only if the dialog appears, so callers start it with the value they do
    // not expect.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes, MsgAnswer::kYes});
    WithDialog<CTovikDlgUMUGAddNewGroup>([&] { Click(Child<QToolButton>(GroupView(), "id231")); },
                                         [&](CTovikDlgUMUGAddNewGroup* d) {
                                           Type(Child<QLineEdit>(d, "id1236"), name);
                                           AddManually(d, user, domain);
                                           Click(Child<QPushButton>(d, "id1289"));
                                           // WithDialog would reject a dialog that stayed open, so
                                           // the difference is visible only here.
                                           closed = !d->isVisible();
                                         });
    return Boxes(boxes);
  }
  // The name is lowered in SQL, so "CORP\ann" and "corp\ann" both match. Two names in the result
  // would mean that the user is in two groups.
  std::vector<std::string> GroupsOfAnn() {
    return Column(
        "SELECT g.Group_Name FROM Settings_UserNames n JOIN Settings_UserGroup g ON g.Group_ID = n.Group_ID "
        "WHERE lower(n.User_Name) = 'corp\\ann' ORDER BY g.Group_Name");
  }
};

TEST_F(OneGroupTest, OneGroupMovesTheUsersOneRowWhateverTheDomainsCase) {
  // The user is stored as corp\ann with domain CORP; the dialog below is given the domain "corp".
  // Both spellings have to lead to the same user.
  ASSERT_TRUE(Store().SaveUserGroup("sales", "Audit All", "", {"corp\\ann", "corp\\bob"},
                                    {"Domain User", "Domain User"}, {"CORP", "CORP"}));
  bool closed = false;
  const QStringList boxes = SaveNewGroup("ops", "ann", "corp", closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(boxes, QStringList{"Add User Group|Some user(s) are already added to other group(s). They will be moved "
                               "to this group. Do you want to continue?"});
  EXPECT_EQ(GroupsOfAnn(), std::vector<std::string>{"ops"});
  // One row must remain: the user is moved, not added a second time under another spelling. The
  // next query checks that this row points to the new group.
  EXPECT_EQ(Column("SELECT count(*) FROM Settings_UsersList WHERE lower(User_Name) = 'corp\\ann'"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(Column("SELECT g.Group_Name FROM Settings_UsersList u JOIN Settings_UserGroup g ON g.Group_ID = "
                   "u.Group_ID WHERE lower(u.User_Name) = 'corp\\ann'"),
            std::vector<std::string>{"ops"});
}

TEST_F(OneGroupTest, OneGroupSaveIsRefusedWhenTheRulesOrMembersCannotBeRead) {
  ASSERT_TRUE(Store().SaveUserGroup("sales", "Audit All", "", {"corp\\ann"}, {"Domain User"}, {"CORP"}));
  // Each table hidden in turn: the save stops with the store's text and stores nothing.
  for (const std::string table : {"Settings_Rules_Identity_users", "Settings_UserNames"}) {
    // Renaming the table makes any read of it fail with SQLite's "no such table", which is the
    // text looked for below.
    Run("ALTER TABLE " + table + " RENAME TO hidden_table");
    bool closed = true;
    const QStringList boxes = SaveNewGroup("ops", "ann", "CORP", closed);
    // Put back before any check: GroupsOfAnn reads Settings_UserNames itself, and a failing ASSERT
    // would otherwise leave the table hidden.
    Run("ALTER TABLE hidden_table RENAME TO " + table);
    EXPECT_FALSE(closed) << table;
    ASSERT_FALSE(boxes.isEmpty()) << table;
    EXPECT_TRUE(boxes.back().contains("no such table")) << table << ": " << boxes.join("\n").toStdString();
    EXPECT_EQ(GroupsOfAnn(), std::vector<std::string>{"sales"}) << table;
    EXPECT_TRUE(Column("SELECT Group_Name FROM Settings_UserGroup WHERE Group_Name = 'ops'").empty()) << table;
  }
}

// --------------------------------------------------------------- CSV import

TEST_F(SettingsWindowTest, CsvImportOfASpreadsheetFileKeepsTheFirstEntryAsWritten) {
  // `rows` is what the import dialog must list in its first column. A mark left in place would
  // make the first entry differ from ".docx". In the second file the line splits at each comma
  // into ".pdf with its opening quote, x with the closing one, and y, of which the first part is
  // the entry.
  struct Case {
    const char* file;
    std::string bytes;
    QStringList rows;
  } cases[] = {
      // "CSV UTF-8" from a spreadsheet: the mark, a header row, CR LF.
      {"bom.csv", "\xEF\xBB\xBF" ".docx\r\n.xlsx,Excel\r\n", {".docx", ".xlsx"}},
      // Quotes mean nothing: the quoted comma splits, the quote stays.
      {"quoted.csv", "\".pdf,x\",y\r\n.txt\r\n", {"\".pdf", ".txt"}},
  };
  for (const Case& c : cases) {
    const fs::path csv = fs::path(root_.path()) / c.file;
    std::ofstream(csv, std::ios::binary) << c.bytes;
    auto* view = ShowView<CMemberListView>(6);
    ASSERT_NE(view, nullptr);
    QStringList imported;
    guitest::OnNextModal(
        [&](QWidget* editor) {
          guitest::OnNextModal(
              [&](QWidget* shown) {
                auto* import = dynamic_cast<CListEntryImportDlg*>(shown);
                ASSERT_NE(import, nullptr) << shown->metaObject()->className();
                import->pickFile = [&](QWidget*) { return QString::fromStdString(csv.string()); };
                Click(Child<QPushButton>(import, "id1085"));
                // Read after the file is loaded and before the dialog is accepted. If the dialog
                // never opens, `imported` stays empty and the comparison fails.
                for (int row = 0; row < import->findChild<CCheckListCtrl*>()->GetItemCount(); ++row)
                  imported << import->findChild<CCheckListCtrl*>()->GetItemText(row, 0);
                Click(Child<QPushButton>(import, "id1310"));
              },
              kLimitMs);
          Click(Child<QPushButton>(editor, "id1077"));
          // The editor is cancelled, so the list being made is not saved and the next case starts
          // from the same lists.
          Click(Child<QPushButton>(editor, "IDCANCEL"));
        },
        kLimitMs);
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(view->AddButton());
    EXPECT_EQ(imported, c.rows) << c.file;
  }
}

// ----------------------------------------------------------- stays live

// Hands the busy indicator to `whileBusy` once it is the active modal window.
void WhenBusy(const std::function<void(QProgressDialog*)>& whileBusy) {
  // Returns at once. The timer then fires inside the event loop of the slow operation, so this
  // must be called before the click that starts that operation. The timer deletes itself when it
  // is done.
  auto* timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, whileBusy] {
    auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    *waited += 10;
    // Other modal windows may be active at first, such as the dialog that starts the work, so the
    // poll goes on until the indicator's name matches or the limit is used up.
    if ((busy == nullptr || busy->objectName() != kBusyIndicatorName) && *waited < kLimitMs) return;
    // Stopped before the callback, because the callback runs an event loop of its own and the
    // timer would otherwise fire into it again.
    timer->stop();
    timer->deleteLater();
    if (busy != nullptr) whileBusy(busy);
  });
  timer->start(10);
}

TEST_F(SettingsWindowTest, StaysLiveWhileATestMailWaitsForAServerThatNeverAnswers) {
  const fs::path store = fs::path(root_.path()) / "mails";
  fs::create_directories(store);
  smtppeer::testing::SmtpPeerProcess::Options options;
  options.storeFolder = store.string();
  // The server takes the connection but does not answer, so the send cannot finish by itself and
  // the indicator has to stay until it is cancelled.
  options.silent = true;
  smtppeer::testing::SmtpPeerProcess smtp(options);
  ASSERT_TRUE(smtp.running()) << smtp.error();

  CTovikAccountTabView* tab = ShowView<CTovikMessageServiceSettingsView>(18)->Tab(51);
  ASSERT_NE(tab, nullptr);
  Heartbeat heartbeat;
  // Starts below any real count, so an indicator that never came fails the check on the ticks too.
  int ticksWhileBusy = -1;
  bool sawIndicator = false, testDialogStayed = false;
  WithDialog<CTovikDlgMSSEmailAcAdd>([&] { Click(Child<QToolButton>(tab, "id194")); },
                                     [&](CTovikDlgMSSEmailAcAdd* account) {
    Type(Child<QLineEdit>(account, "id1169"), "127.0.0.1");
    Type(Child<QLineEdit>(account, "id1170"), QString::number(smtp.port()));
    Type(Child<QLineEdit>(account, "id1173"), "auditor@example.com");
    WithDialog<CTovikDlgMSSEMAILADDSendTestMsg>([&] { Click(Child<QPushButton>(account, "id1175")); },
                                                [&](CTovikDlgMSSEMAILADDSendTestMsg* test) {
      Type(Child<QLineEdit>(test, "id1177"), "admin@example.com");
      Type(Child<QLineEdit>(test, "id1174"), "hello");
      // Registered before the send button is clicked, because that click does not return until the
      // sending has ended.
      WhenBusy([&](QProgressDialog* busy) {
        sawIndicator = true;
        // The heartbeat has been running since before the dialogs opened, so only the ticks from
        // here on count.
        const int start = heartbeat.ticks();
        // The server holds the mail; meanwhile the GUI thread's timer goes on.
        guitest::WaitUntil([&] { return heartbeat.ticks() >= start + 10; }, kLimitMs);
        ticksWhileBusy = heartbeat.ticks() - start;
        guitest::SaveScreenshot(busy, kShots, "busy-test-mail");
        // Presses the indicator's own button. That ends the wait, since the server never will.
        Click(busy->findChild<QPushButton*>());
      });
      // No answers are prepared because no box is expected: a cancelled test mail must go by
      // without a message.
      ScopedMessageBoxAnswers boxes;
      Click(Child<QPushButton>(test, "id1348"));
      EXPECT_TRUE(boxes.shown().empty()) << Boxes(boxes).join("\n").toStdString();
      testDialogStayed = test->isVisible();
    });
  });
  EXPECT_TRUE(sawIndicator);
  EXPECT_GE(ticksWhileBusy, 10);
  EXPECT_TRUE(testDialogStayed);
  // Nothing was delivered, so the cancel did not leave a finished mail behind.
  EXPECT_TRUE(smtp.Messages().empty());
}

TEST_F(SettingsWindowTest, StaysLiveWhileADirectoryImportWaitsForASlowServer) {
  platform::directory::testing::SlapdFixture slapd;
  ASSERT_TRUE(slapd.ok()) << slapd.error();
  ASSERT_TRUE(slapd.ConfigureDomains());

  Heartbeat heartbeat;
  int ticksWhileBusy = -1;
  bool sawIndicator = false;
  QStringList members;
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes, MsgAnswer::kYes});
  WithDialog<CTovikDlgUMUGAddNewGroup>(
      [&] { Click(Child<QToolButton>(ShowView<CTovikUserGroupView>(CTovikUserGroupView::kViewId), "id231")); },
      [&](CTovikDlgUMUGAddNewGroup* d) {
        Type(Child<QLineEdit>(d, "id1236"), "field staff");
        // The real picker: domain CORP, search, the group Field.
        guitest::OnNextModal(
            [&](QWidget* w) {
              auto* picker = dynamic_cast<CObjPickerDlg*>(w);
              ASSERT_NE(picker, nullptr) << w->metaObject()->className();
              auto* domain = Child<QComboBox>(picker, "id1222");
              domain->setCurrentText("CORP");
              Click(Child<QPushButton>(picker, "id1357"));
              auto* list = Child<QTreeWidget>(picker, "id1519");
              // The search fills the list while the event loop runs, so the group has to be waited
              // for before it can be selected.
              guitest::WaitUntil([&] { return !list->findItems("Field", Qt::MatchExactly).isEmpty(); }, kLimitMs);
              const auto found = list->findItems("Field", Qt::MatchExactly);
              ASSERT_FALSE(found.isEmpty());
              list->setCurrentItem(found.front());
              found.front()->setSelected(true);
              // From here on the directory is slow to answer.
              ASSERT_TRUE(slapd.Pause());
              // The order matters: the search needs a server that answers, so the pause comes
              // after it; the watcher has to be in place before OK starts the import.
              WhenBusy([&](QProgressDialog* busy) {
                sawIndicator = true;
                const int start = heartbeat.ticks();
                guitest::WaitUntil([&] { return heartbeat.ticks() >= start + 10; }, kLimitMs);
                ticksWhileBusy = heartbeat.ticks() - start;
                guitest::SaveScreenshot(busy, kShots, "busy-directory-import");
                // Lets the import finish. The members can be read only because the directory
                // answers again once the ticks have been counted.
                slapd.Resume();
              });
              Click(Child<QPushButton>(picker, "IDOK"));
            },
            kLimitMs);
        QMenu* fromAd = d->AddMenu()->actions().at(0)->menu();
        ASSERT_NE(fromAd, nullptr);
        for (QAction* action : fromAd->actions())
          if (action->text() == "Group") action->trigger();
        // A second call for the run in which the indicator's callback never came and the directory
        // is still paused.
        slapd.Resume();
        for (const lists::MemberRow& row : d->Rows()) members << QString::fromStdString(row.account);
      });
  EXPECT_TRUE(sawIndicator);
  EXPECT_GE(ticksWhileBusy, 10);
  // Picking the group brings in its members as accounts with their domain, not the group itself.
  EXPECT_EQ(members, (QStringList{"CORP\\alice", "CORP\\bob", "CORP\\user12"}));
}

}  // namespace

// ------------------------------------------------ add file server dialogs

namespace {

// The Add File Server wizard of `kind` from the File Server page's "+" menu;
// on its first page the Add button's `source` entry, whose dialog `fill` answers.
// Gives the page's server and domain texts afterwards.
QStringList AddServerThrough(QWidget* page, const QString& kind, const QString& source,
                             const std::function<void(QWidget*)>& fill) {
  // Stays empty when the wizard does not open, so the caller's comparison fails too. The steps
  // nest: the "+" menu opens the wizard, the wizard's Add button opens a second menu, and that
  // opens the dialog for `fill`.
  QStringList got;
  bool reached = false;
  guitest::OnNextModal(
      [&](QWidget* w) {
        auto* sheet = qobject_cast<QWizard*>(w);
        ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
        auto* first = dynamic_cast<CAddFileServerPageBase*>(sheet->currentPage());
        ASSERT_NE(first, nullptr);
        // The page's dialog, once it is the active modal window over the sheet.
        auto* poll = new QTimer;
        auto waited = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll, waited, sheet] {
          QWidget* dialog = QApplication::activeModalWidget();
          *waited += 10;
          // The wizard is itself the active modal window until its page opens a dialog, so it must
          // not be taken for that dialog.
          if ((dialog == nullptr || dialog == sheet || !dialog->isVisible()) && *waited < kLimitMs) return;
          // Stopped before `fill`, whose clicks may run event loops in which a live timer would
          // call it a second time.
          poll->stop();
          poll->deleteLater();
          if (dialog == nullptr || dialog == sheet) return;
          reached = true;
          fill(dialog);
          if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
        });
        poll->start(10);
        guitest::OnNextMenu([&](QMenu* menu) { EXPECT_TRUE(guitest::ChooseMenuItem(menu, source)); }, kLimitMs);
        // Becomes null once the timer has deleted itself, so the delete below does nothing then.
        // If no dialog came, the timer is still there and is deleted before the variables it
        // refers to go out of scope.
        QPointer<QTimer> polling(poll);
        // Blocks through both the menu and the dialog, which is why both handlers are registered
        // above it.
        Click(Child<QPushButton>(first, "id1357"));
        delete polling.data();  // it looks at this frame's locals
        // Read before the wizard is rejected, while its page still exists.
        got << first->ServerEdit()->text() << first->DomainEdit()->text();
        ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
        sheet->reject();
      },
      kLimitMs);
  guitest::OnNextMenu([&](QMenu* menu) { EXPECT_TRUE(guitest::ChooseMenuItem(menu, kind)); }, kLimitMs);
  // The name id1357 is used in more than one place, so the search starts at the server selection
  // here and at the wizard's first page above.
  Click(Child<QToolButton>(page->findChild<CDlgFileServerSelection*>(), "id1357"));
  EXPECT_TRUE(reached) << source.toStdString();
  return got;
}

}  // namespace

TEST_F(SettingsWindowTest, AddFileServerPagesOpenTheServerDialogsWithTheirKindOfServer) {
  auto* page = ShowView<QWidget>(console::kViewFileServer);
  ASSERT_NE(page, nullptr);

  // A filer typed by hand: the dialog is in filer mode, so the domain is "N/A".
  const QStringList filer = AddServerThrough(page, "NetApp Filer", "Add Manually", [](QWidget* dialog) {
    auto* manual = dynamic_cast<CTovikDlgLMHGANAddManually*>(dialog);
    ASSERT_NE(manual, nullptr) << dialog->metaObject()->className();
    // The kind chosen in the "+" menu has to reach the dialog two windows further on; the hidden
    // domain box is its visible effect.
    EXPECT_EQ(manual->mode, kFilerMode);
    EXPECT_FALSE(Child<QComboBox>(manual, "id1012")->isVisible());
    Type(Child<QLineEdit>(manual, "id1419"), "filer9");
    Click(Child<QPushButton>(manual, "id1013"));
    Click(Child<QPushButton>(manual, "id1301"));
  });
  EXPECT_EQ(filer, (QStringList{"filer9", "N/A"}));

  // A Windows server from a file: the first entry with its domain.
  const fs::path csv = fs::path(root_.path()) / "servers.csv";
  // The literal is split after \xBF because a hex escape takes in every hex digit that follows,
  // and the f of fs7 is one.
  std::ofstream(csv, std::ios::binary) << "\xEF\xBB\xBF" "fs7,CORP\r\nfs8,CORP\r\n";
  // The file holds two servers but the page has room for one, so fs8 shows that the first entry is
  // taken and not the last.
  const QStringList windows = AddServerThrough(page, "Windows File Server", "Import from File", [&](QWidget* dialog) {
    auto* import = dynamic_cast<CTovikLMHGANImportFile*>(dialog);
    ASSERT_NE(import, nullptr) << dialog->metaObject()->className();
    import->pickFile = [&](QWidget*) { return QString::fromStdString(csv.string()); };
    Click(Child<QPushButton>(import, "id1026"));
    Click(Child<QPushButton>(import, "id1304"));
  });
  EXPECT_EQ(windows, (QStringList{"fs7", "CORP"}));
}
