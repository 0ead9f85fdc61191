// The Qt adapter: messages from other threads and programs are handled on
// the GUI thread by its event loop; an activation request raises the window.
#include <QApplication>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ipc/Sender.h"
#include "platform/ipc/qt/QtEndpoint.h"
#include "platform/paths/TestSysRoot.h"

namespace {

using namespace platform::ipc;

// Qt allows one application object per process, so the tests share this one, built on first use
// and never deleted. The platform variable has to be set before the constructor reads it, and argc
// and argv are static because QApplication keeps referring to them.
QApplication& App() {
  static int argc = 1;
  static char name[] = "platform_ipc_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

TEST(QtEndpointTest, MessagesAreHandledOnTheGuiThreadWhileItsLoopRuns) {
  App();
  platform::paths::TestSysRoot root;
  QtEndpoint endpoint;
  QThread* handledOn = nullptr;
  ASSERT_TRUE(endpoint.Open("Database Configuration Wizard", [&](const IpcMessage& m) -> int64_t {
    handledOn = QThread::currentThread();
    return static_cast<int64_t>(m.wParam) + 1;
  }));
  std::atomic<bool> done{false};
  int64_t result = 0;
  platform::Result sent;
  // The send blocks until it is answered, so it runs on a thread of its own while qWaitFor below
  // runs the GUI loop that answers it.
  std::thread sender([&] {
    sent = SendIpcMessage(*FindEndpoint("Database Configuration Wizard"), kWmUser + 105, 41, 0, &result);
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
  // Joined before sent and result are read, as the other thread writes both.
  sender.join();
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(handledOn, QApplication::instance()->thread());
}

TEST(QtEndpointTest, ActivationRaisesTheWindowWithoutReachingTheHandler) {
  App();
  platform::paths::TestSysRoot root;
  QWidget other, window;
  window.setWindowTitle("Database Configuration Wizard");
  window.show();
  other.show();
  // Gives the activation something to change: another window is asked to be the active one first.
  other.activateWindow();
  QtEndpoint endpoint;
  endpoint.SetActivationWindow(&window);
  int handled = 0;
  ASSERT_TRUE(endpoint.Open("Database Configuration Wizard", [&](const IpcMessage&) -> int64_t { return ++handled; }));
  std::atomic<bool> done{false};
  platform::Result sent;
  std::thread second([&] {  // what a second copy of the program does
    sent = ActivateEndpoint(*FindEndpoint("Database Configuration Wizard"));
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
  second.join();
  ASSERT_TRUE(sent) << sent.error();
  // QtEndpoint answers an activation itself when a window is set, so the handler's count stays at
  // 0.
  EXPECT_EQ(handled, 0);
  // The window system reports activation through later events, so the loop has to go on running
  // until it shows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
}

TEST(QtEndpointTest, AHandlerThatClosesItsEndpointEndsServingCleanly) {
  App();
  platform::paths::TestSysRoot root;
  QtEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open("SQL Server List", [&](const IpcMessage&) -> int64_t {
    endpoint.Close();  // the dialog went away while handling
    return 1;
  }));
  std::atomic<bool> done{false};
  std::thread sender([&] {
    PostIpcMessage(*FindEndpoint("SQL Server List"), 0x10, 0, 0);
    done = true;
  });
  // A post does not wait for its handler, so the sender can finish before the GUI loop runs;
  // qWaitFor then delivers the message.
  sender.join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !endpoint.IsOpen(); }, 20000));
  EXPECT_FALSE(FindEndpoint("SQL Server List").has_value());
}

}  // namespace
