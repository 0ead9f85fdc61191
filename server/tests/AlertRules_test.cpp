// Alert rules from a real settings database: the reader, the reload on the
// marker file, and the matching of stored events.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "server/AlertRules.h"
#include "server/AlertSettingsReload.h"
#include "server/ServerSettingsReader.h"
#include "server/tests/AlertTestSupport.h"

namespace {

using alerttest::SettingsFixture;

// Checks the way from the settings tables to a match decision without any delivery. reader_ reads
// the database, reload_ decides by the marker when to read and puts the result into rules_, and
// Match tests a job against the current snapshot. The hooks write to holdTime_, cacheDrops_ and
// log_, so a test can see what a run of the reload did. Nothing runs on a timer: a change takes
// effect when the test calls RunOnce.
class AlertRulesTest : public ::testing::Test {
 protected:
  // A marker that changes its modification time for sure (file systems with
  // coarse clocks would see two writes in a row as one).
  static void MarkerAt(long seconds) {
    SettingsFixture::WriteMarker();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, CAlertSettingsReload::DefaultMarkerPath().c_str(), times, 0), 0);
  }

  // eventText starts as the raw event code, such as "RD"; a successful Match replaces it with
  // words. The address is one that no rule names, so a match by address has to be set up by the
  // test.
  ST_ALERT_JOB Job(const std::string& ruleId, const std::string& server, const std::string& path,
                   const std::string& code = "RD") {
    ST_ALERT_JOB job;
    job.fileServer = server;
    job.fileServerAddress = "10.0.0.9";
    job.path = path;
    job.eventText = code;
    job.ruleId = ruleId;
    job.folderFlag = code.find('F') != std::string::npos ? 1 : 0;
    return job;
  }

  SettingsFixture settings_;
  CServerSettingsReader reader_;
  CAlertRules rules_;
  std::vector<std::string> log_;
  int holdTime_ = 0;
  int cacheDrops_ = 0;
  // Declared after the members it uses: it keeps references to reader_ and rules_, and its hooks
  // write to the fields above, so it must be built last and destroyed first.
  CAlertSettingsReload reload_{reader_, rules_,
                               CAlertSettingsReload::Hooks{[this] { ++cacheDrops_; },
                                                           [this](int s) { holdTime_ = s; },
                                                           [this](const std::string& l) { log_.push_back(l); }}};
};

TEST_F(AlertRulesTest, ReaderLoadsActiveRulesWithQueriesAndRecipients) {
  settings_.AddQuery("Q1", "Finance touched", "Path Name Contains \"finance\"");
  settings_.AddRule(7, "Watch finance", "FS1,FS2,FS3", "1", "Q1", "ES");
  // Status 0 here and status 2 on the next rule both keep a rule out; only those with status 1 are
  // loaded, which leaves 7 and 10.
  settings_.AddRule(8, "Off", "FS1", "0", "Q1", "E");
  settings_.AddRule(9, "Other", ",FS9", "2", "Q1", "E");
  // Two oddities in one rule: the trailing comma yields an empty second host, and a query name
  // that does not exist yields an empty query instead of dropping the rule.
  settings_.AddRule(10, "No query", "FS1,", "1", "missing", "N");
  settings_.AddEmailRecipient(1, "a@example.org", 7);
  settings_.AddEmailRecipient(2, "b@example.org", 7);
  settings_.AddSmsRecipient(3, "+4911", 7);
  settings_.AddNetworkRecipient(4, "DOM\\carol", "User", 10);
  settings_.SetEmailAccount("mail.example.org", "2525", "1", "auditor", "p@ss", "auditor@example.org");
  ASSERT_TRUE(reader_.OpenDatabase(SettingsFixture::DbPath()));

  std::vector<ST_ALERT_RULE> rules;
  ST_EMAIL_ACCOUNT account;
  // Kept apart from the return value: it tells of a failed read, while false alone can mean a rule
  // without recipients, as the end of this test shows.
  bool failed = false;
  EXPECT_TRUE(reader_.LoadAlertRules(rules, account, &failed));
  EXPECT_FALSE(failed);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].ruleId, "7");
  EXPECT_EQ(rules[0].hosts, (std::vector<std::string>{"FS1", "FS2", "FS3"}));
  EXPECT_EQ(rules[0].query, "Path Name Contains \"finance\"");
  EXPECT_EQ(rules[0].subject, "Finance touched");
  EXPECT_EQ(rules[0].emailAddresses, (std::vector<std::string>{"a@example.org", "b@example.org"}));
  EXPECT_EQ(rules[0].smsNumbers, std::vector<std::string>{"+4911"});
  EXPECT_TRUE(rules[0].networkAccounts.empty());
  EXPECT_EQ(rules[1].hosts, (std::vector<std::string>{"FS1", ""}));
  EXPECT_EQ(rules[1].query, "");
  EXPECT_EQ(rules[1].networkAccounts, std::vector<std::string>{"DOM\\carol"});
  EXPECT_EQ(rules[1].networkAccountTypes, std::vector<std::string>{"User"});
  EXPECT_EQ(account.server, "mail.example.org");
  EXPECT_EQ(account.port, "2525");
  EXPECT_EQ(account.password, "p@ss");  // stored scrambled, read in the clear
  EXPECT_EQ(account.authMode, "1");

  // A rule alerting by SMS without SMS recipients reads as false; the rules
  // read are there all the same.
  settings_.AddRule(11, "SMS nobody", "FS1", "1", "Q1", "S");
  rules.clear();
  EXPECT_FALSE(reader_.LoadAlertRules(rules, account, &failed));
  EXPECT_FALSE(failed);
  // Rules 7 and 10 from before plus the new 11.
  EXPECT_EQ(rules.size(), 3u);
}

TEST_F(AlertRulesTest, ReaderGetAllHostsDefaultsWhenEmpty) {
  settings_.Exec("DELETE FROM HostsList");
  ASSERT_TRUE(reader_.OpenDatabase(SettingsFixture::DbPath()));
  // Starts with a stale "x" to show that the call clears the list and does not append to it.
  std::vector<std::string> names{"x"}, domains, installed, audited, logons, passwords, updates;
  EXPECT_FALSE(reader_.GetAllHosts(names, domains, installed, audited, logons, passwords, updates));
  EXPECT_TRUE(names.empty());
  // With no hosts the flag and password lists still get one default entry each, while the name
  // list stays empty, so the lists differ in length.
  EXPECT_EQ(installed, std::vector<std::string>{"0"});
  EXPECT_EQ(passwords, std::vector<std::string>{""});
  settings_.AddHost("FS1", "1", "1", "DOM\\adm", "pw");
  EXPECT_TRUE(reader_.GetAllHosts(names, domains, installed, audited, logons, passwords, updates));
  EXPECT_EQ(names, std::vector<std::string>{"FS1"});
  EXPECT_EQ(installed, std::vector<std::string>{"1"});
  // Unlike the mail account's password, a host's password comes back still scrambled.
  EXPECT_EQ(passwords, std::vector<std::string>{ScrambleStoredPassword(std::string("pw"))});
}

TEST_F(AlertRulesTest, MarkerChangesReloadTheRulesEvenWithinOneSecond) {
  settings_.AddQuery("Q1", "S", "TRUE");
  settings_.AddRule(7, "First", "FS1", "1", "Q1", "");

  reload_.RunOnce();  // no marker yet: nothing is loaded
  EXPECT_TRUE(rules_.Empty());
  // The hold time is handled even when there is no marker; 10 is what it gets with nothing set in
  // the registry.
  EXPECT_EQ(holdTime_, 10);

  MarkerAt(1000000000);
  reload_.RunOnce();
  ASSERT_EQ(rules_.Current()->rules.size(), 1u);
  EXPECT_EQ(rules_.Current()->RuleName("7"), "First");

  // A change in the database alone goes unnoticed; the marker is the signal to read.
  settings_.AddRule(8, "Second", "FS1", "1", "Q1", "");
  reload_.RunOnce();  // marker unchanged: the rules stay
  EXPECT_EQ(rules_.Current()->rules.size(), 1u);

  // Rewritten within the same second: still a change.
  SettingsFixture::WriteMarker();
  // Same second, half a second later: a comparison of whole seconds would miss this change.
  const timespec times[2] = {{1000000000, 500000000}, {1000000000, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, CAlertSettingsReload::DefaultMarkerPath().c_str(), times, 0), 0);
  reload_.RunOnce();
  EXPECT_EQ(rules_.Current()->rules.size(), 2u);
  EXPECT_EQ(rules_.Current()->RuleName("8"), "Second");

  // A deleted marker keeps the rules loaded.
  std::filesystem::remove(CAlertSettingsReload::DefaultMarkerPath());
  reload_.RunOnce();
  EXPECT_EQ(rules_.Current()->rules.size(), 2u);
}

TEST_F(AlertRulesTest, FailedReadsKeepTheRulesAndRetryThroughTheMarker) {
  settings_.AddQuery("Q1", "S", "TRUE");
  settings_.AddRule(7, "First", "FS1", "1", "Q1", "");
  MarkerAt(1000000000);
  reload_.RunOnce();
  ASSERT_EQ(rules_.Current()->rules.size(), 1u);

  // A damaged settings database is not "no rules".
  settings_.Exec("ALTER TABLE Settings_RulesManagement RENAME TO Broken");
  MarkerAt(1000000100);
  reload_.RunOnce();
  EXPECT_EQ(rules_.Current()->rules.size(), 1u);
  EXPECT_FALSE(log_.empty());
  struct stat st{};
  ASSERT_EQ(::stat(CAlertSettingsReload::DefaultMarkerPath().c_str(), &st), 0);
  // The test set the time to 1000000100, so any other value shows that the reload has written the
  // marker itself.
  EXPECT_NE(st.st_mtim.tv_sec, 1000000100) << "the marker is rewritten so the next run tries again";

  settings_.Exec("ALTER TABLE Broken RENAME TO Settings_RulesManagement");
  settings_.AddRule(8, "Second", "FS1", "1", "Q1", "");
  // The test does not touch the marker again; the rewrite by the failed run is what makes this one
  // load both rules.
  reload_.RunOnce();
  EXPECT_EQ(rules_.Current()->rules.size(), 2u);
}

// Uses a bare test root instead of the settings fixture, because no database may exist at first.
TEST(AlertSettingsReloadOpenTest, MissingDatabaseIsRetriedAndNeverCreated) {
  platform::paths::TestSysRoot root;
  CServerSettingsReader reader;
  CAlertRules rules;
  std::vector<std::string> log;
  // The first two hooks are empty functions, so the reload also runs here with them unset.
  CAlertSettingsReload reload(reader, rules, CAlertSettingsReload::Hooks{{}, {}, [&](const std::string& l) {
                                log.push_back(l);
                              }});
  SettingsFixture::WriteMarker();
  reload.RunOnce();
  EXPECT_TRUE(rules.Empty());
  // SQLite can create a file on opening, which would leave an empty database where the console
  // expects to make its own.
  EXPECT_FALSE(std::filesystem::exists(SettingsFixture::DbPath()));
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].find("Could not open "), std::string::npos);

  // The console creates the database later: the next run opens it.
  platform::paths::EnsureFolder(platform::paths::DbSettingFolder());
  ASSERT_TRUE(CreateSettingsDatabase(SettingsFixture::DbPath()).ok());
  {
    CDbSQLite db;
    ASSERT_TRUE(db.Open(SettingsFixture::DbPath()));
    ASSERT_TRUE(db.ExecuteDirect("INSERT INTO Settings_Query (Query_Name, Query_Value) VALUES ('Q', 'TRUE')"));
    ASSERT_TRUE(db.ExecuteDirect(
        "INSERT INTO Settings_RulesManagement (Rule_Name, Host_Name, Alert_Status, Query_Name, Through_Email, "
        "Through_NW, Through_SMS, Rules_ID) VALUES ('R', 'FS1', 1, 'Q', 0, 0, 0, 3)"));
  }
  // The marker has not been written by the test since the first run, so the failed opening must
  // not count as a finished reload.
  reload.RunOnce();
  EXPECT_EQ(rules.Current()->rules.size(), 1u);
}

TEST_F(AlertRulesTest, HoldTimeAndAuditDbInfoChanges) {
  // The value has a unit behind the number; the leading digits count, so "25s" gives 25.
  ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, "Duplicate Entry", "25s").ok());
  reload_.RunOnce();
  EXPECT_EQ(holdTime_, 25);
  EXPECT_EQ(cacheDrops_, 0);
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next run looks at it.
  std::ofstream(server_paths::AuditDbInfoPath()) << "[FS1]\n";
  reload_.RunOnce();
  // The file's first appearance counts as a change and drops the cache once; the run after it
  // finds nothing new and leaves the count at 1.
  EXPECT_EQ(cacheDrops_, 1);
  reload_.RunOnce();
  EXPECT_EQ(cacheDrops_, 1);
}

TEST_F(AlertRulesTest, MatchingTakesTheFirstRuleOfTheIdOnACoveredServer) {
  settings_.AddQuery("QF", "Finance", "Path Name Contains \"finance\" AND Event Name Equals to \"file read\"");
  settings_.AddQuery("QA", "All", "TRUE");
  // Two rules share id 7 on purpose, so order and query decide between them. The group name in the
  // list makes this one cover servers it does not name, such as FSX below.
  settings_.AddRule(7, "Finance", "FS1, Default File Server Group", "1", "QF", "ES");
  settings_.AddRule(7, "Finance twin", "Any File Server", "1", "QA", "E");
  settings_.AddRule(9, "Elsewhere", "FS5", "1", "QA", "N");
  settings_.AddRule(10, "Everywhere", "All File Server", "1", "QA", "N");
  settings_.AddEmailRecipient(1, "a@example.org", 7);
  settings_.AddSmsRecipient(2, "+4911", 7);
  settings_.AddEmailRecipient(3, "twin@example.org", 7);
  settings_.AddNetworkRecipient(4, "bob", "User", 9);
  settings_.AddNetworkRecipient(5, "eve", "User", 10);
  MarkerAt(1000000000);
  reload_.RunOnce();
  ASSERT_EQ(rules_.Current()->rules.size(), 4u);

  // A read under "finance" meets both conditions of the first rule, so the twin is not reached
  // although it would match as well.
  ST_ALERT_JOB job = Job("7", "FSX", "C:\\data\\finance\\q1.xls");
  ASSERT_TRUE(rules_.Match(job));
  EXPECT_EQ(job.eventText, "File Read (Allowed)");
  EXPECT_EQ(job.mailSubject, "Finance");
  // The recipients linked to the rule id of the first matching rule.
  EXPECT_EQ(job.emailAddresses, (std::vector<std::string>{"a@example.org", "twin@example.org"}));
  EXPECT_EQ(job.smsNumbers, std::vector<std::string>{"+4911"});
  // The job keeps the very snapshot it was matched against, not a copy.
  EXPECT_EQ(job.rules, rules_.Current());

  // The first rule's query fails, the twin (every server) matches.
  ST_ALERT_JOB other = Job("7", "FSX", "C:\\data\\hr\\x.doc", "!DE");
  ASSERT_TRUE(rules_.Match(other));
  EXPECT_EQ(other.eventText, "File Delete (Denied)");
  EXPECT_EQ(other.mailSubject, "All");

  ST_ALERT_JOB wrongServer = Job("9", "FS1", "C:\\a");
  EXPECT_FALSE(rules_.Match(wrongServer));
  // A failed match leaves the raw code in place.
  EXPECT_EQ(wrongServer.eventText, "RD");
  ST_ALERT_JOB byAddress = Job("9", "FS1", "C:\\a");
  // A host entry may name the server by its address as well: the name FS1 still does not fit, but
  // FS5 now does.
  byAddress.fileServerAddress = "FS5";
  EXPECT_TRUE(rules_.Match(byAddress));
  ST_ALERT_JOB everywhere = Job("10", "FS1", "C:\\a");
  EXPECT_TRUE(rules_.Match(everywhere));
  EXPECT_EQ(everywhere.networkRecipients, std::vector<std::string>{"eve"});
  ST_ALERT_JOB unknownRule = Job("11", "FS1", "C:\\a");
  EXPECT_FALSE(rules_.Match(unknownRule));
}

TEST_F(AlertRulesTest, AReloadNeverChangesTheSnapshotAJobHolds) {
  settings_.AddQuery("QA", "All", "TRUE");
  settings_.AddRule(7, "Old name", "Default Host Group", "1", "QA", "");
  MarkerAt(1000000000);
  reload_.RunOnce();
  ST_ALERT_JOB job = Job("7", "FS1", "C:\\a");
  // From here the job holds on to the snapshot that was current at the match.
  ASSERT_TRUE(rules_.Match(job));

  settings_.Exec("UPDATE Settings_RulesManagement SET Rule_Name = 'New name'");
  MarkerAt(1000000100);
  reload_.RunOnce();
  EXPECT_EQ(rules_.Current()->RuleName("7"), "New name");
  // A reload puts a new snapshot in place and leaves the old one as it was, so a job still waiting
  // for delivery reports the name it matched under.
  EXPECT_EQ(job.rules->RuleName("7"), "Old name");
}

}  // namespace
