// Alerts follow the console while the central server runs: over the demo's
// settings (whose alerting rule the server has loaded and used), the
// console's store code adds a rule with an e-mail alert as the add-rule
// wizard saves it; the real AuditServer, never restarted, mails the events
// of the new rule.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "agent/TovikSocketComm.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/tests/PgTestCluster.h"
#include "demo/DemoOptions.h"
#include "demo/DemoSettings.h"
#include "peers/modem/testing/ModemPeerProcess.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"
#include "settingsconsole/rules/RuleRecords.h"
#include "settingsconsole/rules/tests/road/RoadProcesses.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/FileServerRemoval.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kAgentSystem = "agenthost";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// One upload record of a delete on a filer (the demo's by default) under rule `ruleId`.
std::string DeleteRecord(const std::string& time, const std::string& path, const std::string& ruleId,
                         const std::string& filer = "127.0.0.1") {
  const std::vector<std::string> fields{"'" + time + "'", "CORP\\ann", "DE", "\\\\" + filer + path, "",
                                        "excel.exe", ruleId, "PC-7"};
  std::string text;
  for (const std::string& f : fields) text += f + "|";
  text += "(null)##";
  std::string out;
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(text));
  return out;
}

class AlertReloadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!database_.empty())
      pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database_) + " WITH (FORCE)");
  }

  std::string RuleId(const std::string& name) {
    StringArray ids[1];
    store_.ReadColumns("SELECT Rules_ID FROM Settings_RulesManagement WHERE Rule_Name = ?", ids, {name});
    return ids[0].empty() ? std::string() : ids[0][0];
  }

  // Mails whose subject is `subject`.
  std::vector<std::string> MailsWith(const smtppeer::testing::SmtpPeerProcess& smtp, const std::string& subject) {
    std::vector<std::string> out;
    for (const std::string& path : smtp.Messages()) {
      const std::string mail = ReadFile(path);
      if (mail.find("Subject: " + subject + "\r\n") != std::string::npos) out.push_back(mail);
    }
    return out;
  }

  platform::paths::TestSysRoot root_;
  std::string database_;
  CSettingDBManagement store_;
};

TEST_F(AlertReloadTest, AlertsSavedInTheConsoleReachTheRunningServer) {
  VARNEL_REQUIRE_PG();
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  fs::create_directories(root_.path() + "/mail");
  fs::create_directories(root_.path() + "/modem");
  smtppeer::testing::SmtpPeerProcess smtp({root_.path() + "/mail", "none", {}, "", "", {}});
  ASSERT_TRUE(smtp.running()) << smtp.error();
  modempeer::testing::ModemPeerProcess modem({root_.path() + "/dev/COM3", root_.path() + "/modem", {}, false});
  ASSERT_TRUE(modem.running()) << modem.error();

  database_ = pgtest::UniqueDatabaseName("vreload");
  DemoOptions options;
  options.pgEnvFile = std::getenv("VARNEL_PG_ENV");
  options.database = database_;
  options.serverPort = 0;  // the server binds a free port and reports it
  options.smtpPort = smtp.port();
  options.agentSystem = kAgentSystem;
  options.programFolder = bin;
  std::string error;
  std::FILE* sink = std::fopen("/dev/null", "w");
  const bool configured = ConfigureDemoSettings(options, error, sink);
  std::fclose(sink);
  ASSERT_TRUE(configured) << error;
  ASSERT_TRUE(store_.OpenDatabase(root_.path() + "/DBSetting/FSDB.db")) << store_.GetErrorText();
  const std::string demoRule = RuleId(kDemoRule);
  ASSERT_FALSE(demoRule.empty());

  roadtest::AuditServerChild server({"VARNEL_SERVER_TIMINGS=bindDelay=0,settingsReloadPeriod=200"});
  const uint16_t port = server.WaitForPort();
  ASSERT_NE(port, 0) << server.output();
  const std::string agentFolder = root_.path() + "/QvrAgent/127001";
  fs::create_directories(agentFolder);
  AgentTimings timings;
  timings.closeDelay = 0ms;
  CTovikSocketComm agent(AgentExchangeContext{agentFolder, "127.0.0.1", "127.0.0.1", timings});
  agent.SetHostFacts(kAgentSystem, "127.0.0.1");
  auto upload = [&](const std::string& records) {
    return agent.SendEventBatch(records, "127.0.0.1", std::to_string(port));
  };
  const auto serverLog = [&] { return ReadFile(root_.path() + "/ZyrErrLog.txt"); };

  // The demo's rule as the server loaded it at its start.
  ASSERT_TRUE(upload(DeleteRecord("2026-03-02 10:00:00", "\\vol\\vol0\\finance\\a.xlsx", demoRule)))
      << agent.LastError();
  ASSERT_TRUE(WaitFor([&] { return MailsWith(smtp, kDemoMailSubject).size() == 1; })) << serverLog();

  // The add-rule wizard's save: a new query and recipient, then the rule
  // with its e-mail alert, and the marker.
  ASSERT_TRUE(store_.SaveQuery("Legal deletes", "Deleted in legal", "", "Path Name Contains \"legal\""))
      << store_.GetErrorText();
  ASSERT_TRUE(store_.SaveEmailRecipient("Legal desk", "", "legal-desk@example.org")) << store_.GetErrorText();
  ST_RULE_INFO rule;
  rule.ruleName = "Legal watch";
  rule.fileServers = "127.0.0.1";
  rule.usersMode = 2;
  rule.policyMode = 2;
  rule.policyName = kDemoPolicy;
  rule.alertStatus = 1;
  rule.queryName = "Legal deletes";
  rule.throughEmail = 1;
  rule.emailRecipientNames = {"Legal desk"};
  rule.ruleStatus = 1;
  const rules::RuleStoreOutcome stored = rules::StoreNewRule(store_, rule);
  ASSERT_EQ(stored.kind, rules::RuleStoreOutcome::kStored) << stored.text;
  ASSERT_TRUE(WriteAlertChangeMarker());
  const std::string legalRule = RuleId("Legal watch");
  ASSERT_FALSE(legalRule.empty());

  // The next reload brings it; events under it alert by its query. (The
  // upload is repeated until then: one that came before the reload alerts
  // nobody.)
  bool mailed = false;
  for (int second = 0; second < 30 && !mailed; ++second) {
    ASSERT_TRUE(upload(DeleteRecord("2026-03-02 10:01:" + std::to_string(10 + second),
                                    "\\vol\\vol0\\legal\\contract.docx", legalRule)))
        << agent.LastError();
    mailed = WaitFor([&] { return !MailsWith(smtp, "Deleted in legal").empty(); }, 1s);
  }
  ASSERT_TRUE(mailed) << "no alert of the new rule; server log: " << serverLog();
  const std::string mail = MailsWith(smtp, "Deleted in legal").front();
  EXPECT_NE(mail.find("X-Peer-Rcpt-To: <legal-desk@example.org>"), std::string::npos) << mail;
  EXPECT_NE(mail.find("Rule Name: Legal watch"), std::string::npos) << mail;

  // A second filer as the add-file-server wizard stores it, and the demo's
  // rule applied to it through the add-rule wizard's "Use existing rule":
  // the console's saves alone tell the running server.
  constexpr const char* kNewFiler = "127.0.0.2";
  ASSERT_TRUE(console::AddFileServersAndLog(store_, {kNewFiler}, {"CORP"}, {})) << store_.GetErrorText();
  ASSERT_TRUE(store_.SaveAgentHostInfo(kNewFiler, 1, kAgentSystem, 0, "", "", "")) << store_.GetErrorText();
  {
    AuditDbConnection connection;
    ASSERT_TRUE(AuditDbInfoFile("127.0.0.1").ReadConnection(connection));
    AuditDbInfoFile info(kNewFiler);
    ASSERT_TRUE(info.WriteConnection(connection)) << info.GetErrorText();
  }
  const size_t demoMails = MailsWith(smtp, kDemoMailSubject).size();
  // The server reloads on the new server's marker first; only the rule's
  // own save can then tell it that the rule covers the new server.
  std::this_thread::sleep_for(1500ms);
  const rules::RuleStoreOutcome applied = rules::ApplyExistingRule(store_, kDemoRule, {kNewFiler});
  ASSERT_EQ(applied.kind, rules::RuleStoreOutcome::kStored) << applied.text;
  const std::string newFolder = root_.path() + "/QvrAgent/127002";
  fs::create_directories(newFolder);
  CTovikSocketComm newAgent(AgentExchangeContext{newFolder, kNewFiler, kNewFiler, timings});
  newAgent.SetHostFacts(kAgentSystem, "127.0.0.1");
  mailed = false;
  for (int second = 0; second < 30 && !mailed; ++second) {
    ASSERT_TRUE(newAgent.SendEventBatch(DeleteRecord("2026-03-02 10:02:" + std::to_string(10 + second),
                                                     "\\vol\\vol0\\finance\\b.xlsx", demoRule, kNewFiler),
                                        "127.0.0.1", std::to_string(port)))
        << newAgent.LastError();
    mailed = WaitFor([&] { return MailsWith(smtp, kDemoMailSubject).size() > demoMails; }, 1s);
  }
  ASSERT_TRUE(mailed) << "the demo's rule does not alert for the new filer; server log: " << serverLog();
  EXPECT_NE(MailsWith(smtp, kDemoMailSubject).back().find("\\\\127.0.0.2\\vol\\vol0\\finance\\b.xlsx"),
            std::string::npos);
}

}  // namespace
