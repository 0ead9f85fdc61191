/*
 * Runs the console's settings-file writers against a temporary system root and a real settings
 * database, then reads the results back mostly through the agent's own readers, so that both sides
 * must agree on the format. Data goes from registry and database into the staging folder, and from
 * there into the agent's root folder or, for a filer, into that filer's folder below it. The base
 * fixture supplies the database and rules, and the derived one adds an installed filer agent whose
 * update has to pause uploading. Paths are resolved through the test root, so the root must exist
 * before the store is opened and a folder must exist before it is written to.
 */
#include "settingsconsole/shell/AgentSettingsFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "agent/AgentSettingsFiles.h"
#include "agent/FilerSettings.h"
#include "agent/RuleSetFile.h"
#include "common/DbSQLite.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/text/Int32File.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "settingsconsole/shell/LocalHostAddress.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Opened as binary so that NUL bytes and line ends come back unchanged, which the rule set
// comparisons rely on. A file that cannot be opened gives an empty string, the same as an empty
// file.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Agent(const std::string& relative) { return platform::paths::Join(platform::paths::AgentRoot(), relative); }

// A settings database under the test's system root with one rule, "audit
// everyone", applied to the given file servers.
class ShellStoreTest : public ::testing::Test {
 protected:
  // The schema is created in the file first and the store under test then opens that same file. A
  // failed ASSERT here makes the framework skip the test body, so the tests may take an open store
  // for granted.
  void SetUp() override {
    const std::string folder = platform::paths::DbSettingFolder();
    fs::create_directories(folder);
    dbPath_ = folder + "/FSDB.db";
    const platform::Result created = CreateSettingsDatabase(dbPath_);
    ASSERT_TRUE(created.ok()) << created.error();
    ASSERT_TRUE(store_.OpenDatabase(dbPath_));
  }

  // A rule takes two writes: the rule itself with its servers joined by commas, such as "FS1,FS2",
  // and then one status record for the same list of servers. The policy name is the same for each
  // rule added here, so the tests tell rules apart by id.
  void AddRule(const std::string& name, const std::vector<std::string>& servers) {
    ST_RULE_INFO rule;
    rule.ruleName = name;
    for (const std::string& s : servers) rule.fileServers += (rule.fileServers.empty() ? "" : ",") + s;
    rule.usersMode = 2;
    rule.policyMode = 2;
    rule.policyName = "Audit All";
    ASSERT_TRUE(store_.AddRule(rule)) << store_.GetErrorText();
    ASSERT_TRUE(store_.AddRuleHostStatus(rule, servers)) << store_.GetErrorText();
  }

  // Flattens the loaded set into "policy name/rule id" strings, for example "Audit All/2", in file
  // order. A load failure is reported with EXPECT because ASSERT cannot be used in a function that
  // returns a value; the caller then compares against whatever was loaded.
  static std::vector<std::string> RuleNames(const std::string& path) {
    CRulesSet set;
    const RuleSetLoadResult loaded = LoadRuleSetFile(path, set);
    EXPECT_EQ(loaded.status, RuleSetLoadStatus::kLoaded) << loaded.error;
    std::vector<std::string> names;
    for (const CRules& rules : set.rules)
      for (const CUserPolicy& policy : rules.policies) names.push_back(policy.policyName + "/" + policy.ruleId);
    return names;
  }

  // Declared before the store on purpose: members are destroyed in reverse order, so the database
  // is closed before its temporary folder goes away.
  platform::paths::TestSysRoot root_;
  std::string dbPath_;
  CSettingDBManagement store_;
};

TEST_F(ShellStoreTest, CommSettWithAnEmptyRegistryHoldsTheDefaults) {
  ASSERT_TRUE(WriteConsoleCommSettings().ok());
  const auto read = ReadAgentCommSettings(AgentStagingFolder());
  ASSERT_TRUE(read.has_value());
  std::string address, name;
  GetLocalHostAddress(address, name);
  // The first address is the machine's short name and the second its numeric address, so an agent
  // gets two ways to name the console. Both are computed here at run time because they differ from
  // machine to machine.
  EXPECT_EQ(read->firstAddress, platform::net::ShortHostName());
  EXPECT_EQ(read->secondAddress, address);
  EXPECT_EQ(read->port, "3000");
  EXPECT_EQ(read->duplicateEntry, 10);
  EXPECT_EQ(read->renameDelete, 0);
  EXPECT_EQ(AgentStagingFolder(), root_.path() + "/Agent/QvrAgent");
}

TEST_F(ShellStoreTest, CommSettCarriesTheRegistrysSettings) {
  // The second case shows the fallbacks: an empty port gives "3000", a duplicate value of "0"
  // gives 10 and the unparsable "x" gives 0. The third shows that a port may be a service name,
  // that " 7 seconds" is read as 7 despite the leading blank and trailing words, and that a
  // negative number is kept.
  struct Case {
    const char *port, *duplicate, *renameDelete;
    std::string wantPort;
    int32_t wantDuplicate, wantRenameDelete;
  } cases[] = {
      {"4100", "25", "1", "4100", 25, 1},
      {"", "0", "x", "3000", 10, 0},
      {"agentsvc", " 7 seconds", "-3", "agentsvc", 7, -3},
  };
  using platform::registry::kProductKey;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    // Each pass overwrites the same three values and then writes the file anew, so no case
    // inherits a setting from the one before.
    ASSERT_TRUE(platform::registry::WriteString(kProductKey, kAgentPortValue, c.port).ok());
    ASSERT_TRUE(platform::registry::WriteString(kProductKey, kDuplicateEntryValue, c.duplicate).ok());
    ASSERT_TRUE(platform::registry::WriteString(kProductKey, kRenameDeleteValue, c.renameDelete).ok());
    ASSERT_TRUE(WriteConsoleCommSettings().ok());
    const auto read = ReadAgentCommSettings(AgentStagingFolder());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->port, c.wantPort);
    EXPECT_EQ(read->duplicateEntry, c.wantDuplicate);
    EXPECT_EQ(read->renameDelete, c.wantRenameDelete);
  }
}

TEST_F(ShellStoreTest, CommSettBytesAreCountedUtf16AndTwoInt32) {
  ConsoleCommSettings s;
  s.computerName = "CONSOLE";
  s.address = "10.0.0.5";
  s.port = "3000";
  s.duplicateEntry = 10;
  s.renameDelete = 1;
  const std::string bytes = FormatAgentCommSettings(s);
  // Three strings with a 4-byte count each and two 4-byte integers make 20 bytes. The 7, 8 and 4
  // characters of name, address and port take two bytes each, which adds 38 for a total of 58.
  ASSERT_EQ(bytes.size(), 20u + 2 * (7 + 8 + 4));
  // The count is in characters, not bytes, and is little-endian, as are the UTF-16 units after it.
  // The explicit length is needed because the literal contains NUL bytes and would otherwise end
  // after the first one.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x07\0\0\0C\0", 6));
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\x0A\0\0\0\x01\0\0\0", 8));
  // Six characters give 4 + 12 = 16 bytes. The literal is split before the "1" because "\01" would
  // be read as a single octal escape instead of a NUL followed by the digit.
  EXPECT_EQ(FormatAgentConnectSettings("\\\\srv1"), std::string("\x06\0\0\0\\\0\\\0s\0r\0v\0" "1\0", 16));
}

TEST_F(ShellStoreTest, HostAndFilerFilesAreWhatTheAgentReads) {
  auto host = OpenRemoteHost("localhost");
  // One call writes both files the agent needs in its root: the connect settings with the name it
  // is given, and the same kind of communication settings as in staging, here with the default
  // port.
  ASSERT_TRUE(WriteHostCommSettings(*host, "\\\\srv1").ok());
  EXPECT_EQ(ReadAgentConnectSettings(platform::paths::AgentRoot()), "\\\\srv1");
  ASSERT_TRUE(ReadAgentCommSettings(platform::paths::AgentRoot()).has_value());
  EXPECT_EQ(ReadAgentCommSettings(platform::paths::AgentRoot())->port, "3000");

  // The filer folder must exist: the install creates it.
  EXPECT_FALSE(WriteFilerCommSettings(*host, "\\\\agt", "10123").ok());
  ASSERT_TRUE(host->MakeAgentFolder("10123").ok());
  ASSERT_TRUE(WriteFilerCommSettings(*host, "\\\\agt", "10123").ok());
  EXPECT_EQ(ReadAgentConnectSettings(AgentFolderPath("10123")), "\\\\agt");
  EXPECT_EQ(ReadAgentCommSettings(AgentFolderPath("10123"))->firstAddress, platform::net::ShortHostName());
}

TEST_F(ShellStoreTest, StagingHoldsTheHostsRuleSetVersionAndCommSett) {
  AddRule("fs1 rule", {"FS1"});
  AddRule("both rule", {"FS1", "FS2"});
  // Staging is one shared folder that is rebuilt for each server. The builds below for FS1, FS2
  // and FS3 each overwrite the last, so a staged rule set belongs only to the server named in the
  // latest build.
  ASSERT_TRUE(BuildAgentSettingsFiles(store_, "FS1", "10.0.0.1", "DOM").ok());
  const std::string staging = AgentStagingFolder();
  EXPECT_EQ(platform::text::ReadInt32File(staging + "/DrvVer.ver"), 8614);
  EXPECT_TRUE(ReadAgentCommSettings(staging).has_value());
  // Ids follow the order in which the rules were added. FS1 is named in both rules and gets 1 and
  // 2, while FS2 is named only in the second and gets 2 alone.
  EXPECT_EQ(RuleNames(StagedRuleSetPath()), (std::vector<std::string>{"Audit All/1", "Audit All/2"}));

  ASSERT_TRUE(BuildAgentSettingsFiles(store_, "FS2", "", "DOM").ok());
  EXPECT_EQ(RuleNames(StagedRuleSetPath()), std::vector<std::string>{"Audit All/2"});

  // A server without rules: the four bytes of a zero count.
  ASSERT_TRUE(BuildAgentSettingsFiles(store_, "FS3", "", "DOM").ok());
  EXPECT_EQ(Slurp(StagedRuleSetPath()), std::string(4, '\0'));
}

TEST_F(ShellStoreTest, AnUnreadableStoreLeavesNoStagedRuleSet) {
  AddRule("both rule", {"FS1", "FS2"});
  ASSERT_TRUE(BuildAgentSettingsFiles(store_, "FS1", "", "").ok());
  // The file has to exist at this point, or its absence at the end would prove nothing.
  ASSERT_TRUE(fs::exists(StagedRuleSetPath()));
  CDbSQLite peek;
  ASSERT_TRUE(peek.Open(dbPath_));
  // Dropping the table through a second connection makes the next read fail while the store itself
  // stays open, so the failure shows up in the middle of a build and not when opening the
  // database.
  ASSERT_TRUE(peek.ExecuteDirect("DROP TABLE Settings_RulesManagement"));
  // FS2 must never receive the rules staged for FS1.
  EXPECT_FALSE(BuildAgentSettingsFiles(store_, "FS2", "", "").ok());
  EXPECT_FALSE(fs::exists(StagedRuleSetPath()));
}

TEST_F(ShellStoreTest, WindowsServerUpdateWritesItsAgentFolder) {
  AddRule("local rule", {"localhost"});
  ASSERT_TRUE(store_.AddHosts({"localhost"}, {"WORKGROUP"}));
  // The error starts with a leftover text so that the later comparison proves the update clears it
  // on success. The address starts empty and is filled in by the call.
  std::string address, error = "stale";
  ASSERT_TRUE(UpdateAgentSettingsOnHost(address, store_, "localhost", "WORKGROUP", "", "", StagedRuleSetPath(), error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(ReadAgentConnectSettings(platform::paths::AgentRoot()), "\\\\localhost");
  EXPECT_TRUE(ReadAgentCommSettings(platform::paths::AgentRoot()).has_value());
  EXPECT_EQ(RuleNames(Agent("Sett.ndr")), std::vector<std::string>{"Audit All/1"});
  // Compared byte for byte: the agent receives the staged rule set itself, not one formatted a
  // second time.
  EXPECT_EQ(Slurp(Agent("Sett.ndr")), Slurp(StagedRuleSetPath()));
}

class FilerUpdateTest : public ShellStoreTest {
 protected:
  // The base setup must run first because the rule, host and agent records go into the store it
  // opens. The filer's folder name "10123" is its address without the dots, and both the folder
  // and the upload file use it.
  void SetUp() override {
    ShellStoreTest::SetUp();
    AddRule("filer rule", {"10.1.2.3"});
    ASSERT_TRUE(store_.AddHosts({"10.1.2.3"}, {"CORP"}));
    // No account: this machine checks a named one with PAM, and the console's
    // own user reaches its own agent folder.
    ASSERT_TRUE(store_.SaveAgentHostInfo("10.1.2.3", 1, "localhost", 1, "", "", ""));
    // The installed filer agent: its folder with the info file the install
    // wrote, uploading.
    FilerAgentInfoTarget target;
    target.host = target.filerName = target.pingAddress = "10.1.2.3";
    target.domain = "CORP";
    // An old account that differs from the one Update() passes, so that finding the new one in the
    // agent's file shows it was really rewritten.
    target.user = "root";
    target.password = "old";
    fs::create_directories(platform::paths::Join(platform::paths::NetAppsFolder(), "10123"));
    ASSERT_TRUE(WriteAgentInfoIni(target, "i").ok());
    fs::create_directories(Agent("10123"));
    // The info file is written on the console's side first and then copied into the agent folder,
    // which leaves both sides in the state of a finished install.
    fs::copy_file(ConsoleFilerAgentInfoPath("10.1.2.3"), Agent("10123/AuditAgentInfo.ini"));
  }

  // Runs the update with a fresh address variable and the new filer account. A test has to set the
  // hooks in timings_ before calling this, since they are handed over here.
  bool Update(std::string& error) {
    std::string address = "10.1.2.3";
    return UpdateAgentSettingsOnHost(address, store_, "10.1.2.3", "CORP", "filer-admin", "new-pw", StagedRuleSetPath(),
                                     error, timings_);
  }

  AgentUpdateTimings timings_;
};

TEST_F(FilerUpdateTest, UploadingFilerIsPausedAroundTheAccountChange) {
  // The number in this file is the upload switch: 1 means the filer is uploading, 0 that it is
  // stopped.
  ASSERT_TRUE(platform::text::WriteInt32File(Agent("10123.net"), 1).ok());
  struct Seen {
    milliseconds wait;
    bool marker;
    bool uploading;
  };
  std::vector<Seen> seen;
  // Replacing the pause removes the real waiting and gives a view into the middle of the update:
  // each call records the update marker and the upload switch as they are at that moment.
  timings_.pause = [&](milliseconds wait) {
    seen.push_back({wait, AgentUpdateMarkerExists(AgentFolderPath("10123")), IsUploadEnabled(AgentFolderPath("10123"))});
  };
  std::string error;
  ASSERT_TRUE(Update(error)) << error;
  EXPECT_EQ(error, "");

  ASSERT_EQ(seen.size(), 2u);
  // Expected sequence: at the first pause the marker is present and uploading is off, at the
  // second uploading is on again with the marker still there, and after the update the marker is
  // gone. Removing the marker earlier or restoring the switch later would break one of these
  // checks.
  EXPECT_EQ(seen[0].wait, milliseconds(6000));
  EXPECT_TRUE(seen[0].marker);
  EXPECT_FALSE(seen[0].uploading);
  EXPECT_TRUE(seen[1].marker);
  EXPECT_TRUE(seen[1].uploading);
  EXPECT_FALSE(AgentUpdateMarkerExists(AgentFolderPath("10123")));
  EXPECT_TRUE(IsUploadEnabled(AgentFolderPath("10123")));

  const std::string folder = AgentFolderPath("10123");
  EXPECT_EQ(ReadAgentConnectSettings(folder), "\\\\localhost");  // the agent system as reached
  EXPECT_TRUE(ReadAgentCommSettings(folder).has_value());
  EXPECT_EQ(RuleNames(folder + "/Sett.ndr"), std::vector<std::string>{"Audit All/1"});
  FilerSettings settings;
  FilerTexts texts;
  ASSERT_TRUE(ReadFilerSettings(folder, settings, texts));
  EXPECT_EQ(settings.userName, "filer-admin");  // the filer's logon, not the agent system's
  EXPECT_EQ(settings.password, "new-pw");
  EXPECT_EQ(settings.asyncFlag, 1);
  EXPECT_EQ(settings.filerName, "10.1.2.3");
  // Nothing lands in the agent folder itself.
  EXPECT_FALSE(fs::exists(Agent("Sett.ndr")));
  EXPECT_FALSE(fs::exists(Agent("CommSett.txt")));
}

TEST_F(FilerUpdateTest, StoppedFilerIsUpdatedWithoutPauses) {
  ASSERT_TRUE(platform::text::WriteInt32File(Agent("10123.net"), 0).ok());
  int pauses = 0;
  timings_.pause = [&](milliseconds) { ++pauses; };
  std::string error;
  ASSERT_TRUE(Update(error)) << error;
  EXPECT_EQ(pauses, 0);
  // The update must leave the switch as it found it: a filer that was stopped stays stopped,
  // although its new rule set is still delivered.
  EXPECT_EQ(platform::text::ReadInt32File(Agent("10123.net")), 0);
  EXPECT_FALSE(AgentUpdateMarkerExists(AgentFolderPath("10123")));
  EXPECT_TRUE(fs::exists(Agent("10123/Sett.ndr")));
}

TEST_F(FilerUpdateTest, MissingFilerSectionFailsWithoutARuleSet) {
  ASSERT_TRUE(platform::text::WriteInt32File(Agent("10123.net"), 1).ok());
  // Truncating replaces the whole info file with one that has no section for this filer, so the
  // account change has nothing to work on. Uploading is on, so the failure happens on the path
  // that also has to restore the switch.
  std::ofstream(Agent("10123/AuditAgentInfo.ini"), std::ios::trunc) << "[other]\n";
  timings_.pause = [](milliseconds) {};
  std::string error = "stale";
  EXPECT_FALSE(Update(error));
  EXPECT_EQ(error, "");  // the wizard then says "Unable to update agent."
  EXPECT_FALSE(fs::exists(Agent("10123/Sett.ndr")));
  EXPECT_TRUE(IsUploadEnabled(AgentFolderPath("10123")));  // put back
  EXPECT_FALSE(AgentUpdateMarkerExists(AgentFolderPath("10123")));
}

TEST_F(FilerUpdateTest, UnreachableAgentSystemFailsWithTheConnectionError) {
  // Points the filer at an agent system in an address range reserved for documentation, where no
  // machine should answer. The failure must come from the connection, before a rule set is
  // written.
  ASSERT_TRUE(store_.SetAgentCredentials("10.1.2.3", "192.0.2.1", "AGT\\svc", "agent-pw"));
  std::string error;
  EXPECT_FALSE(Update(error));
  EXPECT_EQ(error, "The network path was not found.");
  EXPECT_FALSE(fs::exists(Agent("10123/Sett.ndr")));
}

}  // namespace
