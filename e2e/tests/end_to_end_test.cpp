// The main road end to end: the simulated filer screens a scripted set of
// operations, the filer agent (under FilerAgentService) judges them by the
// rule set the configuration gave it, spools and uploads them, the central
// server (under ServerService) stores them in the audit database and alerts
// by mail and SMS. Every operation the rule set keeps is stored exactly once,
// every one it drops is not stored, and each event that matches the alert
// query brings exactly one mail and one SMS.
#include <gtest/gtest.h>

#include <map>

#include "e2e/tests/E2eTestSupport.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;

TEST(EndToEndTest, KeptOperationsAreStoredOnceDroppedOnesNeverAndEachAlertArrivesOnce) {
  FilerScriptBuilder script;
  AddAccounts(script);
  script.Line("object \\vol\\vol0\\projects\\acl.txt file O:" + std::string(kAnnSid) + "D:(A;;FA;;;" + kAnnSid + ")");
  script.Line("wait-register 1");
  // The rule keeps creates, deletes, modifications, moves and renames of
  // files and folders, by anyone; the alert query wants file deletions in a
  // "finance" folder.
  script.Screen("create", "\\vol\\vol0\\projects\\plan.txt", kAnn, true);
  script.Screen("write", "\\vol\\vol0\\projects\\plan.txt", kAnn, true);
  script.Screen("read", "\\vol\\vol0\\projects\\plan.txt", kBob, false);
  script.Screen("open", "\\vol\\vol0\\projects\\notes.txt", kBob, false);
  script.Screen("rename", "\\vol\\vol0\\projects\\draft.txt", kAnn, true, false,
                "rename=\\vol\\vol0\\projects\\final.txt");
  script.Screen("delete", "\\vol\\vol0\\finance\\q3.xlsx", kBob, true, true);
  script.Screen("read", "\\vol\\vol0\\finance\\q4.xlsx", kAnn, false);
  script.Screen("create-folder", "\\vol\\vol0\\finance\\2025", kAnn, true);
  script.Screen("delete", "\\vol\\vol0\\projects\\old.txt", kAnn, true);
  script.Screen("setattr", "\\vol\\vol0\\projects\\acl.txt", kAnn, false, false,
                "flags=0x8 newdacl=D:(A;;FA;;;" + std::string(kAnnSid) + ")(A;;FR;;;" + kBobSid + ")");
  script.Screen("delete-folder", "\\vol\\vol0\\finance\\archive", kBob, true);
  script.Screen("write", "\\vol\\vol0\\finance\\budget.xlsx", kBob, true);
  // Last: a kept one that alerts, so that everything before it has been
  // judged once it is stored.
  script.Screen("delete", "\\vol\\vol0\\finance\\q4.xlsx", kAnn, true, true);
  script.Line("wait-complete");

  Installation system({"", script.Text(), 1});
  ASSERT_TRUE(system.Start()) << system.error() << system.Diagnostics();

  FilerJournal journal;
  ASSERT_TRUE(WaitUntil(
      [&] {
        journal = system.Journal();
        return journal.completed.size() == script.Operations().size();
      },
      60s))
      << "the agent did not complete every request" << system.Diagnostics();
  std::vector<StoredEvent> stored;
  ASSERT_TRUE(WaitUntilQuiet(system, script, stored, 60s)) << Describe(stored) << system.Diagnostics();

  // Each kept operation exactly once, with its user and code; the dropped
  // ones not at all.
  const std::map<std::string, std::vector<std::string>> codes{
      {"create", {"CRZ", "CR"}}, {"write", {"MDZ", "MD"}},           {"rename", {"REZ", "RE", "MVZ", "MV"}},
      {"delete", {"DEZ", "DE"}}, {"create-folder", {"FCRZ", "FCR"}}, {"delete-folder", {"FDEZ", "FDE"}}};
  const auto byKey = CountByOperation(stored);
  for (const ScriptedOperation& op : script.Operations()) {
    ASSERT_TRUE(journal.completed.count(op.requestId)) << op.path;
    const std::string key = OperationKey(op);
    const auto found = byKey.find(key);
    const size_t count = found == byKey.end() ? 0 : found->second.size();
    if (!op.kept) {
      EXPECT_EQ(count, 0u) << op.op << " " << op.path << " was stored though the rule set drops it";
      continue;
    }
    ASSERT_EQ(count, 1u) << op.op << " " << op.path << Describe(stored);
    const StoredEvent& e = found->second.front();
    EXPECT_EQ(e.user, op.user) << op.path;
    const auto& allowed = codes.at(op.op);
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), e.code), allowed.end()) << op.op << " stored as " << e.code;
    if (op.op == "rename") {
      StoredEvent renamed;
      renamed.path = e.renamePath;
      EXPECT_EQ(renamed.FilerPath(), "\\vol\\vol0\\projects\\final.txt");
    }
  }
  EXPECT_EQ(stored.size(), KeptCount(script)) << Describe(stored);

  // One mail and one SMS per alerting event, and nothing for the others.
  std::vector<const ScriptedOperation*> alerting;
  for (const ScriptedOperation& op : script.Operations()) {
    if (op.alert) alerting.push_back(&op);
  }
  ASSERT_TRUE(WaitUntil(
      [&] { return AlertMails(system).size() >= alerting.size() && system.SmsMessages().size() >= alerting.size(); },
      60s))
      << AlertMails(system).size() << " alert mails, " << system.SmsMessages().size() << " SMS" << system.Diagnostics();
  const std::vector<std::string> mails = AlertMails(system);
  const std::vector<SmsMessage> sms = system.SmsMessages();
  EXPECT_EQ(mails.size(), alerting.size());
  EXPECT_EQ(sms.size(), alerting.size());
  for (const ScriptedOperation* op : alerting) {
    const std::string name = op->path.substr(op->path.rfind('\\') + 1);
    size_t inMails = 0;
    for (const std::string& m : mails) {
      if (m.find("File/Folder: " + name + "\r\n") != std::string::npos) {
        ++inMails;
        EXPECT_NE(m.find("Who changed: " + op->user + "\r\n"), std::string::npos) << m;
        EXPECT_NE(m.find("Rule Name: Finance watch\r\n"), std::string::npos) << m;
      }
    }
    EXPECT_EQ(inMails, 1u) << name;
    size_t inSms = 0;
    for (const SmsMessage& s : sms) {
      if (s.text.find("File/Folder: " + name + "\n") != std::string::npos) {
        ++inSms;
        EXPECT_EQ(s.number, "+15550100");
      }
    }
    EXPECT_EQ(inSms, 1u) << name;
  }
  std::printf("[ e2e ] %zu operations screened, %zu stored, %zu dropped by the rule set, %zu alerts by mail and SMS\n",
              script.Operations().size(), stored.size(), script.Operations().size() - KeptCount(script),
              alerting.size());
}

}  // namespace
