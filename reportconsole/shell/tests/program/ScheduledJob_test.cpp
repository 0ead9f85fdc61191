/*
 * Checks how a command line selects an interactive session, a report job or an archive job, and
 * how the outcome of a job becomes an exit code. The job tests replace the frame with hooks that
 * record their calls, so both the choice of steps and their order can be compared. Failures are
 * looked up in the report log, which lies with the schedule files under the fixture's TestSysRoot.
 * The last test covers the shell object, which sends messages and questions to its hooks or to the
 * log depending on the kind of run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/IniFile.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/ReportLog.h"

namespace fs = std::filesystem;

namespace {

// Opens the file again on each call, so it sees what was logged since the last one. A log that
// does not exist yet reads as empty text.
std::string LogText() {
  std::ifstream in(ReportLogFilePath());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scheduled run needs a backslash switch of exactly one letter, in either case, and a name after
// it. Backslashes are removed from the name wherever they stand, so "My\Report" becomes
// "MyReport". With "/s" or "-a" the run is interactive, yet the name is still kept.
TEST(ReportCommandLineTest, SwitchesAndNamesAreReadAsTheJobsWriteThem) {
  struct Case {
    std::vector<std::string> args;
    int kind;
    std::string name;
  };
  const Case cases[] = {
      {{"ReportConsole"}, kInteractiveRun, ""},
      {{"ReportConsole", "\\s"}, kInteractiveRun, ""},
      {{"ReportConsole", "\\s", "\\Weekly"}, kScheduledReportRun, "Weekly"},
      {{"ReportConsole", "\\S", "My\\Report"}, kScheduledReportRun, "MyReport"},
      {{"ReportConsole", "\\A", "\\Arch1", "ignored"}, kScheduledArchiveRun, "Arch1"},
      {{"ReportConsole", "/s", "Weekly"}, kInteractiveRun, "Weekly"},
      {{"ReportConsole", "-a", "Weekly"}, kInteractiveRun, "Weekly"},
      {{"ReportConsole", "\\sx", "Weekly"}, kInteractiveRun, "Weekly"},
  };
  for (const Case& c : cases) {
    const ReportCommandLine line(c.args);
    EXPECT_EQ(line.GetScheduledRunKind(), c.kind) << c.args.size();
    EXPECT_EQ(line.IsScheduledRun(), c.kind != kInteractiveRun);
    EXPECT_EQ(line.GetScheduledRunName(), c.name);
  }
}

class ScheduledJobTest : public ::testing::Test {
 protected:
  // The ini object is gone on return, which matters because a file held open for writing cannot be
  // read by a job. A failed ASSERT_TRUE leaves this helper but does not stop the test that called
  // it.
  void WriteSchedule(const std::string& name) {
    fs::create_directories(ReportSettingsFolder());
    CIniFile ini(ScheduleFilePath(name), false, 0600);
    ini.SetKeyValue(name, "Report Name", "All Changes");
    ASSERT_TRUE(ini.Save());
  }
  // The hooks point back to the fixture and must not outlive it. The report hook reads reportDone_
  // when it is called, so a test can change the outcome between two runs; the archive hook always
  // succeeds.
  ScheduledJobHooks Recording() {
    ScheduledJobHooks hooks;
    hooks.hideWindow = [this] { calls_.push_back("hide"); };
    hooks.loadScheduleFilters = [this](const std::string& n) { calls_.push_back("filters " + n); };
    hooks.setSilentRun = [this] { calls_.push_back("silent"); };
    hooks.runReportSchedule = [this](const std::string& n) {
      calls_.push_back("report " + n);
      return reportDone_;
    };
    hooks.runArchiveSchedule = [this](const std::string& n) {
      calls_.push_back("archive " + n);
      return true;
    };
    return hooks;
  }
  platform::paths::TestSysRoot root_;
  std::vector<std::string> calls_;
  bool reportDone_ = true;
};

// Without a name there is no job and the result is -1, which lets the caller go on interactively.
// An unknown switch followed by a name counts as done, and no hook is called for it.
TEST_F(ScheduledJobTest, InteractiveAndUnknownSwitchesDoNoWork) {
  EXPECT_EQ(RunScheduledJob(ReportCommandLine({"ReportConsole"}), Recording()), -1);
  EXPECT_EQ(RunScheduledJob(ReportCommandLine({"ReportConsole", "\\s"}), Recording()), -1);
  EXPECT_EQ(RunScheduledJob(ReportCommandLine({"ReportConsole", "/s", "Weekly"}), Recording()), kExitJobDone);
  EXPECT_TRUE(calls_.empty());
}

// The order is part of the check: the window is hidden first, and the filters are loaded and the
// run made silent before the report starts.
TEST_F(ScheduledJobTest, AReportScheduleRunsThroughTheFrameHooks) {
  WriteSchedule("Weekly");
  EXPECT_EQ(RunScheduledJob(ReportCommandLine({"ReportConsole", "\\s", "\\Weekly"}), Recording()), kExitJobDone);
  EXPECT_EQ(calls_, (std::vector<std::string>{"hide", "filters Weekly", "silent", "report Weekly"}));
  reportDone_ = false;
  EXPECT_EQ(RunScheduledJob(ReportCommandLine({"ReportConsole", "\\s", "\\Weekly"}), Recording()), kExitJobFailed);
  // With no hook set the job must end as failed and leave a line in the log.
  ScheduledJobHooks none;
  EXPECT_EQ(RunScheduledJob(ReportCommandLine({"ReportConsole", "\\s", "\\Weekly"}), none), kExitJobFailed);
  EXPECT_NE(LogText().find("\"Weekly\" was not run"), std::string::npos) << LogText();
}

// The name is checked after its backslashes are removed, so "\..\..\etc\passwd" is logged as
// "....etcpasswd". Brackets in a name are refused too.
TEST_F(ScheduledJobTest, MissingFilesAndRefusedNamesAreLoggedAndFail) {
  struct Case {
    std::vector<std::string> args;
    std::string logged;
  };
  const Case cases[] = {
      {{"ReportConsole", "\\s", "\\Missing"}, "Missing.ini not found"},
      {{"ReportConsole", "\\a", "\\Arch9"}, "Arch9.ini not found"},
      {{"ReportConsole", "\\a", "\\..\\..\\etc\\passwd"}, "name \"....etcpasswd\" is not valid"},
      {{"ReportConsole", "\\s", "a[b]"}, "name \"a[b]\" is not valid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunScheduledJob(ReportCommandLine(c.args), Recording()), kExitJobFailed) << c.logged;
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
  }
  // Neither a missing file nor a refused name gets as far as hiding the window, so these checks
  // must stay ahead of the first hook.
  EXPECT_TRUE(calls_.empty());

  // A file another program holds for writing cannot be read now.
  WriteSchedule("Locked");
  {
    // Holds the file open until the closing brace, so the job has to run inside this block.
    CIniFile writer(ScheduleFilePath("Locked"), false);
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_EQ(RunScheduledJob(ReportCommandLine({"ReportConsole", "\\a", "Locked"}), Recording()), kExitJobFailed);
  }
  EXPECT_NE(LogText().find("Locked.ini cannot be read"), std::string::npos) << LogText();
  EXPECT_TRUE(calls_.empty());
}

// An archive job needs neither filters nor a hidden window, so the archive hook is the single
// call.
TEST_F(ScheduledJobTest, AnArchiveScheduleRunsTheArchiveOnly) {
  WriteSchedule("Arch1");
  EXPECT_EQ(RunScheduledJob(ReportCommandLine({"ReportConsole", "\\A", "\\Arch1"}), Recording()), kExitJobDone);
  EXPECT_EQ(calls_, std::vector<std::string>{"archive Arch1"});
}

TEST_F(ScheduledJobTest, TheShellIsSilentInAScheduledRun) {
  std::vector<std::string> shown;
  {
    // The block ends this shell before the interactive one is built, since the current shell is
    // reached through a global pointer that is null again afterwards.
    ReportConsoleShell shell(ReportCommandLine({"ReportConsole", "\\s", "Weekly"}));
    EXPECT_EQ(GetReportConsoleShell(), &shell);
    shell.SetMessageHook([&](const std::string& text, const std::string&) { shown.push_back(text); });
    // Would answer yes, so the two refusals below show that the hook is not asked in a scheduled
    // run.
    shell.SetQuestionHook([](const std::string&) { return true; });
    EXPECT_TRUE(IsScheduledRun());
    EXPECT_FALSE(AskReportQuestion("Upgrade the database?"));
    EXPECT_FALSE(shell.AskYesNo("Upgrade the database?"));
    ShowReportConsoleMessage("Database Connection Error.");
    AppendReportLog("copy failed");
  }
  EXPECT_EQ(GetReportShell(), nullptr);
  EXPECT_TRUE(shown.empty());
  const std::string log = LogText();
  // A question is logged with the answer it was given, after two spaces and with a line end.
  EXPECT_NE(log.find("  Upgrade the database? (No)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Database Connection Error.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  copy failed\n"), std::string::npos) << log;

  ReportConsoleShell interactive(ReportCommandLine({"ReportConsole"}));
  interactive.SetMessageHook([&](const std::string& text, const std::string&) { shown.push_back(text); });
  interactive.SetQuestionHook([](const std::string&) { return true; });
  EXPECT_FALSE(IsScheduledRun());
  EXPECT_TRUE(interactive.AskYesNo("Upgrade?"));
  ShowReportConsoleMessage("Please configure database.");
  // Holds the interactive message alone, which shows that nothing from the scheduled shell reached
  // the same list.
  EXPECT_EQ(shown, std::vector<std::string>{"Please configure database."});
  std::vector<std::string> settings;
  EXPECT_FALSE(ReadReportDbSettings(settings));
}

}  // namespace
