// The folder picker on another host, through the remote-host interface over
// the test sshd: the host's disks and folders, a folder made there, and the
// login dialog when the host refuses the console's own logon.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include <gtest/gtest.h>

#include "gui/MessageBoxHelper.h"
#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/TovikDlgLogin.h"
#include "dbwizard_widgets/TovikDlgSelectPath.h"
#include "dbwizard_widgets/tests/WidgetsTestSupport.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/ssh/HostKeys.h"
#include "platform/ssh/testing/SshdFixture.h"

namespace {

namespace fs = std::filesystem;
using platform::ssh::testing::SshdFixture;
using platform::ssh::testing::SshdOptions;
using widgetstest::App;

class RemoteSelectPathTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }

  // The picker over the host the fixture serves.
  void Open(const SshdFixture& sshd) {
    dialog_ = std::make_unique<CTovikDlgSelectPath>();
    // The server is named before the dialog opens. open() returns at once, unlike exec(), so the
    // test can go on to drive the dialog itself.
    dialog_->SetServerName(QString::fromStdString(sshd.address()));
    dialog_->open();
    // The tree belongs to the dialog, so this pointer is good only until dialog_ is replaced or
    // destroyed.
    tree_ = dialog_->findChild<QTreeWidget*>("id1053");
  }
  bool Expand(QTreeWidgetItem* item) {
    // Expanding an item that is already open changes nothing and would start no read, so waiting
    // for one would run into the timeout.
    if (item->isExpanded() && item->childCount() > 0) return true;
    // The spy exists before the item is expanded, so a read that finishes within setExpanded is
    // counted too; otherwise wait() gives it 30 seconds and returns false on timeout.
    QSignalSpy read(dialog_.get(), &CTovikDlgSelectPath::readFinished);
    item->setExpanded(true);
    return read.count() > 0 || read.wait(30000);
  }
  static QTreeWidgetItem* Child(QTreeWidgetItem* item, const std::string& text) {
    // Looks only at direct children that are already in the tree, so the item has to be expanded
    // first; null means no such name.
    for (int i = 0; i < item->childCount(); ++i) {
      if (item->child(i)->text(0).toStdString() == text) return item->child(i);
    }
    return nullptr;
  }

  // Declared before dialog_, so it is set up earlier and outlives the dialog.
  platform::paths::TestSysRoot root_;
  std::unique_ptr<CTovikDlgSelectPath> dialog_;
  QTreeWidget* tree_ = nullptr;
};

// A macro because GTEST_SKIP and ASSERT_TRUE return from the function they stand in; inside a
// helper they would leave only the helper and the test would run on. Only a missing sshd skips,
// any other start failure fails the test.
#define START_SSHD(sshd)                                                                                     \
  if (!(sshd).ok() && (sshd).error().find("sshd is not installed") != std::string::npos) GTEST_SKIP() << (sshd).error(); \
  ASSERT_TRUE((sshd).ok()) << (sshd).error();                                                               \
  ASSERT_TRUE((sshd).RegisterRemoteHost((sshd).address()).ok())

TEST_F(RemoteSelectPathTest, MakesAFolderOnTheHostAndReturnsItsPathThere) {
  SshdFixture sshd;
  START_SSHD(sshd);
  // The test sshd serves this machine's own files, so the target can be made and later checked
  // with plain file system calls.
  const fs::path target = fs::path(sshd.farRoot()) / "SQLData";
  fs::create_directories(target);
  Open(sshd);
  QTreeWidgetItem* item = tree_->topLevelItem(0);
  ASSERT_TRUE(Expand(item));
  item = Child(item, "/");
  ASSERT_NE(item, nullptr) << "the host's disks start with its root";
  // Each round expands the parent and then steps to the child. For a target /tmp/far/SQLData it
  // expands "/", "tmp" and "far" and ends on SQLData, which itself is not expanded.
  for (const fs::path& piece : fs::relative(target, "/")) {
    ASSERT_TRUE(Expand(item)) << piece;
    item = Child(item, piece.string());
    ASSERT_NE(item, nullptr) << piece;
  }
  tree_->setCurrentItem(item);
  // Made after the walk, so it sees only the read that follows the new folder, not those of the
  // walk.
  QSignalSpy read(dialog_.get(), &CTovikDlgSelectPath::readFinished);
  QTest::keyClicks(dialog_->findChild<QLineEdit*>("id1060"), "Audit");
  QTest::mouseClick(dialog_->findChild<QPushButton*>("id1059"), Qt::LeftButton);
  ASSERT_TRUE(read.wait(30000));
  EXPECT_TRUE(fs::is_directory(target / "Audit"));
  ASSERT_NE(tree_->currentItem(), nullptr);
  EXPECT_EQ(tree_->currentItem()->text(0), "Audit");
  widgetstest::SaveScreenshot(dialog_.get(), "select_path_remote");
  QTest::mouseClick(dialog_->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  EXPECT_EQ(dialog_->result(), kIdOk);
  EXPECT_EQ(dialog_->SelectedPath().toStdString(), (target / "Audit").string());
}

TEST_F(RemoteSelectPathTest, AHostThatRefusesTheConsolesLogonAsksForAnAccount) {
  SshdFixture sshd(SshdOptions{true, true, true});
  START_SSHD(sshd);
  // Without an account that has a password the login cannot be played through, so the test is
  // skipped with the fixture's reason.
  if (sshd.passwordUser().empty()) GTEST_SKIP() << sshd.passwordSkipReason();
  // Without the console's key its own logon is refused.
  fs::remove(platform::ssh::ClientKeyPath());
  Open(sshd);
  QTreeWidgetItem* machine = tree_->topLevelItem(0);
  // The refused case has to come first: once the disks are listed, Expand returns at once for the
  // open machine item and no login would appear.
  struct Case {
    const char* what;
    std::string password;
    bool disks;
    bool box;
  } cases[] = {
      {"wrong password", sshd.password() + "x", false, true},
      {"the account's password", sshd.password(), true, false},
  };
  for (const Case& c : cases) {
    // New for each case, so the box count below is that of this case alone.
    ScopedMessageBoxAnswers answers;
    QString shownTarget;
    // Set up before Expand, because the login is modal and this callback has to fill it in while
    // Expand is still waiting.
    widgetstest::WhenModalShown<CTovikDlgLogin>(
        [&](CTovikDlgLogin* login) {
          // Read here, while the login exists. It stays empty if no login is shown, so the
          // comparison with the address also proves that one was.
          shownTarget = login->findChild<QWidget*>("id1063")->property("text").toString();
          QTest::keyClicks(login->findChild<QLineEdit*>("id1025"),
                           QString::fromStdString("WORKGROUP\\" + sshd.passwordUser()));
          QTest::keyClicks(login->findChild<QLineEdit*>("id1054"), QString::fromStdString(c.password));
          QTest::mouseClick(login->findChild<QPushButton*>("id1055"), Qt::LeftButton);
        },
        30000);
    ASSERT_TRUE(Expand(machine)) << c.what;
    // Expand returns on the first readFinished; the results are checked only when the dialog has
    // no work left.
    ASSERT_TRUE(widgetstest::WaitUntil([&] { return !dialog_->Busy(); }, 30000)) << c.what;
    EXPECT_EQ(shownTarget.toStdString(), sshd.address()) << c.what;
    EXPECT_EQ(machine->childCount() > 0, c.disks) << c.what;
    // An ASSERT, since shown()[0] is read below and would be out of range with no box.
    ASSERT_EQ(answers.shown().size(), c.box ? 1u : 0u) << c.what;
    if (c.box) {
      EXPECT_EQ(answers.shown()[0].caption, "Database Configuration Wizard");
      EXPECT_EQ(answers.shown()[0].text.toStdString().find(c.password), std::string::npos);  // never shown
    }
    // Collapsed after a refusal so that the next setExpanded(true) is a change again and starts a
    // new read.
    if (!c.disks) machine->setExpanded(false);
  }
}

}  // namespace
