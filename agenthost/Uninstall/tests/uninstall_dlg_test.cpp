#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "agenthost/common/ChildProcess.h"
#include "agenthost/Uninstall/UninstallDlg.h"
#include "agenthost/Uninstall/tests/UninstallTestSupport.h"
#include "gui/MessageBoxHelper.h"
#include "peers/filer_ontapi/FilerOntapiPeer.h"
#include "platform/net/TcpListener.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/registry/Registry.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// One QApplication for the whole run, on the offscreen platform.
QApplication& App() {
  // QApplication keeps a reference to argc and uses argv for its whole life, so these must be
  // static and not locals.
  static int argc = 1;
  static char name[] = "uninstall_dlg_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never deleted, so the application outlives every dialog of the run.
    return new QApplication(argc, argv);
  }();
  return *app;
}

class UninstallDlgTest : public uninstalltest::AgentHostFixture {
 protected:
  void SetUp() override {
    // No widget may be created before the application exists, so this comes first.
    App();
    AgentHostFixture::SetUp();
    // Two filers are installed, so a successful removal here restarts the service; the case of the
    // last filer is left to the tests without a dialog.
    InstallHost({"filer1", "filer2"});
    InstallRemover();
  }

  std::unique_ptr<CUninstallDlg> Open() {
    FilerRemovalConstants quick;
    quick.stop = StopPolicy{5, std::chrono::milliseconds(1)};
    quick.beforeServiceDelete = std::chrono::milliseconds(1);
    auto dlg = std::make_unique<CUninstallDlg>(filer_.string(), services_, nullptr, quick);
    EXPECT_TRUE(dlg->OnInitDialog());
    // Shown with show() and not exec(), which would block the test inside the dialog's own loop.
    dlg->show();
    return dlg;
  }

  // Clicks OK and waits until the dialog has closed; true when it removed.
  bool ClickOkAndWait(CUninstallDlg& dlg) {
    // The spy is attached before the click so that a signal sent early cannot be missed.
    QSignalSpy finished(&dlg, &CUninstallDlg::removalFinished);
    QTest::mouseClick(dlg.findChild<QPushButton*>("id1005"), Qt::LeftButton);
    // The count is checked first because wait() looks for a new signal and would run into its time
    // limit if the signal had already come.
    EXPECT_TRUE(finished.count() == 1 || finished.wait(20000));
    EXPECT_FALSE(dlg.isVisible());
    return finished.count() == 1 && finished.at(0).at(0).toBool();
  }

  // Both the folder and the flag file must be gone; a flag file left behind would still be counted
  // as a filer.
  bool Removed() { return !fs::exists(filer_) && !fs::exists(root_ / "filer1.net"); }
  bool Untouched() {
    // An empty request list matters as much as the files: a run that ends without removal must not
    // even have stopped the service.
    return fs::exists(filer_ / "AuditAgentInfo.ini") && fs::exists(root_ / "filer1.net") &&
           fs::exists(root_ / "GpoSettings") && services_.calls.empty();
  }
};

TEST_F(UninstallDlgTest, ShowsTheFilerSettings) {
  auto dlg = Open();
  EXPECT_EQ(dlg->windowTitle(), "Uninstall");
  auto* filer = dlg->findChild<QLineEdit*>("id1000");
  ASSERT_NE(filer, nullptr);
  EXPECT_EQ(filer->text(), "10.0.0.5");
  EXPECT_TRUE(filer->isReadOnly());
  EXPECT_EQ(dlg->findChild<QLineEdit*>("id1001")->text(), "CORP\\admin");
  auto* password = dlg->findChild<QLineEdit*>("id1002");
  EXPECT_EQ(password->text(), "s3cret pw");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dlg->findChild<QLabel*>("id1004")->text(), "AuditPolicy");
  EXPECT_EQ(dlg->findChild<QPushButton*>("id1005")->text(), "OK");
}

TEST_F(UninstallDlgTest, MissingSettingsFileIsReportedAndNothingRuns) {
  fs::remove(filer_ / "AuditAgentInfo.ini");
  ScopedMessageBoxAnswers answers;
  // The default waits will do here, as no removal is ever started.
  CUninstallDlg dlg(filer_.string(), services_);
  EXPECT_FALSE(dlg.OnInitDialog());
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, "Required file not exist please remove manually.");
  EXPECT_EQ(answers.shown()[0].buttons, MsgButtons::kOk);
  // The refusal must come before the remover is run, not after.
  EXPECT_FALSE(fs::exists(control_ / "calls.txt"));
}

TEST_F(UninstallDlgTest, OkRunsTheRemoverWithTheEditedAccountAndRemovesTheFiler) {
  ScriptRemover(2, "");
  ScopedMessageBoxAnswers answers;
  auto dlg = Open();
  // The edited account has another domain, so the expected "operator" shows both that the field is
  // read at OK and that its domain is dropped.
  dlg->findChild<QLineEdit*>("id1001")->setText("OTHER\\operator");
  dlg->findChild<QLineEdit*>("id1002")->setText("typed pw");
  EXPECT_TRUE(ClickOkAndWait(*dlg));
  EXPECT_EQ(RemoverCalls(), (Strings{"cwd=" + filer_.string(), "argc=5", "arg=10.0.0.5", "arg=operator", "arg=-",
                                     "arg=AuditPolicy", "stdin=typed pw"}));
  // Exit code 2 needs no consent, so no box may appear.
  EXPECT_TRUE(answers.shown().empty());
  EXPECT_TRUE(Removed());
  EXPECT_TRUE(fs::exists(root_ / "filer2" / "AuditAgentInfo.ini"));
  EXPECT_EQ(services_.calls, (Strings{"stop AuditAgent", "start AuditAgent"}));
}

TEST_F(UninstallDlgTest, RemoverFailureAsksTheUser) {
  // No comes first because it leaves the host whole for the second round; after Yes the folder and
  // its remover are gone.
  for (MsgAnswer answer : {MsgAnswer::kNo, MsgAnswer::kYes}) {
    ScriptRemover(3, "Policy AuditPolicy is busy");
    ScopedMessageBoxAnswers answers({answer});
    auto dlg = Open();
    EXPECT_EQ(ClickOkAndWait(*dlg), answer == MsgAnswer::kYes);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text,
              "Error found in destroy fpolicy Error:- Policy AuditPolicy is busy\nDo you want to uninstall anyway ?\n"
              "Yes leaves the policy AuditPolicy on the filer.");
    EXPECT_EQ(answers.shown()[0].buttons, MsgButtons::kYesNo);
    EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kQuestion);
    if (answer == MsgAnswer::kNo) {
      EXPECT_TRUE(Untouched());
    } else {
      EXPECT_TRUE(Removed());
    }
  }
}

TEST_F(UninstallDlgTest, OtherOutcomesCloseWithoutRemoving) {
  // All the rounds share one host, which works only because none of them removes anything.
  for (int code : {0, 1, 3}) {  // 3 with an empty log line
    ScriptRemover(code, "");
    // A Yes is held ready so that a question asked by mistake would lead to a removal, and the
    // checks below would catch it.
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
    auto dlg = Open();
    EXPECT_FALSE(ClickOkAndWait(*dlg)) << code;
    EXPECT_TRUE(answers.shown().empty()) << code;
    EXPECT_TRUE(Untouched()) << code;
  }
}

TEST_F(UninstallDlgTest, RemoverThatCannotStartAsksTheUser) {
  // With no program to start, the exit code is negative, which is a question and not a silent
  // close.
  fs::remove(filer_ / "PolicyRemover");
  ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
  auto dlg = Open();
  EXPECT_TRUE(ClickOkAndWait(*dlg));
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text,
            "An exe found unexpected error on destroy policy. Do you want to uninstall anyway ?\n"
            "Yes leaves the policy AuditPolicy on the filer.");
  EXPECT_TRUE(Removed());
}

TEST_F(UninstallDlgTest, CancelClosesWithoutRemoving) {
  auto dlg = Open();
  QTest::mouseClick(dlg->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
  EXPECT_FALSE(dlg->isVisible());
  // Cancel does not send removalFinished, so the test looks at the dialog's result and does not
  // wait for the signal.
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_TRUE(Untouched());
  EXPECT_FALSE(fs::exists(control_ / "calls.txt"));
}

// The remover the installation ships, against the filer's ONTAPI stand-in
// that holds the policy and takes the account of the filer's settings.
class ShippedRemoverTest : public UninstallDlgTest {
 protected:
  void SetUp() override {
    UninstallDlgTest::SetUp();
    InstallShippedRemover();
    WriteInfo(filer_, "CORP\\admin", "127.0.0.1");
    cert_ = platform::ontapi::testing::MakeTestCertificate(sysroot_.path());
    ASSERT_TRUE(cert_.ok()) << "the openssl program could not make a certificate";
    // The peer serves with this certificate, and a copy is put beside the remover.
    fs::copy_file(cert_.certFile, filer_ / "FilerCert.pem");
    filerpeer::FilerOntapiPeerOptions options;
    options.certFile = cert_.certFile;
    options.keyFile = cert_.keyFile;
    // The account has no domain here although the settings say "CORP\admin", because the dialog
    // strips it. The password must match the one WriteInfo stores.
    options.user = "admin";
    options.password = "s3cret pw";
    peer_ = std::make_unique<filerpeer::FilerOntapiPeer>(options, nullptr);
    ASSERT_TRUE(peer_->Start().ok());
    peer_->store().AddPolicy("AuditPolicy", {"screen", /*enabled=*/true, /*cifsSetattr=*/true});
    // The peer's port can be asked for only once it has started, so the setting is written last.
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, peer_->port()));
  }

  std::string RemoverLog() { return uninstalltest::ReadFile(filer_ / "ZyrUnistallLog.txt"); }

  // A port of this machine that nothing listens on.
  static uint16_t DeadPort() {
    // Listening on port 0 makes the system pick a free port; after Close the number is known and
    // nothing answers on it.
    platform::net::TcpListener closed;
    EXPECT_TRUE(closed.Listen("127.0.0.1", 0, 1).ok());
    const uint16_t port = closed.LocalPort();
    closed.Close();
    return port;
  }

  platform::ontapi::testing::TestCertificate cert_;
  std::unique_ptr<filerpeer::FilerOntapiPeer> peer_;
};

TEST_F(ShippedRemoverTest, PolicyRemoverRemovesThePolicy) {
  {
    // A wrong password: the filer refuses, its reason heads the log, and
    // Uninstall asks; No leaves the filer and the host as they were.
    ScopedMessageBoxAnswers answers({MsgAnswer::kNo});
    auto dlg = Open();
    dlg->findChild<QLineEdit*>("id1002")->setText("wrong pw");
    EXPECT_FALSE(ClickOkAndWait(*dlg));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text,
              "Error found in destroy fpolicy Error:- Unauthorized\nDo you want to uninstall anyway ?\n"
              "Yes leaves the policy AuditPolicy on the filer.");
    // The log keeps its CR LF, while the question above shows the reason without it.
    EXPECT_EQ(RemoverLog(), "Unauthorized\r\n");
    EXPECT_TRUE(Untouched());
    // Checked before the second half, which needs the policy still on the filer to prove that the
    // remover destroyed it.
    ASSERT_TRUE(peer_->store().Policy("AuditPolicy").has_value());
  }
  // The account of the settings: the filer disables and destroys the
  // policy, and Uninstall removes the filer without a question.
  ScopedMessageBoxAnswers answers;
  auto dlg = Open();
  EXPECT_TRUE(ClickOkAndWait(*dlg));
  EXPECT_TRUE(answers.shown().empty());
  // The policy is looked up on the filer side, so the test does not rest on the exit code alone.
  EXPECT_FALSE(peer_->store().Policy("AuditPolicy").has_value());
  EXPECT_TRUE(peer_->store().Policies().empty());
  EXPECT_TRUE(Removed());
  EXPECT_EQ(services_.calls, (Strings{"stop AuditAgent", "start AuditAgent"}));
}

TEST_F(ShippedRemoverTest, PolicyRemoverSaysRemovedOnlyWhenTheFilerConfirmedIt) {
  FilerRemoval removal(filer_.string(), services_);
  auto run = [&](std::vector<std::string> args) {
    // The working folder is "/", yet the log is expected in the filer's folder, so the remover
    // must find that from its own location. The password goes as a plain argument here, the older
    // form of the call.
    return RunProgramAndWait((filer_ / "PolicyRemover").string(), args, "/");
  };
  // The filer refuses the destroy: its reason, and the policy stays.
  peer_->store().InjectFault("fpolicy-destroy-policy", {filerpeer::OntapiFault::kFail, "Policy AuditPolicy is busy", 1});
  EXPECT_EQ(run({"127.0.0.1", "admin", "s3cret pw", "AuditPolicy"}), 3);
  EXPECT_EQ(RemoverLog(), "Policy AuditPolicy is busy\r\n");
  EXPECT_EQ(removal.Judge(3, "AuditPolicy").question,
            "Error found in destroy fpolicy Error:- Policy AuditPolicy is busy\nDo you want to uninstall anyway ?\n"
            "Yes leaves the policy AuditPolicy on the filer.");
  EXPECT_TRUE(peer_->store().Policy("AuditPolicy").has_value());

  // Removed, and a policy the filer no longer has is removed too.
  EXPECT_EQ(run({"127.0.0.1", "admin", "s3cret pw", "AuditPolicy"}), 2);
  EXPECT_EQ(RemoverLog(), "");
  EXPECT_FALSE(peer_->store().Policy("AuditPolicy").has_value());
  // A repeat must also report success, so an uninstall started again after a half-finished one
  // does not end in a question.
  EXPECT_EQ(run({"127.0.0.1", "admin", "s3cret pw", "AuditPolicy"}), 2);

  // Nothing confirmed: a filer that does not answer, a bad command line.
  const uint16_t deadPort = DeadPort();
  ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, deadPort));
  EXPECT_EQ(run({"127.0.0.1", "admin", "s3cret pw", "AuditPolicy"}), 3);
  // Searching backwards from position 0 tests for a prefix: the address and port must open the
  // line, and the rest of the message is left free.
  EXPECT_EQ(RemoverLog().rfind("Cannot connect to 127.0.0.1:" + std::to_string(deadPort), 0), 0u) << RemoverLog();
  // A bad command line is no removal that failed: exit 1, the last run's log kept.
  const std::string lastLog = RemoverLog();
  // One argument is missing. The log still holds a reason from the run before, but exit code 1
  // keeps Judge from reading it and asking about the wrong failure.
  EXPECT_EQ(run({"127.0.0.1", "admin", "AuditPolicy"}), 1);
  EXPECT_EQ(removal.Judge(1, "AuditPolicy").kind, RemoverVerdict::kClose);
  EXPECT_EQ(RemoverLog(), lastLog);
}

// The password as Uninstall hands it over: "-" and one line of standard
// input, which no log gets.
TEST_F(ShippedRemoverTest, PolicyRemoverReadsThePasswordFromStandardInput) {
  struct Case {
    std::string input;
    int exitCode;
    std::string log;
    bool policyStays;
  };
  // The order matters, since the last case removes the policy the first two expect to find. Its
  // input ends in CR LF, so the login succeeds only if the CR is not taken as part of the
  // password.
  const Case cases[] = {
      {"wrong pw\n", 3, "Unauthorized\r\n", true},
      {"", 3, "No password on standard input\r\n", true},
      {"s3cret pw\r\n", 2, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(RunProgramAndWait((filer_ / "PolicyRemover").string(), {"127.0.0.1", "admin", "-", "AuditPolicy"}, "/",
                                c.input),
              c.exitCode);
    EXPECT_EQ(RemoverLog(), c.log);
    // For the two failures the policy must still be there, which shows that neither went further
    // than the login.
    EXPECT_EQ(peer_->store().Policy("AuditPolicy").has_value(), c.policyStays);
  }
}

// The console reached the filer on a port of its own and wrote it into the
// filer's folder; the agent host's own setting names another. Uninstall
// removes the policy on the folder's port without a question.
TEST_F(ShippedRemoverTest, PolicyRemoverDialsThePortOfTheFilersFolder) {
  // The host's own setting leads to a port where nothing answers, so the run can succeed only with
  // the port from the folder.
  ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, DeadPort()));
  {
    CIniFile ini((filer_ / "AuditAgentInfo.ini").string(), false, 0600);
    // Added to the existing section, so the account and policy written by SetUp stay in use.
    ini.SetKeyValue("filer1", "{ONTAPIPORT} ", std::to_string(peer_->port()));
    ASSERT_TRUE(ini.Save().ok());
  }
  // If the remover dialled the wrong port it would fail and ask; the No then prevents the removal,
  // and the test fails.
  ScopedMessageBoxAnswers answers({MsgAnswer::kNo});
  auto dlg = Open();
  EXPECT_TRUE(ClickOkAndWait(*dlg));
  // The message part is evaluated only when the check fails, so indexing the first box is fine
  // when the list is empty.
  EXPECT_TRUE(answers.shown().empty()) << answers.shown()[0].text.toStdString();
  EXPECT_FALSE(peer_->store().Policy("AuditPolicy").has_value());
  EXPECT_TRUE(Removed());
}

}  // namespace
