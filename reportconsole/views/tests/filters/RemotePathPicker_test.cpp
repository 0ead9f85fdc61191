// The remote path picker over this machine: a disk is a mount point, a
// folder's path is its absolute path ("$" and all), a click on a server's
// text lists nothing, refusals, and the Browse button of the directories
// page. A host that refuses the current account is this machine behind a
// stand-in that wants a logon first: the typed account serves that host's
// connection, and OK or Cancel ends that connection and no other.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <map>

#include "dbwizard_widgets/TovikDlgLogin.h"
#include "gui/MessageBoxHelper.h"
#include "remoteadmin/tests/ForwardingHost.h"
#include "reportconsole/views/gui/TovikDlgRemotePath.h"
#include "reportconsole/views/gui/TovikFilerSelectUser.h"
#include "reportconsole/views/tests/filters/FilterTestSupport.h"

namespace {

namespace fs = std::filesystem;
using filtertest::Control;
using filtertest::OnNextDialog;
using Strings = std::vector<std::string>;

// Scans column 0 for an exact, case-sensitive match, and the first one wins. A null parent skips
// the loop and ends in the same failure, so lookups can be chained. ADD_FAILURE does not stop the
// test, so callers have to check for null before using the item.
QTreeWidgetItem* Child(QTreeWidgetItem* parent, const std::string& text) {
  for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0).toStdString() == text) return parent->child(i);
  }
  ADD_FAILURE() << "no item " << text;
  return nullptr;
}

// Texts come back in tree order, and the parent must not be null.
Strings Children(QTreeWidgetItem* parent) {
  Strings texts;
  for (int i = 0; i < parent->childCount(); ++i) texts.push_back(parent->child(i)->text(0).toStdString());
  return texts;
}

// The mount point among the disks that holds path (the longest prefix).
std::string DiskOf(const Strings& disks, const std::string& path) {
  // Stays empty when no disk holds the path.
  std::string best;
  for (const std::string& disk : disks) {
    // The added slash keeps a disk "/data" from claiming "/database". "/" needs its own case,
    // since "/" plus "/" would match no normal path.
    const bool holds = disk == "/" || path == disk || path.rfind(disk + "/", 0) == 0;
    // For "/home/u" with disks "/" and "/home", both hold the path, and size 5 beats size 1.
    if (holds && disk.size() > best.size()) best = disk;
  }
  return best;
}

// Opens the server's disks with a click on its expand button, then the
// folders down to path; the item of path.
QTreeWidgetItem* OpenDownTo(QTreeWidget* tree, QTreeWidgetItem* server, const std::string& path) {
  // The branch indicator is drawn left of the item's own rectangle, so the click lands half an
  // indentation before it. The tree must be visible for the rectangle to be valid.
  const QRect rect = tree->visualItemRect(server);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() - tree->indentation() / 2, rect.center().y()));
  // The listing has to be complete when the click returns, because nothing here waits for it.
  if (server->childCount() == 0) {
    ADD_FAILURE() << "the expand button listed no disk";
    return nullptr;
  }
  const std::string disk = DiskOf(Children(server), path);
  QTreeWidgetItem* item = Child(server, disk);
  // What is left starts with a slash for a disk such as "/home" but not for "/", so the loop
  // strips one only if it is there.
  std::string rest = path.substr(disk.size());
  while (item != nullptr && !rest.empty()) {
    if (rest.front() == '/') rest.erase(0, 1);
    const size_t slash = rest.find('/');
    const std::string piece = rest.substr(0, slash);
    // With "/home/u/x" on disk "/home", rest goes "/u/x", then "/x", then empty, giving the pieces
    // "u" and "x". On the last piece find returns npos, and substr(0, npos) takes the whole
    // remainder.
    rest = slash == std::string::npos ? "" : rest.substr(slash);
    // Expanding comes before the lookup because a folder's children are listed on expansion.
    tree->expandItem(item);
    item = Child(item, piece);
  }
  return item;
}

class RemotePathPickerTest : public filtertest::FilterFrameTest {
 protected:
  // The base SetUp must run first: it sets dbPath_ and creates the database that both store_ and
  // connection_ use.
  void SetUp() override {
    FilterFrameTest::SetUp();
    // The tests look these names up in the tree. The "invalid" top-level domain is reserved and
    // never resolves, so the last host stays unreachable on any network.
    ASSERT_TRUE(store_.AddHosts({"localhost", "UNDEFINED", "fs-refusing", "nowhere.invalid"}, {"", "", "CORP", ""}));
    ASSERT_TRUE(connection_.Open(dbPath_));
    data_ = root_.path() + "/Data";
    // These two are the only sub-folders of Data, and the listing test counts on exactly two. One
    // has a "$" and the other a space in its name.
    fs::create_directories(data_ + "/$Recycle.Bin");
    fs::create_directories(data_ + "/Reports 2024");
  }

  // Servers sit directly under the single root item that the dialog puts first.
  QTreeWidgetItem* Server(CTovikDlgRemotePath& dialog, const std::string& name) {
    return Child(dialog.Tree()->topLevelItem(0), name);
  }

  CDbSQLite connection_;
  std::string data_;
};

// Each handler is armed before the action that opens its dialog, since that action returns only
// once the modal dialog has closed. The path dialog's handler is therefore set up inside the
// picker's, just before the Browse click.
TEST_F(RemotePathPickerTest, BrowseFromTheDirectoriesPagePicksAnAbsolutePath) {
  MakeFrame();
  // Shows that the inner handler really ran; if no dialog appeared, its expectations would be
  // skipped without a failure.
  bool picked = false;
  OnNextDialog<CTovikFilerSelectUser>([&](CTovikFilerSelectUser* picker) {
    Control<QComboBox>(picker, 1138)->setCurrentIndex(1);
    OnNextDialog<CTovikDlgRemotePath>([&](CTovikDlgRemotePath* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Select Remote Path");
      QTreeWidgetItem* root = dialog->Tree()->topLevelItem(0);
      EXPECT_EQ(root->text(0), "File Servers");
      const Strings servers = Children(root);
      // Guards the end() - 4 below. Only the last four servers are compared, so others may come
      // before them.
      ASSERT_GE(servers.size(), 4u);
      EXPECT_EQ(Strings(servers.end() - 4, servers.end()),
                (Strings{"localhost", "UNDEFINED", "fs-refusing", "nowhere.invalid"}));
      QTreeWidgetItem* folder = OpenDownTo(dialog->Tree(), Child(root, "localhost"), data_ + "/$Recycle.Bin");
      ASSERT_NE(folder, nullptr);
      dialog->Tree()->setCurrentItem(folder);
      filtertest::Screenshot(dialog, "remote-path-recycle");
      picked = true;
      QTest::mouseClick(Control<QPushButton>(dialog, 1034), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(picker, 1029), Qt::LeftButton);
    // Runs after the path dialog has closed, so the edit already holds the picked path.
    EXPECT_EQ(Control<QLineEdit>(picker, 1022)->text().toStdString(), data_ + "/$Recycle.Bin");
    QTest::mouseClick(Control<QPushButton>(picker, 1026), Qt::LeftButton);
    QTreeWidget* available = Control<QTreeWidget>(picker, 1024);
    // Leaves exactly one row selected, as the filter is expected to end up with a single value.
    available->clearSelection();
    available->topLevelItem(0)->setSelected(true);
    QTest::mouseClick(Control<QPushButton>(picker, 1159), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(picker, 1015), Qt::LeftButton);
  });
  OpenFilter(107);
  ASSERT_TRUE(picked);
  ST_FILTER_LIST held;
  frame_->Logic().Filters().GetDirectoryFilter(held);
  EXPECT_EQ(held.mode, 1);
  EXPECT_EQ(held.values, Strings{data_ + "/$Recycle.Bin"});
}

TEST_F(RemotePathPickerTest, ListingRulesAndRefusals) {
  // Collects message boxes instead of showing them. The counts below add up over the whole test:
  // two, three, then four.
  ScopedMessageBoxAnswers boxes;
  CTovikDlgRemotePath dialog(&connection_);
  // Shown without a modal loop, so the test drives the dialog directly and needs no OnNextDialog.
  dialog.show();
  QTreeWidget* tree = dialog.Tree();
  QTreeWidgetItem* local = Server(dialog, "localhost");
  ASSERT_NE(local, nullptr);
  // A click on the server's text only selects it.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(local).center());
  EXPECT_EQ(tree->currentItem(), local);
  EXPECT_EQ(local->childCount(), 0);
  // OK with the root or a server is refused.
  tree->setCurrentItem(tree->topLevelItem(0));
  QTest::mouseClick(Control<QPushButton>(&dialog, 1034), Qt::LeftButton);
  tree->setCurrentItem(local);
  QTest::mouseClick(Control<QPushButton>(&dialog, 1034), Qt::LeftButton);
  ASSERT_EQ(boxes.shown().size(), 2u);
  for (const auto& box : boxes.shown()) {
    EXPECT_EQ(box.text, "Please select some directory name.");
    EXPECT_EQ(box.caption, "Select Remote Path");
  }
  EXPECT_TRUE(dialog.isVisible());
  // The undefined host is not listed.
  tree->expandItem(Server(dialog, "UNDEFINED"));
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[2].text, "Undefined host cannot be enumerated.");
  EXPECT_EQ(Server(dialog, "UNDEFINED")->childCount(), 0);
  // A host the layer cannot reach: its error text, nothing listed.
  tree->expandItem(Server(dialog, "nowhere.invalid"));
  ASSERT_EQ(boxes.shown().size(), 4u);
  EXPECT_EQ(boxes.shown()[3].caption, "Add Directory");
  EXPECT_TRUE(boxes.shown()[3].text.startsWith("Error: ")) << boxes.shown()[3].text.toStdString();
  EXPECT_EQ(Server(dialog, "nowhere.invalid")->childCount(), 0);

  // A folder without sub-folders loses its expand button; a disk alone is
  // its mount point; each item is listed once.
  QTreeWidgetItem* data = OpenDownTo(tree, local, data_);
  ASSERT_NE(data, nullptr);
  tree->expandItem(data);
  EXPECT_EQ(data->childCount(), 2);
  QTreeWidgetItem* reports = Child(data, "Reports 2024");
  tree->expandItem(reports);
  EXPECT_EQ(reports->childCount(), 0);
  EXPECT_EQ(reports->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  // Expanding an item that is already open signals nothing, so it is collapsed first to make the
  // second expansion count.
  tree->collapseItem(data);
  tree->expandItem(data);
  EXPECT_EQ(data->childCount(), 2);
  QTreeWidgetItem* disk = local->child(0);
  tree->setCurrentItem(disk);
  QTest::mouseClick(Control<QPushButton>(&dialog, 1034), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.PickedPath(), disk->text(0).toStdString());
  EXPECT_EQ(dialog.PickedPath().front(), '/');
  // The undefined and the unreachable host were expanded too, but do not count as connected.
  EXPECT_EQ(dialog.ConnectedServers(), Strings{"localhost"});
}

// This machine behind a host that wants a logon first.
struct HostLog {
  // Number of CancelConnections calls by server name; a server never cancelled has no entry.
  std::map<std::string, int> cancels;
  // Every Connect attempt in order, refused ones included.
  std::vector<std::pair<std::string, std::string>> logons;
};

// Passes calls on to localhost, except that EnumDisks fails until Connect has accepted the
// account. It holds the log by reference, so the log must outlive the host.
class RefusingHost : public remoteadmintest::ForwardingHost {
 public:
  RefusingHost(HostLog& log, std::string name, bool refuses)
      : ForwardingHost(OpenRemoteHost("localhost")), log_(log), name_(std::move(name)), loggedOn_(!refuses) {}
  platform::Result Connect(const std::string& user, const std::string& password) override {
    log_.logons.emplace_back(user, password);
    if (user != "CORP\\auditor" || password != "s3cret") {
      return platform::Result::Fail("Logon failure: unknown user name or bad password.", 1326);
    }
    loggedOn_ = true;
    return platform::Result::Ok();
  }
  // Only counts the call; the logon state stays as it was.
  void CancelConnections() override { ++log_.cancels[name_]; }
  platform::Result EnumDisks(std::vector<std::string>& disks) override {
    if (!loggedOn_) return platform::Result::Fail("Access is denied.", 5);
    return ForwardingHost::EnumDisks(disks);
  }

 private:
  HostLog& log_;
  std::string name_;
  bool loggedOn_;
};

// Only arms the handler, so call it before the expansion that brings up the login. The arguments
// are captured by value because this function returns before the handler runs. An empty user means
// cancel the login.
void LogOn(const QString& user, const QString& password) {
  OnNextDialog<CTovikDlgLogin>([=](CTovikDlgLogin* login) {
    EXPECT_EQ(login->objectName(), "id392");
    EXPECT_EQ(login->findChild<QLabel*>(QStringLiteral("id1087"))->text().contains("fs-refusing"), true);
    if (user.isEmpty()) {
      login->reject();
      return;
    }
    login->findChild<QLineEdit*>(QStringLiteral("id1032"))->setText(user);
    login->findChild<QLineEdit*>(QStringLiteral("id1033"))->setText(password);
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("id1034")), Qt::LeftButton);
  });
}

// Each pass walks one server through a cancelled login, a wrong password and the right one, then
// closes the dialog by Cancel or by OK.
TEST_F(RemotePathPickerTest, TypedAccountServesItsHostAndClosingEndsOnlyThatConnection) {
  for (const bool byOk : {false, true}) {
    SCOPED_TRACE(byOk ? "OK" : "Cancel");
    // Declared before the dialog so that it is destroyed after the hosts that write to it.
    HostLog log;
    ScopedMessageBoxAnswers boxes;
    CTovikDlgRemotePath dialog(&connection_, nullptr, [&](const std::string& server) -> std::unique_ptr<IRemoteHost> {
      return std::make_unique<RefusingHost>(log, server, server == "fs-refusing");
    });
    dialog.show();
    QTreeWidget* tree = dialog.Tree();
    QTreeWidgetItem* refusing = Server(dialog, "fs-refusing");

    // Login cancelled: nothing listed, no message, the button stays.
    LogOn({}, {});
    tree->expandItem(refusing);
    EXPECT_EQ(refusing->childCount(), 0);
    // The button has to stay, or the user could not try again.
    EXPECT_EQ(refusing->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_TRUE(boxes.shown().empty());
    // A bad password: the host's refusal is shown.
    LogOn(QStringLiteral("CORP\\auditor"), QStringLiteral("wrong"));
    // Collapsed first so that the next expansion is a real change and asks for the account again.
    tree->collapseItem(refusing);
    tree->expandItem(refusing);
    EXPECT_EQ(refusing->childCount(), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Add Directory");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
    EXPECT_TRUE(boxes.shown()[0].text.contains("1326"));
    // The right account lists the disks through that host.
    LogOn(QStringLiteral("CORP\\auditor"), QStringLiteral("s3cret"));
    tree->collapseItem(refusing);
    tree->expandItem(refusing);
    EXPECT_GT(refusing->childCount(), 0);
    // Two, not three: the cancelled login never reached Connect.
    ASSERT_EQ(log.logons.size(), 2u);
    EXPECT_EQ(log.logons[1], (std::pair<std::string, std::string>{"CORP\\auditor", "s3cret"}));
    // This machine needs no account: it is listed, and not disconnected.
    tree->expandItem(Server(dialog, "localhost"));
    EXPECT_EQ(dialog.ConnectedServers(), (Strings{"fs-refusing", "localhost"}));
    EXPECT_TRUE(log.cancels.empty());

    if (byOk) {
      // A disk, since OK refuses a server.
      tree->setCurrentItem(refusing->child(0));
      QTest::mouseClick(Control<QPushButton>(&dialog, 1034), Qt::LeftButton);
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
    } else {
      QTest::keyClick(&dialog, Qt::Key_Escape);  // ignored
      EXPECT_TRUE(dialog.isVisible());
      QTest::mouseClick(Control<QPushButton>(&dialog, 2), Qt::LeftButton);
      // The result is the Cancel button's id, not QDialog::Rejected, which is 0.
      EXPECT_EQ(dialog.result(), 2);
    }
    EXPECT_FALSE(dialog.isVisible());
    // The whole map is compared, so an entry for localhost would fail too. The dialog still exists
    // here, so the cancel came from closing it and not from its destructor.
    EXPECT_EQ(log.cancels, (std::map<std::string, int>{{"fs-refusing", 1}}));
  }
}

}  // namespace
