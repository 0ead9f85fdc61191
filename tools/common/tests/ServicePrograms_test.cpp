// StartServices and StopServices against the supervisor of a fresh system
// root, whose "AuditServer" is a stub program; a test endpoint captioned as
// the settings console receives what they post. In-process through the
// message-box helper, and as real processes without a display.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/ipc/Endpoint.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"
#include "tools/StartServices/StartServices.h"
#include "tools/StopServices/StopServices.h"
#include "tools/common/FormatSystemError.h"
#include "tools/common/ServiceProgram.h"
#include "tools/common/ServiceStateNotification.h"
#include "tools/common/testing/RunProgram.h"

namespace {

namespace svc = platform::service;
using platform::ipc::IpcMessage;

// The caption serves as the address of a post. The near-miss test below shows that one character
// changed, missing or added is enough for nothing to arrive.
constexpr const char* kConsoleCaption = "VarnelAuditor for File Server - Settings Console";

// A stand-in for the settings console's endpoint, served on the test thread.
class ConsoleEndpoint {
 public:
  // The handler captures this, so the object has to stay where it was built; the tests keep it as
  // a local or behind a unique_ptr. A constructor cannot return the result of Open, so it is kept,
  // and each test asserts opened() first: without that, a check that nothing was received would
  // pass on an endpoint that never opened.
  explicit ConsoleEndpoint(const std::string& caption) {
    opened_ = endpoint_.Open(caption, [this](const IpcMessage& m) {
      received_.push_back(m);
      return int64_t{0};
    });
  }
  const platform::Result& opened() const { return opened_; }
  // A post is written before the sender returns, so what was sent waits now.
  const std::vector<IpcMessage>& Received() {
    // Runs the handler for the waiting messages, which appends them to received_. The list
    // therefore grows across calls until Clear, and the returned reference is to the member
    // itself, so Clear also empties what a caller still holds.
    endpoint_.HandlePending();
    return received_;
  }
  void Clear() { received_.clear(); }

 private:
  platform::ipc::Endpoint endpoint_;
  platform::Result opened_;
  std::vector<IpcMessage> received_;
};

// root_ is declared first, so the system root exists before SetUp starts the supervisor and is
// destroyed after the other members.
class ServiceProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    ::setenv(svc::kManagerEnv, "supervisor", 1);
    // Started only after the environment names the supervisor as manager. If it does not come up,
    // the fatal assertion keeps the test body from running, while TearDown still runs.
    supervisor_ = std::make_unique<svc::testsupport::SupervisorProcess>();
    ASSERT_TRUE(supervisor_->ok()) << supervisor_->error();
  }
  void TearDown() override {
    // Ends the supervisor here rather than in the destructor, while root_ and the environment
    // setting are still in place.
    supervisor_.reset();
    ::unsetenv(svc::kManagerEnv);
  }

  void InstallAuditServer() {
    svc::ServiceConfig config;
    config.name = kAuditServiceName;
    config.displayName = "Varnel Zyr Audit Server";
    // A real process that sleeps for an hour, so a started service stays running until something
    // stops it and the state checks do not race its exit.
    config.programPath = "/bin/sleep";
    config.arguments = {"3600"};
    platform::Result installed = manager_.Install(config);
    ASSERT_TRUE(installed) << installed.error();
  }

  // Asks the supervisor through the test's own manager_, so the programs' claims of success are
  // checked against a second source. A failed query is recorded as a test failure whatever value
  // is then returned.
  svc::ServiceState State() {
    svc::ServiceState state = svc::ServiceState::kStopped;
    platform::Result r = manager_.QueryState(kAuditServiceName, state);
    EXPECT_TRUE(r) << r.error();
    return state;
  }

  platform::paths::TestSysRoot root_;
  svc::SupervisorManager manager_;
  std::unique_ptr<svc::testsupport::SupervisorProcess> supervisor_;
};

void ExpectNotified(ConsoleEndpoint& console, uint64_t wParam) {
  const std::vector<IpcMessage>& got = console.Received();
  // Exactly one message: a duplicate post fails as surely as a missing one. The assertion also
  // guards the got[0] accesses, since it leaves the function when the list is empty.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, platform::ipc::IpcKind::kPost);
  EXPECT_EQ(got[0].message, 0x996u);
  EXPECT_EQ(got[0].wParam, wParam);
  EXPECT_EQ(got[0].lParam, 0);
  // Empties the list so that the next step counts only its own posts; got refers to the same
  // vector and must not be read after this.
  console.Clear();
}

// Compares only the beginning of the text; callers that care about the whole text compare it
// themselves. Exactly one box is required, so each step needs its own ScopedMessageBoxAnswers.
void ExpectBox(const ScopedMessageBoxAnswers& answers, const std::string& textStart, MsgIcon icon) {
  ASSERT_EQ(answers.shown().size(), 1u);
  const ScopedMessageBoxAnswers::Shown& box = answers.shown()[0];
  EXPECT_TRUE(box.text.toStdString().starts_with(textStart)) << box.text.toStdString();
  EXPECT_EQ(box.caption, QString("Varnel Zyr services"));
  EXPECT_EQ(box.buttons, MsgButtons::kOk);
  EXPECT_EQ(box.icon, icon);
}

TEST_F(ServiceProgramsTest, StartAndStopTellTheConsoleOnlyWhenTheManagerAgreed) {
  InstallAuditServer();
  ConsoleEndpoint console(kConsoleCaption);
  ASSERT_TRUE(console.opened()) << console.opened().error();
  {
    ScopedMessageBoxAnswers answers;
    EXPECT_TRUE(StartAuditService(nullptr, kAuditServiceName));
    ExpectBox(answers, "Varnel Zyr services started successfully.", MsgIcon::kInformation);
    // ExpectBox would accept further text after the sentence; this comparison does not.
    EXPECT_EQ(answers.shown()[0].text, QString("Varnel Zyr services started successfully."));
  }
  ExpectNotified(console, 1431);
  EXPECT_EQ(State(), svc::ServiceState::kRunning);
  {
    ScopedMessageBoxAnswers answers;
    // The service is still running from the step before, which is what makes this start fail with
    // 1056. The steps of this test depend on their order in the same way down to the second stop.
    EXPECT_FALSE(StartAuditService(nullptr, kAuditServiceName));
    ExpectBox(answers, std::string("Error: 1056\r\n") + svc::kErrAlreadyRunning, MsgIcon::kWarning);
  }
  // ExpectNotified cleared the post of the successful start, so an empty list here means the
  // refused start sent nothing.
  EXPECT_TRUE(console.Received().empty());
  EXPECT_EQ(State(), svc::ServiceState::kRunning);
  {
    ScopedMessageBoxAnswers answers;
    EXPECT_TRUE(StopAuditService(kAuditServiceName, nullptr));
    ExpectBox(answers, "Varnel Zyr services stopped successfully.", MsgIcon::kInformation);
    EXPECT_EQ(answers.shown()[0].text, QString("Varnel Zyr services stopped successfully."));
  }
  ExpectNotified(console, 1432);
  EXPECT_EQ(State(), svc::ServiceState::kStopped);
  {
    ScopedMessageBoxAnswers answers;
    EXPECT_FALSE(StopAuditService(kAuditServiceName, nullptr));
    ExpectBox(answers, std::string("Error: 1062\r\n") + svc::kErrNotActive, MsgIcon::kWarning);
  }
  EXPECT_TRUE(console.Received().empty());
}

// Nothing is installed, but the supervisor is running and answers. That separates this case from
// an unreachable manager, which gives 1722 further down.
TEST_F(ServiceProgramsTest, AMissingServiceIsError1060ForBothPrograms) {
  ConsoleEndpoint console(kConsoleCaption);
  ASSERT_TRUE(console.opened()) << console.opened().error();
  {
    ScopedMessageBoxAnswers answers;
    EXPECT_FALSE(StartAuditService(nullptr, kAuditServiceName));
    ExpectBox(answers, std::string("Error: 1060\r\n") + svc::kErrNoSuchService, MsgIcon::kWarning);
  }
  {
    ScopedMessageBoxAnswers answers;
    EXPECT_FALSE(StopAuditService(kAuditServiceName, nullptr));
    ExpectBox(answers, std::string("Error: 1060\r\n") + svc::kErrNoSuchService, MsgIcon::kWarning);
  }
  EXPECT_TRUE(console.Received().empty());
}

TEST_F(ServiceProgramsTest, OnlyTheExactConsoleCaptionIsNotified) {
  InstallAuditServer();
  // Each entry rules out one kind of loose match: a shortened caption, a trailing space, a
  // different case, a different last letter and a doubled inner space.
  const std::vector<std::string> nearCaptions = {
      "",  // no endpoint at all
      "VarnelAuditor for File Server - Settings Consol",
      "VarnelAuditor for File Server - Settings Console ",
      "varnelAuditor for File Server - Settings Console",
      "VarnelAuditor for File Server - Settings Consolf",
      "VarnelAuditor for File Server -  Settings Console",
  };
  for (const std::string& caption : nearCaptions) {
    SCOPED_TRACE("caption \"" + caption + "\"");
    std::unique_ptr<ConsoleEndpoint> other;
    // For the empty entry no endpoint is opened, so that round shows that start and stop succeed
    // with nobody listening.
    if (!caption.empty()) {
      other = std::make_unique<ConsoleEndpoint>(caption);
      ASSERT_TRUE(other->opened()) << other->opened().error();
    }
    ScopedMessageBoxAnswers answers;
    EXPECT_TRUE(StartAuditService(nullptr, kAuditServiceName));
    EXPECT_TRUE(StopAuditService(kAuditServiceName, nullptr));
    // One box for the start and one for the stop, so index 1 is the stop. Each round ends with the
    // service stopped; otherwise the next start would fail with 1056.
    ASSERT_EQ(answers.shown().size(), 2u);
    EXPECT_EQ(answers.shown()[1].text, QString("Varnel Zyr services stopped successfully."));
    if (other) {
      EXPECT_TRUE(other->Received().empty());
    }
  }
}

// The programs themselves, as an administrator's shell or a script starts
// them: no display, so each result is one line on standard error.
TEST_F(ServiceProgramsTest, TheProgramsWithoutADisplayPrintOneLineAndExitWithTheResult) {
  InstallAuditServer();
  ConsoleEndpoint console(kConsoleCaption);
  ASSERT_TRUE(console.opened()) << console.opened().error();
  const std::string bin = svc::testsupport::BinDir();
  auto run = [&](const std::string& program) {
    tooltest::ProgramOptions options;
    options.argv = {bin + "/" + program};
    // With all three variables gone HasDisplay() is false, as in the first row of the display
    // table below, and the result goes out as text instead of a box.
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    return tooltest::RunProgram(options);
  };
  struct Step {
    const char* program;
    int exitCode;
    std::string line;
    svc::ServiceState after;
    uint64_t posted;  // 0: nothing
  };
  // Each row relies on the state the row before it left. The exit code is 0 or 1, not the system's
  // code, and a space stands where the box has a line break: "Error: 1056 " here, "Error:
  // 1056\r\n" there.
  const Step steps[] = {
      {"StartServices", 0, "Varnel Zyr services started successfully.\n", svc::ServiceState::kRunning, 1431},
      {"StartServices", 1, std::string("Error: 1056 ") + svc::kErrAlreadyRunning + "\n", svc::ServiceState::kRunning, 0},
      {"StopServices", 0, "Varnel Zyr services stopped successfully.\n", svc::ServiceState::kStopped, 1432},
      {"StopServices", 1, std::string("Error: 1062 ") + svc::kErrNotActive + "\n", svc::ServiceState::kStopped, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.program) + " -> " + step.line);
    const tooltest::ProgramRun result = run(step.program);
    EXPECT_EQ(result.exitCode, step.exitCode);
    // Compared whole, so any additional captured output fails the step.
    EXPECT_EQ(result.output, step.line);
    EXPECT_EQ(State(), step.after);
    if (step.posted != 0) {
      ExpectNotified(console, step.posted);
    } else {
      EXPECT_TRUE(console.Received().empty());
    }
  }
}

// A service that ran and was removed is not installed: the stop says so with
// the system's code for it, as a query does, not that it is not started.
TEST_F(ServiceProgramsTest, StopServicesAfterRemoval) {
  InstallAuditServer();
  // The supervisor has to have run and stopped this service before the removal; that history is
  // what could make 1062 look like the answer instead of 1060.
  ASSERT_TRUE(manager_.Start(kAuditServiceName).ok());
  ASSERT_EQ(State(), svc::ServiceState::kRunning);
  ASSERT_TRUE(manager_.Stop(kAuditServiceName).ok());
  const platform::Result removed = manager_.Uninstall(kAuditServiceName);
  ASSERT_TRUE(removed) << removed.error();
  tooltest::ProgramOptions options;
  options.argv = {svc::testsupport::BinDir() + "/StopServices"};
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  const tooltest::ProgramRun run = tooltest::RunProgram(options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, std::string("Error: 1060 ") + svc::kErrNoSuchService + "\n");
  svc::ServiceState state = svc::ServiceState::kRunning;
  const platform::Result queried = manager_.QueryState(kAuditServiceName, state);
  // The direct query must fail with the same text the program printed.
  EXPECT_EQ(queried.error(), svc::kErrNoSuchService);
}

TEST_F(ServiceProgramsTest, AnAccountTheSupervisorRefusesGetsError5AndChangesNothing) {
  // Only root can switch to another uid, so for other users the test is skipped rather than
  // failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another account";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no account \"nobody\" to run the program as";
  InstallAuditServer();
  const tooltest::ProgramCopy program(svc::testsupport::BinDir() + "/StartServices");
  tooltest::ProgramOptions options;
  options.argv = {program.path()};
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  options.uid = nobody->pw_uid;
  options.gid = nobody->pw_gid;
  const tooltest::ProgramRun result = tooltest::RunProgram(options);
  EXPECT_EQ(result.exitCode, 1);
  // The wording is not the manager's own text: kErrAccessDenied is translated to this sentence, as
  // the error table below also checks.
  EXPECT_EQ(result.output, "Error: 5 Access is denied.\n");
  // Read with the test's own account, which the supervisor does answer. The service was installed
  // and never started, so stopped means the refused call had no effect.
  EXPECT_EQ(State(), svc::ServiceState::kStopped);
}

// With no service manager to reach, both programs name that failure, not
// the errno the failed connection left behind.
TEST(ServiceProgramsManagerDownTest, BothProgramsShowTheFailedCallsOwnError) {
  const platform::paths::TestSysRoot emptyRoot;
  for (const char* program : {"StartServices", "StopServices"}) {
    SCOPED_TRACE(program);
    tooltest::ProgramOptions options;
    options.argv = {svc::testsupport::BinDir() + "/" + program};
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    // This test has no fixture, so the child gets both settings here: a root in which no
    // supervisor was started, and the supervisor as the manager to look for.
    options.setEnv = {"VARNEL_SYSROOT=" + emptyRoot.path(), std::string(svc::kManagerEnv) + "=supervisor"};
    const tooltest::ProgramRun result = tooltest::RunProgram(options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, std::string("Error: 1722 ") + svc::kErrManagerDown + "\n");
  }
}

// Only the failed call's own report is shown: errno is whatever a later call
// left, so it takes no part.
TEST(ServiceManagerErrorTest, ManagerTextsBecomeWindowsCodesOtherFailuresTheirOwnCodeAndText) {
  // The first two fields go into Result::Fail; the last two are what must come out.
  struct Case {
    std::string text;
    int resultCode;
    int code;
    std::string shown;
  };
  // Text continues after the known message, so this row passes only if the message is recognised
  // by its beginning and the rest is kept in what is shown.
  const std::string unknownAccount = std::string(svc::kErrLogonFailure) + " Unknown account .\\nobody-here";
  // Rows with result code 0 get their code from the text. The last row carries 13 itself and keeps
  // both code and text, so the formatted message names 13 twice.
  const Case cases[] = {
      {svc::kErrNoSuchService, 0, 1060, svc::kErrNoSuchService},
      {svc::kErrAlreadyRunning, 0, 1056, svc::kErrAlreadyRunning},
      {svc::kErrNotActive, 0, 1062, svc::kErrNotActive},
      {svc::kErrCannotAccept, 0, 1061, svc::kErrCannotAccept},
      {svc::kErrTimeout, 0, 1053, svc::kErrTimeout},
      {unknownAccount, 0, 1069, unknownAccount},
      {svc::kErrDisabled, 0, 1058, svc::kErrDisabled},
      {svc::kErrAccessDenied, 0, 5, "Access is denied."},
      {svc::kErrManagerDown, 0, 1722, svc::kErrManagerDown},
      {svc::kErrServiceExists, 0, 1073, svc::kErrServiceExists},
      // No code of its own: shown as 1, never as 0, which reads as success.
      {"cannot execute /x/ServerService", 0, 1, "cannot execute /x/ServerService"},
      {"connect to /run/x failed: Error: 13 Permission denied", 13, 13,
       "connect to /run/x failed: Error: 13 Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A leftover errno from some other call changes nothing.
    errno = ECONNREFUSED;
    const SystemError error = ServiceManagerError(platform::Result::Fail(c.text, c.resultCode));
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.text, c.shown);
    EXPECT_EQ(FormatSystemError(error), "Error: " + std::to_string(c.code) + "\r\n" + c.shown);
  }
}

TEST(ServiceProgramDisplayTest, OnlyAPlatformThatShowsWindowsCountsAsADisplay) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    bool shown;
  };
  // An unset platform needs either display variable, and an empty DISPLAY counts as none. A named
  // one needs its own: xcb does not accept WAYLAND_DISPLAY, nor wayland DISPLAY. offscreen and
  // minimal are false even with DISPLAY set, and linuxfb is true with neither.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false}, {nullptr, ":0", nullptr, true},     {nullptr, nullptr, "wayland-0", true},
      {nullptr, "", nullptr, false},      {"offscreen", ":0", nullptr, false}, {"minimal", ":0", nullptr, false},
      {"xcb", nullptr, "wayland-0", false}, {"xcb", ":0", nullptr, true},      {"wayland", ":0", nullptr, false},
      {"linuxfb", nullptr, nullptr, true},
  };
  // Copies the value, because the pointer from getenv may not survive a later setenv. nullopt
  // keeps an unset variable apart from an empty one.
  const auto keep = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  // Null removes the variable, while "" sets it to an empty value; the table needs both.
  const auto put = [](const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  const std::optional<std::string> saved[] = {keep("QT_QPA_PLATFORM"), keep("DISPLAY"), keep("WAYLAND_DISPLAY")};
  for (const Case& c : cases) {
    put("QT_QPA_PLATFORM", c.platform);
    put("DISPLAY", c.display);
    put("WAYLAND_DISPLAY", c.wayland);
    // The message prints "-" for an unset variable, since a null char pointer must not be
    // streamed.
    EXPECT_EQ(HasDisplay(), c.shown) << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-") << " "
                                     << (c.wayland ? c.wayland : "-");
  }
  // A failed EXPECT does not leave the function, so the restore is reached after a failing row
  // too, and later tests in this process see the original environment. The indices follow the
  // order in saved.
  put("QT_QPA_PLATFORM", saved[0] ? saved[0]->c_str() : nullptr);
  put("DISPLAY", saved[1] ? saved[1]->c_str() : nullptr);
  put("WAYLAND_DISPLAY", saved[2] ? saved[2]->c_str() : nullptr);
}

}  // namespace
