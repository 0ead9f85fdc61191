// A file server's rule set assembled from a fixture database, written as
// "Sett.ndr", loaded back by the agent's codec and evaluated by the agent.
#include <fstream>
#include <iostream>

#include "agent/MonitoringTime.h"
#include "agent/RuleEvaluation.h"
#include "agent/RuleSetFile.h"
#include "settingsstore/AgentRuleSetWriter.h"
#include "settingsstore/RuleHostList.h"
#include "settingsstore/tests/StoreFixture.h"

namespace {

// Builds a policy with a single object list. lists and states run in kind order: file types, file
// names, processes, monitoring time, drives, directories, events. Both are indexed up to 6 with no
// length check, so callers must pass seven entries in each.
ST_POLICY_INFO OneListPolicy(const std::string& name, const std::string& objectList, const Strings& lists,
                             const Strings& states) {
  ST_POLICY_INFO p;
  p.name = name;
  p.arrays[ST_POLICY_INFO::kObjectLists] = {objectList};
  // Names go to arrays 1 to 7 and their states to arrays 8 to 14. With k = 5, "finance dirs" lands
  // in arrays[6] and its state in arrays[13].
  for (size_t k = 0; k < 7; ++k) {
    p.arrays[1 + k] = {lists[k]};
    p.arrays[8 + k] = {states[k]};
  }
  return p;
}

// rest holds the columns from kMtStartTime to the end, eight in the calls here, with "-" for a
// blank one. The subtraction turns a column number into an index into rest, so a shorter rest
// would be read past its end.
ST_MONITORING_TIME_INFO Time(const std::string& name, const std::string& type, const Strings& rest) {
  ST_MONITORING_TIME_INFO t;
  t.values[kMtListName] = name;
  t.values[kMtDescription] = "-";
  t.values[kMtType] = type;
  for (size_t k = kMtStartTime; k < kMtColumnCount; ++k) t.values[k] = rest[k - kMtStartTime];
  return t;
}

// usersMode is 0 for the identities named, 2 for everyone and 3 for everyone but those named.
// policyMode is 0 for the user's own policy, 1 for the policy of his group and 2 for the one in
// policy, which the other modes leave empty.
ST_RULE_INFO RuleFor(const std::string& name, const std::string& hosts, int usersMode, Strings identities,
                     Strings types, int policyMode, const std::string& policy = "") {
  ST_RULE_INFO r;
  r.ruleName = name;
  r.fileServers = hosts;
  r.usersMode = usersMode;
  r.identityValues = std::move(identities);
  r.identityTypes = std::move(types);
  r.policyMode = policyMode;
  r.policyName = policy;
  return r;
}

class AssemblyTest : public StoreTest {
 protected:
  // The order matters: lists come before the policies that name them, policies before the groups
  // and users they are assigned to, and rules last. A group saved with an unknown policy name
  // would get Policy_ID 0. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(store_.SaveDirectoryList("finance dirs", "", {"C:\\Finance"}));
    ASSERT_TRUE(store_.SaveFileNameList("docs", "", {"*.doc", "*.xls"}));
    ASSERT_TRUE(store_.SaveEventList("changes", "", {"Create", "Delete", "Modify", "Rename"}, {"Create", "Delete"}));
    ASSERT_TRUE(Time("office hours", "Daily", {"08:00:00", "18:00:00", "-", "-", "-", "-", "-", "-"}).Save(store_));
    // Covers the whole day on the 15th of October and December. The lower-case "oct" is
    // deliberate: it has to come back as "Oct" and still match an October event.
    ASSERT_TRUE(
        Time("october", "Monthly", {"00:00:00", "23:59:59", "-", "oct,Dec", "Set Day", "15", "-", "-"}).Save(store_));

    // The process state is spelled "include" in lower case, while the expected record below still
    // has 1 for it.
    ASSERT_TRUE(store_.SavePolicy(OneListPolicy(
        "finance policy", "finance objects",
        {"Default File Type List", "docs", "Default Process List", "office hours", "Default Drive List",
         "finance dirs", "changes"},
        {"Include", "Include", "include", "Include", "Include", "Include", "Include"})));
    // The agent lets a default file-name list through only when excluded.
    ASSERT_TRUE(store_.SavePolicy(OneListPolicy(
        "october policy", "october objects",
        {"Default File Type List", "Default File Name List", "Default Process List", "october", "Default Drive List",
         "Default Directory List", "Default Event List"},
        {"Include", "Exclude", "Include", "Include", "Include", "Include", "Include"})));

    ASSERT_TRUE(store_.SaveUserGroup("finance", "finance policy", "", {"alice", "bob"}, {"Domain User", "Domain User"},
                                     {"DOM", "DOM"}));
    // dave's own policy differs from anything a group gives him, so the october rule, which uses
    // policy mode 0, must find it in his user row.
    ASSERT_TRUE(store_.SaveUser("dave", "DOM", "Default User Group", "october policy", "Domain User"));

    // Ids follow the order of saving, which is also the order of evaluation. The broad "everyone"
    // rule therefore stands last: it catches the events the narrower rules let pass.
    const ST_RULE_INFO rules[] = {
        RuleFor("finance rule", "FS1,FS2", 0, {"finance"}, {"User Group"}, 1),     // id 1
        RuleFor("october rule", "fs1", 0, {"dave"}, {"User"}, 0),                  // id 2
        RuleFor("fs10 rule", "FS10", 2, {}, {}, 2, "Audit All"),                   // id 3
        RuleFor("disabled rule", "Any File Server", 2, {}, {}, 2, "Audit All"),    // id 4
        RuleFor("everyone", "Default File Server Group", 2, {}, {}, 2, "Audit All"),  // id 5
    };
    // servers[i] gives the status rows of rules[i]. The fs10 rule gets a row for FS1 although its
    // host text names FS10, so neither server may load it: FS1 fails on the text and FS10 has no
    // row.
    const Strings servers[] = {{"FS1", "FS2"}, {"FS1"}, {"FS1"}, {"FS1"}, {"FS1"}};
    for (size_t i = 0; i < std::size(rules); ++i) {
      ST_RULE_INFO r = rules[i];
      // The status is changed on the copy before both saves, so the rule is already disabled when
      // its row is first written.
      if (r.ruleName == "disabled rule") r.ruleStatus = 0;
      ASSERT_TRUE(store_.AddRule(r));
      ASSERT_TRUE(store_.AddRuleHostStatus(r, servers[i]));
    }
  }

  // The event is stamped 10:00 on the given date. That hour does not decide the office-hours
  // cases: the evaluator gets the time of day as a separate argument, while the date for monthly
  // lists comes from the event. The date must be a real one, as the result of MakeOleDate is
  // dereferenced directly.
  static ST_EVENT_INFO Event(const std::string& user, int32_t operation, const std::string& path,
                             CivilDate date = {2023, 10, 15}) {
    ST_EVENT_INFO e;
    e.userName = user;
    e.operation = operation;
    e.path = path;
    e.processName = "explorer.exe";
    e.eventTime.value = *MakeOleDate(date, 10, 0, 0);
    return e;
  }
};

// Structure is checked before verdicts, so a wrong verdict can be told from a wrongly assembled or
// stored set. The ASSERT on the rule count also guards the indexing that follows.
TEST_F(AssemblyTest, FixtureRuleSetThroughSettNdrGivesExpectedRulesAndVerdicts) {
  const std::string file = (dir_ / kAgentRuleSetFileName).string();
  const platform::Result written = WriteAgentRuleSetFile(store_, "FS1", "10.0.0.1", "DOM", file);
  ASSERT_TRUE(written.ok()) << written.error();
  CRulesSet set;
  const RuleSetLoadResult loaded = LoadRuleSetFile(file, set);
  ASSERT_EQ(loaded.status, RuleSetLoadStatus::kLoaded) << loaded.error;

  // The server's enabled rules that cover it, in its order.
  ASSERT_EQ(set.rules.size(), 3u);
  // Flattens a rule to user|policy|rule id|users mode|number of policy records, so that one
  // comparison covers content and order.
  auto entries = [](const CRules& r) {
    Strings out;
    for (const CUserPolicy& p : r.policies)
      out.push_back(p.userName + "|" + p.policyName + "|" + p.ruleId + "|" + std::to_string(p.usersMode) + "|" +
                    std::to_string(p.policyRules.size()));
    return out;
  };
  EXPECT_EQ(entries(set.rules[0]),
            (Strings{"alice|finance policy|1|0|1", "bob|finance policy|1|0|1"}));
  EXPECT_EQ(entries(set.rules[1]), Strings{"dave|october policy|2|0|1"});
  // A rule for everyone with one fixed policy becomes a single entry under the name "Any Live
  // User", not an entry per account.
  EXPECT_EQ(entries(set.rules[2]), Strings{"Any Live User|Audit All|5|2|1"});

  // The finance record with every part.
  ST_POLICY_RULES expected;
  expected.objectListName = "finance objects";
  // A default list keeps its name but has no items. The brace order differs between parts: here it
  // is name, items, include, while file names and events have include second.
  expected.fileTypes = {"Default File Type List", {}, 1};
  expected.fileNames = {"docs", 1, {"*.doc", "*.xls"}};
  expected.processes = {"Default Process List", {}, 1};
  expected.time.listName = "office hours";
  expected.time.type = ST_RULE_TIME::kDaily;
  expected.time.startTime = "08:00:00";
  expected.time.endTime = "18:00:00";
  expected.drives = {"Default Drive List", {}, 1};
  expected.directories = {"finance dirs", {"C:\\Finance"}, 1};
  expected.events = {"changes", 1, {"Create", "Delete", "Modify", "Rename"}, {"Create", "Delete"}};
  EXPECT_EQ(set.rules[0].policies[0].policyRules[0], expected);
  EXPECT_EQ(set.rules[1].policies[0].policyRules[0].time.days, "Oct,Dec");

  struct Case {
    const char* what;
    ST_EVENT_INFO event;
    int now;
    const char* ruleId;
  };
  // Times of day in seconds since midnight: 36000 and 72000. Office hours end at 18:00, which is
  // 64800, so the second value lies outside them.
  const int ten = 10 * 3600, eight_pm = 20 * 3600;
  // The first finance case meets every condition of rule 1, and the next four each break one, so
  // they fall through to rule 5. For dave, November 15th has the right day in the wrong month and
  // October 16th the reverse.
  const Case cases[] = {
      {"finance user, finance folder, doc, office hours", Event("DOM\\alice", EventOperation::kCreate,
                                                                "C:\\Finance\\a.doc"), ten, "1"},
      {"after office hours", Event("DOM\\alice", EventOperation::kCreate, "C:\\Finance\\a.doc"), eight_pm, "5"},
      {"operation not in the event list", Event("DOM\\bob", EventOperation::kRead, "C:\\Finance\\a.doc"), ten, "5"},
      {"outside the folder list", Event("DOM\\alice", EventOperation::kCreate, "C:\\Other\\a.doc"), ten, "5"},
      {"file name not in the list", Event("DOM\\alice", EventOperation::kCreate, "C:\\Finance\\a.txt"), ten, "5"},
      {"October 15th, stored as oct", Event("DOM\\dave", EventOperation::kCreate, "C:\\x.txt"), ten, "2"},
      {"November 15th", Event("DOM\\dave", EventOperation::kCreate, "C:\\x.txt", {2023, 11, 15}), ten, "5"},
      {"October 16th", Event("DOM\\dave", EventOperation::kCreate, "C:\\x.txt", {2023, 10, 16}), ten, "5"},
  };
  for (const Case& c : cases) {
    // kept is true in every case because rule 5 takes what is left. The rule id is what shows
    // which rule decided.
    const RuleVerdict verdict = EvaluateRuleSet(set, c.event, c.now);
    EXPECT_TRUE(verdict.kept) << c.what;
    EXPECT_EQ(verdict.ruleId, c.ruleId) << c.what;
  }
}

TEST_F(AssemblyTest, ADefaultFileNameListReachesTheAgentExcludedWhateverItsStoredStatus) {
  // A policy made in the editor stores "All Files" as Include; stored so, it
  // used to reach the agent as an include list that no file passes.
  ASSERT_TRUE(store_.SavePolicy(OneListPolicy(
      "all files policy", "all files objects",
      {"Default File Type List", "Default File Name List", "Default Process List", "Default Monitoring Time List",
       "Default Drive List", "finance dirs", "Default Event List"},
      {"Include", "Include", "Include", "Include", "Include", "Include", "Include"})));
  // The two policies store the opposite status for the default file-name list, Include and
  // Exclude, and both must load with 0.
  for (const char* policy : {"all files policy", "october policy"}) {
    CUserPolicy loaded;
    ASSERT_TRUE(store_.LoadUserPolicy(policy, loaded)) << policy;
    ASSERT_EQ(loaded.policyRules.size(), 1u) << policy;
    EXPECT_EQ(loaded.policyRules[0].fileNames.include, 0) << policy;
  }
  CUserPolicy loaded;
  ASSERT_TRUE(store_.LoadUserPolicy("all files policy", loaded));
  CRules rules;
  // LoadUserPolicy supplies the policy part; the user, rule id and mode are set by hand because no
  // stored rule stands behind this entry. The file lies in C:\Finance, so the directory list
  // passes and the file-name part decides the verdict.
  loaded.userName = "DOM\\erin";
  loaded.ruleId = "9";
  loaded.usersMode = 0;
  rules.policies.push_back(loaded);
  CRulesSet set;
  set.rules.push_back(rules);
  const RuleVerdict verdict =
      EvaluateRuleSet(set, Event("DOM\\erin", EventOperation::kDelete, "C:\\Finance\\q3.xls"), 10 * 3600);
  EXPECT_TRUE(verdict.kept);
  EXPECT_EQ(verdict.ruleId, "9");
}

// FS2 has a status row for rule 1 alone. FS1 has rows for all five rules but loses rule 3 by its
// host text and rule 4 by its disabled status.
TEST_F(AssemblyTest, ServersSeeOnlyTheirRules) {
  struct Case {
    const char* server;
    const char* address;
    Strings ruleIds;
  };
  const Case cases[] = {
      {"FS2", "", {"1"}},
      {"FS10", "", {}},  // FS1's rows are not FS10's
      {"FS1", "10.0.0.1", {"1", "2", "5"}},
  };
  for (const Case& c : cases) {
    CRulesSet set;
    ASSERT_TRUE(store_.LoadRulesSetForHost(c.server, c.address, "", set)) << c.server;
    Strings ids;
    // A rule without policies shows up as "-" and fails the comparison; calling front() on an
    // empty vector would be undefined.
    for (const CRules& r : set.rules) ids.push_back(r.policies.empty() ? "-" : r.policies.front().ruleId);
    EXPECT_EQ(ids, c.ruleIds) << c.server;
  }
}

TEST(RuleHostListTest, ElementsMatchWholeNamesOrAddresses) {
  struct Case {
    const char* hostText;
    bool covers;
  };
  const Case cases[] = {
      {"FS1", true},       {"fs1", true},      {"FS10,FS2", false}, {"FS2,FS1", true},
      {"10.0.0.1", true},  {"10.0.0.10", false}, {"Any File Server", true}, {"any file server", true},
      {"Default File Server Group", true}, {"DEFAULT FILE SERVER GROUP", true}, {"All File Server", true},
      {"Default Host Group", true}, {"FS2, FS1", true}, {"", false}, {",,", false},
  };
  for (const Case& c : cases) EXPECT_EQ(RuleHostListCovers(c.hostText, "FS1", "10.0.0.1"), c.covers) << c.hostText;
  // The empty element before the comma equals the empty name and address passed in, and still must
  // not count as a match.
  EXPECT_FALSE(RuleHostListCovers(",x", "", ""));  // an empty name matches nothing
}

TEST_F(StoreTest, UsersOfARuleByModeAndAssignment) {
  ASSERT_TRUE(store_.SaveUserGroup("g", "Audit Shares Only", "", {"a", "b"}, {"Domain User", "Domain User"},
                                   {"D", "D"}));
  // Saved after the group, because the group must exist for the row to refer to it and because
  // saving a group gives its members the group's policy. This leaves c with an own policy that
  // differs from that of g.
  ASSERT_TRUE(store_.SaveUser("c", "D", "g", "Audit all but Shares", "Domain User"));
  // No policy is called "missing", so this account has none of its own. Named in a rule, it is
  // listed with an empty policy; under everyone with own policies it is left out; under group
  // policies it gets that of g.
  ASSERT_TRUE(store_.SaveUser("nopolicy", "D", "g", "missing", "Domain User"));
  struct Case {
    const char* what;
    ST_RULE_INFO rule;
    Strings expected;  // user|policy|records
  };
  // Excluded accounts are listed just like included ones, and the mode on the entry tells them
  // apart. An unknown user such as x stays with an empty policy, while an unknown group adds
  // nobody. With one policy for several named users, the first entry carries the records and the
  // others have 0.
  const Case cases[] = {
      {"excluded group then user, own policies",
       RuleFor("r", "S", 3, {"g", "c", "nopolicy"}, {"User Group", "user", "User"}, 0),
       {"a|Audit Shares Only|1", "b|Audit Shares Only|1", "c|Audit all but Shares|1", "nopolicy||0"}},
      {"named users, group policy", RuleFor("r", "S", 0, {"c", "x"}, {"User", "User"}, 1),
       {"c|Audit Shares Only|1", "x||0"}},
      {"named users, one policy: records on the first only",
       RuleFor("r", "S", 0, {"a", "b", "c"}, {"User", "User", "User"}, 2, "Audit All"),
       {"a|Audit All|1", "b|Audit All|0", "c|Audit All|0"}},
      {"everyone, own policies", RuleFor("r", "S", 2, {}, {}, 0),
       {"a|Audit Shares Only|1", "b|Audit Shares Only|1", "c|Audit all but Shares|1"}},
      {"everyone, group policies", RuleFor("r", "S", 2, {}, {}, 1),
       {"a|Audit Shares Only|1", "b|Audit Shares Only|1", "c|Audit Shares Only|1", "nopolicy|Audit Shares Only|1"}},
      {"everyone, one policy", RuleFor("r", "S", 2, {}, {}, 2, "Audit All"), {"Any Live User|Audit All|1"}},
      {"unknown group", RuleFor("r", "S", 0, {"nogroup"}, {"User Group"}, 0), {}},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left in the rule tables, so the set holds the current rule
    // alone. Users, groups and policies are shared by the cases and stay.
    Run("DELETE FROM Settings_RulesManagement");
    Run("DELETE FROM Settings_Rules_Identity_users");
    Run("DELETE FROM Settings_Rules_Assign_Policy");
    Run("DELETE FROM Settings_Rule_InfoStatus");
    ASSERT_TRUE(store_.AddRule(c.rule));
    ASSERT_TRUE(store_.AddRuleHostStatus(c.rule, {"S"}));
    CRulesSet set;
    ASSERT_TRUE(store_.LoadRulesSetForHost("S", "", "", set)) << c.what;
    ASSERT_EQ(set.rules.size(), 1u) << c.what;  // a rule without users stays
    Strings got;
    for (const CUserPolicy& p : set.rules[0].policies) {
      got.push_back(p.userName + "|" + p.policyName + "|" + std::to_string(p.policyRules.size()));
      EXPECT_EQ(p.usersMode, c.rule.usersMode);
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST_F(StoreTest, MonitoringTimePartByType) {
  struct Case {
    Strings rest;  // type, then columns 4..11
    ST_RULE_TIME expected;
  };
  // Builds the expected part. days holds weekdays for a weekly list and months for a monthly one;
  // mode is 0 for "Set Day" and 1 for "Set Weekday".
  auto time = [](int32_t type, std::string start, std::string end, std::string days, int32_t mode, int32_t day,
                 std::string week, std::string date) {
    ST_RULE_TIME t;
    t.listName = "t";
    t.type = type;
    t.startTime = std::move(start);
    t.endTime = std::move(end);
    t.days = std::move(days);
    t.monthlyMode = mode;
    t.dayOfMonth = day;
    t.weekOfMonth = std::move(week);
    t.oneTimeDate = std::move(date);
    return t;
  };
  // A "-" column comes out as an empty string or 0. Type and mode are read without regard to case,
  // as "weekly" and "set day" show. The unknown type "Sometimes" loads as type 0, the same as
  // "Always", and its times are dropped.
  const Case cases[] = {
      {{"Always", "-", "-", "-", "-", "-", "-", "-", "-"}, time(0, "", "", "", 0, 0, "", "")},
      {{"weekly", "01:00:00", "02:00:00", "Monday,Friday", "-", "-", "-", "-", "-"},
       time(2, "01:00:00", "02:00:00", "Monday,Friday", 0, 0, "", "")},
      {{"Monthly", "01:00:00", "02:00:00", "-", "oct,Dec", "Set Weekday", "-", "Last-Friday", "-"},
       time(3, "01:00:00", "02:00:00", "Oct,Dec", 1, 0, "Last-Friday", "")},
      {{"Monthly", "01:00:00", "02:00:00", "-", "Jan", "set day", "31", "-", "-"},
       time(3, "01:00:00", "02:00:00", "Jan", 0, 31, "", "")},
      {{"One Time Only", "01:00:00", "02:00:00", "-", "-", "-", "-", "-", "2024-02-29"},
       time(4, "01:00:00", "02:00:00", "", 0, 0, "", "2024-02-29")},
      {{"Sometimes", "01:00:00", "02:00:00", "-", "-", "-", "-", "-", "-"}, time(0, "", "", "", 0, 0, "", "")},
  };
  for (const Case& c : cases) {
    // The cases share the list name 't', so the former row has to go before the next is inserted.
    Run("DELETE FROM Settings_MonitoringTimeList WHERE List_Name = 't'");
    std::string sql = "INSERT INTO Settings_MonitoringTimeList VALUES ('t', '-'";
    // Values are put between quotes as they are, so a case must not contain an apostrophe.
    for (const std::string& v : c.rest) sql += ", '" + v + "'";
    Run(sql + ", 9)");
    ST_RULE_TIME part;
    // A leftover value shows that the fill resets the part: an "Always" list must come back with
    // an empty start time, not "stale".
    part.startTime = "stale";
    EXPECT_TRUE(store_.FillMonitoringTimePart("t", part));
    EXPECT_EQ(part, c.expected) << c.rest[0];
  }
  ST_RULE_TIME part;
  // The lookup fails, yet the name asked for is still put in the part.
  EXPECT_FALSE(store_.FillMonitoringTimePart("missing", part));
  EXPECT_EQ(part.listName, "missing");
  EXPECT_TRUE(store_.FillMonitoringTimePart("default monitoring time list", part));
  EXPECT_EQ(part.type, ST_RULE_TIME::kAlways);
  // Item parts: default lists read nothing, missing lists leave the members.
  ST_RULE_ITEMS items;
  items.items = {"kept"};
  EXPECT_FALSE(store_.FillProcessListPart("missing", items));
  EXPECT_EQ(items.items, Strings{"kept"});
  EXPECT_TRUE(store_.FillProcessListPart("DEFAULT PROCESS LIST", items));
  // 5 is neither of the states a list can have, so finding it again after the failed lookup proves
  // the output was not touched.
  int include = 5;
  EXPECT_FALSE(store_.GetListStatus("Audit All", "All Objects", "nothing", 1, include));
  EXPECT_EQ(include, 5);
  EXPECT_TRUE(store_.GetListStatus("Audit All", "All Objects", "Default Drive List", 1, include));
  EXPECT_EQ(include, 1);
}

// A site far larger than a real one: 100 rules for one server, each for a
// group of 20 accounts with a policy of 3 object lists, each naming 20 long
// folders, 10 masks and 35 operations. The agent's size and element limits
// must leave ample room above the file the store writes for it.
TEST_F(StoreTest, LargestRuleSetLoadsWellWithinTheAgentLimits) {
  StringArray fileEvents, folderEvents, masks;
  for (int i = 0; i < 20; ++i) fileEvents.push_back("Security Change (Owner) " + std::to_string(i));
  for (int i = 0; i < 15; ++i) folderEvents.push_back("Security Change (Owner) " + std::to_string(i));
  for (int i = 0; i < 10; ++i) masks.push_back("*.extension" + std::to_string(i));
  ASSERT_TRUE(store_.SaveEventList("ops", "", fileEvents, folderEvents));
  ASSERT_TRUE(store_.SaveFileNameList("masks", "", masks));
  // With policy mode 1 each member's entry carries its own copy of the group policy's records.
  // That makes 100 * 20 * 3 = 6000 records, and with 20 folders, 10 masks and 35 operations in
  // each, 390000 strings.
  constexpr int kRules = 100, kMembers = 20, kObjectLists = 3;
  for (int r = 0; r < kRules; ++r) {
    const std::string dept = "department " + std::to_string(r);
    StringArray folders;
    for (int i = 0; i < 20; ++i)
      folders.push_back("\\\\filer\\shares\\" + dept + "\\projects and archives\\folder number " + std::to_string(i));
    ASSERT_TRUE(store_.SaveDirectoryList(dept + " folders", "", folders));
    ST_POLICY_INFO policy;
    policy.name = dept + " policy";
    for (int o = 0; o < kObjectLists; ++o) {
      const StringArray lists = {"Default File Type List", "masks",        "Default Process List", "Default Monitoring Time List",
                                 "Default Drive List",     dept + " folders", "ops"};
      // The department and the counter make the name unique. The catalogue is keyed by this name,
      // so a repeated one would replace an earlier object list's entry.
      policy.arrays[ST_POLICY_INFO::kObjectLists].push_back(dept + " objects " + std::to_string(o));
      for (size_t k = 0; k < 7; ++k) {
        policy.arrays[1 + k].push_back(lists[k]);
        policy.arrays[8 + k].push_back("Include");
      }
    }
    ASSERT_TRUE(store_.SavePolicy(policy));
    StringArray members, types, domains;
    for (int m = 0; m < kMembers; ++m) {
      // The rule number is part of the account name because saving a group takes over members
      // found in another group and removes a group left empty. With the same names in every round,
      // only the last department would keep its members.
      members.push_back("member" + std::to_string(m) + "." + std::to_string(r));
      types.push_back("Domain User");
      domains.push_back("CORPORATE-DOMAIN");
    }
    ASSERT_TRUE(store_.SaveUserGroup(dept, policy.name, "", members, types, domains));
    ST_RULE_INFO rule;
    rule.ruleName = dept + " rule";
    rule.fileServers = "FS1";
    rule.identityValues = {dept};
    rule.identityTypes = {"User Group"};
    rule.policyMode = 1;
    ASSERT_TRUE(store_.AddRule(rule));
    ASSERT_TRUE(store_.AddRuleHostStatus(rule, {"FS1"}));
  }
  const std::string file = (dir_ / kAgentRuleSetFileName).string();
  const platform::Result written = WriteAgentRuleSetFile(store_, "FS1", "", "", file);
  ASSERT_TRUE(written.ok()) << written.error();
  CRulesSet set;
  const RuleSetLoadResult loaded = LoadRuleSetFile(file, set);
  ASSERT_EQ(loaded.status, RuleSetLoadStatus::kLoaded) << loaded.error;
  ASSERT_EQ(set.rules.size(), static_cast<size_t>(kRules));
  EXPECT_EQ(set.rules[0].policies.size(), static_cast<size_t>(kMembers));
  EXPECT_EQ(set.rules[0].policies[0].policyRules.size(), static_cast<size_t>(kObjectLists));
  EXPECT_EQ(set.rules[0].policies[0].policyRules[0].directories.items.size(), 20u);
  const auto bytes = std::filesystem::file_size(file);
  // The set is serialised again and read with a budget of the test's own, since LoadRuleSetFile
  // does not hand out the one it used. The reader works on a view of content, which must therefore
  // outlive it.
  const std::string content = SerializeRuleSet(set);
  platform::archive::ArchiveReader ar(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
  RuleSetReadBudget budget;
  CRulesSet again;
  ASSERT_TRUE(again.Serialize(ar, budget)) << ar.error();
  // The budget starts at the limit and is counted down while reading, so the difference is what
  // this set used.
  const int64_t elements = kMaxRuleSetElements - budget.elements;
  std::cout << "largest rule set: " << bytes << " bytes, " << elements << " elements\n";
  // The margins are fixed here: the file may take at most a quarter of the size limit, and its
  // elements at most a seventh of the element limit.
  EXPECT_LE(bytes * 4, kMaxRuleSetFileBytes);
  EXPECT_LE(elements * 7, kMaxRuleSetElements);
}

TEST_F(AssemblyTest, AFailedReadIsAFailureNotAnEmptySet) {
  const std::string file = (dir_ / kAgentRuleSetFileName).string();
  // A good file is written first, so that there is something the failed write could damage.
  ASSERT_TRUE(WriteAgentRuleSetFile(store_, "FS1", "", "", file).ok());
  std::ifstream in(file, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(before.empty());

  // Without this table the users of a rule cannot be read, so the load fails partway through.
  Run("DROP TABLE Settings_UsersList");
  CRulesSet set;
  // One rule is put in beforehand: an empty set could not show whether a failed load leaves its
  // target alone or clears it.
  set.AddRules();
  EXPECT_FALSE(store_.LoadRulesSetForHost("FS1", "", "", set));
  EXPECT_EQ(set.rules.size(), 1u);  // left as it was
  EXPECT_NE(store_.GetErrorText().find("Database read error:"), std::string::npos);
  const platform::Result failed = WriteAgentRuleSetFile(store_, "FS1", "", "", file);
  EXPECT_FALSE(failed.ok());
  std::ifstream again(file, std::ios::binary);
  // The failed write must leave the earlier file byte for byte as it was, so the agent still finds
  // its last good rules there.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);

  // A server without rules is not a failure: an empty set.
  Run("DELETE FROM Settings_Rule_InfoStatus");
  // Settings_UsersList is still gone, yet this write succeeds: with no status rows there is no
  // rule whose users would have to be read.
  const std::string empty = (dir_ / "empty.ndr").string();
  ASSERT_TRUE(WriteAgentRuleSetFile(store_, "FS1", "", "", empty).ok());
  CRulesSet loaded;
  // Starts with one rule, so that an empty result proves loading replaces the old content instead
  // of adding to it.
  loaded.AddRules();
  ASSERT_EQ(LoadRuleSetFile(empty, loaded).status, RuleSetLoadStatus::kLoaded);
  EXPECT_TRUE(loaded.rules.empty());
}

}  // namespace
