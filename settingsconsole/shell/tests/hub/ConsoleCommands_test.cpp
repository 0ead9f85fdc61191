// Program starts with real processes (stand-in scripts in a temp folder),
// the database wizard's host file, help pages and the theme file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "HubFixture.h"
#include "auditdb/AuditDbInfoFile.h"
#include "common/IniFile.h"
#include "settingsconsole/shell/ConsoleCommands.h"

using namespace console;
namespace fs = std::filesystem;

namespace {

class CommandsTest : public SysRootStoreTest {
 protected:
  void SetUp() override {
    SysRootStoreTest::SetUp();
    programs_ = platform::paths::Join(Root(), "programs");
    ASSERT_TRUE(platform::paths::EnsureFolder(programs_).ok());
    SetProgramFolderForTests(programs_);
  }
  void TearDown() override {
    SetProgramFolderForTests({});
    SetProcessStarter({});
    SetUrlOpener({});
  }
  // A stand-in program that writes its argument count and arguments, one a
  // line, to <root>/started-<name>.
  void MakeStandIn(const std::string& name) {
    const std::string path = platform::paths::Join(programs_, name);
    std::ofstream out(path);
    out << "#!/bin/sh\n"
        << "out=\"$VARNEL_SYSROOT/started-" << name << "\"\n"
        << "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; pwd; } > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";
    out.close();
    ::chmod(path.c_str(), 0755);
  }
  // The lines the stand-in wrote; waits for it generously.
  std::vector<std::string> WaitForStart(const std::string& name) {
    const std::string path = platform::paths::Join(Root(), "started-" + name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string programs_;
};

}  // namespace

TEST_F(CommandsTest, DbConfigWizardGetsItsHostFileAndStarts) {
  MakeStandIn("DbConfigWizard");
  // An older file naming another server is replaced.
  ASSERT_TRUE(platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder()).ok());
  {
    std::ofstream(AuditDbInfoFile::HostFilePath()) << "[HOST]\nNAME=oldfiler\n";
  }
  const StartOutcome outcome = StartDbConfigWizard("filer.example");
  EXPECT_TRUE(outcome.started) << outcome.message;
  EXPECT_TRUE(outcome.message.empty());
  EXPECT_EQ(AuditDbInfoFile::ReadDbWizardHost(), "filer.example");
  const auto lines = WaitForStart("DbConfigWizard");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0");  // no arguments
  EXPECT_EQ(fs::canonical(lines[1]), fs::canonical(programs_));
}

TEST_F(CommandsTest, DbConfigWizardRefusals) {
  std::vector<std::string> started;
  SetProcessStarter([&](const std::string& program, const std::vector<std::string>&) {
    started.push_back(program);
    return true;
  });
  // No file server selected.
  StartOutcome outcome = StartDbConfigWizard("");
  EXPECT_EQ(outcome.message, "Please select file server.");
  // No program: nothing written either.
  outcome = StartDbConfigWizard("filer1");
  EXPECT_EQ(outcome.message, "Required file not found. Please reinstall the software.");
  EXPECT_FALSE(fs::exists(AuditDbInfoFile::HostFilePath()));
  // The host file cannot be written: said, and nothing starts (the wizard
  // would configure the server of the old file).
  MakeStandIn("DbConfigWizard");
  ASSERT_TRUE(platform::paths::EnsureFolder(AuditDbInfoFile::HostFilePath()).ok());  // a folder in its place
  outcome = StartDbConfigWizard("filer1");
  EXPECT_FALSE(outcome.started);
  EXPECT_NE(outcome.message.find("VarnelZyrDBHost.ini"), std::string::npos) << outcome.message;
  EXPECT_TRUE(started.empty());
  // SettingsConsole itself is a file: also refused.
  fs::remove_all(platform::paths::SettingsConsoleFolder());
  std::ofstream(platform::paths::SettingsConsoleFolder()) << "x";
  outcome = StartDbConfigWizard("filer1");
  EXPECT_FALSE(outcome.started);
  EXPECT_FALSE(outcome.message.empty());
  EXPECT_TRUE(started.empty());
}

TEST_F(CommandsTest, MonitoringTimeWizardGetsOneCaretArgument) {
  EXPECT_EQ(MonitoringTimeWizardArgument(store_), "");  // only the default list
  EXPECT_EQ(StartMonitoringTimeWizard(store_).message, "Required file not found. Please reinstall the software.");

  Run("INSERT INTO Settings_MonitoringTimeList (List_Name) VALUES ('Office hours')");
  Run("INSERT INTO Settings_MonitoringTimeList (List_Name) VALUES ('DEFAULT monitoring TIME list')");
  Run("INSERT INTO Settings_MonitoringTimeList (List_Name) VALUES ('night; touch injected & \"x\"')");
  EXPECT_EQ(MonitoringTimeWizardArgument(store_), "^Office hours^night; touch injected & \"x\"");

  MakeStandIn("MonitoringTimeWizard");
  const StartOutcome outcome = StartMonitoringTimeWizard(store_);
  EXPECT_TRUE(outcome.started) << outcome.message;
  const auto lines = WaitForStart("MonitoringTimeWizard");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "1");  // one argument, no shell split it
  EXPECT_EQ(lines[1], "^Office hours^night; touch injected & \"x\"");
  EXPECT_FALSE(fs::exists(platform::paths::Join(programs_, "injected")));
}

TEST_F(CommandsTest, ReportConsoleStartsWithoutArguments) {
  EXPECT_EQ(StartReportConsole().message, "Required file not found. Please reinstall the software.");
  MakeStandIn("ReportConsole");
  EXPECT_TRUE(StartReportConsole().started);
  EXPECT_EQ(WaitForStart("ReportConsole").front(), "0");
}

TEST_F(CommandsTest, HelpPagesAndHomePage) {
  std::vector<std::string> opened, inBrowser;
  const PageShower browser = [&](const std::string& page) { inBrowser.push_back(page); };
  SetUrlOpener([&](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  EXPECT_FALSE(OpenHelp(16, browser));  // no pages: the caller shows the missing-file message
  EXPECT_TRUE(opened.empty());

  const std::string help = platform::paths::Join(programs_, "help");
  ASSERT_TRUE(platform::paths::EnsureFolder(help).ok());
  std::ofstream(platform::paths::Join(help, "index.html")) << "<html></html>";
  std::ofstream(platform::paths::Join(help, "16.html")) << "<html></html>";
  EXPECT_TRUE(OpenHelp(16, browser));
  EXPECT_TRUE(OpenHelp(5, browser));   // no topic page: the index
  EXPECT_TRUE(OpenHelp(-1, browser));  // OnHelp: the index
  EXPECT_TRUE(OpenProductHomePage());
  EXPECT_EQ(opened, (std::vector<std::string>{platform::paths::Join(help, "16.html"),
                                              platform::paths::Join(help, "index.html"),
                                              platform::paths::Join(help, "index.html"),
                                              "https://www.varnel-meltrix.com/"}));
  // Without the test's opener the page goes to the window's browser start.
  EXPECT_TRUE(inBrowser.empty());
  SetUrlOpener({});
  EXPECT_TRUE(OpenHelp(16, browser));
  EXPECT_EQ(inBrowser, std::vector<std::string>{platform::paths::Join(help, "16.html")});
}

TEST_F(CommandsTest, ThemeFile) {
  EXPECT_EQ(ReadThemeFile(), 0);
  EXPECT_TRUE(WriteThemeFile(213));
  EXPECT_EQ(ReadThemeFile(), 213);
  std::ifstream in(platform::paths::Join(Root(), "ZyrTheam.txt"), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "213");
  std::ofstream(platform::paths::Join(Root(), "ZyrTheam.txt"), std::ios::trunc) << "x215";
  EXPECT_EQ(ReadThemeFile(), 0);
  std::ofstream(platform::paths::Join(Root(), "ZyrTheam.txt"), std::ios::trunc) << "";
  EXPECT_EQ(ReadThemeFile(), 0);
}

// The look command's file is no other account's to write, whatever the
// umask; one its administrator set keeps that mode.
TEST_F(CommandsTest, ThemeFileIsNotWritableByOthersUnderAnyUmaskAndAFailedWriteKeepsTheLastLook) {
  const std::string path = platform::paths::Join(Root(), "ZyrTheam.txt");
  const struct {
    mode_t umask;
    int before;  // -1: missing
    int after;
  } cases[] = {{0, -1, 0644}, {0, 0664, 0664}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask << (c.before < 0 ? ", new" : ", existing"));
    fs::remove(path);
    if (c.before >= 0) {
      std::ofstream(path) << "213";
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    platform::paths::ScopedUmask mask(c.umask);
    ASSERT_TRUE(WriteThemeFile(216));
    EXPECT_EQ(ReadThemeFile(), 216);
    EXPECT_EQ(platform::paths::PermissionBits(path), c.after);
  }
  // A write that fails (a full disk; here the file size limit of a child)
  // leaves the last look.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{1, 1};
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(WriteThemeFile(999) ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadThemeFile(), 216);
}

TEST_F(CommandsTest, LegacyAuditSectionMovesToTheCurrentServer) {
  ASSERT_TRUE(platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder()).ok());
  std::ofstream(AuditDbInfoFile::Path()) << "[AUDIT_DBINFO]\nAUDIT_ServerName=pg1\n";
  EXPECT_TRUE(MigrateAuditDbInfoSection("filer1"));
  {
    CIniFile ini(AuditDbInfoFile::Path(), true);
    EXPECT_EQ(ini.GetKeyValue("filer1", "AUDIT_ServerName"), "pg1");
    EXPECT_EQ(ini.FindSection("AUDIT_DBINFO"), nullptr);
  }
  // A server with a section of its own keeps it.
  std::ofstream(AuditDbInfoFile::Path(), std::ios::trunc) << "[AUDIT_DBINFO]\nAUDIT_ServerName=old\n[filer1]\nAUDIT_ServerName=pg2\n";
  EXPECT_FALSE(MigrateAuditDbInfoSection("filer1"));
  CIniFile ini(AuditDbInfoFile::Path(), true);
  EXPECT_EQ(ini.GetKeyValue("filer1", "AUDIT_ServerName"), "pg2");
}
