// The folder picker on this machine's file system: it walks to a temporary
// folder, makes a folder there and returns its path; names that would reach
// elsewhere are refused; a host that wants an account gets the login dialog.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "gui/MessageBoxHelper.h"
#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/FolderSource.h"
#include "dbwizard_widgets/TovikDlgLogin.h"
#include "dbwizard_widgets/TovikDlgSelectPath.h"
#include "dbwizard_widgets/tests/WidgetsTestSupport.h"
#include "platform/paths/TestSysRoot.h"

namespace {

namespace fs = std::filesystem;
using widgetstest::App;

class SelectPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    std::string tmpl = platform::paths::TestTempTemplate("vsp");
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
  }
  void TearDown() override { fs::remove_all(base_); }

  void Open(std::shared_ptr<IFolderSource> source = nullptr) {
    dialog_ = std::make_unique<CTovikDlgSelectPath>();
    dialog_->SetServerName("localhost");
    if (source) dialog_->SetFolderSource(std::move(source));
    dialog_->open();
    tree_ = dialog_->findChild<QTreeWidget*>("id1053");
  }
  // Expands an item the way a click on its expand button does and waits
  // for its children.
  bool Expand(QTreeWidgetItem* item) {
    if (item->isExpanded() && item->childCount() > 0) return true;  // read already
    QSignalSpy read(dialog_.get(), &CTovikDlgSelectPath::readFinished);
    item->setExpanded(true);
    return read.count() > 0 || read.wait(20000);
  }
  static QTreeWidgetItem* Child(QTreeWidgetItem* item, const QString& text) {
    for (int i = 0; i < item->childCount(); ++i) {
      if (item->child(i)->text(0) == text) return item->child(i);
    }
    return nullptr;
  }
  // Walks from the machine to `folder` through the root disk.
  QTreeWidgetItem* WalkTo(const fs::path& folder) {
    QTreeWidgetItem* item = tree_->topLevelItem(0);
    if (!Expand(item)) return nullptr;
    item = Child(item, "/");
    for (const fs::path& piece : fs::relative(folder, "/")) {
      if (item == nullptr || !Expand(item)) return nullptr;
      item = Child(item, QString::fromStdString(piece.string()));
    }
    return item;
  }
  void AddFolder(const QString& name) {
    QSignalSpy read(dialog_.get(), &CTovikDlgSelectPath::readFinished);
    QLineEdit* edit = dialog_->findChild<QLineEdit*>("id1060");
    edit->clear();
    QTest::keyClicks(edit, name);
    QTest::mouseClick(dialog_->findChild<QPushButton*>("id1059"), Qt::LeftButton);
    if (read.count() == 0 && dialog_->Busy()) read.wait(20000);
  }

  fs::path base_;
  std::unique_ptr<CTovikDlgSelectPath> dialog_;
  QTreeWidget* tree_ = nullptr;
};

TEST_F(SelectPathTest, MakesAFolderUnderTheSelectedOneAndReturnsItsPath) {
  Open();
  QTreeWidgetItem* base = WalkTo(base_);
  ASSERT_NE(base, nullptr);
  tree_->setCurrentItem(base);
  QPushButton* add = dialog_->findChild<QPushButton*>("id1059");
  EXPECT_FALSE(add->isEnabled());  // nothing typed
  AddFolder("Audit Data");
  EXPECT_TRUE(fs::is_directory(base_ / "Audit Data"));
  ASSERT_NE(tree_->currentItem(), nullptr);
  EXPECT_EQ(tree_->currentItem()->text(0), "Audit Data");
  EXPECT_TRUE(dialog_->findChild<QLineEdit*>("id1060")->text().isEmpty());
  EXPECT_FALSE(add->isEnabled());
  widgetstest::SaveScreenshot(dialog_.get(), "select_path");
  QTest::mouseClick(dialog_->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  EXPECT_EQ(dialog_->result(), kIdOk);
  QString path;
  dialog_->GetSelectedPath(path);
  EXPECT_EQ(path.toStdString(), (base_ / "Audit Data").string());
}

// The user's new folder is no other account's to write, whatever the umask;
// a stricter one narrows it.
TEST_F(SelectPathTest, ANewFolderIsNotWritableByOthersUnderAnyUmask) {
  const struct {
    const char* name;
    mode_t umask;
    int mode;
  } cases[] = {{"Open", 0, 0755}, {"Private", 077, 0700}};
  Open();
  QTreeWidgetItem* base = WalkTo(base_);
  ASSERT_NE(base, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree_->setCurrentItem(base);
    platform::paths::ScopedUmask mask(c.umask);
    AddFolder(c.name);
    EXPECT_EQ(platform::paths::PermissionBits((base_ / c.name).string()), c.mode);
  }
}

TEST_F(SelectPathTest, NamesThatWouldReachElsewhereAreRefusedAndNothingIsMade) {
  fs::create_directories(base_ / "inner");
  Open();
  QTreeWidgetItem* inner = WalkTo(base_ / "inner");
  ASSERT_NE(inner, nullptr);
  tree_->setCurrentItem(inner);
  const QString refused = "Cannot create folder in the specified directory due to \n"
                          "Error: 123 The filename, directory name, or volume label syntax is incorrect.";
  struct Case {
    QString name;
    QString box;
  } cases[] = {
      {"../escaped", refused},
      {"a/b", refused},
      {"..", refused},
      {".", refused},
      {QString("nul") + QChar(0) + "x", refused},
  };
  for (const Case& c : cases) {
    ScopedMessageBoxAnswers answers;
    QLineEdit* edit = dialog_->findChild<QLineEdit*>("id1060");
    edit->setText(c.name);
    QTest::mouseClick(dialog_->findChild<QPushButton*>("id1059"), Qt::LeftButton);
    ASSERT_EQ(answers.shown().size(), 1u) << c.name.toStdString();
    EXPECT_EQ(answers.shown()[0].text, c.box);
    EXPECT_EQ(answers.shown()[0].caption, "Database Configuration Wizard");
    EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kError);
  }
  EXPECT_FALSE(fs::exists(base_ / "escaped"));
  EXPECT_FALSE(fs::exists(base_ / "inner" / "a"));
  EXPECT_EQ(std::distance(fs::directory_iterator(base_), fs::directory_iterator()), 1);

  // A folder that exists already: the system's text.
  fs::create_directories(base_ / "inner" / "taken");
  ScopedMessageBoxAnswers answers;
  AddFolder("taken");
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, "Cannot create folder in the specified directory due to \nError: 17 File exists");
}

TEST_F(SelectPathTest, OkAndAddNeedAFolderOrADisk) {
  fs::create_directories(base_ / "empty");
  Open();
  QTreeWidgetItem* machine = tree_->topLevelItem(0);
  EXPECT_EQ(machine->text(0), "localhost");
  ASSERT_TRUE(Expand(machine));
  struct Case {
    QTreeWidgetItem* item;
    const char* button;
    QString caption;
  } cases[] = {
      {machine, "IDOK", "Database Configuration Wizard"},
      {Child(machine, "/"), "IDOK", "Database Configuration Wizard"},
      {machine, "id1059", "Select Path"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.item, nullptr);
    ScopedMessageBoxAnswers answers;
    tree_->setCurrentItem(c.item);
    dialog_->findChild<QLineEdit*>("id1060")->setText("x");
    QTest::mouseClick(dialog_->findChild<QPushButton*>(c.button), Qt::LeftButton);
    ASSERT_EQ(answers.shown().size(), 1u) << c.button;
    EXPECT_EQ(answers.shown()[0].text, "Please select some directory path.");
    EXPECT_EQ(answers.shown()[0].caption, c.caption);
    EXPECT_TRUE(dialog_->isVisible());
  }
  // An empty folder loses its expand button once read.
  QTreeWidgetItem* empty = WalkTo(base_ / "empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(Expand(empty));
  EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
}

// A host that refuses until it is given the right account, over this
// machine's file system (what the remote-host source does over SSH).
class RefusingSource : public CLocalFolderSource {
 public:
  explicit RefusingSource(std::string disk) : disk_(std::move(disk)) {}
  FolderReply EnumDisks(std::vector<std::string>& points) override {
    if (!loggedOn_) return FolderReply::Fail("Access is denied.", /*logon=*/true);
    points.push_back(disk_);
    return FolderReply::Ok();
  }
  void ListFolders(const std::string& folder, std::vector<std::string>& names) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a slow host
    CLocalFolderSource::ListFolders(folder, names);
  }
  FolderReply Logon(const std::string& user, const std::string& password) override {
    if (user != "admin" || password != "secret") {
      return FolderReply::Fail("Logon failure: unknown user name or bad password.");
    }
    loggedOn_ = true;
    return FolderReply::Ok();
  }

 private:
  std::string disk_;
  std::atomic<bool> loggedOn_{false};
};

TEST_F(SelectPathTest, AHostThatRefusesTheAccountGetsTheLoginDialog) {
  fs::create_directories(base_ / "SQLData");
  Open(std::make_shared<RefusingSource>(base_.string()));
  QTreeWidgetItem* machine = tree_->topLevelItem(0);
  struct Case {
    const char* what;
    QString user, password;
    bool ok;       // OK rather than Cancel
    bool disks;    // the disks are listed afterwards
    QString box;   // error box
  } cases[] = {
      {"cancelled: no disks, no message", "", "", false, false, ""},
      {"wrong password", "admin", "wrong", true, false, "Logon failure: unknown user name or bad password."},
      {"right account", "admin", "secret", true, true, ""},
  };
  for (const Case& c : cases) {
    ScopedMessageBoxAnswers answers;
    QString shownTarget;
    widgetstest::WhenModalShown<CTovikDlgLogin>([&](CTovikDlgLogin* login) {
      shownTarget = login->findChild<QWidget*>("id1063")->property("text").toString();
      if (!c.ok) {
        login->reject();
        return;
      }
      QTest::keyClicks(login->findChild<QLineEdit*>("id1025"), c.user);
      QTest::keyClicks(login->findChild<QLineEdit*>("id1054"), c.password);
      QTest::mouseClick(login->findChild<QPushButton*>("id1055"), Qt::LeftButton);
    });
    ASSERT_TRUE(Expand(machine)) << c.what;
    if (!c.disks) {
      EXPECT_TRUE(widgetstest::WaitUntil([&] { return !dialog_->Busy(); })) << c.what;
    }
    EXPECT_EQ(shownTarget, "localhost") << c.what;
    EXPECT_EQ(machine->childCount(), c.disks ? 1 : 0) << c.what;
    ASSERT_EQ(answers.shown().size(), c.box.isEmpty() ? 0u : 1u) << c.what;
    if (!c.box.isEmpty()) {
      EXPECT_EQ(answers.shown()[0].text, c.box);
    }
    if (!c.disks) machine->setExpanded(false);
  }

  // Reading a folder of the slow host leaves the GUI thread free and the
  // tree waiting.
  QTreeWidgetItem* disk = machine->child(0);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  QSignalSpy read(dialog_.get(), &CTovikDlgSelectPath::readFinished);
  disk->setExpanded(true);
  EXPECT_FALSE(tree_->isEnabled());
  ASSERT_TRUE(read.wait(20000));
  EXPECT_GT(ticks, 5);
  EXPECT_TRUE(tree_->isEnabled());
  EXPECT_NE(Child(disk, "SQLData"), nullptr);
}

TEST(FolderSourceTest, DisksAreTheMountPointsOfBlockDevicesRootFirst) {
  const std::string mountinfo =
      "21 1 0:20 / / rw - overlay overlay rw\n"
      "22 21 8:1 / /data rw,relatime - ext4 /dev/sda1 rw\n"
      "23 21 0:5 / /proc rw - proc proc rw\n"
      "24 21 8:2 / /mnt/with\\040blank rw shared:1 - xfs /dev/sdb1 rw\n"
      "25 21 8:1 /x /data rw - ext4 /dev/sda1 rw\n"
      "26 21 0:30 / /run rw - tmpfs tmpfs rw\n";
  EXPECT_EQ(CLocalFolderSource::DiskMountPoints(mountinfo, /*checkFolders=*/false),
            (std::vector<std::string>{"/", "/data", "/mnt/with blank"}));
  for (const char* name : {"Audit", "a b", "x.y", "...", "$data"}) EXPECT_TRUE(IsValidNewFolderName(name)) << name;
  for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                 std::string("/"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(IsValidNewFolderName(name));
  }
}

}  // namespace

// A host whose disk listing waits until the test lets it go, and which
// tells whether a read is still running.
class HeldSource : public CLocalFolderSource {
 public:
  FolderReply EnumDisks(std::vector<std::string>& points) override {
    running = true;
    while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    points.push_back("/");
    running = false;
    return FolderReply::Ok();
  }
  std::atomic<bool> running{false};
  std::atomic<bool> released{false};
};

// Cancel during a read: the dialog waits for its reading thread (serving the
// GUI thread meanwhile), so no read outlives it and no result arrives later.
TEST_F(SelectPathTest, ClosingWaitsForTheReadingThread) {
  auto source = std::make_shared<HeldSource>();
  Open(source);
  QTreeWidgetItem* machine = tree_->topLevelItem(0);
  QSignalSpy read(dialog_.get(), &CTovikDlgSelectPath::readFinished);
  machine->setExpanded(true);
  ASSERT_TRUE(widgetstest::WaitUntil([&] { return source->running.load(); }));
  ASSERT_TRUE(dialog_->Busy());
  // Let go from the GUI thread's queue, which runs while Cancel waits.
  QTimer::singleShot(0, [&] { source->released = true; });
  QTest::mouseClick(dialog_->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
  EXPECT_TRUE(source->released.load());
  EXPECT_FALSE(source->running.load());
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_FALSE(dialog_->Busy());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Only the dialog holds the source now: no thread kept a copy.
  QCoreApplication::processEvents();
  EXPECT_EQ(source.use_count(), 2);  // this test's and the dialog's
  EXPECT_EQ(read.count(), 0);
  EXPECT_EQ(machine->childCount(), 0);
}
