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
#include <QMessageBox>
#include <QTableWidget>
#include <QRadioButton>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWizard>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "agent/FpolicyServer.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/tests/PgTestCluster.h"
#include "common/IniFile.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/directory/testing/SlapdFixture.h"
#include "platform/ontapi/CertificateTrust.h"
#include "platform/ontapi/TlsChannel.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/service/testing/ThrowawayAccount.h"
#include "platform/ssh/HostKeys.h"
#include "platform/net/testing/LoopbackAddress.h"
#include "platform/ssh/testing/SshdFixture.h"
#include "platform/text/Int32File.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "remoteadmin/LoginRequest.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/tests/engine/EngineTestSupport.h"
#include "settingsconsole/agents/FilerAgentSetup.h"
#include "settingsconsole/agents/gui/AddFileServerPages.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"
#include "settingsconsole/agents/gui/AgentStatusPage.h"
#include "settingsconsole/agents/gui/DatabasePage.h"
#include "settingsconsole/agents/gui/NetAgentPage.h"
#include "settingsconsole/rules/tests/road/RoadProcesses.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"
#include "settingsconsole/shell/LocalHostAddress.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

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

  // The audit-database page: a new database `database_` on the private
  // cluster over the socket; Next goes on without a message.
  void DatabasePage(CProSheetAgentInstall& sheet, bool& reached) {
    auto* db = dynamic_cast<CDatabasePage*>(sheet.m_pageDatabase);
    ASSERT_NE(db, nullptr);
    reached = sheet.currentPage() == db;
    ASSERT_TRUE(reached);
    if (const char* bin = std::getenv("VARNEL_BIN_DIR"); bin != nullptr) db->SetProgramFolder(std::string(bin) + "/");
    auto* server = db->findChild<QComboBox*>("id1451");
    ASSERT_NE(server, nullptr);
    server->setEditText(QString::fromStdString(pgtest::GetCluster().SocketServer()));
    auto* windows = db->findChild<QRadioButton*>("id1452");
    ASSERT_NE(windows, nullptr);
    QTest::mouseClick(windows, Qt::LeftButton, {}, QPoint(6, windows->height() / 2));
    Type(db->findChild<QLineEdit*>("id1461"), database_);
    ScopedMessageBoxAnswers boxes;
    Click(sheet, QWizard::NextButton);
    for (const auto& s : boxes.shown()) ADD_FAILURE() << s.text.toStdString();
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
    DatabasePage(sheet, databasePage);
    if (HasFatalFailure()) return;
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


// The second filer's agent installed from the console on an agent system
// the console has never connected to: the test sshd on a loopback address
// of the test's own (agentSystem_, where port 636 is free) with its
// own far root and supervisor, whose host key is not in the console's
// known_hosts; the directory of the workgroup's domain answering ldaps on
// that system's standard port (the agent account is a domain account
// there); the filer's FPolicy side on 127.0.0.2 with a script of file
// operations; and the central server on this machine, where the agent
// uploads. The installation's configuration (the agent system's SSH entry,
// the directory domain, the server's port and address, a rule for the
// filer) is written as an administrator would have set it up.
constexpr const char* kRule = "Second filer changes";
constexpr const char* kAnnSid = "S-1-5-21-7-8-9-1101";
constexpr const char* kAnn = "CORP\\ann";

// One file operation of the filer's script and the category of the event
// code it must be stored with.
struct ScriptedChange {
  const char* op;
  const char* path;
  const char* code;
};
const ScriptedChange kChanges[] = {
    {"create", "\\vol\\vol0\\second\\plan.txt", "CR"},
    {"write", "\\vol\\vol0\\second\\plan.txt", "MD"},
    {"create-folder", "\\vol\\vol0\\second\\2026", "FCR"},
    {"delete", "\\vol\\vol0\\second\\old.txt", "DE"},
};

// The event code without its marks for denied ("!") and shared ("Z").
std::string CodeCategory(std::string code) {
  if (!code.empty() && code.front() == '!') code.erase(0, 1);
  if (!code.empty() && code.back() == 'Z') code.pop_back();
  return code;
}

// The filer's own path of a stored one: without the leading \\<filer>.
std::string FilerPath(const std::string& stored) {
  if (stored.rfind("\\\\", 0) != 0) return stored;
  const size_t slash = stored.find('\\', 2);
  return slash == std::string::npos ? stored : stored.substr(slash);
}

// Answers the console's real message boxes as a person does: each is
// recorded and saved as a screenshot (named by `decide`, else numbered), then
// the button `decide` names is clicked.
class BoxClicker {
 public:
  struct Answer {
    QMessageBox::StandardButton button;
    QString screenshot;
  };
  using Decide = std::function<Answer(const QString& text)>;
  explicit BoxClicker(Decide decide) : decide_(std::move(decide)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(20);
  }
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    shown_.push_back(box->text().toStdString());
    const Answer answer = decide_(box->text());
    guitest::SaveScreenshot(box, kShots,
                            answer.screenshot.isEmpty() ? QString("second_filer_agent_box_%1").arg(shown_.size())
                                                        : answer.screenshot);
    QAbstractButton* button = box->button(answer.button);
    if (button == nullptr) button = box->escapeButton();
    if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
  }

  Decide decide_;
  QTimer timer_;
  std::vector<std::string> shown_;
};

class SecondFilerAgentTest : public SecondFilerTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the agent system's account is made with useradd";
    for (const char* program : {"FilerAgentService", "AuditAgent", "FilerCoordinator", "GpoSettings", "filer-peer",
                                "filer-ontapi-peer", "ServiceSupervisor", "HostControl", "AuditServer"}) {
      if (!fs::exists(enginetest::BinDir() + "/" + program)) GTEST_SKIP() << program << " is not built";
    }
    // The agent system, never connected before, on an address where no other
    // server holds the directory's port.
    agentSystem_ =
        platform::net::testing::FreeLoopbackAddress(platform::directory::testing::SlapdFixture::kStandardLdapsPort);
    ASSERT_FALSE(agentSystem_.empty()) << "no loopback address has port 636 free";
    platform::ssh::testing::SshdOptions options;
    options.address = agentSystem_;
    options.trustHostKey = false;
    sshd_ = std::make_unique<platform::ssh::testing::SshdFixture>(options);
    if (!sshd_->ok() && sshd_->error().find("sshd is not installed") != std::string::npos) {
      GTEST_SKIP() << sshd_->error();
    }
    ASSERT_TRUE(sshd_->ok()) << sshd_->error();
    ASSERT_TRUE(sshd_->RegisterRemoteHost(agentSystem_).ok());
    fs::create_directories(platform::paths::Join(sshd_->farRoot(), "QvrAgent"));
    // The agent system is this machine under another name: its workgroup is
    // this machine's.
    ASSERT_TRUE(OpenRemoteHost("localhost")->QueryWorkgroup(agentDomain_).ok());
    agentPassword_ = RandomText();
    StartDirectory();
    if (IsSkipped() || HasFatalFailure()) return;

    // The filer's FPolicy side, with the operations it screens once the
    // agent registers; its port in the filer's info file.
    const std::string script = root_.path() + "/filer2-script.txt";
    {
      std::ofstream out(script, std::ios::binary);
      out << "account " << kAnnSid << " " << kAnn << "\nwait-register 1\n";
      for (const ScriptedChange& c : kChanges) {
        out << "screen " << c.op << " " << c.path << " client=127.0.0.1 sid=" << kAnnSid << "\n";
      }
      out << "wait-complete\n";
    }
    filer_ = std::make_unique<filerpeer::testing::FilerPeerProcess>(filerpeer::testing::FilerPeerProcess::Options{
        script, root_.path() + "/filer2-journal.txt", "FAS02", 0, 0, kFiler});
    ASSERT_TRUE(filer_->running()) << filer_->error();
    const std::string apps = platform::paths::NetAppsFolder();
    fs::create_directories(apps + "/" + kFilerFolder);
    {
      CIniFile ini(ConsoleFilerAgentInfoPath(kFiler), /*readOnly=*/false, 0600);
      ini.SetKeyValue(kFiler, kFpolicyPortKey, std::to_string(filer_->port()));
      ASSERT_TRUE(ini.Save());
    }

    // What the console's installation ships: the filer agent programs and
    // the agent system's template with GpoSettings and its flag file.
    const std::string bin = enginetest::BinDir();
    ASSERT_TRUE(enginetest::CopyProgramForHost(bin + "/FilerAgentService", apps + "/Agent/QvrAgent/FilerAgentService"));
    ASSERT_TRUE(enginetest::CopyProgramForHost(bin + "/AuditAgent", apps + "/AgentFile/services"));
    ASSERT_TRUE(enginetest::CopyProgramForHost(bin + "/FilerCoordinator", apps + "/AgentFile/FilerCoordinator"));
    const std::string templ = FilerAgentTemplateFolder() + "/QvrAgent";
    ASSERT_TRUE(enginetest::CopyProgramForHost(bin + "/GpoSettings", templ + "/GpoSettings"));
    ASSERT_TRUE(platform::text::WriteInt32File(templ + "/" + kLocalSettingsFlagFile, 1).ok());

    AddRuleForTheFiler();
    if (HasFatalFailure()) return;

    // The central server on this machine: its agent port and the address
    // the agents are told, and the console's "Duplicate Entry".
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    namespace reg = platform::registry;
    ASSERT_TRUE(reg::WriteString(reg::kProductKey, kAgentPortValue, std::to_string(port)).ok());
    ASSERT_TRUE(reg::WriteString(reg::kProductKey, kConsoleAddressValue, "127.0.0.1").ok());
    ASSERT_TRUE(reg::WriteString(reg::kProductKey, "Duplicate Entry", "1").ok());
    server_ = std::make_unique<roadtest::AuditServerChild>(
        std::vector<std::string>{"VARNEL_SERVER_TIMINGS=bindDelay=0,settingsReloadPeriod=1000"});
    ASSERT_EQ(server_->WaitForPort(), port) << server_->output();

    SecondFilerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The agent system reaches the filer's management interface on the
    // port this installation uses.
    remoteadmintest::ScopedEnv far(platform::paths::kSysRootEnv, sshd_->farRoot());
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue,
                                               static_cast<uint32_t>(ontapi_->port())));
  }

  void TearDown() override {
    if (sshd_ && sshd_->ok()) {
      // The agent's service on the far side ends with the test.
      const std::unique_ptr<IRemoteHost> host = OpenRemoteHost(agentSystem_);
      platform::service::ServiceState state;
      host->StopService(CAgentManagement::kFilerAgentService, state);
      host->DeleteService(CAgentManagement::kFilerAgentService);
      host->CancelConnections();
    }
    server_.reset();
    SecondFilerTest::TearDown();
    filer_.reset();
    directory_.reset();
    sshd_.reset();
  }

  static uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) == 0) {
      port = ntohs(sa.sin_port);
    }
    ::close(fd);
    return port;
  }

  // The directory of the agent system's domain on that system, as a domain
  // controller's: the test slapd answering ldaps on its port 636, the
  // agent account (the sshd's key user) a domain account with the agent
  // password, and the domain configured under "Directory domains".
  void StartDirectory() {
    const std::string user = sshd_->keyUser();
    const std::string entry = "dn: cn=" + user +
                              ",ou=Users,dc=corp,dc=test\nobjectClass: top\nobjectClass: person\n"
                              "objectClass: organizationalPerson\nobjectClass: user\ncn: " +
                              user + "\nsn: " + user + "\nsAMAccountName: " + user + "\nuserPassword: " +
                              agentPassword_ + "\n\n";
    using platform::directory::testing::SlapdFixture;
    directory_ = std::make_unique<SlapdFixture>(entry, "", SlapdFixture::StandardLdapsAt{agentSystem_});
    ASSERT_TRUE(directory_->ok()) << directory_->error();
    platform::directory::DomainSettings domain;
    domain.domain = agentDomain_;
    domain.server = SlapdFixture::StandardUri(agentSystem_);
    domain.bindName = "cn=%u,ou=Users,dc=corp,dc=test";
    domain.caFile = directory_->CaFile();
    ASSERT_TRUE(platform::directory::WriteDomainSettings(domain).ok());
  }

  // A rule for the filer that keeps changes to files and folders by anyone.
  void AddRuleForTheFiler() {
    const std::string folder = platform::paths::DbSettingFolder();
    fs::create_directories(folder);
    ASSERT_TRUE(CreateSettingsDatabase(folder + "/FSDB.db").ok());
    CSettingDBManagement store;
    ASSERT_TRUE(store.OpenDatabase(folder + "/FSDB.db")) << store.GetErrorText();
    ASSERT_TRUE(store.SaveEventList("Changes", "Changes to files and folders",
                                    {"Create", "Delete", "Modify", "Move", "Rename"},
                                    {"Create", "Delete", "Move", "Rename"}))
        << store.GetErrorText();
    ST_POLICY_INFO policy;
    policy.name = "Changes only";
    policy.description = "Changes, not reads";
    policy.arrays[ST_POLICY_INFO::kObjectLists] = {"Changed objects"};
    const char* lists[] = {"Default File Type List", "Default File Name List", "Default Process List",
                           "Default Monitoring Time List", "Default Drive List", "Default Directory List",
                           "Changes"};
    const char* states[] = {"Include", "Exclude", "Include", "Include", "Include", "Include", "Include"};
    for (size_t k = 0; k < 7; ++k) {
      policy.arrays[ST_POLICY_INFO::kFileTypeLists + k] = {lists[k]};
      policy.arrays[ST_POLICY_INFO::kFileTypeStatus + k] = {states[k]};
    }
    ASSERT_TRUE(store.SavePolicy(policy)) << store.GetErrorText();
    ST_RULE_INFO rule;
    rule.ruleName = kRule;
    rule.fileServers = kFiler;
    rule.usersMode = 2;
    rule.policyMode = 2;
    rule.policyName = policy.name;
    rule.ruleStatus = 1;
    ASSERT_TRUE(store.AddRule(rule)) << store.GetErrorText();
    ASSERT_TRUE(store.AddRuleHostStatus(rule, {kFiler})) << store.GetErrorText();
  }

  // The events stored in the filer's audit database (as the console's
  // database page recorded it): "<path>|<code category>" and their users.
  bool StoredEvents(std::map<std::string, int>& out, std::string& error) {
    out.clear();
    AuditDbConnection db;
    if (!AuditDbInfoFile(kFiler).ReadConnection(db)) {
      error = "no audit database recorded for the filer";
      return false;
    }
    OdbcConnection connection;
    connection.SetLoginTimeout(10);
    if (!connection.Open(BuildConnectionString(db.server, db.database, false, "", ""))) {
      error = connection.GetErrorText();
      return false;
    }
    OdbcStatement statement(connection);
    if (!statement.Execute("SELECT p.PATH_NAME, l.EVENT_INFO, u.USER_NAME FROM tblVarnelReportLogs l "
                           "JOIN tblVarnelReportUser u ON u.USER_ID = l.USER_ID "
                           "JOIN tblVarnelReportPath p ON p.PATH_ID = l.PATH_ID ORDER BY l.num")) {
      error = statement.GetErrorText();
      return false;
    }
    while (statement.Fetch() == 1) {
      std::optional<std::string> path, code, user;
      statement.GetText(1, path);
      statement.GetText(2, code);
      statement.GetText(3, user);
      ++out[FilerPath(path.value_or("")) + "|" + CodeCategory(code.value_or("")) + "|" + user.value_or("")];
    }
    return true;
  }

  // What the agent, the coordinator, the central server and the filer
  // logged, for a failure's message.
  std::string Diagnostics() const {
    std::string text;
    const std::string agent = platform::paths::Join(sshd_->farRoot(), std::string("QvrAgent/") + kFilerFolder);
    auto add = [&](const std::string& title, const std::string& path) {
      std::ifstream in(path);
      std::string content;
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("PROBE ", 0) != 0) content += line + "\n";
      }
      if (content.size() > 6000) content = "..." + content.substr(content.size() - 6000);
      if (!content.empty()) text += "\n--- " + title + " (" + path + ")\n" + content;
    };
    add("agent log", agent + "/ZyrAgentLog.txt");
    add("FPolicy log", agent + "/fpserver_stderr.log");
    add("coordinator log", agent + "/ZyrNetappPolicyLog.txt");
    add("server error log", root_.path() + "/ZyrErrLog.txt");
    add("filer journal", root_.path() + "/filer2-journal.txt");
    return text;
  }

  remoteadmintest::ScopedEnv manager_{platform::service::kManagerEnv, "supervisor"};
  remoteadmintest::ScopedEnv hostTimings_{"VARNEL_SERVICEHOST_TIMINGS", enginetest::kHostTimings};
  remoteadmintest::ScopedEnv agentTimings_{"VARNEL_AGENT_TIMINGS", enginetest::kAgentTimings};
  std::unique_ptr<platform::ssh::testing::SshdFixture> sshd_;
  std::unique_ptr<platform::directory::testing::SlapdFixture> directory_;
  std::unique_ptr<filerpeer::testing::FilerPeerProcess> filer_;
  std::unique_ptr<roadtest::AuditServerChild> server_;
  std::string agentSystem_;
  std::string agentDomain_;
  std::string agentPassword_;
};

TEST_F(SecondFilerAgentTest, SecondFilerAgentOnANeverSeenHostKeyHostStoresTheFilersEvents) {
  database_ = pgtest::UniqueDatabaseName("vtfiler2a");
  const std::string agentUser = agentDomain_ + "\\" + sshd_->keyUser();
  const std::string knownName = platform::ssh::KnownHostsName(agentSystem_, sshd_->port());
  std::vector<std::string> certificateBoxes, unexpected;
  std::vector<std::pair<std::string, std::string>> rows;
  bool databasePage = false, statusPage = false, finished = false;
  // The boxes of the filer agent page and after the wizard: the host-key
  // question and the agent system's settings question answered Yes; no rule
  // is to be applied, the filer has one already.
  BoxClicker clicker([&](const QString& text) -> BoxClicker::Answer {
    if (text.startsWith(QStringLiteral("The host %1 is not known yet.").arg(QString::fromStdString(knownName)))) {
      return {QMessageBox::Yes, "second_filer_host_key_question"};
    }
    if (text.startsWith("Following settings need to be changed on")) {
      return {QMessageBox::Yes, "second_filer_agent_settings_question"};
    }
    if (text == "Do you want to apply a rule to newly added file server?") {
      return {QMessageBox::No, "second_filer_rule_question"};
    }
    unexpected.push_back(text.toStdString());
    return {QMessageBox::Ok, {}};
  });
  InAddFilerWizard([&](CProSheetAgentInstall& sheet) {
    certificateBoxes = FilerPage(sheet, {MsgAnswer::kYes});
    DatabasePage(sheet, databasePage);
    if (HasFatalFailure()) return;
    auto* agent = dynamic_cast<CNetAgentPage*>(sheet.m_pageNetAgent);
    ASSERT_NE(agent, nullptr);
    ASSERT_EQ(sheet.currentPage(), agent);
    Type(agent->AgentServerEdit(), agentSystem_);
    Type(agent->UserEdit(), agentUser);
    Type(agent->PasswordEdit(), agentPassword_);
    guitest::SaveScreenshot(&sheet, kShots, "second_filer_agent_page");
    Click(sheet, QWizard::NextButton);
    auto* status = dynamic_cast<CTovikPageAgentInstallStatus*>(sheet.m_pageStatus);
    ASSERT_NE(status, nullptr);
    statusPage = sheet.currentPage() == status;
    ASSERT_TRUE(statusPage);
    // Finish waits for the run.
    if (status->IsRunning()) {
      guitest::SaveScreenshot(&sheet, kShots, "second_filer_agent_installing");
      EXPECT_FALSE(sheet.button(QWizard::FinishButton)->isEnabled());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status->IsRunning(); }, 300000));
    QTest::qWait(50);
    for (int row = 0; row < status->List()->rowCount(); ++row) {
      rows.emplace_back(status->List()->item(row, 1)->text().toStdString(),
                        status->List()->item(row, 2)->text().toStdString());
    }
    guitest::SaveScreenshot(&sheet, kShots, "second_filer_agent_status");
    Click(sheet, QWizard::FinishButton);
    finished = !sheet.isVisible();
  });

  ASSERT_EQ(certificateBoxes.size(), 1u);
  EXPECT_TRUE(databasePage);
  ASSERT_TRUE(statusPage);
  EXPECT_EQ(unexpected, std::vector<std::string>{});
  // The console asked about the agent system's key once, naming it, and
  // kept it.
  ASSERT_GE(clicker.shown().size(), 1u);
  const std::string& question = clicker.shown()[0];
  EXPECT_NE(question.find(knownName), std::string::npos) << question;
  EXPECT_NE(question.find(sshd_->hostKeyType()), std::string::npos) << question;
  EXPECT_NE(question.find(sshd_->hostKeyFingerprint()), std::string::npos) << question;
  int hostKeyQuestions = 0;
  for (const std::string& text : clicker.shown()) hostKeyQuestions += text.find("is not known yet") != std::string::npos;
  EXPECT_EQ(hostKeyQuestions, 1);
  std::ifstream known(platform::ssh::KnownHostsPath());
  const std::string knownText((std::istreambuf_iterator<char>(known)), std::istreambuf_iterator<char>());
  EXPECT_EQ(knownText, knownName + " " + sshd_->hostKeyType() + " " + sshd_->hostKeyBase64() + "\n");

  // Installed on the agent system and finished.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, std::string("Installing Agent for ") + kFiler);
  EXPECT_EQ(rows[0].second, "The operation completed successfully.");
  EXPECT_TRUE(finished);

  // The filer's record names its agent system and account; the agent runs
  // there under the far supervisor.
  CSettingDBManagement& store = window_->frame.Store();
  int hostType = 0, connectionType = -1;
  std::string agentHost, storedUser, storedPassword, extra;
  ASSERT_TRUE(store.GetAgentHostInfo(kFiler, hostType, agentHost, connectionType, storedUser, storedPassword, extra));
  EXPECT_EQ(agentHost, agentSystem_);
  EXPECT_EQ(storedUser, agentUser);
  platform::service::ServiceState state{};
  ASSERT_TRUE(OpenRemoteHost(agentSystem_)->QueryServiceState(CAgentManagement::kFilerAgentService, state).ok());
  EXPECT_EQ(state, platform::service::ServiceState::kRunning);

  // The agent on the agent system registered with the filer and completed every
  // scripted operation; each is stored once in the filer's audit database
  // with its user.
  ASSERT_TRUE(filer_->WaitFor("REGISTER id=")) << Diagnostics();
  EXPECT_TRUE(filer_->WaitFor("COMPLETE id=", std::size(kChanges))) << Diagnostics();
  std::map<std::string, int> stored;
  std::string error;
  std::map<std::string, int> expected;
  for (const ScriptedChange& c : kChanges) {
    expected[std::string(c.path) + "|" + c.code + "|" + kAnn] = 1;
  }
  const bool all = guitest::WaitUntil(
      [&] {
        if (!StoredEvents(stored, error)) return false;
        for (const auto& [key, count] : expected) {
          if (stored[key] < count) return false;
        }
        return true;
      },
      120000);
  std::string seen;
  for (const auto& [key, count] : stored) seen += "\n  " + key + " x" + std::to_string(count);
  EXPECT_TRUE(all) << error << seen << "\n" << server_->output() << Diagnostics();
  for (const auto& [key, count] : expected) EXPECT_EQ(stored[key], count) << key << seen;
}

}  // namespace
