// The "Update Agent" wizard clicked offscreen over a real settings store:
// the server page's rows and refusal, the progress page's rows after a real
// update of this machine and an unreachable server, Finish, and Cancel on
// each page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>

#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "settingsconsole/agents/gui/AgentUpdateWizard.h"
#include "settingsconsole/agents/tests/update/UpdateFixture.h"
#include "settingsconsole/foundation/TovikTreeGrid.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

class AgentUpdateGuiTest : public UpdateStoreFixture {
 protected:
  void SetUp() override {
    guitest::App();
    UpdateStoreFixture::SetUp();
  }
  std::unique_ptr<CPropSheetAgentUpdate> Sheet() {
    auto sheet = std::make_unique<CPropSheetAgentUpdate>(store_);
    sheet->notifyMainWindow = [this](int any, int mode) { notices_.push_back({any, mode}); };
    return sheet;
  }
  void Show(CPropSheetAgentUpdate& sheet) {
    sheet.resize(620, 480);
    sheet.show();
    QTest::qWait(30);
  }
  static QStringList Rows(CTovikTreeGrid* grid) {
    QStringList rows;
    for (int i = 0; i < grid->GetRowCount(); ++i) rows << grid->GetRow(i)->text(0) + "/" + grid->GetRow(i)->text(1);
    return rows;
  }
  std::vector<std::pair<int, int>> notices_;
};

// One reachable (this machine) and one unreachable server through the
// real update: one Successful and one failed row, Last_Update written for
// the reachable one only; Finish reports the update to the main window.
TEST_F(AgentUpdateGuiTest, ReachableAndUnreachableServerEndWithOneSuccessfulAndOneFailedRow) {
  AddHost("localhost", "WORKGROUP");
  AddHost("192.0.2.1", "CORP", "CORP\\admin", "pw");
  AddHost("notinstalled", "CORP", "", "", 0);
  AddRule({"localhost", "192.0.2.1"});
  auto sheet = Sheet();
  Show(*sheet);
  EXPECT_EQ(Rows(sheet->HostPage()->Grid()), (QStringList{"localhost/WORKGROUP", "192.0.2.1/CORP"}));
  EXPECT_FALSE(sheet->button(QWizard::BackButton)->isVisible());
  sheet->next();
  CPropPageAgnUpdLogin* page = sheet->ProgressPage();
  ASSERT_EQ(sheet->currentPage(), page);
  ASSERT_TRUE(guitest::WaitUntil([&] { return page->isComplete(); }));
  QTreeWidget* list = page->List();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(1), "Agent update for localhost");
  EXPECT_EQ(list->topLevelItem(0)->text(2), "Successful");
  EXPECT_EQ(page->RowImage(0), CPropPageAgnUpdLogin::kImageUpdated);
  EXPECT_EQ(list->topLevelItem(1)->text(1), "Agent update for 192.0.2.1");
  EXPECT_NE(list->topLevelItem(1)->text(2), "Successful");
  EXPECT_FALSE(list->topLevelItem(1)->text(2).isEmpty());
  EXPECT_EQ(page->RowImage(1), CPropPageAgnUpdLogin::kImageWaiting);
  EXPECT_FALSE(page->Progress()->isVisible());
  EXPECT_FALSE(sheet->button(QWizard::CancelButton)->isEnabled());
  EXPECT_TRUE(sheet->button(QWizard::FinishButton)->isEnabled());
  guitest::SaveScreenshot(sheet.get(), kShots, "update-wizard-done");
  EXPECT_FALSE(LastUpdate("localhost", "WORKGROUP").empty());
  EXPECT_EQ(LastUpdate("192.0.2.1", "CORP"), "");
  sheet->button(QWizard::FinishButton)->click();
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(notices_, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(AgentUpdateGuiTest, SelectedServerModeShowsOneRowAndRefusesNextWhenUnticked) {
  AddHost("fs1", "CORP");
  AddHost("fs2", "CORP");
  auto sheet = Sheet();
  sheet->m_nMode = 1;
  sheet->m_arrSelectedRow = {"fs2", "CORP", "Installed"};
  Show(*sheet);
  CTovikTreeGrid* grid = sheet->HostPage()->Grid();
  EXPECT_EQ(Rows(grid), (QStringList{"fs2/CORP"}));
  grid->ToggleRow(grid->GetRow(0));
  ScopedMessageBoxAnswers answers;
  sheet->next();
  EXPECT_EQ(sheet->currentPage(), sheet->HostPage());
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, "Please select a file server.");
  EXPECT_EQ(answers.shown()[0].caption, "Update Agent");
  // Cancel on the server page closes at once and reports nothing updated.
  sheet->button(QWizard::CancelButton)->click();
  EXPECT_EQ(answers.shown().size(), 1u);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(notices_, (std::vector<std::pair<int, int>>{{0, 1}}));
}

// Cancel while the second of three servers is written: No lets the run go
// on; Yes finishes that server and ends the wizard, the third untouched.
TEST_F(AgentUpdateGuiTest, CancelDuringTheRunAsksAndStopsBeforeTheNextServer) {
  for (const char* h : {"a", "b", "c"}) AddHost(h, "D");
  auto sheet = Sheet();
  std::atomic<bool> inSecond{false}, release{false};
  std::vector<std::string> updated;
  sheet->prepareRun = [&](CAgentUpdateRun& run) {
    run.resolver = [](const std::string&) { return std::string(); };
    run.updater = [&](std::string&, const std::string& host, const std::string&, const std::string&,
                      const std::string&, const std::string&, std::string&) {
      updated.push_back(host);
      if (host == "b") {
        inSecond = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    };
  };
  Show(*sheet);
  sheet->next();
  CPropPageAgnUpdLogin* page = sheet->ProgressPage();
  ASSERT_TRUE(guitest::WaitUntil([&] { return inSecond.load(); }));
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kNo});
    sheet->button(QWizard::CancelButton)->click();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Are you sure to cancel this wizard?");
    EXPECT_TRUE(sheet->isVisible());
  }
  EXPECT_TRUE(page->WorkerRunning());
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
    // The server being written finishes while the wizard waits for the worker.
    QTimer::singleShot(100, [&] { release = true; });
    sheet->button(QWizard::CancelButton)->click();
    EXPECT_EQ(answers.shown().size(), 1u);
  }
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(sheet->result(), QDialog::Rejected);
  EXPECT_EQ(updated, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(page->List()->topLevelItem(0)->text(2), "Successful");
  EXPECT_EQ(page->RowImage(1), CPropPageAgnUpdLogin::kImageInProgress);
  EXPECT_EQ(page->List()->topLevelItem(2)->text(2), "");
  EXPECT_TRUE(LastUpdate("c", "D").empty());
  EXPECT_EQ(notices_, (std::vector<std::pair<int, int>>{{1, 0}}));
}

}  // namespace
