// The one file-server removal routine on real SQLite files and folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "HubFixture.h"
#include "auditdb/AuditDbInfoFile.h"
#include "common/IniFile.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/FileServerRemoval.h"

using namespace console;
namespace fs = std::filesystem;

namespace {

// Opens the activity log in SetUp so that its tables exist before a removal writes to it. Tests
// then read that file through a separate connection.
class RemovalTest : public SysRootStoreTest {
 protected:
  void SetUp() override {
    SysRootStoreTest::SetUp();
    apps_ = platform::paths::NetAppsFolder();
    ASSERT_TRUE(platform::paths::EnsureFolder(apps_).ok());
    ASSERT_TRUE(log_.OpenDatabase(ActivityDbPath()));
  }
  // The ini file makes the folder non-empty, so removing it has to delete the contents too.
  std::string MakeFolder(const std::string& name) {
    const std::string folder = platform::paths::Join(apps_, name);
    EXPECT_TRUE(platform::paths::EnsureFolder(folder).ok());
    std::ofstream(platform::paths::Join(folder, "AuditAgentInfo.ini")) << "[x]\n";
    return folder;
  }
  std::string apps_;
  CActivityDBManagement log_;
};

}  // namespace

// Checks only which folder would be chosen; nothing is deleted here. An empty result means that no
// folder may be removed.
TEST_F(RemovalTest, FolderChoiceTable) {
  MakeFolder("filer1");
  MakeFolder("ab");
  MakeFolder("x");
  const std::string outside = platform::paths::Join(Root(), "outside");
  ASSERT_TRUE(platform::paths::EnsureFolder(outside).ok());
  // The link points to a real folder outside apps_, so a check that followed it would take it for
  // a valid server folder.
  fs::create_symlink(outside, platform::paths::Join(apps_, "linked"));
  std::ofstream(platform::paths::Join(apps_, "plainfile")) << "x";

  struct Case {
    const char* server;
    std::vector<std::string> others;
    const char* folder;  // name under VarnelZyrNettApps, "" for none
  };
  // Dots are dropped from the server name to get the folder name: "a.b" gives "ab" and ".x." gives
  // "x". The other servers are mapped the same way, so "ab" and "a.b" block each other in both
  // directions. Names such as "..." reduce to nothing, which would otherwise stand for apps_
  // itself.
  const Case cases[] = {
      {"filer1", {}, "filer1"},
      {"filer1", {"filer2", "FILER1X"}, "filer1"},
      {"a.b", {}, "ab"},
      {"a.b", {"ab"}, ""},       // "ab" maps to the same folder
      {"ab", {"a.b"}, ""},
      {".x.", {}, "x"},
      {"", {}, ""},
      {".", {}, ""},
      {"..", {}, ""},
      {"...", {}, ""},
      {"/", {}, ""},
      {"a/../..", {}, ""},
      {"linked", {}, ""},        // a link is never followed or removed
      {"plainfile", {}, ""},
      {"missing", {}, ""},
  };
  for (const Case& c : cases) {
    const std::string expected = *c.folder ? platform::paths::Join(apps_, c.folder) : std::string();
    EXPECT_EQ(FilerFolderToRemove(c.server, c.others), expected) << "server '" << c.server << "'";
  }
}

TEST_F(RemovalTest, RemovesEverythingKeptForTheServer) {
  // win2 is the control: it shares the rule, the ini file and the tables with filer.one, and its
  // entries must survive.
  ASSERT_TRUE(store_.AddHosts({"filer.one", "win2"}, {"CORP", "CORP"}));
  ASSERT_TRUE(store_.SaveAgentHostInfo("filer.one", 1, "agentsys", 0, "CORP\\svc", "secret", ""));
  ASSERT_TRUE(store_.SaveAgentHostInfo("win2", 0, "", 0, "", "", ""));
  ST_RULE_INFO rule;
  rule.ruleName = "r1";
  rule.fileServers = "filer.one,win2";
  ASSERT_TRUE(store_.AddRule(rule));
  ASSERT_TRUE(store_.AddRuleHostStatus(rule, {"filer.one", "win2"}));
  const std::string folder = MakeFolder("filerone");
  fs::create_symlink(Root(), platform::paths::Join(folder, "root-link"));  // removed as a link only
  ASSERT_TRUE(platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder()).ok());
  // Ini sections carry the full server name with its dot, unlike the folder "filerone".
  std::ofstream(AuditDbInfoFile::Path()) << "[filer.one]\nAUDIT_ServerName=pg\n[win2]\nAUDIT_ServerName=pg2\n";

  const FileServerRemoval removal = RemoveFileServer(store_, "filer.one");
  EXPECT_TRUE(removal.ok) << removal.errorText;
  EXPECT_TRUE(removal.warnings.empty());
  EXPECT_TRUE(removal.folderRemoved);

  // Asks for the one name because HostsList can also hold built-in rows.
  EXPECT_EQ(Rows(peek_, "SELECT Host_Name FROM HostsList WHERE Host_Name = 'filer.one'").size(), 0u);
  EXPECT_EQ(Rows(peek_, "SELECT Host_Name FROM AgentHostsInfo"), (std::vector<std::vector<std::string>>{{"win2"}}));
  // The rule itself stays; its server list shrinks from "filer.one,win2" to "win2".
  EXPECT_EQ(Rows(peek_, "SELECT Host_Name FROM Settings_RulesManagement")[0][0], "win2");
  EXPECT_EQ(Rows(peek_, "SELECT Host_Name FROM Settings_Rule_InfoStatus"),
            (std::vector<std::vector<std::string>>{{"win2"}}));
  EXPECT_FALSE(fs::exists(folder));
  // Following root-link during the removal would have deleted the system root itself.
  EXPECT_TRUE(fs::exists(Root()));
  {
    CIniFile ini(AuditDbInfoFile::Path(), true);
    EXPECT_EQ(ini.FindSection("filer.one"), nullptr);
    EXPECT_EQ(ini.GetKeyValue("win2", "AUDIT_ServerName"), "pg2");
  }
  CDbSQLite activity;
  ASSERT_TRUE(activity.Open(ActivityDbPath()));
  // The setup calls on store_ write no activity, so the removal accounts for the single row.
  const auto rows = Rows(activity, "SELECT What, Apply_To FROM ActivityLogs");
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"File server removed", "filer.one"}}));
  // The password never reaches the log.
  EXPECT_EQ(Rows(activity, "SELECT count(*) FROM ActivityLogs WHERE Who || When_Done || What || Apply_To LIKE "
                           "'%secret%'")[0][0],
            "0");
}

TEST_F(RemovalTest, SharedDotlessFolderStaysAndFailuresAreReported) {
  ASSERT_TRUE(store_.AddHosts({"a.b", "ab"}, {"", ""}));
  const std::string folder = MakeFolder("ab");
  // The order matters. While "ab" is still listed, removing "a.b" succeeds but leaves the shared
  // folder; once "ab" goes too, no other server maps to it and it is deleted.
  FileServerRemoval removal = RemoveFileServer(store_, "a.b");
  EXPECT_TRUE(removal.ok);
  EXPECT_FALSE(removal.folderRemoved);
  EXPECT_TRUE(fs::exists(folder));  // "ab" still uses it
  removal = RemoveFileServer(store_, "ab");
  EXPECT_TRUE(removal.ok);
  EXPECT_FALSE(fs::exists(folder));

  // Without the table the removal's SQL fails, which has to show in ok and errorText.
  Run("DROP TABLE HostsList");
  removal = RemoveFileServer(store_, "gone");
  EXPECT_FALSE(removal.ok);
  EXPECT_FALSE(removal.errorText.empty());
  EXPECT_FALSE(RemoveFileServer(store_, "").ok);
}

TEST_F(RemovalTest, AddedServersAreStoredAndLoggedOnce) {
  int refills = 0;
  // The callback counts refills: one call for the whole batch, not one for each server.
  EXPECT_TRUE(AddFileServersAndLog(store_, {"win1", "O'Brien-PC"}, {"CORP", "CORP"}, [&] { ++refills; }));
  EXPECT_EQ(refills, 1);
  // Filtering by CORP leaves out rows the test did not add. Both new servers start with status 0,
  // and the apostrophe is stored unchanged.
  EXPECT_EQ(Rows(peek_, "SELECT Host_Name, Installed_Status, Audit_Status FROM HostsList WHERE Doamain_Name = 'CORP'"),
            (std::vector<std::vector<std::string>>{{"win1", "0", "0"}, {"O'Brien-PC", "0", "0"}}));
  CDbSQLite activity;
  ASSERT_TRUE(activity.Open(ActivityDbPath()));
  // Both names share one log entry, joined by a comma and a space.
  EXPECT_EQ(Rows(activity, "SELECT What, Apply_To FROM ActivityLogs"),
            (std::vector<std::vector<std::string>>{{"File server added", "win1, O'Brien-PC"}}));

  // An empty list returns false, and neither the callback count nor the log grows.
  EXPECT_FALSE(AddFileServersAndLog(store_, {}, {}, [&] { ++refills; }));
  EXPECT_EQ(refills, 1);
  EXPECT_EQ(Rows(activity, "SELECT count(*) FROM ActivityLogs")[0][0], "1");
}
