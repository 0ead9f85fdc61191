// varnel-demo-config's options, and its settings step on a private system
// root and the private PostgreSQL cluster: the filer's agent gets a rule set
// that keeps changes and drops reads, and the connection file leads to the
// new audit database.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>

#include "agent/RuleEvaluation.h"
#include "agent/RuleSetFile.h"
#include "auditdb/AuditDbInfoFile.h"
#include "demo/DemoReportConsole.h"
#include "remoteadmin/RemoteHost.h"
#include "reportconsole/data/dialogs/ReportDbChoice.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/tests/PgTestCluster.h"
#include "demo/DemoOptions.h"
#include "demo/DemoSettings.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsstore/AgentRuleSetWriter.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

// Runs a table of whole command lines first, then checks single fields after a good parse, and
// last the password file with right and wrong permissions.
TEST(DemoOptionsTest, CommandsRequiredValuesAndBadInput) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    DemoCommand command;
    std::string error;
  };
  // The error text is compared in full for each row. The command counts only where ok is true, so
  // its value in the failing rows is just a filler. The 70000 row also lacks required options, yet
  // reports the bad value, because the parse stops there before the required check.
  const Case cases[] = {
      {{}, true, DemoCommand::kHelp, ""},
      {{"settings", "--pg-env", "e", "--server-port", "3000", "--smtp-port", "2525"}, true, DemoCommand::kSettings,
       ""},
      {{"settings", "--pg-env", "e"}, false, DemoCommand::kSettings, "missing --server-port --smtp-port"},
      {{"deploy-agent", "--fpolicy-port", "1", "--ontapi-port", "2", "--filer-cert", "c"}, true,
       DemoCommand::kDeployAgent, ""},
      {{"deploy-agent", "--fpolicy-port", "70000"}, false, DemoCommand::kDeployAgent,
       "bad value for --fpolicy-port: 70000"},
      {{"settings", "--server-port"}, false, DemoCommand::kSettings, "--server-port needs a value"},
      {{"settings", "--colour", "red"}, false, DemoCommand::kSettings, "unknown option --colour"},
      {{"teardown"}, false, DemoCommand::kHelp, "unknown command teardown"},
  };
  for (const Case& c : cases) {
    DemoCommand command = DemoCommand::kHelp;
    // Fresh for each case, since the parser writes into the object it is given and a port left by
    // one row would hide a missing one in the next.
    DemoOptions options;
    std::string error;
    EXPECT_EQ(ParseDemoOptions(c.args, command, options, error), c.ok) << error;
    EXPECT_EQ(error, c.error);
    if (c.ok) {
      EXPECT_EQ(command, c.command);
    }
  }
  DemoCommand command;
  DemoOptions options;
  std::string error;
  ASSERT_TRUE(ParseDemoOptions({"settings", "--pg-env", "/x/env", "--server-port", "3001", "--smtp-port", "2525",
                                "--filer", "10.1.2.3", "--sms-to", "+4912345"},
                               command, options, error));
  EXPECT_EQ(options.filer, "10.1.2.3");
  EXPECT_EQ(options.serverPort, 3001);
  EXPECT_EQ(options.smsTo, "+4912345");
  // Not on the command line above, so the default has to survive the parse.
  EXPECT_EQ(options.filerDomain, "CORP");

  // The filer's password only from a file of its owner, never as a value.
  const std::string file = testing::TempDir() + "demo-filer-password-" + std::to_string(::getpid());
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its mode is changed and it is read. The newline must not end up in the password.
  std::ofstream(file) << "pw-from-file\n";
  ::chmod(file.c_str(), 0600);
  // Holds each value deploy-agent requires, so a failure below can come only from the extra
  // option.
  const std::vector<std::string> base{"deploy-agent", "--fpolicy-port", "1", "--ontapi-port", "2", "--filer-cert", "c"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    // Reset for each call, so that a password read by an earlier call cannot make a later check
    // pass.
    options = DemoOptions();
    error.clear();
    return ParseDemoOptions(args, command, options, error);
  };
  EXPECT_TRUE(with({"--filer-password-file", file})) << error;
  EXPECT_EQ(options.filerPassword, "pw-from-file");
  ::chmod(file.c_str(), 0644);
  // Same file and content as in the passing call, now readable by others: only the mode can cause
  // the refusal. The message has to say which mode is wanted without repeating the password.
  EXPECT_FALSE(with({"--filer-password-file", file}));
  EXPECT_NE(error.find("mode 0600"), std::string::npos) << error;
  EXPECT_EQ(error.find("pw-from-file"), std::string::npos) << error;
  // Option names are matched whole, so the shorter name is unknown and is not taken as a prefix of
  // --filer-password-file.
  EXPECT_FALSE(with({"--filer-password", "pw"}));
  EXPECT_EQ(error, "unknown option --filer-password");
  std::remove(file.c_str());
}

class DemoSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The name is empty until the test has chosen one, and then there is nothing to drop. IF
    // EXISTS covers a step that failed before creating the database, and FORCE ends sessions still
    // connected, which would otherwise block the drop.
    if (!database_.empty()) {
      pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database_) + " WITH (FORCE)");
    }
  }
  platform::paths::TestSysRoot root_;
  std::string database_;
};

// Runs the whole step once and then follows its results to their readers: the registry and marker,
// the rule set as the agent loads it, the audit database through the connection file, and the
// report console's choice.
TEST_F(DemoSettingsTest, SettingsStepGivesTheFilerItsRulesAndItsAuditDatabase) {
  VARNEL_REQUIRE_PG();
  const char* pgEnv = std::getenv("VARNEL_PG_ENV");
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(pgEnv, nullptr);
  ASSERT_NE(bin, nullptr);
  // Kept in the fixture before the step runs, so TearDown also drops the database when an
  // assertion fails midway.
  database_ = pgtest::UniqueDatabaseName("vdemo");
  DemoOptions o;
  o.pgEnvFile = pgEnv;
  o.database = database_;
  o.serverPort = 3999;
  o.smtpPort = 2525;
  o.smtpCaFile = "/etc/ssl/certs/ca-certificates.crt";
  // Set to a name of its own to show that the option is used in place of this computer's name; the
  // modem port is left out, so its default 3 is expected in the registry.
  o.agentSystem = "agenthost";
  // The schema script for the new audit database is looked for in this folder.
  o.programFolder = bin;
  std::string error;
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_TRUE(ConfigureDemoSettings(o, error, sink)) << error;
  std::fclose(sink);

  // What the server and the agents read from the registry.
  std::string value;
  ASSERT_TRUE(platform::registry::ReadString(platform::registry::kProductKey, "Agent Communication Port", value));
  EXPECT_EQ(value, "3999");
  ASSERT_TRUE(platform::registry::ReadString(platform::registry::kProductKey, "2PortNumber", value));
  EXPECT_EQ(value, "3");
  EXPECT_TRUE(std::filesystem::exists(AlertChangeMarkerPath()));
  EXPECT_TRUE(std::filesystem::is_directory(platform::paths::Join(platform::paths::NetAppsFolder(), "127001")));

  // The rule set the filer's agent receives: the demo rule, keeping changes
  // by anyone and dropping reads.
  CSettingDBManagement store;
  ASSERT_TRUE(store.OpenDatabase(platform::paths::Join(platform::paths::DbSettingFolder(), "FSDB.db")));
  // Start at -1, which the step does not store, so a value left unset cannot pass for a real one.
  int hostType = -1, connectionType = -1;
  std::string agentName, user, password, extra;
  ASSERT_TRUE(store.GetAgentHostInfo(o.filer, hostType, agentName, connectionType, user, password, extra));
  EXPECT_EQ(hostType, 1);
  EXPECT_EQ(agentName, "agenthost");
  // Domain, backslash, user, with the domain this computer reports.
  std::string workgroup;
  ASSERT_TRUE(OpenRemoteHost("localhost")->QueryWorkgroup(workgroup).ok());
  EXPECT_EQ(user, workgroup + "\\");
  const std::string file = root_.path() + "/Sett.ndr";
  // The file is written from the stored settings and read back with the agent's loader, so the
  // verdicts below test the list names and Include or Exclude states of AddPolicy as the agent
  // sees them.
  const platform::Result written = WriteAgentRuleSetFile(store, o.filer, "localhost", o.filerDomain, file);
  ASSERT_TRUE(written.ok()) << written.error();
  CRulesSet set;
  ASSERT_EQ(LoadRuleSetFile(file, set).status, RuleSetLoadStatus::kLoaded);
  ASSERT_EQ(set.rules.size(), 1u);
  StringArray ruleIds, statuses, alerts;
  ASSERT_TRUE(store.GetHostRules(o.filer, ruleIds, statuses, alerts));
  // The single id is kept to compare with the verdicts, which must name this rule.
  ASSERT_EQ(ruleIds.size(), 1u);

  struct Op {
    int32_t operation;
    int32_t isFolder;
    bool kept;
  };
  // Kept are operations in DemoFileEvents, and for folders those in DemoFolderEvents; kRead and
  // kOpenFail stand in neither list and have to be dropped.
  const Op ops[] = {
      {EventOperation::kCreate, 0, true},  {EventOperation::kDelete, 0, true}, {EventOperation::kModify, 0, true},
      {EventOperation::kRename, 0, true},  {EventOperation::kMove, 0, true},   {EventOperation::kCreate, 1, true},
      {EventOperation::kDelete, 1, true},  {EventOperation::kRead, 0, false},  {EventOperation::kOpenFail, 0, false},
  };
  for (const Op& op : ops) {
    // Only the operation and the folder flag differ between the events; user, path and process
    // stay the same, so a different verdict comes from the event list.
    ST_EVENT_INFO event;
    event.userName = "CORP\\ann";
    event.isFolder = op.isFolder;
    event.operation = op.operation;
    event.path = "\\\\fas01\\vol\\vol0\\finance\\budget.xlsx";
    event.processName = "excel.exe";
    const RuleVerdict verdict = EvaluateRuleSet(set, event, 12 * 3600);
    EXPECT_EQ(verdict.kept, op.kept) << op.operation << "/" << op.isFolder;
    // The rule id is compared only for kept events; a dropped one has no rule to name.
    if (op.kept) {
      EXPECT_EQ(verdict.ruleId, ruleIds[0]);
    }
  }

  // The connection file names the new audit database, which opens and holds
  // the report tables.
  AuditDbConnection connection;
  ASSERT_TRUE(AuditDbInfoFile(o.filer).ReadConnection(connection));
  EXPECT_EQ(connection.database, database_);
  EXPECT_EQ(connection.authentication, "0");
  OdbcConnection odbc;
  // Built from the server and database read back from the file, not from o, so a wrong entry in
  // the file fails here.
  ASSERT_TRUE(odbc.Open(BuildConnectionString(connection.server, connection.database, false, "", "")))
      << odbc.GetErrorText();
  OdbcStatement statement(odbc);
  // An empty table still gives a count, so this fails only if the table is absent or cannot be
  // read.
  ASSERT_TRUE(statement.Execute("SELECT count(*) FROM tblVarnelReportLogs")) << statement.GetErrorText();
  // The report console is configured on the same database.
  std::FILE* quiet = std::fopen("/dev/null", "w");
  // Needs the filer's entry that the settings step wrote above.
  ASSERT_TRUE(ConfigureDemoReportConsole(o, error, quiet)) << error;
  std::fclose(quiet);
  std::vector<std::string> report;
  ASSERT_TRUE(ReadReportDbChoice(report));
  // The demo sets only the server and the database; the remaining four values are what the choice
  // holds when left alone.
  EXPECT_EQ(report, (std::vector<std::string>{connection.server, database_, "0", "Nill", "Nill", "0"}));

  // A second settings step on the same root is refused, not merged.
  std::FILE* again = std::fopen("/dev/null", "w");
  // The folders and registry values can be written twice, so the label in the error shows that the
  // run got as far as the existing settings database and stopped there.
  EXPECT_FALSE(ConfigureDemoSettings(o, error, again));
  std::fclose(again);
  EXPECT_NE(error.find("creating the settings database"), std::string::npos) << error;
}

}  // namespace
