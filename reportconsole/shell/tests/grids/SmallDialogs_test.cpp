// The small windows offscreen: the progress window's Stop and keys, the
// loading window's hold on its owner, and the desktop alert through the
// main frame's message 1058, closing itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTest>

#include "gui/testing/NextModal.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/tests/StandInReportShell.h"
#include "reportconsole/shell/grids/SmallDialogs.h"
#include "reportconsole/shell/tests/grids/GridTestSupport.h"

namespace {

// The window never closes itself: Stop merely sets the caller's flag and runs the callback, and
// the owner calls Close when its work has ended.
TEST(SmallDialogsTest, ProgressStopSetsTheFlagOnceAndKeysDoNothing) {
  guitest::App();
  QWidget owner;
  owner.show();
  int flag = 0;
  int stops = 0;
  CTovikDlgAnimate progress(&owner);
  // The window writes through this pointer, so the flag has to outlive it. Here flag is declared
  // first and is destroyed after the window.
  progress.m_pStopFlag = &flag;
  progress.SetText(QStringLiteral("Please wait while configuring..."));
  progress.Show([&] { ++stops; });
  EXPECT_TRUE(progress.isVisible());
  EXPECT_EQ(progress.MessageStatic()->text(), "Please wait while configuring...");
  ASSERT_TRUE(progress.Movie()->isValid());
  EXPECT_EQ(progress.Movie()->frameCount(), 8);
  EXPECT_EQ(progress.Movie()->state(), QMovie::Running);

  // An ordinary QDialog is dismissed by Escape and may press its default button on Return, either
  // of which would hide the progress of work still running.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QTest::keyClick(&progress, key);
    EXPECT_TRUE(progress.isVisible()) << key;
  }
  progress.StopButton()->click();
  EXPECT_FALSE(progress.StopButton()->isEnabled());
  // Called directly because the disabled button no longer reacts. The guard against a second stop
  // must therefore sit in OnStop itself; stops would read 2 without it.
  progress.OnStop();
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(progress.isVisible()) << "the owner closes it";
  progress.Close();
  EXPECT_FALSE(progress.isVisible());
}

TEST(SmallDialogsTest, LoadingWindowReleasesOnlyTheOwnerItDisabled) {
  guitest::App();
  struct Case {
    bool ownerEnabled;
    bool viaDestructor;
  };
  // The four combinations of a frame enabled or disabled beforehand and a window ended by its
  // destructor or by DestroyWindow.
  for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    QWidget frame;
    QWidget child(&frame);
    frame.setEnabled(c.ownerEnabled);
    frame.show();
    auto loading = std::make_unique<CTovikDlgRefreshReport>(QStringLiteral("ignored"));
    // Given the child, the window disables the top-level frame around it, as the next check shows.
    ASSERT_TRUE(loading->ShowModeless(&child));
    EXPECT_FALSE(frame.isEnabled());
    // True when this window did the disabling. For a frame that was already disabled it is false,
    // which is how the window knows to leave it alone at the end.
    EXPECT_EQ(loading->OwnerDisabled(), c.ownerEnabled);
    EXPECT_TRUE(loading->Movie() != nullptr && loading->Movie()->isValid());
    if (c.ownerEnabled && !c.viaDestructor) {
      bool stopped = false;
      QObject::connect(loading.get(), &CTovikDlgRefreshReport::stopRequested, [&] { stopped = true; });
      loading->StopButton()->click();
      EXPECT_TRUE(stopped);
      EXPECT_FALSE(frame.isEnabled()) << "Stop asks; the window still holds the frame";
      guitest::SaveScreenshot(loading.get(), gridtest::ScreenshotDir(), "loading-window");
    }
    if (c.viaDestructor) loading.reset();
    else loading->DestroyWindow();
    // Both ways of ending must restore the state found at the start, not simply enable the frame.
    EXPECT_EQ(frame.isEnabled(), c.ownerEnabled);
  }
}

TEST(SmallDialogsTest, FrameLoadsBehindTheLoadingWindowAndIsEnabledAgainAfterwards) {
  guitest::App();
  // Declared before the frame, as the shell is, so that both are still there while the frame is
  // destroyed.
  platform::paths::TestSysRoot root;
  StandInReportShell shell;
  CMainFrame frame(false);
  InstallReportSmallWindows(frame);
  frame.show();

  for (bool disabledBefore : {false, true}) {
    SCOPED_TRACE(disabledBefore ? "frame disabled before" : "frame enabled before");
    frame.setEnabled(!disabledBefore);
    frame.ShowLoadingWindow(true);
    CTovikDlgRefreshReport* loading = nullptr;
    // The test has no pointer to the loading window, so it looks through the application's
    // top-level windows for one of that class.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dlg = qobject_cast<CTovikDlgRefreshReport*>(w)) loading = dlg;
    }
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_FALSE(frame.isEnabled());
    // Matters on the second pass as well: the frame must offer a usable Stop button whenever it
    // shows the window again.
    EXPECT_TRUE(loading->StopButton()->isEnabled());
    frame.ShowLoadingWindow(false);
    EXPECT_FALSE(loading->isVisible());
    EXPECT_EQ(frame.isEnabled(), !disabledBefore);
  }
}

TEST(SmallDialogsTest, AlertShowsBothTextsAndClosesItself) {
  guitest::App();
  platform::paths::TestSysRoot root;
  StandInReportShell shell;
  CMainFrame frame(false);
  InstallReportSmallWindows(frame);
  // Shortens the display time for this test. It is a global, so the last line puts the defaults
  // back for the tests that follow.
  g_reportAlertConstants.closeAfterMs = 300;

  RpmParams params;
  params.text = "Please wait while sending the report.";
  params.text2 = "Weekly Changes";
  frame.Dispatcher().Send(RpmReceiver::Frame, RPM_ALERT_POPUP, params);
  auto* alert = frame.findChild<CTovikDlgPopup*>();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->MessageText(), "Please wait while sending the report.");
  EXPECT_EQ(alert->TitleText(), "Weekly Changes");
  guitest::SaveScreenshot(alert, gridtest::ScreenshotDir(), "desktop-alert");

  // A new message replaces both texts on the same alert.
  params.text = "Report sent.";
  frame.Dispatcher().Send(RpmReceiver::Frame, RPM_ALERT_POPUP, params);
  // Still a single alert under the frame, so the pointer found above stays valid and its text can
  // be read again.
  EXPECT_EQ(frame.findChildren<CTovikDlgPopup*>().size(), 1);
  EXPECT_EQ(alert->MessageText(), "Report sent.");
  // The limit is far above the 300 ms set above, to leave room for a slow machine.
  EXPECT_TRUE(guitest::WaitUntil([&] { return !alert->isVisible(); }, 5000));
  g_reportAlertConstants = ReportAlertConstants{};
}

}  // namespace
