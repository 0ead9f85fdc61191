// The user-group view and its dialogs, offscreen on the real main window over
// real settings files: groups built by hand, from this host's local accounts
// and from the test directory, moves and refusals, removing a member, and
// saves, removals and user edits that fail half-way leaving the database as
// it was.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <memory>

#include "common/DbSQLite.h"
#include "gui/CheckListCtrl.h"
#include "gui/ListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "platform/directory/testing/SlapdFixture.h"
#include "platform/net/HostInfo.h"
#include "remoteadmin/DirectoryDialogHook.h"
#include "remoteadmin/RemoteHost.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/TovikTreeCtrl.h"
#include "settingsconsole/lists/gui/UserEntryDialogs.h"
#include "settingsconsole/lists/gui/UserGroupDialog.h"
#include "settingsconsole/lists/gui/UserGroupView.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/gui/MainFrameSaveFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"

namespace {

// Milliseconds, so 20 seconds. It is handed to OnNextModal for the dialogs and to WaitUntil for
// the loading of the account tree.
constexpr int kLimitMs = 20000;

// Joins each recorded box to "caption|text", so that one list comparison checks the number, order
// and wording of the messages.
QStringList Boxes(const ScopedMessageBoxAnswers& answers) {
  QStringList out;
  for (const auto& shown : answers.shown()) out << shown.caption + "|" + shown.text;
  return out;
}

// Stands in for the directory picker. A test sets the result before it triggers the menu entry;
// while a result is unset, the matching call returns false, as a cancelled picker does.
class PickerDouble : public IDirectoryDialogs {
 public:
  bool PickObjects(const DirectoryPickerRequest&, void*, DirectoryPickerResult& result) override {
    if (!answer) return false;
    result = *answer;
    return true;
  }
  bool PickContainerUsers(void*, ContainerUsersResult& result) override {
    if (!containers) return false;
    result = *containers;
    return true;
  }
  std::optional<DirectoryPickerResult> answer;
  std::optional<ContainerUsersResult> containers;
};

// Widgets are found by object name, the number behind "id": 1236 looks for "id1236". A missing
// widget, or one of another class, records a failure and gives null; the test is not stopped here.
template <class W>
W* Child(QWidget* parent, int id) {
  W* w = parent->findChild<W*>(QString("id%1").arg(id));
  EXPECT_NE(w, nullptr) << "id" << id;
  return w;
}

// Sends key events one character at a time instead of setting the text, so that whatever the
// dialog does during typing runs as it would for a user. Clearing first makes the text a
// replacement.
void Type(QLineEdit* edit, const QString& text) {
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Drives the main frame of ShellGuiTest with the picker double installed. Tests fill the store
// directly or through dialogs, act on the grid, and then compare message boxes, columns or a whole
// database dump.
class UserGroupsGuiTest : public ShellGuiTest {
 protected:
  // Runs once, before the first SetUp, so the user pages are already registered when a test starts
  // to use its frame.
  static void SetUpTestSuite() {
    FrameExtensions().push_back(&RegisterUserPages);
  }
  // The extension list outlives the suite, so it is emptied to keep the user pages out of suites
  // that run later in the same process. The delete does nothing if the directory test did not run,
  // as the pointer is then null.
  static void TearDownTestSuite() {
    FrameExtensions().clear();
    delete slapd_;
    slapd_ = nullptr;
  }
  // The base class goes first because frame_ is used right after it. The double is installed
  // before the frame is shown and before a test can open a dialog.
  void SetUp() override {
    ShellGuiTest::SetUp();
    picker_ = std::make_shared<PickerDouble>();
    SetDirectoryDialogs(picker_);
    frame_->resize(1100, 760);
    frame_->show();
  }
  // The hook is shared by the whole process, so the double is taken out before the base class
  // cleans up.
  void TearDown() override {
    SetDirectoryDialogs(nullptr);
    ShellGuiTest::TearDown();
  }

  // Gives null when the page is not there or is of another class.
  CTovikUserGroupView* View() {
    return dynamic_cast<CTovikUserGroupView*>(frame_->HandlerView()->View(CTovikUserGroupView::kViewId));
  }
  // Also called again after a test has written to the store directly: the refresh at the end
  // brings the grid up to date, and rows are looked up anew afterwards.
  void ShowView() {
    frame_->OnSelectView(CTovikUserGroupView::kViewId);
    frame_->HandlerView()->OnShowView(CTovikUserGroupView::kViewId);
    frame_->RefreshView(CTovikUserGroupView::kViewId);
  }
  // The grid row (member row, or caption row when `user` is empty) of a group.
  CGridRow* FindRow(const QString& caption, const QString& user = QString()) {
    // The caption is compared whole, with its user count and policy, so finding a row also checks
    // those. "sales (Users: 3, Policy: Audit All)" no longer matches once a member has left. On a
    // member row column 0 holds the group's caption and column 1 the account.
    QTreeWidgetItemIterator it(View()->Grid());
    for (; *it; ++it) {
      auto* row = static_cast<CGridRow*>(*it);
      if (user.isEmpty() && row->IsGroup() && row->text(0) == caption) return row;
      if (!user.isEmpty() && !row->IsGroup() && row->text(0) == caption && row->text(1) == user) return row;
    }
    return nullptr;
  }
  void SelectRow(CGridRow* row) {
    // A missing row ends this helper with a recorded failure, but the calling test goes on.
    ASSERT_NE(row, nullptr);
    View()->Grid()->SetCurSel(row);
    View()->Grid()->setCurrentItem(row);
  }
  void Click(int id) { QTest::mouseClick(Child<QToolButton>(View(), id), Qt::LeftButton); }

  // Runs `open` (which shows a modal dialog) and hands the dialog to `fill`.
  template <class Dialog>
  void WithDialog(const std::function<void()>& open, const std::function<void(Dialog*)>& fill) {
    // The handler has to be registered before open() runs, because open() does not return until
    // the modal dialog is closed. The flag then shows that a dialog of the expected class really
    // came up.
    bool reached = false;
    guitest::OnNextModal([&](QWidget* w) {
      auto* dialog = dynamic_cast<Dialog*>(w);
      ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
      reached = true;
      fill(dialog);
      // A dialog that fill leaves open is cancelled here, otherwise open() would keep waiting.
      // This also works after a failed ASSERT in fill, since that returns from fill alone.
      if (dialog->isVisible()) dialog->reject();
    }, kLimitMs);
    open();
    EXPECT_TRUE(reached);
  }
  // "Manually" in an open group dialog.
  void AddManually(CTovikDlgUMUGAddNewGroup* group, const QString& name, const QString& domain, int type = 0) {
    // Runs while the group dialog is itself modal, so the handler is set for the entry dialog on
    // top of it. The type index 0 stands for "Local User" and 1 for "Domain User".
    guitest::OnNextModal([&](QWidget* w) {
      auto* manual = dynamic_cast<CTovikDlgUMUANAddManually*>(w);
      ASSERT_NE(manual, nullptr);
      Type(Child<QLineEdit>(manual, 1229), name);
      Type(Child<QLineEdit>(manual, 1230), domain);
      Child<QComboBox>(manual, 1350)->setCurrentIndex(type);
      QTest::mouseClick(Child<QPushButton>(manual, 1228), Qt::LeftButton);
    }, kLimitMs);
    group->OnAddManually();
  }
  // One "account|domain|type" text for each member, from the top of the list to the bottom.
  static QStringList MemberTexts(CTovikDlgUMUGAddNewGroup* group) {
    QStringList out;
    for (const lists::MemberRow& row : group->Rows())
      out << QString::fromStdString(row.account + "|" + row.domain + "|" + row.type);
    return out;
  }

  std::vector<std::string> Column(const std::string& sql) {
    // Takes a query with a single result column; tests join several values with || to fit. A false
    // return without rows passes as an empty result, so it is the caller's comparison that notices
    // missing rows.
    StringArray rows[1];
    EXPECT_TRUE(Store().ReadColumns(sql, rows) || rows[0].empty()) << sql;
    return rows[0];
  }
  // What `sqlite3 .dump` prints for the settings file.
  static std::string Dump() {
    // The dump holds schema and rows, so equal dumps mean that no table changed. Triggers are part
    // of it too: a "before" dump has to be taken after Inject and compared before Drop.
    const std::string command = "sqlite3 '" + console::SettingsDbPath() + "' .dump";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
      ::pclose(pipe);
    }
    // Without this check two empty dumps, for instance when the tool cannot be started, would
    // compare equal and the tests would pass for nothing.
    EXPECT_NE(out.find("CREATE TABLE Settings_UsersList"), std::string::npos) << "no dump of " << command;
    return out;
  }
  // A statement that fails inside the store's next change (a trigger, made
  // on a connection of its own).
  static void Inject(const std::string& name, const std::string& when) {
    // `when` holds the timing, the event, the table and an optional WHEN condition. RAISE(ABORT)
    // undoes just the failing statement and leaves earlier ones of the same transaction in place,
    // so the old state comes back only if the store itself rolls back.
    CDbSQLite db;
    ASSERT_TRUE(db.Open(console::SettingsDbPath()));
    ASSERT_TRUE(db.ExecuteDirect("CREATE TRIGGER " + name + " " + when +
                                 " BEGIN SELECT RAISE(ABORT, 'injected failure'); END"))
        << db.GetLastError();
  }
  // Needed before the same change is tried again, since the trigger is stored in the database file
  // and not in the connection that made it.
  static void Drop(const std::string& name) {
    CDbSQLite db;
    ASSERT_TRUE(db.Open(console::SettingsDbPath()));
    ASSERT_TRUE(db.ExecuteDirect("DROP TRIGGER " + name));
  }
  // Group "sales" (Audit All) with ann, bob and carl of CORP; bob has his own policy.
  void SalesGroup() {
    // The group comes first, giving its members the group's policy; the second call then sets bob
    // apart, so that a later rewrite with the group's policy can be seen.
    ASSERT_TRUE(Store().SaveUserGroup("sales", "Audit All", "Sales team", {"corp\\ann", "corp\\bob", "corp\\carl"},
                                      {"Domain User", "Domain User", "Domain User"}, {"CORP", "CORP", "CORP"}));
    ASSERT_TRUE(Store().SaveUser("corp\\bob", "CORP", "sales", "Audit Shares Only", "Domain User"));
  }

  // Kept as the double's own type, so that a test can still set its answers after the hook has
  // taken it.
  std::shared_ptr<PickerDouble> picker_;
  // Static, because the fixture object is made anew for each test while the server, once started,
  // is kept for the suite.
  static inline platform::directory::testing::SlapdFixture* slapd_ = nullptr;
};

TEST_F(UserGroupsGuiTest, AGroupBuiltByHandIsStoredThroughTheShellAndShownInTheView) {
  ShowView();
  ASSERT_NE(View(), nullptr);
  ScopedMessageBoxAnswers boxes;
  WithDialog<CTovikDlgUMUGAddNewGroup>([&] { Click(CTovikUserGroupView::kAdd); }, [&](CTovikDlgUMUGAddNewGroup* d) {
    EXPECT_EQ(d->windowTitle(), "Add User");
    // Control numbers used in this dialog by the tests below: 1289 is OK, 1236 the group name,
    // 1239 the policy, 1238 the member list and 1244 Remove.
    QPushButton* ok = Child<QPushButton>(d, 1289);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(Child<QComboBox>(d, 1239)->currentText(), "Audit All");
    // A slash goes at once, with the message; blanks only keep OK off.
    Type(Child<QLineEdit>(d, 1236), "   ");
    EXPECT_FALSE(ok->isEnabled());
    Type(Child<QLineEdit>(d, 1236), "Sales/East");
    EXPECT_EQ(Child<QLineEdit>(d, 1236)->text(), "SalesEast");
    EXPECT_TRUE(ok->isEnabled());
    // No member yet: refused, the dialog stays.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    // Escape does not close it.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());

    AddManually(d, " jdoe ", " SALES ");
    AddManually(d, "JDOE", "sales", 1);  // listed already, in another case
    AddManually(d, "admin", "FS01", 1);
    // New entries go to the top, so admin stands above jdoe. The second jdoe entry neither adds a
    // row nor changes the type of the first, which stays "Local User".
    EXPECT_EQ(MemberTexts(d), (QStringList{"FS01\\admin|FS01|Domain User", "SALES\\jdoe|SALES|Local User"}));
    // Remove without a selection is refused; with one it takes the row.
    QTest::mouseClick(Child<QPushButton>(d, 1244), Qt::LeftButton);
    guitest::SaveScreenshot(d, kShots, "user-group-dialog");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
  });
  // The boxes come in the order of the steps above. The account that was listed already is passed
  // over without a message.
  EXPECT_EQ(Boxes(boxes), (QStringList{
                              "Add New User Group|List name cannot contain following characters:\r\n \\/:*?\"<>|;'",
                              "Add User|Please add user or click cancel to exit.",
                              "Add User|Please select user(s) to remove.",
                          }));
  // The name typed as SalesEast is stored in lower case, and the chosen "Audit All" is stored as
  // policy 1.
  EXPECT_EQ(Column("SELECT Group_Name || ':' || Policy_ID FROM Settings_UserGroup ORDER BY rowid"),
            (std::vector<std::string>{"Default User Group:1", "saleseast:1"}));
  // Members are stored in the dialog's order from top to bottom. The account goes to lower case,
  // while the domain column keeps its capitals.
  EXPECT_EQ(Column("SELECT User_Name || '|' || Domain_Name || '|' || User_Type FROM Settings_UserNames ORDER BY rowid"),
            (std::vector<std::string>{"fs01\\admin|FS01|Domain User", "sales\\jdoe|SALES|Local User"}));
  ASSERT_NE(FindRow("saleseast (Users: 2, Policy: Audit All)"), nullptr);
  SelectRow(FindRow("saleseast (Users: 2, Policy: Audit All)", "sales\\jdoe"));
  EXPECT_TRUE(View()->RemoveButton()->isEnabled());
  guitest::SaveScreenshot(frame_.get(), kShots, "user-group-view");
}

TEST_F(UserGroupsGuiTest, LocalAccountsOfThisHostBecomeLocalUserRows) {
  // The expected workgroup and accounts are asked from this host at run time, so the test holds no
  // fixed names. It does need at least one local account.
  std::string workgroup;
  ASSERT_TRUE(OpenRemoteHost("localhost")->QueryWorkgroup(workgroup).ok());
  std::vector<std::string> accounts;
  ASSERT_TRUE(OpenRemoteHost("localhost")->EnumUsers(accounts).ok());
  ASSERT_FALSE(accounts.empty());
  const QString self = QString::fromStdString(platform::net::ShortHostName());

  // The group dialog is shown without its own modal loop and its handler is called directly, so
  // the local-user dialog is the one modal window here. The group itself is not saved.
  auto group = std::make_unique<CTovikDlgUMUGAddNewGroup>(frame_.get());
  group->show();
  ScopedMessageBoxAnswers boxes;
  WithDialog<CTovikDlgUMUANAddLocalUsers>([&] { group->OnAddLocalUsers(); }, [&](CTovikDlgUMUANAddLocalUsers* d) {
    auto* domains = Child<QComboBox>(d, 1222);
    EXPECT_EQ(domains->currentText(), "-Select-");
    QTest::mouseClick(Child<QPushButton>(d, 1325), Qt::LeftButton);  // refused: no domain
    domains->setCurrentText(QString::fromStdString(workgroup));
    // Lists the hosts of the chosen workgroup in the tree, where this host is then looked up
    // without regard to case.
    QTest::mouseClick(Child<QPushButton>(d, 1223), Qt::LeftButton);
    QTreeWidgetItem* host = nullptr;
    for (int i = 0; i < d->Tree()->topLevelItemCount(); ++i)
      if (d->Tree()->topLevelItem(i)->text(0).compare(self, Qt::CaseInsensitive) == 0) host = d->Tree()->topLevelItem(i);
    ASSERT_NE(host, nullptr);
    QTest::mouseClick(Child<QPushButton>(d, 1325), Qt::LeftButton);  // refused: nothing ticked
    // Opening the host's node starts the loading of its accounts, which ends later; child(0) may
    // not be used before the wait is over.
    QTest::mouseClick(d->Tree()->viewport(), Qt::LeftButton, {}, d->Tree()->ExpandButtonRect(host).center());
    ASSERT_TRUE(guitest::WaitUntil([&] { return !d->Tree()->IsLoading(); }, kLimitMs));
    ASSERT_GT(host->childCount(), 0);
    QTreeWidgetItem* first = host->child(0);
    // The check box rectangle is used for a click in the viewport, so the row has to be scrolled
    // into sight first.
    d->Tree()->scrollToItem(first);
    QTest::mouseClick(d->Tree()->viewport(), Qt::LeftButton, {}, d->Tree()->CheckBoxRect(first).center());
    guitest::SaveScreenshot(d, kShots, "local-user-dialog");
    QTest::mouseClick(Child<QPushButton>(d, 1325), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_EQ(Boxes(boxes), (QStringList{"Add User From Local Source|Please select domain/workgroup.",
                                       "Add User From Local Source|Please select user(s) you want to add."}));
  const std::vector<lists::MemberRow> rows = group->Rows();
  ASSERT_EQ(rows.size(), 1u);
  // The ticked row was the first child, so this also expects the tree to keep the order in which
  // EnumUsers gives the accounts.
  EXPECT_EQ(QString::fromStdString(rows[0].account).compare(self + "\\" + QString::fromStdString(accounts[0]),
                                                           Qt::CaseInsensitive),
            0);
  EXPECT_EQ(rows[0].type, "Local User");
  EXPECT_EQ(QString::fromStdString(rows[0].domain).compare(self, Qt::CaseInsensitive), 0);
}

TEST_F(UserGroupsGuiTest, ADirectoryGroupAddsItsUsersByAccountName) {
  // Started on first use, so the other tests of the suite run without a directory server.
  if (slapd_ == nullptr) slapd_ = new platform::directory::testing::SlapdFixture();
  ASSERT_TRUE(slapd_->ok()) << slapd_->error();
  ASSERT_TRUE(slapd_->ConfigureDomains());
  DirectoryPickerResult answer;
  answer.domain = "CORP";
  answer.rows = {{"Field", "LDAP://127.0.0.2/cn=Field,ou=Groups,dc=corp,dc=test", "group", ""}};
  picker_->answer = answer;
  // Carol comes before alice on purpose: one is new and the other will already be listed through
  // the group, so a single answer covers both outcomes.
  picker_->containers = ContainerUsersResult{{"CORP\\carol", "CORP\\alice"}, "CORP"};

  ShowView();
  WithDialog<CTovikDlgUMUGAddNewGroup>([&] { Click(CTovikUserGroupView::kAdd); }, [&](CTovikDlgUMUGAddNewGroup* d) {
    Type(Child<QLineEdit>(d, 1236), "Field Staff");
    // The directory entries form the submenu of the first action. They are picked by their text;
    // if none matched, nothing would be triggered and the member check below would fail.
    QMenu* fromAd = d->AddMenu()->actions().at(0)->menu();
    ASSERT_NE(fromAd, nullptr);
    for (QAction* action : fromAd->actions())
      if (action->text() == "Group") action->trigger();
    EXPECT_EQ(MemberTexts(d), (QStringList{"CORP\\alice|CORP|Domain User", "CORP\\bob|CORP|Domain User",
                                           "CORP\\user12|CORP|Domain User"}));
    // Containers: alice is listed already, carol lands at the top.
    for (QAction* action : fromAd->actions())
      if (action->text() == "Containers/OUs") action->trigger();
    // Three members from the group plus carol make four; alice is not added a second time.
    EXPECT_EQ(MemberTexts(d).size(), 4);
    EXPECT_EQ(MemberTexts(d).front(), "CORP\\carol|CORP|Domain User");
    QTest::mouseClick(Child<QPushButton>(d, 1289), Qt::LeftButton);
  });
  // The group is looked up by its lower-case stored name. Row order repeats the dialog's order,
  // with carol first although she was added last.
  EXPECT_EQ(Column("SELECT n.User_Name || '|' || n.User_Type FROM Settings_UserNames n JOIN Settings_UserGroup g "
                   "ON g.Group_ID = n.Group_ID WHERE g.Group_Name = 'field staff' ORDER BY n.rowid"),
            (std::vector<std::string>{"corp\\carol|Domain User", "corp\\alice|Domain User", "corp\\bob|Domain User",
                                      "corp\\user12|Domain User"}));
}

TEST_F(UserGroupsGuiTest, MovesAndRuleRefusals) {
  SalesGroup();
  ShowView();
  // A new group that takes ann from sales asks first; Yes moves her.
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    WithDialog<CTovikDlgUMUGAddNewGroup>([&] { Click(CTovikUserGroupView::kAdd); }, [&](CTovikDlgUMUGAddNewGroup* d) {
      Type(Child<QLineEdit>(d, 1236), "ops");
      // Typed as CORP\ann while the store holds corp\ann, so the membership in sales has to be
      // found without regard to case.
      AddManually(d, "ann", "CORP", 1);
      QTest::mouseClick(Child<QPushButton>(d, 1289), Qt::LeftButton);
      EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(Boxes(boxes), QStringList{"Add User Group|Some user(s) are already added to other group(s). They will "
                                        "be moved to this group. Do you want to continue?"});
  }
  // Exactly one row comes back, so ann was moved and not copied into the second group.
  EXPECT_EQ(Column("SELECT g.Group_Name FROM Settings_UserNames n JOIN Settings_UserGroup g ON g.Group_ID = "
                   "n.Group_ID WHERE n.User_Name = 'corp\\ann'"),
            std::vector<std::string>{"ops"});

  // A rule that names the group, or one of its members, keeps it.
  const std::string byGroup = AddRule("by group", "fs1", 1, {"sales"});
  // A rule of user groups keeps its groups as identities.
  ASSERT_TRUE(Store().ExecuteSql("INSERT INTO Settings_Rules_Identity_users VALUES (?, ?, ?)",
                                 {std::stoll(byGroup), std::string("sales"), std::string("User Group")}));
  ShowView();
  // A member row is selected here, yet Remove acts on the whole group, as the refusal shows. The
  // caption counts two users because ann has left.
  SelectRow(FindRow("sales (Users: 2, Policy: Audit All)", "corp\\bob"));
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(CTovikUserGroupView::kRemove);
    EXPECT_EQ(Boxes(boxes).back(), "Remove Group|Selected user group cannot be removed as it is being used in a rule.");
  }
  // With this rule gone, the one that names a member is the only one left to cause the next
  // refusal.
  ASSERT_TRUE(Store().DeleteRule(byGroup));
  // The rule writes the account in capitals and must still protect the stored corp\carl.
  AddRule("by member", "fs1", 0, {"CORP\\CARL"});
  ShowView();
  // Taken after the rule is in place, so it serves as the reference for both refusals that follow.
  const std::string withRule = Dump();
  SelectRow(FindRow("sales (Users: 2, Policy: Audit All)"));
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(CTovikUserGroupView::kRemove);
    EXPECT_EQ(Boxes(boxes).back(),
              "Remove User|Selected user group cannot be removed as some of it\u2019s user(s) are being used in a rule.");
  }
  EXPECT_EQ(Dump(), withRule);

  // A member a rule names is not moved to another group: No keeps the dialog open, nothing stored.
  frame_->SaveFrame().blockedUsersDialog = [](console::ISettingsDialog*, int mode, const StringArray& users,
                                              const StringArray& groups) {
    EXPECT_EQ(mode, 101);
    EXPECT_EQ(users, StringArray{"corp\\carl"});
    EXPECT_EQ(groups, StringArray{"sales"});
    return false;
  };
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    WithDialog<CTovikDlgUMUGAddNewGroup>([&] { Click(CTovikUserGroupView::kAdd); }, [&](CTovikDlgUMUGAddNewGroup* d) {
      Type(Child<QLineEdit>(d, 1236), "night shift");
      AddManually(d, "carl", "CORP", 1);
      QTest::mouseClick(Child<QPushButton>(d, 1289), Qt::LeftButton);
      // WithDialog cancels the dialog after this, so the dump below covers the refused save and
      // the cancelling together.
      EXPECT_TRUE(d->isVisible());
    });
  }
  EXPECT_EQ(Dump(), withRule);
}

TEST_F(UserGroupsGuiTest, RemovingAMemberRewritesTheOthersWithTheGroupsPolicyInOneTransaction) {
  SalesGroup();
  ShowView();
  // `closes` says whether OK is expected to close the dialog. Both calls pass true: a failed save
  // is reported in a message box and does not hold the dialog open.
  const auto modifyWithoutCarl = [&](bool closes) {
    SelectRow(FindRow("sales (Users: 3, Policy: Audit All)"));
    WithDialog<CTovikDlgUMUGAddNewGroup>([&] { Click(CTovikUserGroupView::kModify); }, [&](CTovikDlgUMUGAddNewGroup* d) {
      EXPECT_EQ(d->windowTitle(), "Modify User Group");
      EXPECT_TRUE(Child<QLineEdit>(d, 1236)->isReadOnly());
      auto* members = Child<CListCtrl>(d, 1238);
      // The members are listed in stored order, ann, bob, carl, so index 2 below is carl. The
      // count is checked first because that index relies on it.
      ASSERT_EQ(members->GetItemCount(), 3);
      members->topLevelItem(2)->setSelected(true);
      QTest::mouseClick(Child<QPushButton>(d, 1244), Qt::LeftButton);
      QTest::mouseClick(Child<QPushButton>(d, 1289), Qt::LeftButton);
      EXPECT_EQ(d->isVisible(), !closes);
    });
  };

  // bob's user-list row cannot be written anew: the member's removal goes back too.
  Inject("fail_bob", "BEFORE INSERT ON Settings_UsersList WHEN NEW.User_Name = 'corp\\bob'");
  const std::string before = Dump();
  {
    ScopedMessageBoxAnswers boxes;
    modifyWithoutCarl(true);
    // One box alone: removing a member in the dialog asks nothing, and the store's error text
    // reaches the user.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
    EXPECT_TRUE(boxes.shown()[0].text.contains("injected failure")) << boxes.shown()[0].text.toStdString();
  }
  EXPECT_EQ(Dump(), before);
  Drop("fail_bob");

  // The same steps succeed once the trigger is gone, which shows that the injected failure was the
  // sole obstacle.
  modifyWithoutCarl(true);
  EXPECT_EQ(Column("SELECT User_Name FROM Settings_UserNames ORDER BY rowid"),
            (std::vector<std::string>{"corp\\ann", "corp\\bob"}));
  // The remaining members are written anew with the group's policy: bob's own one goes.
  EXPECT_EQ(Column("SELECT User_Name || ':' || Policy_ID FROM Settings_UsersList ORDER BY User_Name"),
            (std::vector<std::string>{"corp\\ann:1", "corp\\bob:1"}));
  EXPECT_NE(FindRow("sales (Users: 2, Policy: Audit All)"), nullptr);
}

TEST_F(UserGroupsGuiTest, GroupRemovalAndModifyUserFailingHalfWayChangeNothing) {
  SalesGroup();
  // Gives ann a second group to move to in the later part of the test.
  ASSERT_TRUE(Store().SaveUserGroup("ops", "Audit All", "", {"corp\\dan"}, {"Domain User"}, {"CORP"}));
  ShowView();

  // The removal takes every member out, then the group: a failure at the end keeps all of it.
  Inject("keep_group", "BEFORE DELETE ON Settings_UserGroup");
  std::string before = Dump();
  SelectRow(FindRow("sales (Users: 3, Policy: Audit All)", "corp\\ann"));
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(CTovikUserGroupView::kRemove);
    // The first box is the question answered with Yes, the second reports the failure.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
  }
  EXPECT_EQ(Dump(), before);
  Drop("keep_group");

  // Modify User: moving ann to ops writes her member row and her user-list
  // row together; the second failing keeps the first.
  Inject("fail_ann", "BEFORE INSERT ON Settings_UsersList WHEN NEW.User_Name = 'corp\\ann'");
  before = Dump();
  // Run twice, with the trigger and without it. It starts by showing the view again, so that each
  // run selects from a grid that matches the store.
  const auto moveAnn = [&] {
    ShowView();
    SelectRow(FindRow("sales (Users: 3, Policy: Audit All)", "corp\\ann"));
    EXPECT_EQ(View()->ModifyButton()->toolTip(), "Modify Group");
    // The same command opens the user dialog for a member row and the group dialog for a caption
    // row.
    WithDialog<CTovikDlgUMUEditUser>([&] { Click(CTovikUserGroupView::kModify); }, [&](CTovikDlgUMUEditUser* d) {
      auto* apply = Child<QPushButton>(d, 1234);
      EXPECT_FALSE(apply->isEnabled());
      auto* groups = Child<QComboBox>(d, 1232);
      EXPECT_EQ(groups->currentText(), "sales");
      const int ops = groups->findText("ops");
      groups->setCurrentIndex(ops);
      // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the
      // signal is sent by hand to make the dialog take the new group.
      emit groups->activated(ops);
      EXPECT_EQ(d->List()->GetItemText(0, 3), "ops");
      // Apply was off when the dialog opened and comes on with the changed group.
      EXPECT_TRUE(apply->isEnabled());
      guitest::SaveScreenshot(d, kShots, "modify-user-dialog");
      QTest::mouseClick(apply, Qt::LeftButton);
      EXPECT_FALSE(d->isVisible());
    });
  };
  {
    ScopedMessageBoxAnswers boxes;
    moveAnn();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  }
  EXPECT_EQ(Dump(), before);
  Drop("fail_ann");
  moveAnn();
  // Reads the group from the user list, the table whose insert the trigger had blocked, and not
  // from the member rows.
  EXPECT_EQ(Column("SELECT g.Group_Name FROM Settings_UsersList u JOIN Settings_UserGroup g ON g.Group_ID = "
                   "u.Group_ID WHERE u.User_Name = 'corp\\ann'"),
            std::vector<std::string>{"ops"});

  // The built-in group's member is modified as a user and cannot be removed.
  ASSERT_TRUE(Store().SaveUserGroup("Default User Group", "Audit All", "", {"corp\\eve"}, {"Domain User"}, {"CORP"}));
  ShowView();
  // The built-in group's caption is its bare name, without user count and policy.
  SelectRow(FindRow("Default User Group", "corp\\eve"));
  EXPECT_FALSE(View()->RemoveButton()->isEnabled());
  EXPECT_EQ(View()->ModifyButton()->toolTip(), "Modify User");
}

TEST_F(UserGroupsGuiTest, CommandsActOnTheRowsGroupWhateverItsCaptionSays) {
  // A group whose name looks like another group's caption.
  ASSERT_TRUE(Store().SaveUserGroup("Team (Users: 1, Policy: Audit All)", "Audit All", "", {"corp\\fay"},
                                    {"Domain User"}, {"CORP"}));
  // This group's caption is exactly the name of the first group, so a lookup by caption text could
  // take one for the other.
  ASSERT_TRUE(Store().SaveUserGroup("Team", "Audit All", "", {"corp\\gus"}, {"Domain User"}, {"CORP"}));
  ShowView();
  // The name already ends like a caption, and the view adds the real count and policy behind it.
  // Cutting at the first bracket would give "Team", the wrong group.
  const QString tricky = "Team (Users: 1, Policy: Audit All) (Users: 1, Policy: Audit All)";
  SelectRow(FindRow(tricky));
  ScopedMessageBoxAnswers boxes;
  WithDialog<CTovikDlgUMUGAddNewGroup>([&] { Click(CTovikUserGroupView::kModify); }, [&](CTovikDlgUMUGAddNewGroup* d) {
    EXPECT_EQ(Child<QLineEdit>(d, 1236)->text(), "Team (Users: 1, Policy: Audit All)");
    EXPECT_EQ(MemberTexts(d), QStringList{"corp\\fay|CORP|Domain User"});
    EXPECT_TRUE(Child<QPushButton>(d, 1289)->isEnabled());
  });
  // The stored name is shown as it is, without the typing filter's message.
  EXPECT_TRUE(boxes.shown().empty());
  SelectRow(FindRow(tricky, "corp\\fay"));
  {
    // Yes is meant for the removal question alone, so these answers live in a scope of their own,
    // after the outer list was found empty.
    ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
    Click(CTovikUserGroupView::kRemove);
  }
  // Team and its member gus are still there, so the removal took the selected row's group. Names
  // saved directly through the store keep their capitals, unlike those entered in the dialog.
  EXPECT_EQ(Column("SELECT Group_Name FROM Settings_UserGroup ORDER BY rowid"),
            (std::vector<std::string>{"Default User Group", "Team"}));
  EXPECT_EQ(Column("SELECT User_Name FROM Settings_UserNames"), std::vector<std::string>{"corp\\gus"});
}

}  // namespace
