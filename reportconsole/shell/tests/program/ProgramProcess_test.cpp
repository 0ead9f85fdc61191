// ReportConsole as a process: scheduled archive runs started by the
// scheduler's tick on the private cluster, jobs it refuses, and the second
// interactive start that raises the first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "gui/testing/NextModal.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/ipc/qt/QtEndpoint.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/scheduler/ZoneClock.h"
#include "platform/ipc/Sender.h"
#include "platform/service/ChildProcess.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/tests/ArchiveTestSupport.h"
#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/ReportLog.h"
#include "reportconsole/shell/app/ReportConsoleProgram.h"
#include "platform/ssh/HostKeys.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/LoginRequest.h"

namespace sch = platform::scheduler;
namespace svc = platform::service;

namespace {

using archivetest::AddDays;
using archivetest::ArchiveName;
using archivetest::Looker;
using reporttest::AuditTestDatabase;

constexpr std::int64_t kDue = 1904274000;  // 2030-05-06 05:00:00 UTC, 07:00 in Berlin

std::string LogText() {
  std::ifstream in(ReportLogFilePath());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program to its end in the test's system root.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& root,
        std::string* output = nullptr, std::chrono::seconds limit = std::chrono::seconds(120)) {
  svc::SpawnOptions o;
  o.program = program;
  o.arguments = args;
  o.environment = {"VARNEL_SYSROOT=" + root, "QT_QPA_PLATFORM=offscreen"};
  std::string out;
  int code = -1;
  auto r = svc::RunAndCapture(o, limit, out, code);
  EXPECT_TRUE(r) << r.error();
  if (output) *output = out;
  return code;
}

class ScheduledArchiveProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    ASSERT_TRUE(source_.ok()) << source_.error();
    ASSERT_TRUE(sch::ZoneClock::ForName("Europe/Berlin", zone_));
  }

  // The archive dialog's files: the source in DataArchive.ini, the target
  // and its limit in the schedule's own file.
  void WriteArchiveSchedule(const std::string& name, const std::string& target) {
    ArchiveScheduleValues v;
    v.archiveServer = AuditTestDatabase::Server();
    v.archiveDatabase = target;
    v.authentication = 0;
    v.scheduleArchive = true;
    v.olderThanCount = "30";
    v.olderThanUnit = 0;
    v.scheduleType = "One Time";
    v.deleteData = "-1";
    std::string error;
    ASSERT_TRUE(WriteArchiveScheduleFiles(name, {AuditTestDatabase::Server(), source_.name(), "0", "Nill", "Nill"},
                                          v, error))
        << error;
  }

  // A one-time job starting ReportConsole "\a" "\<name>" at `due`, run by
  // the tick; the recorded exit status.
  std::optional<int> RunByTick(const std::string& archiveName, std::int64_t due) {
    sch::JobStore store;
    store.Delete(archiveName);
    sch::Job job;
    job.name = archiveName;
    job.program = VARNEL_REPORT_CONSOLE;
    job.arguments = {"\\a", "\\" + archiveName};
    job.trigger.type = sch::TriggerType::Once;
    const sch::CivilTime local = zone_->ToCivil(due);
    job.trigger.beginYear = static_cast<std::uint16_t>(local.year);
    job.trigger.beginMonth = static_cast<std::uint16_t>(local.month);
    job.trigger.beginDay = static_cast<std::uint16_t>(local.day);
    job.trigger.startHour = static_cast<std::uint16_t>(local.hour);
    job.trigger.startMinute = static_cast<std::uint16_t>(local.minute);
    if (auto created = store.Create(job, due - 3600, *zone_); !created) {
      ADD_FAILURE() << created.error();
      return std::nullopt;
    }
    std::string printed;
    const std::vector<std::string> tick = {"--now", std::to_string(due + 5), "--zone", "Europe/Berlin"};
    EXPECT_EQ(RunProgram(VARNEL_SCHEDULER_TICK, tick, root_.path(), &printed), 0);
    EXPECT_EQ(printed, "started " + archiveName + "\n");
    sch::Job read;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
      if (store.Read(archiveName, read) && !read.running && read.lastExitStatus) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A failed run's reason is the job's last error; a done one has none.
    lastError_ = read.lastError;
    if (read.lastExitStatus == 0) { EXPECT_EQ(read.lastError, ""); }
    EXPECT_EQ(read.lastRun, due + 5);
    return read.lastExitStatus;
  }

  platform::paths::TestSysRoot root_;
  std::string lastError_;
  AuditTestDatabase source_{reporttest::Schema::Current, "vrcsrc"};
  std::unique_ptr<sch::ZoneClock> zone_;
};

TEST_F(ScheduledArchiveProcessTest, ADueArchiveJobCopiesOldEventsOnceAndEndsWithZero) {
  // Forty-five days of 2024, all older than the thirty-day limit; plus one
  // event of today, which stays behind.
  ASSERT_TRUE(AddDays(source_, 45));
  reporttest::Event recent;
  recent.time = source_.Scalar("SELECT to_char(now(), 'YYYY-MM-DD HH24:MI:SS')");
  recent.host = "FAS01";
  recent.hostIp = "10.0.0.9";
  recent.user = "CORP\\anna";
  recent.path = "\\\\FAS01\\share\\today.txt";
  recent.process = "explorer.exe";
  ASSERT_TRUE(source_.AddEvent(recent));
  ArchiveName target;
  WriteArchiveSchedule("Arch1", target.name());

  EXPECT_EQ(RunByTick("Arch1", kDue), 0) << LogText();
  Looker look(target.name());
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "135") << LogText();
  EXPECT_EQ(archivetest::EventsOf(source_, "LOG_TIME_STAMP < '2024-02-15'"),
            look.Scalar("SELECT coalesce(string_agg(concat_ws('|', num, to_char(LOG_TIME_STAMP, "
                        "'YYYY-MM-DD HH24:MI:SS.MS'), HOST_ID, USER_ID, PATH_ID, PPATH_ID, RENAME_PATH, EVENT_INFO, "
                        "EVENT_STS, PROCESS_ID, CLIENTHOST_ID, SECURITY_INFO), ';' ORDER BY num), '') "
                        "FROM tblVarnelReportLogs"));

  // The next run finds nothing new.
  EXPECT_EQ(RunByTick("Arch1", kDue + 86400), 0) << LogText();
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "135");
}

TEST_F(ScheduledArchiveProcessTest, AMissingArchiveFileIsLoggedAndFails) {
  ArchiveName target;
  WriteArchiveSchedule("Arch1", target.name());
  std::filesystem::remove(ScheduleFilePath("Arch1"));
  const std::optional<int> status = RunByTick("Arch1", kDue);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_NE(LogText().find("Arch1.ini not found"), std::string::npos) << LogText();
  EXPECT_NE(lastError_.find("Arch1.ini not found"), std::string::npos) << lastError_;
  EXPECT_FALSE(target.Exists());
}

TEST(ReportConsoleProcessTest, JobsOfNoKindOrWithRefusedNamesEndAtOnce) {
  platform::paths::TestSysRoot root;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* logged;
  };
  const Case cases[] = {
      {{"/s", "Weekly"}, 0, nullptr},
      {{"\\s", "\\.hidden"}, kExitJobFailed, "name \".hidden\" is not valid"},
      {{"\\S", "\\Nightly"}, kExitJobFailed, "Nightly.ini not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram(VARNEL_REPORT_CONSOLE, c.args, root.path()), c.code) << c.args[0] << " " << c.args[1];
    if (c.logged != nullptr) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
  }
}

TEST(ReportConsoleProcessTest, ASecondStartRaisesTheFirstAndEnds) {
  platform::paths::TestSysRoot root;
  QApplication& app = guitest::App();
  (void)app;
  // This test plays the running console: it holds the mutex and serves the
  // console's caption, answering the instance query as the console does.
  platform::ipc::SingleInstance mutex;
  ASSERT_TRUE(mutex.Acquire(kReportConsoleMutex));
  ASSERT_FALSE(mutex.AlreadyExists());
  QWidget window;
  window.showMinimized();
  platform::ipc::QtEndpoint endpoint;
  endpoint.SetActivationWindow(&window);
  int queries = 0;
  ASSERT_TRUE(endpoint.Open(kReportConsoleTitle, [&](const platform::ipc::IpcMessage& message) -> int64_t {
    if (message.message != ReportInstanceMessage()) return 0;
    ++queries;
    return ReportInstanceMessage();
  }));

  int code = -1;
  std::thread second([&] { code = RunProgram(VARNEL_REPORT_CONSOLE, {}, root.path()); });
  ASSERT_TRUE(guitest::WaitUntil([&] { return queries == 1 && !window.isMinimized(); }, 60000));
  second.join();
  EXPECT_EQ(code, 0);

  // A scheduled run starts beside it (and ends: there is no such schedule).
  EXPECT_EQ(RunProgram(VARNEL_REPORT_CONSOLE, {"\\s", "Weekly"}, root.path()), kExitJobFailed);
  EXPECT_EQ(queries, 1);
}

TEST(ReportConsoleProcessTest, TheRunningConsoleAnswersTheInstanceQuery) {
  platform::paths::TestSysRoot root;
  svc::SpawnOptions o;
  o.program = VARNEL_REPORT_CONSOLE;
  o.environment = {"VARNEL_SYSROOT=" + root.path(), "QT_QPA_PLATFORM=offscreen"};
  o.newSession = true;
  svc::ChildProcess first;
  ASSERT_TRUE(svc::ChildProcess::Spawn(o, first));
  // It serves its caption once it is up.
  std::optional<platform::ipc::EndpointRef> found;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!found && std::chrono::steady_clock::now() < end) {
    found = platform::ipc::FindEndpoint(kReportConsoleTitle);
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(found.has_value());
  platform::ipc::IpcTimings wait;
  wait.sendWait = std::chrono::milliseconds(5000);
  int64_t answer = 0;
  ASSERT_TRUE(platform::ipc::SendIpcMessage(*found, ReportInstanceMessage(), 0, 0, &answer, wait));
  EXPECT_EQ(answer, static_cast<int64_t>(ReportInstanceMessage()));

  // A second start ends with 0 and leaves the first running.
  EXPECT_EQ(RunProgram(VARNEL_REPORT_CONSOLE, {}, root.path()), 0);
  EXPECT_FALSE(first.WaitForExit(std::chrono::milliseconds(200)));
  first.Signal(SIGTERM);
  first.WaitForExit(std::chrono::milliseconds(10000));
}

// An interactive console installs what its remote path picker asks of a
// person (login dialog, message boxes, host keys); a scheduled run has no
// person and installs none.
TEST(ReportConsoleStartupHooks, InteractiveRunsInstallTheRemoteHostQuestionsScheduledRunsNone) {
  guitest::App();
  platform::paths::TestSysRoot root;
  {
    const auto scheduled =
        BuildReportConsoleWindow(ReportCommandLine(std::vector<std::string>{"ReportConsole", "\\s", "\\Nightly"}));
    for (const ConsoleHookState& hook : ConsoleFacingHooks()) {
      EXPECT_FALSE(hook.installed) << hook.name << " is installed in a scheduled run";
    }
  }
  const auto interactive = BuildReportConsoleWindow(ReportCommandLine(std::vector<std::string>{"ReportConsole"}));
  for (const ConsoleHookState& hook : ConsoleFacingHooks()) {
    if (hook.forEveryRemoteHostProgram) { EXPECT_TRUE(hook.installed) << hook.name << " is not installed"; }
  }
}

}  // namespace
