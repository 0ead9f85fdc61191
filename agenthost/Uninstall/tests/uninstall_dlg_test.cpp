#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "agenthost/Uninstall/UninstallDlg.h"
#include "agenthost/Uninstall/tests/UninstallTestSupport.h"
#include "gui/MessageBoxHelper.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// One QApplication for the whole run, on the offscreen platform.
QApplication& App() {
  static int argc = 1;
  static char name[] = "uninstall_dlg_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

class UninstallDlgTest : public uninstalltest::AgentHostFixture {
 protected:
  void SetUp() override {
    App();
    AgentHostFixture::SetUp();
    InstallHost({"filer1", "filer2"});
    InstallRemover();
  }

  std::unique_ptr<CUninstallDlg> Open() {
    FilerRemovalConstants quick;
    quick.stop = StopPolicy{5, std::chrono::milliseconds(1)};
    quick.beforeServiceDelete = std::chrono::milliseconds(1);
    auto dlg = std::make_unique<CUninstallDlg>(filer_.string(), services_, nullptr, quick);
    EXPECT_TRUE(dlg->OnInitDialog());
    dlg->show();
    return dlg;
  }

  // Clicks OK and waits until the dialog has closed; true when it removed.
  bool ClickOkAndWait(CUninstallDlg& dlg) {
    QSignalSpy finished(&dlg, &CUninstallDlg::removalFinished);
    QTest::mouseClick(dlg.findChild<QPushButton*>("id1005"), Qt::LeftButton);
    EXPECT_TRUE(finished.count() == 1 || finished.wait(20000));
    EXPECT_FALSE(dlg.isVisible());
    return finished.count() == 1 && finished.at(0).at(0).toBool();
  }

  bool Removed() { return !fs::exists(filer_) && !fs::exists(root_ / "filer1.net"); }
  bool Untouched() {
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
  CUninstallDlg dlg(filer_.string(), services_);
  EXPECT_FALSE(dlg.OnInitDialog());
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, "Required file not exist please remove manually.");
  EXPECT_EQ(answers.shown()[0].buttons, MsgButtons::kOk);
  EXPECT_FALSE(fs::exists(control_ / "calls.txt"));
}

TEST_F(UninstallDlgTest, OkRunsTheRemoverWithTheEditedAccountAndRemovesTheFiler) {
  ScriptRemover(2, "");
  ScopedMessageBoxAnswers answers;
  auto dlg = Open();
  dlg->findChild<QLineEdit*>("id1001")->setText("OTHER\\operator");
  dlg->findChild<QLineEdit*>("id1002")->setText("typed pw");
  EXPECT_TRUE(ClickOkAndWait(*dlg));
  EXPECT_EQ(RemoverCalls(), (Strings{"cwd=" + filer_.string(), "argc=5", "arg=10.0.0.5", "arg=operator",
                                     "arg=typed pw", "arg=AuditPolicy"}));
  EXPECT_TRUE(answers.shown().empty());
  EXPECT_TRUE(Removed());
  EXPECT_TRUE(fs::exists(root_ / "filer2" / "AuditAgentInfo.ini"));
  EXPECT_EQ(services_.calls, (Strings{"stop AuditAgent", "start AuditAgent"}));
}

TEST_F(UninstallDlgTest, RemoverFailureAsksTheUser) {
  for (MsgAnswer answer : {MsgAnswer::kNo, MsgAnswer::kYes}) {
    ScriptRemover(3, "Policy AuditPolicy is busy");
    ScopedMessageBoxAnswers answers({answer});
    auto dlg = Open();
    EXPECT_EQ(ClickOkAndWait(*dlg), answer == MsgAnswer::kYes);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text,
              "Error found in destroy fpolicy Error:- Policy AuditPolicy is busy\nDo you want to uninstall anyway ?");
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
  for (int code : {0, 1, 3}) {  // 3 with an empty log line
    ScriptRemover(code, "");
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
    auto dlg = Open();
    EXPECT_FALSE(ClickOkAndWait(*dlg)) << code;
    EXPECT_TRUE(answers.shown().empty()) << code;
    EXPECT_TRUE(Untouched()) << code;
  }
}

TEST_F(UninstallDlgTest, RemoverThatCannotStartAsksTheUser) {
  fs::remove(filer_ / "PolicyRemover");
  ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
  auto dlg = Open();
  EXPECT_TRUE(ClickOkAndWait(*dlg));
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text,
            "An exe found unexpected error on destroy policy. Do you want to uninstall anyway ?");
  EXPECT_TRUE(Removed());
}

TEST_F(UninstallDlgTest, CancelClosesWithoutRemoving) {
  auto dlg = Open();
  QTest::mouseClick(dlg->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_TRUE(Untouched());
  EXPECT_FALSE(fs::exists(control_ / "calls.txt"));
}

}  // namespace
