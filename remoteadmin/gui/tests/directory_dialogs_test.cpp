// The object picker and the container dialog, clicked offscreen against the
// test slapd (remoteadmin/tests/support/PickerDirectory.h), and the
// remote-administration pickers going through them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "remoteadmin/DirectoryPickerSearch.h"
#include "remoteadmin/SelectComputerNetwork.h"
#include "remoteadmin/TovikADManagement.h"
#include "remoteadmin/gui/AddOuContainerUsers.h"
#include "remoteadmin/gui/DirectoryDialogs.h"
#include "remoteadmin/gui/ObjPickerDlg.h"
#include "remoteadmin/tests/support/PickerDirectory.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// Acts on the next modal dialog of type T (the picker itself may be the
// active modal widget meanwhile).
template <typename T>
void WhenModal(std::function<void(T*)> act) {
  // Must be called before the action that opens the dialog, since that action blocks in its own
  // event loop; the timer fires inside that loop. Whatever `act` captures by reference has to live
  // until then.
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, act] {
    auto* found = qobject_cast<T*>(QApplication::activeModalWidget());
    // Looks every 10 ms, up to 2000 times, so about 20 seconds. The type check passes over another
    // modal dialog, such as a picker that is still active while its login dialog is awaited. If no
    // such dialog has come by the last look, `act` is not run.
    if ((found == nullptr || !found->isVisible()) && ++*tries < 2000) return;
    // Stopped before `act` runs, because `act` may open further dialogs whose event loops would
    // let this timer fire again.
    timer->stop();
    timer->deleteLater();
    if (found != nullptr) act(found);
  });
  timer->start(10);
}

template <typename T>
T* Child(QWidget* parent, const char* name) {
  // Searches all descendants by object name. A missing child is recorded as a failure under its
  // name, and null is returned.
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The login dialog: types the account and presses OK, or Cancel.
void AnswerLogin(const QString& user, const QString& password, std::vector<QString>* targets = nullptr,
                 bool cancel = false) {
  // Only arms the answer and returns at once, so the account is captured by value. `targets` is a
  // pointer, and its vector must outlive the login dialog.
  WhenModal<CTovikDlgLogin>([=](CTovikDlgLogin* login) {
    // This label carries the domain that the login is for; the tests compare it with the domain as
    // it was chosen or typed.
    if (targets != nullptr) targets->push_back(login->findChild<QLabel*>("id1444")->text());
    // The person types while the wait cursor is off.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    if (cancel) {
      QTest::mouseClick(Child<QPushButton>(login, "IDCANCEL"), Qt::LeftButton);
      return;
    }
    Child<QLineEdit>(login, "id1339")->setText(user);
    Child<QLineEdit>(login, "id1340")->setText(password);
    QTest::mouseClick(Child<QPushButton>(login, "id1341"), Qt::LeftButton);
  });
}

// Reads the rows from top to bottom as they stand now, so the result also shows the sort order.
std::vector<QString> Column(QTreeWidget* list, int column) {
  std::vector<QString> out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(column));
  return out;
}

// The texts come in the order in which the boxes were shown, which lets a test check the whole
// sequence of messages at once.
std::vector<QString> Texts(const ScopedMessageBoxAnswers& boxes) {
  std::vector<QString> out;
  for (const auto& shown : boxes.shown()) out.push_back(shown.text);
  return out;
}

void ChooseDomain(QComboBox* box, const QString& domain) {
  // findText matches the whole text and its case here, so "corp" would not find "CORP"; a test
  // that wants another spelling types it with setEditText. A failed ASSERT leaves only this
  // helper, not the test that called it.
  const int index = box->findText(domain);
  ASSERT_GE(index, 0) << domain.toStdString();
  box->setCurrentIndex(index);
}

// All tests of the suite share one test directory, while each test gets its own network_ object.
class DirectoryDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The application is set up before the directory and before any test builds a widget, which Qt
    // requires.
    guitest::App();
    directory_ = new pickertest::PickerDirectory();
  }
  static void TearDownTestSuite() {
    delete directory_;
    directory_ = nullptr;
  }
  // A fatal failure here skips the test body, so a directory that did not start is reported once
  // with its error rather than as many failed searches.
  void SetUp() override { ASSERT_TRUE(directory_->ok()) << directory_->error(); }
  // InstallDirectoryDialogs is given a pointer to network_, which dies with the fixture object.
  // Clearing the hook after every test keeps the next one from reaching a network that is gone.
  void TearDown() override { SetDirectoryDialogs(nullptr); }

  static inline pickertest::PickerDirectory* directory_ = nullptr;
  CSelectComputerNetwork network_;
};

// Nearly everything happens inside exec: the armed function works the picker, and its last click
// on OK ends the dialog. The results are read from the dialog object afterwards.
TEST_F(DirectoryDialogsTest, PickerLogsOnListsKindsSortsAndReturnsTheChosenRows) {
  ScopedMessageBoxAnswers boxes;
  std::vector<QString> loginTargets;
  CObjPickerDlg dialog(nullptr, &network_);
  dialog.SetSearch({"user", "group", "computer", "contact"});
  dialog.multipleSelection = true;
  // Chooses between the two Find buttons: id1357 for common names, as here, and id1518 for account
  // names, which is the choice when this is left alone.
  dialog.commonNameSearch = true;
  WhenModal<CObjPickerDlg>([&](CObjPickerDlg* picker) {
    auto* domain = Child<QComboBox>(picker, "id1222");
    auto* find = Child<QPushButton>(picker, "id1357");
    auto* list = Child<QTreeWidget>(picker, "id1519");
    auto* ok = Child<QPushButton>(picker, "IDOK");
    // The placeholder does not count as a domain, so the first Find brings "Please enter domain
    // name." and no login dialog.
    EXPECT_EQ(domain->currentText(), "-Select-");
    EXPECT_TRUE(find->isVisible());
    EXPECT_FALSE(Child<QPushButton>(picker, "id1518")->isVisible());
    EXPECT_FALSE(Child<QWidget>(picker, "id1520")->isVisible());
    EXPECT_FALSE(ok->isEnabled());

    // No domain chosen.
    QTest::mouseClick(find, Qt::LeftButton);
    ChooseDomain(domain, "CORP");
    // The anonymous search is refused: the login dialog names the domain.
    AnswerLogin("admin", pickertest::kAdminPassword, &loginTargets);
    // The click returns only when the search has ended, and the login dialog opens within it. That
    // is why the answer is armed on the line above.
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_EQ(picker->GetBindAccount(), "CORP\\admin");
    EXPECT_EQ(picker->GetLdapServer().toStdString(), directory_->CorpServer());

    // The rows are already in order by name before any header is clicked, with case ignored and
    // the classes mixed.
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"admin", "erin", "Frank Ford", "Gina Gale", "Ops", "SRV1"}));
    std::vector<int> kinds;
    // Each row keeps its kind number in the first column's user data. Side by side with the class
    // column, 4 goes with user, 28 with contact, 6 with group and 3 with computer.
    for (int i = 0; i < list->topLevelItemCount(); ++i) kinds.push_back(list->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    EXPECT_EQ(kinds, (std::vector<int>{4, 4, 4, 28, 6, 3}));
    EXPECT_EQ(Column(list, 1), (std::vector<QString>{"user", "user", "user", "contact", "group", "computer"}));
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());

    // Header clicks: up, then down on the same column; another column sorts
    // up and takes the arrow.
    QHeaderView* header = list->header();
    // The section positions are relative to the header's viewport, so the clicks must go to that
    // viewport and not to the header itself.
    const QPoint classHeader(header->sectionViewportPosition(1) + 5, header->height() / 2);
    const QPoint nameHeader(header->sectionViewportPosition(0) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, classHeader);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(Column(list, 1).front(), "computer");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, classHeader);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(Column(list, 1).front(), "user");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Case does not count: "erin" before "Frank Ford"; rows keep their kinds.
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"admin", "erin", "Frank Ford", "Gina Gale", "Ops", "SRV1"}));
    // Row 4 is "Ops", a group, and still has kind 6 after three sorts, so the data moves together
    // with the text.
    EXPECT_EQ(list->topLevelItem(4)->data(0, Qt::UserRole).toInt(), 6);

    // OK without a row (the button itself stays disabled until one is chosen).
    picker->OnOkClicked();
    EXPECT_TRUE(picker->isVisible());
    list->topLevelItem(1)->setSelected(true);
    list->topLevelItem(4)->setSelected(true);
    EXPECT_TRUE(ok->isEnabled());
    guitest::SaveScreenshot(picker, kShots, "object_picker_found");
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(Texts(boxes), (std::vector<QString>{"Please enter domain name.", "No item selected."}));
  for (const auto& shown : boxes.shown()) EXPECT_EQ(shown.icon, MsgIcon::kInformation);
  EXPECT_EQ(loginTargets, std::vector<QString>{"CORP"});
  EXPECT_EQ(dialog.windowTitle(), "Select Users");
  // The result lists run in parallel: index 0 is erin in all four (name, distinguished name, class
  // user, kind 4) and index 1 is Ops.
  EXPECT_EQ(dialog.names, (std::vector<std::string>{"erin", "Ops"}));
  EXPECT_EQ(dialog.distinguishedNames,
            (std::vector<std::string>{"cn=erin,ou=Users,dc=secure,dc=test", "cn=Ops,ou=Groups,dc=secure,dc=test"}));
  EXPECT_EQ(dialog.classes, (std::vector<std::string>{"user", "group"}));
  EXPECT_EQ(dialog.kinds, (std::vector<int>{4, 6}));
  EXPECT_EQ(dialog.GetDomainName(), "CORP");
  EXPECT_EQ(dialog.GetBindPassword(), pickertest::kAdminPassword);
}

TEST_F(DirectoryDialogsTest, PickerShowsComputersOnlyWhenOfferedAndRefusesAWrongPassword) {
  ScopedMessageBoxAnswers boxes;
  CObjPickerDlg dialog(nullptr, &network_);
  dialog.SetSearch({"user"});
  dialog.commonNameSearch = true;
  WhenModal<CObjPickerDlg>([&](CObjPickerDlg* picker) {
    auto* domain = Child<QComboBox>(picker, "id1222");
    auto* find = Child<QPushButton>(picker, "id1357");
    auto* list = Child<QTreeWidget>(picker, "id1519");
    // multipleSelection was not set, so only one row can be chosen.
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    ChooseDomain(domain, "CORP");
    // The refused logon leaves the list empty and does not end the picker; the next Find asks for
    // the account again.
    AnswerLogin("admin", "not-the-password");
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // An account typed with its domain is used as typed.
    AnswerLogin("CORP\\admin", pickertest::kAdminPassword);
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_EQ(picker->GetBindAccount(), "CORP\\admin");
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"admin", "erin", "Frank Ford"}));
    // Cancel in the login dialog: no message, nothing listed.
    AnswerLogin("", "", nullptr, /*cancel=*/true);
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // An address is no domain name.
    domain->setEditText("10.0.0.1");
    QTest::mouseClick(find, Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(picker, "IDCANCEL"), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  // Four Find clicks give only two messages, as the successful search and the cancelled login are
  // silent. ASSERT is used because the lines below index into the list.
  ASSERT_EQ(Texts(boxes), (std::vector<QString>{"Logon failure: unknown user name or bad password.",
                                                "Please enter domain name."}));
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_EQ(boxes.shown()[0].caption, "Select Users");
}

TEST_F(DirectoryDialogsTest, TitlesAndBannersFollowTheFirstClass) {
  struct Case {
    std::string cls;
    QString title;
    QString banner;
  };
  // Only the first class decides the wording. The contact row shows the general title, with a
  // banner of a single space.
  for (const Case& c : {Case{"group", "Select Group", "Add users from Group."},
                        Case{"computer", "Select File Server", "Add File Server from Domain."},
                        Case{"contact", "Select Directory Object", " "}}) {
    CObjPickerDlg dialog(nullptr, &network_);
    dialog.SetSearch({c.cls});
    WhenModal<CObjPickerDlg>([&](CObjPickerDlg* picker) {
      EXPECT_EQ(picker->windowTitle(), c.title);
      EXPECT_EQ(picker->banner().Text(), c.banner);
      // Account-name search: the other Find button.
      EXPECT_TRUE(Child<QPushButton>(picker, "id1518")->isVisible());
      EXPECT_FALSE(Child<QPushButton>(picker, "id1357")->isVisible());
      guitest::SaveScreenshot(picker, kShots, QString("object_picker_title_%1").arg(QString::fromStdString(c.cls)));
      // Ends the exec below; its result does not matter here. The function captures `c` by
      // reference, which holds because exec returns within the same pass of the loop.
      picker->reject();
    });
    dialog.exec();
  }
}

TEST_F(DirectoryDialogsTest, AccountNameSearchAsksTheServerFirstAndListsAccountNames) {
  ScopedMessageBoxAnswers boxes;
  // Without any class there is nothing to search for.
  CObjPickerDlg none(nullptr, &network_);
  // SetSearch was not called. A domain is chosen all the same, so that the missing class is the
  // only thing left to complain about.
  WhenModal<CObjPickerDlg>([&](CObjPickerDlg* picker) {
    ChooseDomain(Child<QComboBox>(picker, "id1222"), "CORP");
    QTest::mouseClick(Child<QPushButton>(picker, "id1518"), Qt::LeftButton);
    picker->reject();
  });
  none.exec();

  CObjPickerDlg dialog(nullptr, &network_);
  // "computer" comes first and so gives the title "Select File Server", although users are
  // searched for and listed too.
  dialog.SetSearch({"computer", "user"});
  WhenModal<CObjPickerDlg>([&](CObjPickerDlg* picker) {
    auto* list = Child<QTreeWidget>(picker, "id1519");
    // A domain without a directory entry has no server.
    Child<QComboBox>(picker, "id1222")->setEditText("NOWHERE");
    // No login answer is armed for this click: the lookup of the domain's server must fail before
    // an account is asked for.
    QTest::mouseClick(Child<QPushButton>(picker, "id1518"), Qt::LeftButton);
    ChooseDomain(Child<QComboBox>(picker, "id1222"), "CORP");
    AnswerLogin("admin", pickertest::kAdminPassword);
    QTest::mouseClick(Child<QPushButton>(picker, "id1518"), Qt::LeftButton);
    // Account names are listed here, so the computer appears as "SRV1$" where the common-name
    // search showed "SRV1".
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"admin", "erin", "Frank Ford", "SRV1$"}));
    list->topLevelItem(3)->setSelected(true);
    guitest::SaveScreenshot(picker, kShots, "object_picker_computers");
    QTest::mouseClick(Child<QPushButton>(picker, "IDOK"), Qt::LeftButton);
  });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(dialog.windowTitle(), "Select File Server");
  EXPECT_EQ(dialog.names, std::vector<std::string>{"SRV1$"});
  EXPECT_EQ(dialog.kinds, std::vector<int>{3});
  EXPECT_TRUE(dialog.ServerLookedUp());
  // `boxes` spans both dialogs: the first message comes from the one without classes, the second
  // from the unknown domain.
  ASSERT_EQ(Texts(boxes), (std::vector<QString>{"Please select object class.",
                                                "Error: 1355 The specified domain either does not exist or could "
                                                "not be contacted."}));
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kInformation);
  EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
}

TEST_F(DirectoryDialogsTest, PickersThroughTheHookReadGroupsWithThePickersAccount) {
  // Has to come before the Browse calls, which open the picker through this hook rather than
  // creating it themselves.
  InstallDirectoryDialogs(&network_);
  ScopedMessageBoxAnswers boxes;
  WhenModal<CObjPickerDlg>([&](CObjPickerDlg* picker) {
    EXPECT_EQ(picker->windowTitle(), "Select Users");
    auto* list = Child<QTreeWidget>(picker, "id1519");
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    ChooseDomain(Child<QComboBox>(picker, "id1222"), "CORP");
    AnswerLogin("admin", pickertest::kAdminPassword);
    QTest::mouseClick(Child<QPushButton>(picker, "id1357"), Qt::LeftButton);
    // Users and groups only: no computer, no contact.
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"admin", "erin", "Frank Ford", "Ops"}));
    list->topLevelItem(3)->setSelected(true);
    guitest::SaveScreenshot(picker, kShots, "object_picker_users_and_groups");
    QTest::mouseClick(Child<QPushButton>(picker, "IDOK"), Qt::LeftButton);
  });
  CTovikADManagement ad;
  std::vector<std::string> names;
  std::vector<std::string> paths;
  // The picker opens inside this call. A chosen group is replaced by its members in `names`, while
  // `paths` keeps the group itself.
  ad.BrowseUsersAndGroups(names, paths, nullptr);
  // Ops: its member erin, read with the account the picker logged on with.
  EXPECT_EQ(names, std::vector<std::string>{"erin"});
  // The path is built from the server that the picker found and the distinguished name of the
  // chosen group.
  EXPECT_EQ(paths, std::vector<std::string>{"LDAP://" + AdsPathServer(directory_->CorpServer()) +
                                            "/cn=Ops,ou=Groups,dc=secure,dc=test"});
  EXPECT_TRUE(boxes.shown().empty());

  // A single user from the anonymous directory: its logon name.
  WhenModal<CObjPickerDlg>([&](CObjPickerDlg* picker) {
    auto* list = Child<QTreeWidget>(picker, "id1519");
    ChooseDomain(Child<QComboBox>(picker, "id1222"), "OPEN");
    // No login answer is armed, since this directory accepts the anonymous search.
    QTest::mouseClick(Child<QPushButton>(picker, "id1357"), Qt::LeftButton);
    const std::vector<QString> found = Column(list, 0);
    const auto alice = std::find(found.begin(), found.end(), "Alice Archer");
    ASSERT_NE(alice, found.end());
    // The position in the column equals the row number, so the distance from the beginning selects
    // the right row.
    list->topLevelItem(static_cast<int>(alice - found.begin()))->setSelected(true);
    QTest::mouseClick(Child<QPushButton>(picker, "IDOK"), Qt::LeftButton);
  });
  std::vector<std::string> one;
  std::vector<std::string> onePath;
  ad.BrowseUser(one, onePath, nullptr);
  // The picker listed the common name "Alice Archer", but the caller gets the logon name.
  EXPECT_EQ(one, std::vector<std::string>{"alice"});
}

// Looks at direct children only and compares the whole text; null when none matches.
QTreeWidgetItem* FindItem(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0) == text) return parent->child(i);
  }
  return nullptr;
}

void ClickCheckBox(CCheckBoxTreeCtl* tree, QTreeWidgetItem* item) {
  // The row is scrolled into view first, because the click goes to a point in the viewport and a
  // row outside it could not be hit.
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->CheckBoxRect(item).center());
}

// Walks through the dialog's messages in the order a person could meet them, then checks two units
// and reads the users found. One ScopedMessageBoxAnswers collects the messages, so the order of
// the clicks fixes the expected list.
TEST_F(DirectoryDialogsTest, ContainersReturnTheUsersOfEachCheckedUnit) {
  ScopedMessageBoxAnswers boxes;
  std::vector<QString> loginTargets;
  CAddOuContainerUsers dialog(nullptr, &network_);
  WhenModal<CAddOuContainerUsers>([&](CAddOuContainerUsers* containers) {
    auto* domain = Child<QComboBox>(containers, "id1222");
    auto* find = Child<QPushButton>(containers, "id1223");
    auto* ok = Child<QPushButton>(containers, "id1325");
    CCheckBoxTreeCtl* tree = containers->tree();
    EXPECT_EQ(domain->currentText(), "-Select-");
    // The placeholder stands last in the list, after the real domains.
    EXPECT_EQ(domain->itemText(domain->count() - 1), "-Select-");
    QTest::mouseClick(find, Qt::LeftButton);  // "Please enter domain name."
    QTest::mouseClick(ok, Qt::LeftButton);    // "Please select the domain name."

    // Typed in lower case: the root is upper case, the users keep the case.
    domain->setEditText("corp");
    // A domain is now given but the tree is still empty, so OK asks for containers. Once the tree
    // is filled, OK with nothing checked gives the "No user found" message instead.
    QTest::mouseClick(ok, Qt::LeftButton);  // "Please select the Container(s)/Ous."
    AnswerLogin("admin", pickertest::kAdminPassword, &loginTargets);
    QTest::mouseClick(find, Qt::LeftButton);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "CORP");
    EXPECT_TRUE(root->isExpanded());
    std::vector<QString> top;
    for (int i = 0; i < root->childCount(); ++i) top.push_back(root->child(i)->text(0));
    // Sorted so that the order of the directory's answer does not matter. The comparison is
    // case-sensitive, which puts "branch" after the names with capitals.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<QString>{"Computers", "Groups", "Users", "branch"}));
    QTreeWidgetItem* users = FindItem(root, "Users");
    ASSERT_NE(users, nullptr);
    EXPECT_FALSE(users->isExpanded());
    // Unfolded by its own button, separate from the check box and the text, each of which the test
    // clicks on its own.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->ExpandButtonRect(users).center());
    EXPECT_TRUE(users->isExpanded());
    QTreeWidgetItem* staff = FindItem(users, "Staff");
    ASSERT_NE(staff, nullptr);

    // Nothing checked, or a unit without users.
    QTest::mouseClick(ok, Qt::LeftButton);  // "No user found in the selected Containers/OUs."
    // A click on the text neither checks nor selects.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(users).center());
    EXPECT_EQ(CTovikTreeCtrl::GetCheckImage(users), CTovikTreeCtrl::kUnchecked);
    ClickCheckBox(tree, users);
    // Staff lies below Users and is checked separately, because a checked unit does not check its
    // children.
    ClickCheckBox(tree, staff);
    EXPECT_EQ(CTovikTreeCtrl::GetCheckImage(users), CTovikTreeCtrl::kChecked);
    // Checking a unit leaves its parent and children alone.
    EXPECT_EQ(CTovikTreeCtrl::GetCheckImage(root), CTovikTreeCtrl::kUnchecked);
    guitest::SaveScreenshot(containers, kShots, "containers_checked");
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(Texts(boxes), (std::vector<QString>{"Please enter domain name.", "Please select the domain name.",
                                                "Please select the Container(s)/Ous.",
                                                "No user found in the selected Containers/OUs."}));
  for (const auto& shown : boxes.shown()) EXPECT_EQ(shown.caption, "Select Containers/OUs");
  // The login dialog names the domain as typed; only the tree's root is shown in upper case.
  EXPECT_EQ(loginTargets, std::vector<QString>{"corp"});
  std::vector<std::string> found = dialog.usersFound;
  // The order of the users is not part of the check. Capitals sort before small letters, so "Frank
  // Ford" comes before "admin".
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"corp\\Frank Ford", "corp\\admin", "corp\\erin"}));
  EXPECT_EQ(dialog.domainAtOk, "corp");
}

TEST_F(DirectoryDialogsTest, ContainersLoginCancelOrWrongPasswordLeavesAnEmptyTree) {
  ScopedMessageBoxAnswers boxes;
  InstallDirectoryDialogs(&network_);
  // Armed here but run only when PickContainerUsers, further down, opens the dialog.
  WhenModal<CAddOuContainerUsers>([&](CAddOuContainerUsers* containers) {
    auto* domain = Child<QComboBox>(containers, "id1222");
    auto* find = Child<QPushButton>(containers, "id1223");
    CCheckBoxTreeCtl* tree = containers->tree();
    ChooseDomain(domain, "CORP");
    AnswerLogin("", "", nullptr, /*cancel=*/true);
    // Cancelling leaves the tree empty and the dialog open, without a message.
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    // A later Find asks again.
    AnswerLogin("admin", "wrong");
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    // The anonymous directory needs no account.
    ChooseDomain(domain, "OPEN");
    // setCurrentIndex does not emit `activated`, which Qt sends only for a choice made by the
    // user. The test emits it to act as that person; the dialog empties its tree on such a choice.
    emit domain->activated(domain->currentIndex());
    QTest::mouseClick(find, Qt::LeftButton);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 4);
    // Another domain chosen in the list empties the tree.
    ChooseDomain(domain, "CORP");
    emit domain->activated(domain->currentIndex());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    guitest::SaveScreenshot(containers, kShots, "containers_empty");
    QTest::mouseClick(Child<QPushButton>(containers, "id1354"), Qt::LeftButton);
  });
  const std::shared_ptr<IDirectoryDialogs> dialogs = GetDirectoryDialogs();
  ContainerUsersResult result;
  // The dialog was closed with id1354, so the call reports false and `result` keeps no users.
  EXPECT_FALSE(dialogs->PickContainerUsers(nullptr, result));
  EXPECT_TRUE(result.users.empty());
  // Only the wrong password produced a message; the cancelled login and the anonymous search
  // produced none.
  ASSERT_EQ(Texts(boxes), std::vector<QString>{"Logon failure: unknown user name or bad password."});
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
}

}  // namespace
