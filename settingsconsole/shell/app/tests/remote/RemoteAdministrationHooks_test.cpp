// The settings console's remote administration as the program starts it
// (InstallSettingsConsoleStartup + StartSettingsConsoleWindow): the hooks it
// installs for the remote-administration classes, seen through the scan
// dialog of a directory list over the test sshd and the filer peers. The
// person is played by the modal answerers; no hook is set by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "dbwizard_widgets/TovikDlgLogin.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/ssh/HostKeys.h"
#include "platform/ssh/testing/SshdFixture.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/DirectoryDialogHook.h"
#include "remoteadmin/LoginRequest.h"
#include "gui/UserMessage.h"
#include "settingsconsole/lists/gui/ListEntryDialogs.h"
#include "settingsconsole/lists/gui/MemberListViews.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

namespace fs = std::filesystem;
using platform::ssh::testing::SshdFixture;
using platform::ssh::testing::SshdOptions;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

QStringList Children(QTreeWidgetItem* node) {
  QStringList texts;
  for (int i = 0; node != nullptr && i < node->childCount(); ++i) texts << node->child(i)->text(0);
  return texts;
}

// A button by its caption, clicked at its centre.
void ClickButton(QWidget* dialog, const QString& caption) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->isVisible() && button->text().remove('&') == caption) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  ADD_FAILURE() << "no button " << caption.toStdString();
}

// Calls `fill` once a login dialog is the open modal one (the scan dialog
// under it is modal too, so the next modal alone would be the scan dialog).
void OnLoginDialog(std::function<void(CTovikDlgLogin*)> fill) {
  auto* timer = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, started, fill] {
    auto* login = qobject_cast<CTovikDlgLogin*>(QApplication::activeModalWidget());
    if ((login == nullptr || !login->isVisible()) && started->elapsed() < 60000) return;
    timer->stop();
    timer->deleteLater();
    if (login != nullptr) fill(login);
  });
  timer->start(10);
}

QTreeWidgetItem* ChildNamed(QTreeWidgetItem* node, const QString& text) {
  for (int i = 0; node != nullptr && i < node->childCount(); ++i) {
    if (node->child(i)->text(0) == text) return node->child(i);
  }
  return nullptr;
}

class ConsoleRemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    fs::create_directories(platform::paths::DbSettingFolder());
    boxes_ = std::make_unique<ScopedMessageBoxAnswers>();
    InstallSettingsConsoleStartup();
    window_ = StartSettingsConsoleWindow();
    boxes_.reset();
  }
  void TearDown() override {
    window_.reset();
  }

  CSettingDBManagement& Store() { return window_->frame.Store(); }

  void AddServer(const std::string& name) {
    ASSERT_TRUE(Store().AddHosts({name}, {"CORP"})) << Store().GetErrorText();
  }

  // The Directory List view's Add button, the editor's Add menu and "Scan",
  // as a person clicks them; `inScan` gets the scan dialog. The editor is
  // cancelled afterwards.
  void InScanDialog(const std::function<void(CTovikDlgLMDIRANScan*)>& inScan) {
    // The Directory List view, as the console's own panes bring it up (the
    // frame's show-view message), then its Add button clicked.
    SendUserMessage(&window_->frame, 11, 9, 0);
    auto* view = dynamic_cast<CMemberListView*>(window_->frame.HandlerView()->View(9));
    ASSERT_NE(view, nullptr);
    (void)QTest::qWaitForWindowExposed(view);
    QPushButton* add = view->AddButton();
    ASSERT_NE(add, nullptr);
    bool scanned = false;
    guitest::OnNextModal([&](QWidget* editor) {
      QAction* scan = nullptr;
      for (QPushButton* button : editor->findChildren<QPushButton*>()) {
        if (button->menu() == nullptr) continue;
        for (QAction* action : button->menu()->actions()) {
          if (action->text() == "Scan") scan = action;
        }
      }
      if (scan != nullptr) {
        guitest::OnNextModal([&](QWidget* shown) {
          auto* dialog = dynamic_cast<CTovikDlgLMDIRANScan*>(shown);
          if (dialog != nullptr) {
            inScan(dialog);
            scanned = true;
          }
          ClickButton(shown, "Cancel");
        });
        scan->trigger();
      }
      ClickButton(editor, "Cancel");
    });
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(scanned) << "the scan dialog did not open";
  }

  // The server chosen in the combo by the keyboard, its node double-clicked
  // open; the server's node.
  static QTreeWidgetItem* OpenServer(CTovikDlgLMDIRANScan* scan, const QString& server) {
    QComboBox* servers = scan->Servers();
    servers->setFocus();
    for (int i = 0; i < servers->count() && servers->currentText() != server; ++i) {
      QTest::keyClick(servers, Qt::Key_Down);
    }
    EXPECT_EQ(servers->currentText(), server);
    QTreeWidgetItem* root = scan->Tree()->topLevelItem(0);
    QTreeWidgetItem* node = ChildNamed(root, server);
    if (node == nullptr) return nullptr;
    return Open(scan->Tree(), node);
  }

  // A click on the node, then the right arrow key, which opens it.
  static QTreeWidgetItem* Open(QTreeWidget* tree, QTreeWidgetItem* node) {
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    EXPECT_TRUE(rect.isValid()) << node->text(0).toStdString() << " is not shown";
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(tree->currentItem(), node);
    QTest::keyClick(tree, Qt::Key_Right);
    return node;
  }

  platform::paths::TestSysRoot root_;
  std::unique_ptr<ScopedMessageBoxAnswers> boxes_;
  std::unique_ptr<SettingsConsoleWindow> window_;
};

// Every handler the remote-administration classes and the SSH layer ask a
// person or the console through is set by the console's own start-up.
TEST_F(ConsoleRemoteTest, SettingsConsoleStartupHooksAreAllInstalled) {
  const std::vector<ConsoleHookState> hooks = ConsoleFacingHooks();
  ASSERT_FALSE(hooks.empty());
  for (const ConsoleHookState& hook : hooks) EXPECT_TRUE(hook.installed) << hook.name << " is not installed";
}

// A host that refuses the console's own logon (no key of the console's)
// brings the login dialog from the scan's worker; the account typed there
// lists the host's disks.
TEST_F(ConsoleRemoteTest, LoginRequestFromAWorkerListingThenTheDrivesAreListed) {
  SshdFixture sshd(SshdOptions{.trustHostKey = true, .passwordUser = true, .supervisor = false});
  if (!sshd.ok() && sshd.error().find("sshd is not installed") != std::string::npos) GTEST_SKIP() << sshd.error();
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  if (sshd.passwordUser().empty()) GTEST_SKIP() << sshd.passwordSkipReason();
  ASSERT_TRUE(sshd.RegisterRemoteHost(sshd.address()).ok());
  fs::remove(platform::ssh::ClientKeyPath());
  AddServer(sshd.address());

  ScopedMessageBoxAnswers boxes;
  QString askedFor;
  QStringList drives;
  InScanDialog([&](CTovikDlgLMDIRANScan* scan) {
    OnLoginDialog([&](CTovikDlgLogin* login) {
      askedFor = login->findChild<QLabel*>("id1444") != nullptr ? login->findChild<QLabel*>("id1444")->text() : "";
      guitest::SaveScreenshot(login, kShots, "login-request");
      QTest::keyClicks(login->findChild<QLineEdit*>("id1339"), QString::fromStdString("CORP\\" + sshd.passwordUser()));
      QTest::keyClicks(login->findChild<QLineEdit*>("id1340"), QString::fromStdString(sshd.password()));
      QTest::mouseClick(login->findChild<QPushButton*>("id1341"), Qt::LeftButton);
    });
    QTreeWidgetItem* server = OpenServer(scan, QString::fromStdString(sshd.address()));
    ASSERT_NE(server, nullptr);
    drives = Children(server);
    guitest::SaveScreenshot(scan, kShots, "login-request-drives");
  });
  EXPECT_NE(askedFor.indexOf(QString::fromStdString(sshd.address())), -1) << askedFor.toStdString();
  EXPECT_TRUE(drives.contains("/")) << drives.join(",").toStdString();
  EXPECT_TRUE(drives.contains("Share Folder(s)")) << drives.join(",").toStdString();
  for (const auto& shown : boxes.shown()) ADD_FAILURE() << "box: " << shown.text.toStdString();
}

// An unknown host key is asked with host, key type and fingerprint: No
// refuses and keeps nothing, Yes keeps it and the next connection asks
// nothing; a changed key is refused naming both fingerprints.
TEST_F(ConsoleRemoteTest, HostKeyQuestionOfTheConsole) {
  SshdFixture sshd(SshdOptions{.trustHostKey = false, .passwordUser = false, .supervisor = false});
  if (!sshd.ok() && sshd.error().find("sshd is not installed") != std::string::npos) GTEST_SKIP() << sshd.error();
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  ASSERT_TRUE(sshd.RegisterRemoteHost(sshd.address()).ok());
  AddServer(sshd.address());
  const QString server = QString::fromStdString(sshd.address());
  const std::string name = platform::ssh::KnownHostsName(sshd.address(), sshd.port());
  auto listDrives = [&] {
    QStringList drives;
    InScanDialog([&](CTovikDlgLMDIRANScan* scan) { drives = Children(OpenServer(scan, server)); });
    return drives;
  };

  {
    ScopedMessageBoxAnswers no({MsgAnswer::kNo});
    const QStringList drives = listDrives();
    ASSERT_EQ(no.shown().size(), 2u);
    const QString question = no.shown()[0].text;
    EXPECT_EQ(no.shown()[0].buttons, MsgButtons::kYesNo);
    EXPECT_NE(question.indexOf(QString::fromStdString(name)), -1) << question.toStdString();
    EXPECT_NE(question.indexOf(QString::fromStdString(sshd.hostKeyType())), -1) << question.toStdString();
    EXPECT_NE(question.indexOf(QString::fromStdString(sshd.hostKeyFingerprint())), -1) << question.toStdString();
    // The refusal then ends the listing with its box.
    EXPECT_EQ(no.shown()[1].caption, "Scan and Add");
    EXPECT_FALSE(drives.contains("/"));
    EXPECT_EQ(Slurp(platform::ssh::KnownHostsPath()), "");
  }
  {
    ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
    EXPECT_TRUE(listDrives().contains("/"));
    ASSERT_EQ(yes.shown().size(), 1u);
    EXPECT_EQ(Slurp(platform::ssh::KnownHostsPath()),
              name + " " + sshd.hostKeyType() + " " + sshd.hostKeyBase64() + "\n");
  }
  {
    ScopedMessageBoxAnswers none;
    EXPECT_TRUE(listDrives().contains("/"));
    EXPECT_TRUE(none.shown().empty());
  }

  const std::string known = Slurp(platform::ssh::KnownHostsPath());
  const std::string oldFingerprint = sshd.hostKeyFingerprint();
  ASSERT_TRUE(sshd.ChangeHostKey().ok());
  ScopedMessageBoxAnswers changed({MsgAnswer::kOk});
  EXPECT_FALSE(listDrives().contains("/"));
  ASSERT_GE(changed.shown().size(), 1u);
  const QString refusal = changed.shown()[0].text;
  EXPECT_EQ(changed.shown()[0].buttons, MsgButtons::kOk);
  EXPECT_NE(refusal.indexOf(QString::fromStdString(oldFingerprint)), -1) << refusal.toStdString();
  EXPECT_NE(refusal.indexOf(QString::fromStdString(sshd.hostKeyFingerprint())), -1) << refusal.toStdString();
  EXPECT_EQ(Slurp(platform::ssh::KnownHostsPath()), known);
}

// The demo's filer, 127.0.0.1, is a filer to the settings store: its shares
// are the ONTAPI peer's CIFS shares read with the account its file-server
// record keeps, never this machine's mount points.
TEST_F(ConsoleRemoteTest, FilerSharesComeFromTheOntapiPeer) {
  char folder[] = "/tmp/vconsfilerXXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string certFolder = folder;
  const auto cert = platform::ontapi::testing::MakeTestCertificate(certFolder);
  ASSERT_TRUE(cert.ok());
  filerpeer::testing::FilerOntapiPeerProcess peer(
      cert.certFile, cert.keyFile,
      {"--user", "admin", "--password", "pw", "--share", "vol0=/vol/vol0", "--share", "data=/vol/data=Data",
       "--share", "C$=/vol/vol0", "--share", "IPC$=/"});
  ASSERT_TRUE(peer.running()) << peer.error();
  ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue,
                                             static_cast<uint32_t>(peer.port())));
  const std::string filer = "127.0.0.1";
  const std::string filerFolder = platform::paths::Join(platform::paths::NetAppsFolder(), FilerFolderName(filer));
  fs::create_directories(filerFolder);
  fs::copy_file(cert.certFile, platform::paths::Join(filerFolder, kFilerCertFile));
  AddServer(filer);
  ASSERT_TRUE(Store().SetHostCredentials(filer, "CORP", "CORP\\admin", "pw")) << Store().GetErrorText();
  ASSERT_TRUE(Store().SaveAgentHostInfo(filer, 1, "agent1", 0, "", "", "")) << Store().GetErrorText();

  ScopedMessageBoxAnswers boxes;
  QStringList underServer;
  QStringList shares;
  InScanDialog([&](CTovikDlgLMDIRANScan* scan) {
    QTreeWidgetItem* server = OpenServer(scan, QString::fromStdString(filer));
    ASSERT_NE(server, nullptr);
    underServer = Children(server);
    QTreeWidgetItem* shareFolder = ChildNamed(server, "Share Folder(s)");
    ASSERT_NE(shareFolder, nullptr);
    shares = Children(Open(scan->Tree(), shareFolder));
    guitest::SaveScreenshot(scan, kShots, "filer-shares");
  });
  EXPECT_EQ(underServer, QStringList{"Share Folder(s)"});
  EXPECT_EQ(shares, (QStringList{"vol0", "data"}));
  for (const auto& shown : boxes.shown()) ADD_FAILURE() << "box: " << shown.text.toStdString();
  std::error_code ec;
  fs::remove_all(certFolder, ec);
}

}  // namespace
