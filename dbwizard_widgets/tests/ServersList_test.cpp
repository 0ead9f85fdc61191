// The server list dialog with the real lister over a fixture cluster folder,
// a stub lister that never finishes, names sent as the lister sends them,
// and the configured servers when there is no lister.
#include <QElapsedTimer>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "gui/MessageBoxHelper.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/SQLInfoEnumerator.h"
#include "auditdb/tests/PgTestCluster.h"
#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/SqlServerListMessage.h"
#include "dbwizard_widgets/TovikServersList.h"
#include "dbwizard_widgets/tests/WidgetsTestSupport.h"
#include "platform/ipc/Sender.h"
#include "platform/paths/TestSysRoot.h"

namespace {

namespace fs = std::filesystem;
using widgetstest::App;

// Texts come back in row order, so comparing them also checks where each name was inserted.
QStringList Items(QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

// Signal 0 delivers nothing and only probes the pid. A killed child keeps its pid until its parent
// reaps it, so this turns true only once the lister has been both ended and waited for.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Gives each test a fresh scratch folder and system root, and opens the dialog without blocking,
// so the test body itself drives the event loop. Dialogs are locals of the test bodies and are
// therefore gone before TearDown deletes the scratch folder.
class ServersListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No widget may be built before the QApplication exists.
    App();
    std::string tmpl = platform::paths::TestTempTemplate("vsl");
    // mkdtemp writes the unique name into tmpl itself, so scratch_ can be set only after it has
    // succeeded.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    scratch_ = tmpl;
  }
  void TearDown() override { fs::remove_all(scratch_); }

  void Configure(const std::string& lines) {
    // An ofstream does not create missing folders. The stream below is a temporary, closed at the
    // end of its statement, so the whole list is on disk when a dialog is opened next.
    fs::create_directories(fs::path(CSQLInfoEnumerator::ServerListFilePath()).parent_path());
    std::ofstream(CSQLInfoEnumerator::ServerListFilePath()) << lines;
  }
  // A lister that starts and never says anything (or ends at once).
  std::string StubLister(const char* body = "exec sleep 600") {
    const std::string path = (scratch_ / "SqlServerLister").string();
    // With exec the sleep takes over the shell's pid, so killing that one pid leaves no orphaned
    // sleep behind.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // A new file has no execute permission. The stream above has already closed, which matters
    // because a file still open for writing may be refused execution.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  std::unique_ptr<CTovikServersList> Open(const std::string& listerPath, const QString& current = QString(),
                                          std::chrono::milliseconds listerWait = std::chrono::seconds(150)) {
    ServerSearchConstants constants;
    constants.listerPath = listerPath;
    constants.listerWait = listerWait;
    // open() returns at once, unlike exec(), so the current server has to be set before it and the
    // search then advances only while the test runs the event loop. The caller owns the dialog.
    auto dialog = std::make_unique<CTovikServersList>(nullptr, ServersListResource{}, constants);
    dialog->SetCurrentServer(current);
    dialog->open();
    return dialog;
  }
  static QListWidget* List(CTovikServersList& d) { return d.findChild<QListWidget*>("id1022"); }
  static QPushButton* Button(CTovikServersList& d, const char* name) { return d.findChild<QPushButton*>(name); }
  // Waits for both signs of the end: no search running and the button's text changed from Cancel
  // to Close. The 30-s limit is well below the default 150-s lister wait, so a search that sits
  // out that wait fails here.
  static bool WaitEnded(CTovikServersList& d) {
    return widgetstest::WaitUntil([&] { return !d.SearchRunning() && Button(d, "id1072")->text() == "Close"; }, 30000);
  }

  platform::paths::TestSysRoot root_;
  fs::path scratch_;
};

TEST_F(ServersListTest, WithoutTheListerTheConfiguredServersAreListedInCapitals) {
  Configure("srv1\nSrv2\n/tmp/PgSock:5432\n");
  // Nothing is created at this path, so no lister can start. The current server SRV1 differs in
  // case from the configured srv1 and still has to be matched to its row.
  auto dialog = Open((scratch_ / "no-lister").string(), "SRV1");
  ASSERT_TRUE(WaitEnded(*dialog));
  EXPECT_EQ(Items(List(*dialog)), (QStringList{"SRV1", "SRV2", "/tmp/PgSock:5432"}));  // a socket folder keeps its case
  // The row was chosen from the current server alone; the OK click below succeeds without any
  // click in the list.
  ASSERT_NE(List(*dialog)->currentItem(), nullptr);
  EXPECT_EQ(List(*dialog)->currentItem()->text(), "SRV1");
  EXPECT_TRUE(Button(*dialog, "IDOK")->isEnabled());
  EXPECT_TRUE(dialog->findChild<QProgressBar*>("id1070")->isHidden());
  widgetstest::SaveScreenshot(dialog.get(), "servers_list_configured");
  QTest::mouseClick(Button(*dialog, "IDOK"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), kIdOk);
  EXPECT_EQ(dialog->GetSelectedServer(), "SRV1");
}

TEST_F(ServersListTest, OkWithoutASelectionAsksForOneAndStays) {
  Configure("srv1\n");
  // No current server is passed, so the list is filled but no row is selected.
  auto dialog = Open((scratch_ / "no-lister").string());
  ASSERT_TRUE(WaitEnded(*dialog));
  ScopedMessageBoxAnswers answers;
  QTest::mouseClick(Button(*dialog, "IDOK"), Qt::LeftButton);
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, "Please select a server.");
  EXPECT_EQ(answers.shown()[0].caption, "Database Configuration Wizard");
  EXPECT_TRUE(dialog->isVisible());
  // A click on empty space keeps the last choice.
  QListWidget* list = List(*dialog);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  // The list holds one row at the top, so a point 5 pixels above the bottom edge hits no item.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 5));
  ASSERT_EQ(list->selectedItems().size(), 1);
  QTest::mouseClick(Button(*dialog, "IDOK"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), kIdOk);
  EXPECT_EQ(dialog->GetSelectedServer(), "SRV1");
}

TEST_F(ServersListTest, EscapeDuringTheSearchKillsTheListerAndClosesAtOnce) {
  Configure("srv1\n");
  for (const char* how : {"Escape", "Cancel"}) {
    auto dialog = Open(StubLister());
    // The pid is nonzero once the lister has been started, and it is copied before closing because
    // the process is looked for after the dialog has finished.
    ASSERT_TRUE(widgetstest::WaitUntil([&] { return dialog->ListerPid() != 0; }));
    const pid_t lister = dialog->ListerPid();
    EXPECT_FALSE(Button(*dialog, "IDOK")->isEnabled());
    EXPECT_EQ(Button(*dialog, "id1072")->text(), "Cancel");
    widgetstest::SaveScreenshot(dialog.get(), "servers_list_searching");
    if (std::string(how) == "Escape") {
      QTest::keyClick(dialog.get(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(Button(*dialog, "id1072"), Qt::LeftButton);
    }
    EXPECT_FALSE(dialog->isVisible()) << how;  // at once, not after the search
    EXPECT_EQ(dialog->result(), CTovikServersList::kClosedResult) << how;
    EXPECT_TRUE(dialog->GetSelectedServer().isEmpty()) << how;
    EXPECT_TRUE(widgetstest::WaitUntil([&] { return ProcessGone(lister); }, 10000)) << how;
    // Nothing reaches the closed dialog: no ODBC browse fills its list.
    QTest::qWait(200);
    // Had the search gone on to the configured servers, SRV1 would be in the list by now.
    EXPECT_EQ(List(*dialog)->count(), 0) << how;
    EXPECT_FALSE(platform::ipc::FindEndpoint(kSqlServerListCaption).has_value()) << how;
  }
}

TEST_F(ServersListTest, ListerNamesGoToTheTopAndAnyCaseOfFinishEndsTheWait) {
  Configure("configured\n");
  auto dialog = Open(StubLister());
  // The search has to be running before anything is sent, since the sender looks up the receiving
  // endpoint by its caption.
  ASSERT_TRUE(widgetstest::WaitUntil([&] { return dialog->ListerPid() != 0; }));
  // This thread plays the lister (the stub only keeps the search waiting).
  std::atomic<bool> sent{false};
  // Sending happens on a second thread while this one keeps the dialog's event loop turning in
  // WaitUntil. A failed ASSERT in the lambda leaves only that thread's function; sent then stays
  // false and WaitUntil fails at its limit.
  std::thread lister([&] {
    const auto receiver = platform::ipc::FindEndpoint(kSqlServerListCaption);
    ASSERT_TRUE(receiver.has_value());
    for (const char* name : {"A", "B", "C", "finish"}) {
      ASSERT_TRUE(platform::ipc::SendCopyData(*receiver, 1, *EncodeServerListRecord(name)));
    }
    sent = true;
  });
  EXPECT_TRUE(widgetstest::WaitUntil([&] { return sent.load(); }));
  // Joined only after the wait, because a join blocks this thread and with it the event loop.
  lister.join();
  ASSERT_TRUE(WaitEnded(*dialog));
  // Each name goes in above the earlier ones: A, then B A, then C B A. The lower-case finish ends
  // the search and is not listed.
  EXPECT_EQ(Items(List(*dialog)), (QStringList{"C", "B", "A"}));  // no browse after the lister's names
}

TEST_F(ServersListTest, AListerThatNeverFinishesKeepsItsNamesWhenTheWaitRunsOut) {
  Configure("configured\n");
  // The stub never ends and no finish is sent, so only this 1.5-s limit can stop the search. The
  // name below must arrive within it.
  auto dialog = Open(StubLister(), QString(), std::chrono::milliseconds(1500));
  ASSERT_TRUE(widgetstest::WaitUntil([&] { return dialog->ListerPid() != 0; }));
  const pid_t lister = dialog->ListerPid();
  // The lambda captures nothing, so the detached thread can hold no dangling reference to this
  // test's locals.
  std::thread([] {
    const auto receiver = platform::ipc::FindEndpoint(kSqlServerListCaption);
    ASSERT_TRUE(receiver.has_value());
    ASSERT_TRUE(platform::ipc::SendCopyData(*receiver, 1, *EncodeServerListRecord("only")));
  }).detach();
  ASSERT_TRUE(WaitEnded(*dialog));
  // One received name is enough to keep CONFIGURED out of the list, and it stays in the case it
  // was sent in.
  EXPECT_EQ(Items(List(*dialog)), QStringList{"only"});
  EXPECT_TRUE(widgetstest::WaitUntil([&] { return ProcessGone(lister); }, 10000));  // given up on
}

TEST_F(ServersListTest, AListerThatEndsWithoutNamesLeadsToTheConfiguredServersAtOnce) {
  Configure("configured\n");
  QElapsedTimer clock;
  clock.start();
  auto dialog = Open(StubLister("exit 0"));  // the full 150-s wait, were it waited out
  ASSERT_TRUE(WaitEnded(*dialog));
  // Any bound below 150 s proves that the lister's exit, not the time limit, ended the search.
  EXPECT_LT(clock.elapsed(), 60000);
  EXPECT_EQ(Items(List(*dialog)), QStringList{"CONFIGURED"});
}

TEST_F(ServersListTest, TheRealListerNamesThePrivateCluster) {
  VARNEL_REQUIRE_PG();
  const pgtest::Cluster& pg = pgtest::GetCluster();
  // The scratch folder imitates a configuration root with version and cluster folders, holding the
  // port and socket folder of the running fixture cluster. The variable that points there is set
  // before Open, because a child process gets its environment when it starts.
  fs::create_directories(scratch_ / "15" / "main");
  std::ofstream(scratch_ / "15" / "main" / "postgresql.conf")
      << "port = " << pg.port << "\nunix_socket_directories = '" << pg.socketDir << "'\n";
  ::setenv("VARNEL_PG_CONFIG_ROOT", scratch_.c_str(), 1);
  // VARNEL_BIN_DIR has to be set for this test, as a std::string cannot be built from a null
  // pointer.
  auto dialog = Open(std::string(std::getenv("VARNEL_BIN_DIR")) + "/SqlServerLister");
  ASSERT_TRUE(WaitEnded(*dialog));
  ::unsetenv("VARNEL_PG_CONFIG_ROOT");
  EXPECT_EQ(Items(List(*dialog)), QStringList{QString::fromStdString(pg.SocketServer())});
  widgetstest::SaveScreenshot(dialog.get(), "servers_list_lister");
  QTest::mouseClick(List(*dialog)->viewport(), Qt::LeftButton, {},
                    List(*dialog)->visualItemRect(List(*dialog)->item(0)).center());
  QTest::mouseClick(Button(*dialog, "IDOK"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), kIdOk);
  EXPECT_EQ(dialog->GetSelectedServer().toStdString(), pg.SocketServer());
}

}  // namespace
