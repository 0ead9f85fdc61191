// The report console's window as the program builds and shows it, offscreen
// over a fresh system root without a report database: the frame at its start
// size and every dialog the program installs behind the frame show all their
// controls and texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/testing/NextModal.h"
#include "gui/testing/WindowChecks.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/app/ReportConsoleProgram.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// Closes every modal the start-up shows (no report database is set up).
class CloseStartupNotices {
 public:
  CloseStartupNotices() {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(QDialog::Rejected);
    });
    timer_.start(50);
  }

 private:
  QTimer timer_;
};

class ReportWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::UseDesktopSizedOffscreenScreen(kShots.toStdString());
    guitest::App();
    window_ = BuildReportConsoleWindow(ReportCommandLine({"ReportConsole"}));
    CloseStartupNotices notices;
    StartReportConsoleWindow(*window_);
    QApplication::processEvents();
  }
  void TearDown() override { window_.reset(); }

  platform::paths::TestSysRoot root_;
  std::unique_ptr<ReportConsoleWindow> window_;
};

TEST_F(ReportWindowsTest, NothingClippedInTheFrameAtItsStartSize) {
  CMainFrame& frame = window_->frame;
  ASSERT_TRUE(frame.isVisible());
  guitest::SaveScreenshot(&frame, kShots, "report_console_start");
  EXPECT_EQ(windowtest::Join(windowtest::ClippedControls(&frame)), "");
  EXPECT_EQ(windowtest::Join(windowtest::ScrollingPanes(&frame)), "");
  // Narrower than its panes' controls, the frame scrolls them instead of cutting them off.
  frame.resize(frame.minimumSize());
  QApplication::processEvents();
  guitest::SaveScreenshot(&frame, kShots, "report_console_narrow");
  EXPECT_EQ(windowtest::Join(windowtest::ClippedControls(&frame)), "");
  EXPECT_NE(windowtest::Join(windowtest::ScrollingPanes(&frame)), "");
}

TEST_F(ReportWindowsTest, NothingClippedInAnyDialogTheProgramInstalls) {
  CMainFrame& frame = window_->frame;
  const FrameDialog dialogs[] = {FrameDialog::ConfigureDatabase, FrameDialog::DeleteRecords, FrameDialog::ArchiveData,
                                 FrameDialog::ImportData,        FrameDialog::ReportMonitor, FrameDialog::AddReport,
                                 FrameDialog::ViewSettings,      FrameDialog::TimeSpanFilter, FrameDialog::ListFilter,
                                 FrameDialog::Schedule,          FrameDialog::DeleteSchedule};
  // The list filter once for each of its kinds.
  std::vector<std::pair<FrameDialog, int>> runs;
  for (FrameDialog dialog : dialogs) {
    if (dialog != FrameDialog::ListFilter) {
      runs.emplace_back(dialog, 0);
      continue;
    }
    for (int kind : {kFilterBoxUsers, kFilterBoxFileServers, kFilterBoxDirectories, kFilterBoxProcesses,
                     kFilterBoxFileNames, kFilterBoxEvents}) {
      runs.emplace_back(dialog, kind);
    }
  }
  for (const auto& [dialog, kind] : runs) {
    const int n = static_cast<int>(dialog) * 1000 + kind;
    FrameDialogRequest request;
    request.dialog = dialog;
    request.filterKind = kind;
    request.reportTitle = "All changes";
    std::string clipped;
    windowtest::ModalAnswer answer(&frame, [&](QWidget* modal) {
      QApplication::processEvents();
      guitest::SaveScreenshot(modal, kShots, QString("report_dialog_%1_%2").arg(n).arg(modal->metaObject()->className()));
      clipped = windowtest::Join(windowtest::ClippedControls(modal));
      if (auto* box = qobject_cast<QDialog*>(modal)) box->done(QDialog::Rejected);
    });
    frame.RunDialog(request);
    guitest::WaitUntil([&] { return answer.Seen(); }, 1000);
    EXPECT_TRUE(answer.Seen()) << "dialog " << n << " did not open";
    EXPECT_EQ(clipped, "") << "dialog " << n << " " << answer.className.toStdString();
    // A dialog may be followed by a notice; none stays open.
    for (int i = 0; i < 5 && QApplication::activeModalWidget() != nullptr; ++i) {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->done(QDialog::Rejected);
      QApplication::processEvents();
    }
  }
}

}  // namespace
