// The server tree on real widgets: check marks along the tree by mouse and
// space bar, domains and computers loaded on first use (this machine, the
// test slapd's domain, this workgroup), and the login dialog of a computer
// that refuses the console (the test sshd).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <filesystem>
#include <iterator>
#include <map>

#include "dbwizard_widgets/TovikDlgLogin.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/directory/testing/SlapdFixture.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/ssh/HostKeys.h"
#include "platform/ssh/Sessions.h"
#include "platform/ssh/testing/SshdFixture.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/SshHost.h"
#include "settingsconsole/foundation/TovikTreeCtrl.h"

namespace {

namespace fs = std::filesystem;
using platform::directory::testing::SlapdFixture;
using platform::ssh::testing::SshdFixture;
using platform::ssh::testing::SshdOptions;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
constexpr int kLimitMs = 60000;

class TovikTreeCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    tree_ = std::make_unique<CTovikTreeCtrl>();
    // The owning dialog's images: 2 domain, 3 computer, 4 user.
    QStyle* style = tree_->style();
    tree_->ImageList() = {style->standardIcon(QStyle::SP_DirIcon), style->standardIcon(QStyle::SP_DirIcon),
                          style->standardIcon(QStyle::SP_DriveNetIcon), style->standardIcon(QStyle::SP_ComputerIcon),
                          style->standardIcon(QStyle::SP_DirHomeIcon)};
    tree_->resize(360, 320);
    tree_->show();
    QApplication::processEvents();
  }

  QTreeWidgetItem* Add(QTreeWidgetItem* parent, int image, const QString& text, qintptr data = 0) {
    QTreeWidgetItem* item = tree_->InsertItemWithImage(parent, image, -1, text, data);
    items_[text.toStdString()] = item;
    return item;
  }
  QTreeWidgetItem* Root() { return tree_->invisibleRootItem(); }

  void Click(const QPoint& point) {
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, point);
  }
  void ClickCheckBox(QTreeWidgetItem* item) {
    tree_->scrollToItem(item);
    Click(tree_->CheckBoxRect(item).center());
  }
  void ClickExpandButton(QTreeWidgetItem* item) {
    tree_->scrollToItem(item);
    Click(tree_->ExpandButtonRect(item).center());
  }
  void ClickLabel(QTreeWidgetItem* item) {
    tree_->scrollToItem(item);
    const QRect box = tree_->CheckBoxRect(item);
    Click(QPoint(box.right() + 30, box.center().y()));  // past the icon, on the text
  }
  void Space() {
    QTest::keyPress(tree_.get(), Qt::Key_Space);
    QTest::keyRelease(tree_.get(), Qt::Key_Space);
  }
  bool Loaded() { return guitest::WaitUntil([&] { return !tree_->IsLoading(); }, kLimitMs); }

  // "name:image" of the named items, in the order given.
  std::string States(std::initializer_list<const char*> names) {
    std::string out;
    for (const char* name : names) {
      if (!out.empty()) out += ' ';
      out += std::string(name) + ":" + std::to_string(CTovikTreeCtrl::GetCheckImage(items_.at(name)));
    }
    return out;
  }
  // Other tests running beside this one make and remove throw-away
  // accounts ("varnel-…") meanwhile: this machine's accounts are compared
  // without them.
  static bool MadeByATest(const std::string& name) { return name.rfind("varnel-", 0) == 0; }
  static std::vector<std::string> ChildTexts(QTreeWidgetItem* item) {
    std::vector<std::string> out;
    for (int i = 0; i < item->childCount(); ++i) {
      const std::string text = item->child(i)->text(0).toStdString();
      if (!MadeByATest(text)) out.push_back(text);
    }
    return out;
  }
  // What a picker reads on OK: the checked items under `item`.
  static std::vector<std::string> CheckedChildren(QTreeWidgetItem* item) {
    std::vector<std::string> out;
    for (int i = 0; i < item->childCount(); ++i) {
      const std::string text = item->child(i)->text(0).toStdString();
      if (CTovikTreeCtrl::GetCheckImage(item->child(i)) == CTovikTreeCtrl::kChecked && !MadeByATest(text)) {
        out.push_back(text);
      }
    }
    return out;
  }
  static std::vector<std::string> ThisMachinesAccounts() {
    std::vector<std::string> users;
    EXPECT_TRUE(OpenRemoteHost("localhost")->EnumUsers(users));
    std::erase_if(users, MadeByATest);
    return users;
  }

  // A domain D with computers A (a1, a2) and B (b1, b2), and a lone T.
  void BuildFixedTree() {
    QTreeWidgetItem* d = Add(Root(), 2, "D");
    QTreeWidgetItem* a = Add(d, 3, "A");
    Add(a, 4, "a1");
    Add(a, 4, "a2");
    QTreeWidgetItem* b = Add(d, 3, "B");
    Add(b, 4, "b1");
    Add(b, 4, "b2");
    Add(Root(), 3, "T");
    tree_->expandAll();
    QApplication::processEvents();
  }
  // The states of every item of the fixed tree.
  std::string FixedTreeStates() { return States({"D", "A", "a1", "a2", "B", "b1", "b2", "T"}); }

  // One step of a walk over the fixed tree's boxes: why, the item it toggles, FixedTreeStates after it.
  struct Step {
    const char* what;
    const char* item;
    const char* expected;
  };

  platform::paths::TestSysRoot root_;
  std::unique_ptr<CTovikTreeCtrl> tree_;
  std::map<std::string, QTreeWidgetItem*> items_;
};

TEST_F(TovikTreeCtrlTest, InsertsAtTheEndOfTheParentWithImagesDataAndAnEmptyBox) {
  EXPECT_EQ(tree_->InsertItemWithImage(nullptr, 3, -1, "lost", 0), nullptr);
  EXPECT_EQ(tree_->topLevelItemCount(), 0);
  QTreeWidgetItem* first = Add(Root(), 2, "CORP", CTovikTreeCtrl::kDomainNode);
  QTreeWidgetItem* second = Add(Root(), 3, "FS01", CTovikTreeCtrl::kComputerNode);
  QTreeWidgetItem* child = tree_->InsertItemWithImage(second, 4, 2, "alice", 0);
  QTreeWidgetItem* noIcon = tree_->InsertItemWithImage(second, 9, -1, "bob", 7);
  EXPECT_EQ(tree_->topLevelItem(0), first);
  EXPECT_EQ(tree_->topLevelItem(1), second);
  EXPECT_EQ(ChildTexts(second), (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(CTovikTreeCtrl::GetItemData(first), 222);
  EXPECT_EQ(CTovikTreeCtrl::GetItemData(noIcon), 7);
  for (QTreeWidgetItem* item : {first, second, child, noIcon}) {
    EXPECT_EQ(CTovikTreeCtrl::GetCheckImage(item), CTovikTreeCtrl::kUnchecked);
  }
  EXPECT_FALSE(child->icon(0).isNull());
  EXPECT_TRUE(noIcon->icon(0).isNull()) << "an image the list does not have";
  // Nodes that load on first use can be opened before they have children.
  EXPECT_EQ(first->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  EXPECT_EQ(CTovikTreeCtrl::GetItemData(child), 0);
}

TEST_F(TovikTreeCtrlTest, ClicksOnCheckBoxesKeepParentsAndChildrenConsistent) {
  BuildFixedTree();
  const Step steps[] = {
      {"a child checked: its parent and the domain partly checked", "a1", "D:3 A:3 a1:2 a2:1 B:1 b1:1 b2:1 T:1"},
      {"the last child of A: A checked, D still partly", "a2", "D:3 A:2 a1:2 a2:2 B:1 b1:1 b2:1 T:1"},
      {"B with its children: every ancestor checked", "B", "D:2 A:2 a1:2 a2:2 B:2 b1:2 b2:2 T:1"},
      // A partly checked child counts as not unchecked for its parent.
      {"a child of a full parent cleared: parent partly, domain checked", "a1", "D:2 A:3 a1:1 a2:2 B:2 b1:2 b2:2 T:1"},
      {"the last checked child cleared: parent cleared", "a2", "D:3 A:1 a1:1 a2:1 B:2 b1:2 b2:2 T:1"},
      {"a domain with an unchecked child: whole subtree checked", "D", "D:2 A:2 a1:2 a2:2 B:2 b1:2 b2:2 T:1"},
      {"a fully checked domain: whole subtree cleared", "D", "D:1 A:1 a1:1 a2:1 B:1 b1:1 b2:1 T:1"},
      {"a lone first-level item checked", "T", "D:1 A:1 a1:1 a2:1 B:1 b1:1 b2:1 T:2"},
      {"and cleared", "T", "D:1 A:1 a1:1 a2:1 B:1 b1:1 b2:1 T:1"},
      {"a2 checked again: A partly checked", "a2", "D:3 A:3 a1:1 a2:2 B:1 b1:1 b2:1 T:1"},
      {"a partly checked parent is checked whole", "A", "D:3 A:2 a1:2 a2:2 B:1 b1:1 b2:1 T:1"},
  };
  for (const Step& step : steps) {
    if (std::string(step.item) == "D" && std::string(step.expected).rfind("D:1", 0) == 0) {
      // Clearing takes the bold state with it.
      for (const char* name : {"D", "A", "a1"}) CTovikTreeCtrl::SetItemBold(items_.at(name), true);
    }
    ClickCheckBox(items_.at(step.item));
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(FixedTreeStates(), step.expected) << step.what;
    EXPECT_EQ(tree_->currentItem(), items_.at(step.item)) << "the clicked item is selected";
    if (std::string(step.expected).rfind("D:1 A:1", 0) == 0) {
      for (const char* name : {"D", "A", "a1"}) EXPECT_FALSE(CTovikTreeCtrl::IsItemBold(items_.at(name))) << name;
    }
  }
  guitest::SaveScreenshot(tree_.get(), kShots, "servertree_checks");

  // The label and the space right of it select, and change no box.
  const std::string before = FixedTreeStates();
  ClickLabel(items_.at("b1"));
  EXPECT_EQ(tree_->currentItem(), items_.at("b1"));
  const QRect cell = tree_->visualItemRect(items_.at("B"));
  Click(QPoint(cell.right() - 4, cell.center().y()));
  EXPECT_EQ(tree_->currentItem(), items_.at("B"));
  EXPECT_EQ(FixedTreeStates(), before);
  EXPECT_TRUE(tree_->hasFocus());

  // The expand button folds and unfolds, and changes no box either.
  ClickExpandButton(items_.at("A"));
  EXPECT_FALSE(items_.at("A")->isExpanded());
  ClickExpandButton(items_.at("A"));
  EXPECT_TRUE(items_.at("A")->isExpanded());
  EXPECT_EQ(FixedTreeStates(), before);

  // A double click on a check box toggles it twice; on the item it folds.
  QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, {}, tree_->CheckBoxRect(items_.at("b2")).center());
  EXPECT_EQ(FixedTreeStates(), before);
  const QRect b = tree_->CheckBoxRect(items_.at("B"));
  QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, {}, QPoint(b.right() + 30, b.center().y()));
  EXPECT_FALSE(items_.at("B")->isExpanded());
  EXPECT_EQ(FixedTreeStates(), before);

  // What a picker reads back on OK.
  EXPECT_EQ(CheckedChildren(items_.at("A")), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(CheckedChildren(items_.at("D")), (std::vector<std::string>{"A"}));
}

TEST_F(TovikTreeCtrlTest, TheSpaceBarTogglesTheSelectedItemAndAdjustsOnlyItsParent) {
  BuildFixedTree();
  const Step steps[] = {
      {"a child checked: only its parent follows", "a1", "D:1 A:3 a1:2 a2:1 B:1 b1:1 b2:1 T:1"},
      {"cleared again: the parent with it", "a1", "D:1 A:1 a1:1 a2:1 B:1 b1:1 b2:1 T:1"},
      {"a computer checked: its accounts keep their boxes", "A", "D:3 A:2 a1:1 a2:1 B:1 b1:1 b2:1 T:1"},
      {"a domain with unchecked children: all checked", "D", "D:2 A:2 a1:2 a2:2 B:2 b1:2 b2:2 T:1"},
      {"a checked child of a full parent cleared: parent partly", "b2", "D:2 A:2 a1:2 a2:2 B:3 b1:2 b2:1 T:1"},
      // Only unchecked children count: a partly checked one does not.
      {"a checked domain whose children are checked or partly: all cleared", "D",
       "D:1 A:1 a1:1 a2:1 B:1 b1:1 b2:1 T:1"},
      {"an unchecked domain: all checked", "D", "D:2 A:2 a1:2 a2:2 B:2 b1:2 b2:2 T:1"},
      {"a fully checked domain: all cleared", "D", "D:1 A:1 a1:1 a2:1 B:1 b1:1 b2:1 T:1"},
      {"a lone first-level item is checked", "T", "D:1 A:1 a1:1 a2:1 B:1 b1:1 b2:1 T:2"},
      {"and cleared", "T", "D:1 A:1 a1:1 a2:1 B:1 b1:1 b2:1 T:1"},
  };
  for (const Step& step : steps) {
    tree_->setCurrentItem(items_.at(step.item));
    tree_->setFocus();
    Space();
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(FixedTreeStates(), step.expected) << step.what;
  }
  // A partly checked item steps to cleared.
  tree_->setCurrentItem(items_.at("a1"));
  CTovikTreeCtrl::SetCheckImage(items_.at("a1"), CTovikTreeCtrl::kPartlyChecked);
  Space();
  EXPECT_EQ(States({"A", "a1"}), "A:1 a1:1");
  // No selected item: nothing.
  tree_->setCurrentItem(nullptr);
  Space();
  EXPECT_EQ(FixedTreeStates(), "D:1 A:1 a1:1 a2:1 B:1 b1:1 b2:1 T:1");
}

TEST_F(TovikTreeCtrlTest, ThisMachinesAccountsAreListedUnderItOnFirstUse) {
  const std::vector<std::string> accounts = ThisMachinesAccounts();
  const QString self = QString::fromStdString(platform::net::ShortHostName());
  ASSERT_FALSE(self.isEmpty());
  QTreeWidgetItem* computer = Add(Root(), 3, self, CTovikTreeCtrl::kComputerNode);

  // The label only selects.
  ClickLabel(computer);
  EXPECT_FALSE(tree_->IsLoading());
  EXPECT_EQ(computer->childCount(), 0);

  // The expand button reads the accounts off the window's thread and opens
  // the node; the box stays as it was.
  ClickExpandButton(computer);
  EXPECT_TRUE(tree_->IsLoading()) << "the click returns before the list is read";
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(ChildTexts(computer), accounts);
  EXPECT_TRUE(computer->isExpanded());
  EXPECT_EQ(CTovikTreeCtrl::GetCheckImage(computer), CTovikTreeCtrl::kUnchecked);
  for (int i = 0; i < computer->childCount(); ++i) {
    EXPECT_EQ(CTovikTreeCtrl::GetItemData(computer->child(i)), 0);
    EXPECT_FALSE(computer->child(i)->icon(0).isNull());
  }

  // The check box of a loaded computer checks its accounts without reading
  // them again.
  ClickCheckBox(computer);
  EXPECT_FALSE(tree_->IsLoading());
  EXPECT_EQ(CheckedChildren(computer), accounts);
  EXPECT_EQ(CTovikTreeCtrl::GetCheckImage(computer), CTovikTreeCtrl::kChecked);
  guitest::SaveScreenshot(tree_.get(), kShots, "servertree_local_accounts");

  // A node of computers loads each computer's accounts on its check box.
  QTreeWidgetItem* computers = Add(Root(), 2, "Computers", CTovikTreeCtrl::kComputersParentNode);
  QTreeWidgetItem* first = Add(computers, 3, "localhost");
  QTreeWidgetItem* second = Add(computers, 3, self);
  ClickCheckBox(computers);
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(CheckedChildren(first), accounts);
  EXPECT_EQ(CheckedChildren(second), accounts);
  EXPECT_EQ(CheckedChildren(computers), (std::vector<std::string>{"localhost", self.toStdString()}));
  EXPECT_FALSE(computers->isExpanded()) << "the check box does not open the node";
}

// The tree owns its readers: gone with a load still running, it leaves no
// thread of its own behind.
TEST_F(TovikTreeCtrlTest, ATreeClosedDuringALoadLeavesNoReaderRunning) {
  const QString self = QString::fromStdString(platform::net::ShortHostName());
  QTreeWidgetItem* computer = Add(Root(), 3, self, CTovikTreeCtrl::kComputerNode);
  auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
  };
  const auto before = threads();
  ClickExpandButton(computer);
  ASSERT_TRUE(tree_->IsLoading());
  tree_.reset();
  EXPECT_LE(threads(), before);
  QApplication::processEvents();  // the result, come late, finds no tree
}

TEST_F(TovikTreeCtrlTest, DomainsGetTheirComputersOnceOnFirstUse) {
  SlapdFixture slapd;
  ASSERT_TRUE(slapd.ok()) << slapd.error();
  ASSERT_TRUE(slapd.ConfigureDomains());
  std::string workgroup;
  ASSERT_TRUE(OpenRemoteHost("localhost")->QueryWorkgroup(workgroup));
  ASSERT_TRUE(platform::registry::WriteDword(std::string(kRemoteHostsKey) + "\\fs07", "SshPort", 22));

  QTreeWidgetItem* corp = Add(Root(), 2, "CORP", CTovikTreeCtrl::kDomainNode);
  QTreeWidgetItem* local = Add(Root(), 2, QString::fromStdString(workgroup), CTovikTreeCtrl::kDomainNode);
  QTreeWidgetItem* none = Add(Root(), 2, "NOWHERE", CTovikTreeCtrl::kDomainNode);

  // The check box of a directory domain loads its computers and checks them.
  ClickCheckBox(corp);
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(ChildTexts(corp), (std::vector<std::string>{"FS01", "FS02"}));
  EXPECT_EQ(CheckedChildren(corp), (std::vector<std::string>{"FS01", "FS02"}));
  EXPECT_FALSE(corp->isExpanded());

  // The expand button of this workgroup loads this host and the administered
  // hosts, and opens it.
  ClickExpandButton(local);
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(ChildTexts(local), (std::vector<std::string>{platform::net::ShortHostName(), "fs07"}));
  EXPECT_TRUE(local->isExpanded());
  EXPECT_EQ(CheckedChildren(local), std::vector<std::string>{});
  EXPECT_EQ(CTovikTreeCtrl::GetItemData(local->child(0)), 0) << "loaded computers load nothing themselves";

  // A loaded domain is not read again: the click ends at once.
  ASSERT_TRUE(platform::registry::WriteDword(std::string(kRemoteHostsKey) + "\\fs08", "SshPort", 22));
  ClickExpandButton(local);
  EXPECT_FALSE(tree_->IsLoading());
  EXPECT_FALSE(local->isExpanded());
  ClickExpandButton(local);
  EXPECT_TRUE(local->isExpanded());
  EXPECT_EQ(ChildTexts(local).size(), 2u);

  // A domain that can't be read gets no children and loses its button.
  ClickExpandButton(none);
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(none->childCount(), 0);
  EXPECT_EQ(none->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

  corp->setExpanded(true);
  QApplication::processEvents();
  guitest::SaveScreenshot(tree_.get(), kShots, "servertree_domains");
}

TEST_F(TovikTreeCtrlTest, AComputerThatRefusesTheConsoleAsksForAnAccount) {
  SshdFixture sshd(SshdOptions{true, true, true});
  if (!sshd.ok() && sshd.error().find("sshd is not installed") != std::string::npos) GTEST_SKIP() << sshd.error();
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  if (sshd.passwordUser().empty()) GTEST_SKIP() << sshd.passwordSkipReason();
  ASSERT_TRUE(sshd.RegisterRemoteHost(sshd.address()).ok());
  // Without the console's key its own logon is refused.
  fs::remove(platform::ssh::ClientKeyPath());
  const platform::ssh::Endpoint endpoint{sshd.address(), sshd.port()};
  const QString host = QString::fromStdString(sshd.address());
  QTreeWidgetItem* computer = Add(Root(), 3, host, CTovikTreeCtrl::kComputerNode);

  enum class Via { kCheckBox, kSpace };
  struct Case {
    const char* what;
    Via via;
    bool cancel;
    std::string password;
    bool loaded;
    bool box;
  } cases[] = {
      {"Cancel", Via::kCheckBox, true, "", false, false},
      {"Cancel after the space bar", Via::kSpace, true, "", false, false},
      {"a wrong password", Via::kCheckBox, false, sshd.password() + "x", false, true},
      {"the account's password", Via::kCheckBox, false, sshd.password(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedMessageBoxAnswers answers;
    QString shownTarget;
    bool asked = false;
    guitest::OnNextModal(
        [&](QWidget* modal) {
          auto* login = qobject_cast<CTovikDlgLogin*>(modal);
          if (login == nullptr) return;
          asked = true;
          shownTarget = login->findChild<QLabel*>("id1444")->text();
          if (c.cancel) {
            guitest::SaveScreenshot(login, kShots, "servertree_login");
            QTest::mouseClick(login->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
            return;
          }
          QTest::keyClicks(login->findChild<QLineEdit*>("id1339"), QString::fromStdString(sshd.passwordUser()));
          QTest::keyClicks(login->findChild<QLineEdit*>("id1340"), QString::fromStdString(c.password));
          QTest::mouseClick(login->findChild<QPushButton*>("id1341"), Qt::LeftButton);
        },
        kLimitMs);
    if (c.via == Via::kSpace) {
      tree_->setCurrentItem(computer);
      tree_->setFocus();
      Space();
    } else {
      ClickCheckBox(computer);
    }
    ASSERT_TRUE(Loaded());
    EXPECT_TRUE(asked);
    EXPECT_EQ(shownTarget, host);
    EXPECT_EQ(computer->childCount() > 0, c.loaded);
    EXPECT_EQ(platform::ssh::HasHostSession(endpoint), c.loaded) << "only OK with the right account connects";
    ASSERT_EQ(answers.shown().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(answers.shown()[0].caption, "Add User");
      EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kError);
      EXPECT_TRUE(answers.shown()[0].text.startsWith("Error: 1326 ")) << answers.shown()[0].text.toStdString();
      EXPECT_FALSE(answers.shown()[0].text.contains(QString::fromStdString(c.password)));
    }
    if (!c.loaded) {
      EXPECT_EQ(CTovikTreeCtrl::GetCheckImage(computer), CTovikTreeCtrl::kUnchecked) << "the box is unchanged";
    }
  }
  // The far host is this machine: its accounts, all checked by the click.
  EXPECT_EQ(CheckedChildren(computer), ThisMachinesAccounts());
  EXPECT_EQ(CTovikTreeCtrl::GetCheckImage(computer), CTovikTreeCtrl::kChecked);
  computer->setExpanded(true);
  QApplication::processEvents();
  guitest::SaveScreenshot(tree_.get(), kShots, "servertree_remote_accounts");
  platform::ssh::CloseHost(endpoint);
}

}  // namespace
