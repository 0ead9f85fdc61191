// A second NetApp filer added through the settings console as the program
// starts it (InstallSettingsConsoleStartup + StartSettingsConsoleWindow): the
// filer-ontapi-peer on 127.0.0.2 with a certificate of its own that no
// authority signed, the Add File Server tool button and its "NetApp Filer"
// item clicked, the wizard's pages typed in. The certificate question is
// answered Yes by the modal answerer and the certificate is kept as the
// filer's FilerCert.pem; a workgroup account on an agent system without a
// directory server is stopped on the filer agent page; a filer that later
// shows another certificate is refused naming both fingerprints. No hook is
// set by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWizard>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "auditdb/tests/PgTestCluster.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/CertificateTrust.h"
#include "platform/ontapi/TlsChannel.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/service/testing/ThrowawayAccount.h"
#include "platform/ssh/HostKeys.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/LoginRequest.h"
#include "remoteadmin/RemoteHost.h"
#include "settingsconsole/agents/gui/AddFileServerPages.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"
#include "settingsconsole/agents/gui/DatabasePage.h"
#include "settingsconsole/agents/gui/NetAgentPage.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"

namespace {

namespace fs = std::filesystem;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
constexpr const char* kFiler = "127.0.0.2";
constexpr const char* kFilerFolder = "127002";
constexpr const char* kAgentAccount = "varnel-filer2";

std::string RandomText() {
  std::random_device random;
  std::string out;
  for (int i = 0; i < 16; ++i) out += "0123456789abcdef"[random() % 16];
  return out;
}

void Click(QWizard& sheet, QWizard::WizardButton which) {
  QTest::qWait(30);  // the posted wizard buttons
  QAbstractButton* b = sheet.button(which);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
  QTest::mouseClick(b, Qt::LeftButton);
  QTest::qWait(30);
}

// Types into a field as a person does: focus, select all, the text.
void Type(QLineEdit* edit, const std::string& text) {
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromStdString(text));
}

class SecondFilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the agent system's account is made with useradd";
    guitest::App();
    VARNEL_REQUIRE_PG();
    fs::create_directories(platform::paths::DbSettingFolder());
    const platform::Result made = account_.Create(kAgentAccount, "Varnel second filer tests");
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(OpenRemoteHost("localhost")->QueryWorkgroup(workgroup_).ok());
    // The second filer's management interface, with a certificate that no
    // authority signed.
    cert_ = platform::ontapi::testing::MakeTestCertificate(root_.path(), "filer2");
    ASSERT_TRUE(cert_.ok()) << "the openssl program could not make a certificate";
    StartFiler(cert_);
    if (HasFatalFailure()) return;
    ScopedMessageBoxAnswers startup;
    InstallSettingsConsoleStartup();
    window_ = StartSettingsConsoleWindow();
  }

  void TearDown() override {
    window_.reset();
    if (!database_.empty()) pgtest::AdminExecute("DROP DATABASE IF EXISTS \"" + database_ + "\" WITH (FORCE)");
  }

  void StartFiler(const platform::ontapi::testing::TestCertificate& cert) {
    ontapi_.reset();
    ontapi_ = std::make_unique<filerpeer::testing::FilerOntapiPeerProcess>(
        cert.certFile, cert.keyFile,
        std::vector<std::string>{"--user", "vsadmin", "--password", filerPassword_, "--listen", kFiler});
    ASSERT_TRUE(ontapi_->running()) << ontapi_->error();
    // The filers' ONTAPI port.
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue,
                                               static_cast<uint32_t>(ontapi_->port())));
  }

  std::string PinPath() const {
    return platform::paths::NetAppsFolder() + "/" + kFilerFolder + "/" + kFilerCertFile;
  }

  // The Add File Server tool button clicked, then its "NetApp Filer" item;
  // `inSheet` gets the wizard, which is closed afterwards if still open.
  void InAddFilerWizard(const std::function<void(CProSheetAgentInstall&)>& inSheet) {
    QToolButton* add = window_->frame.findChild<QToolButton*>("id32834");
    ASSERT_NE(add, nullptr);
    bool opened = false;
    guitest::OnNextModal([&](QWidget* modal) {
      auto* sheet = qobject_cast<CProSheetAgentInstall*>(modal);
      ASSERT_NE(sheet, nullptr);
      opened = true;
      inSheet(*sheet);
      // QDialog::done: not the sheet's Cancel, which would ask first.
      if (sheet->isVisible()) static_cast<QDialog*>(sheet)->done(QDialog::Rejected);
    });
    QTimer::singleShot(100, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions()) {
        if (action->text() == "NetApp Filer") {
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
          return;
        }
      }
      menu->close();
    });
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(opened, 20000);
  }

  // The filer page filled and Next pressed, message boxes answered by
  // `answers`; what they showed.
  std::vector<std::string> FilerPage(CProSheetAgentInstall& sheet, std::vector<MsgAnswer> answers) {
    auto* add = dynamic_cast<CAddFileServerPage*>(sheet.m_pageAddFileServer);
    EXPECT_NE(add, nullptr);
    if (add == nullptr) return {};
    Type(add->ServerEdit(), kFiler);
    Type(add->UserEdit(), workgroup_ + "\\vsadmin");
    Type(add->PasswordEdit(), filerPassword_);
    ScopedMessageBoxAnswers boxes(std::move(answers));
    Click(sheet, QWizard::NextButton);
    std::vector<std::string> shown;
    for (const auto& s : boxes.shown()) shown.push_back(s.text.toStdString());
    return shown;
  }

  platform::paths::TestSysRoot root_;
  platform::service::testsupport::ThrowawayAccount account_;
  std::string workgroup_;
  std::string filerPassword_ = RandomText();
  platform::ontapi::testing::TestCertificate cert_;
  std::unique_ptr<filerpeer::testing::FilerOntapiPeerProcess> ontapi_;
  std::unique_ptr<SettingsConsoleWindow> window_;
  std::string database_;
};

TEST_F(SecondFilerTest, SecondFilerCertificateIsAskedAndKeptAndAWorkgroupAgentSystemIsRefused) {
  const std::vector<platform::ontapi::PeerCertificate> served = platform::ontapi::ReadCertificates(cert_.certFile);
  ASSERT_EQ(served.size(), 1u);
  database_ = pgtest::UniqueDatabaseName("vtfiler2");
  std::vector<std::string> certificateBoxes, agentBoxes;
  bool databasePage = false, agentPage = false;
  InAddFilerWizard([&](CProSheetAgentInstall& sheet) {
    certificateBoxes = FilerPage(sheet, {MsgAnswer::kYes});
    guitest::SaveScreenshot(&sheet, kShots, "second_filer_after_certificate");
    // The audit-database page: a new database on the private cluster over
    // the socket.
    auto* db = dynamic_cast<CDatabasePage*>(sheet.m_pageDatabase);
    ASSERT_NE(db, nullptr);
    databasePage = sheet.currentPage() == db;
    ASSERT_TRUE(databasePage);
    if (const char* bin = std::getenv("VARNEL_BIN_DIR"); bin != nullptr) db->SetProgramFolder(std::string(bin) + "/");
    auto* server = db->findChild<QComboBox*>("id1451");
    ASSERT_NE(server, nullptr);
    server->setEditText(QString::fromStdString(pgtest::GetCluster().SocketServer()));
    auto* windows = db->findChild<QRadioButton*>("id1452");
    ASSERT_NE(windows, nullptr);
    QTest::mouseClick(windows, Qt::LeftButton, {}, QPoint(6, windows->height() / 2));
    Type(db->findChild<QLineEdit*>("id1461"), database_);
    {
      ScopedMessageBoxAnswers boxes;
      Click(sheet, QWizard::NextButton);
      for (const auto& s : boxes.shown()) ADD_FAILURE() << s.text.toStdString();
    }
    // The filer agent page: this machine as the agent system under a
    // workgroup account; this machine serves no directory.
    auto* agent = dynamic_cast<CNetAgentPage*>(sheet.m_pageNetAgent);
    ASSERT_NE(agent, nullptr);
    agentPage = sheet.currentPage() == agent;
    ASSERT_TRUE(agentPage);
    Type(agent->AgentServerEdit(), "localhost");
    Type(agent->UserEdit(), workgroup_ + "\\" + kAgentAccount);
    Type(agent->PasswordEdit(), account_.password());
    {
      ScopedMessageBoxAnswers boxes;
      Click(sheet, QWizard::NextButton);
      for (const auto& s : boxes.shown()) agentBoxes.push_back(s.text.toStdString());
    }
    guitest::SaveScreenshot(&sheet, kShots, "second_filer_agent_refused");
    EXPECT_EQ(sheet.currentPage(), agent);
  });

  // One question, naming the certificate; Yes kept it as the filer's pin.
  ASSERT_EQ(certificateBoxes.size(), 1u);
  const std::string& question = certificateBoxes[0];
  EXPECT_EQ(question.rfind(std::string("The certificate of the filer ") + kFiler + " is not trusted.", 0), 0u)
      << question;
  EXPECT_NE(question.find("SHA-256 fingerprint: " + served[0].fingerprint), std::string::npos) << question;
  EXPECT_NE(question.find("Subject: " + served[0].subject), std::string::npos) << question;
  const std::vector<platform::ontapi::PeerCertificate> kept = platform::ontapi::ReadCertificates(PinPath());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].fingerprint, served[0].fingerprint);
  EXPECT_TRUE(databasePage);
  EXPECT_TRUE(agentPage);
  EXPECT_EQ(agentBoxes, std::vector<std::string>{"Please enter windows server(DC) for agent server."});

  // The filer now shows another certificate: refused with both
  // fingerprints, nothing asked, the kept one left as it was.
  const platform::ontapi::testing::TestCertificate other =
      platform::ontapi::testing::MakeTestCertificate(root_.path(), "filer2-new");
  ASSERT_TRUE(other.ok());
  StartFiler(other);
  const std::vector<platform::ontapi::PeerCertificate> now = platform::ontapi::ReadCertificates(other.certFile);
  ASSERT_EQ(now.size(), 1u);
  std::vector<std::string> refusal;
  bool stayed = false;
  InAddFilerWizard([&](CProSheetAgentInstall& sheet) {
    refusal = FilerPage(sheet, {MsgAnswer::kYes});
    stayed = sheet.currentPage() == sheet.m_pageAddFileServer;
    guitest::SaveScreenshot(&sheet, kShots, "second_filer_changed_certificate");
  });
  EXPECT_TRUE(stayed);
  ASSERT_EQ(refusal.size(), 1u);
  EXPECT_NE(refusal[0].find("is not the one kept for it"), std::string::npos) << refusal[0];
  EXPECT_NE(refusal[0].find("SHA-256 fingerprint now: " + now[0].fingerprint), std::string::npos) << refusal[0];
  EXPECT_NE(refusal[0].find("SHA-256 fingerprint kept: " + served[0].fingerprint), std::string::npos) << refusal[0];
  const std::vector<platform::ontapi::PeerCertificate> still = platform::ontapi::ReadCertificates(PinPath());
  ASSERT_EQ(still.size(), 1u);
  EXPECT_EQ(still[0].fingerprint, served[0].fingerprint);
}

}  // namespace
