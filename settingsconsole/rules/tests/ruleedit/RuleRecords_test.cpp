// The rule editors' decisions without widgets, and the wizard's two stores
// on a real settings database file.
#include <gtest/gtest.h>

#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/rules/RuleRecords.h"
#include "settingsconsole/rules/tests/ruleedit/RuleStoreFixture.h"
#include "settingsconsole/shell/RuleSave.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using ruletest::Dump;
using ruletest::Query;
using ruletest::Rows;

// Plain tables of input and expected output for the functions that need no database; each loop
// takes the cases one by one, so a new rule about rows, names or texts can be added as one more
// case.
TEST(RuleRecordsTest, UsersModeRowsAndFileServerText) {
  struct ModeCase {
    int row, mode;
  };
  // Both directions are checked on the same pairs: row 0 is mode 2, row 1 is mode 0 and row 2 is
  // mode 3. Mode 1 has no row of its own, so it does not survive a round trip: it gives row 0, and
  // row 0 gives mode 2.
  for (const ModeCase c : {ModeCase{0, 2}, ModeCase{1, 0}, ModeCase{2, 3}}) {
    EXPECT_EQ(rules::UsersModeOfRow(c.row), c.mode);
    EXPECT_EQ(rules::RowOfUsersMode(c.mode), c.row);
  }
  EXPECT_EQ(rules::RowOfUsersMode(1), 0);  // a group rule opens on "All users"

  struct ServerCase {
    StringArray checked;
    std::string text;
  };
  // The special entry is matched in whatever case it has, but replaced by the group's name only
  // when it stands alone. With FS01 beside it, it is joined by a comma like an ordinary name.
  // Nothing checked gives an empty text.
  for (const ServerCase& c : {ServerCase{{"FS01"}, "FS01"}, ServerCase{{"FS01", "fs02"}, "FS01,fs02"},
                              ServerCase{{"all file server"}, "Default File Server Group"},
                              ServerCase{{"All File Server", "FS01"}, "All File Server,FS01"}, ServerCase{{}, ""}}) {
    EXPECT_EQ(rules::FileServerText(c.checked), c.text);
  }

  struct NameCase {
    std::string typed, cleaned;
    bool removed;
  };
  // Trimming outer blanks does not count as a removal, so "  Large Files " reports false. Dropping
  // "/" and ":" from "a/b:c" does, and reports true.
  for (const NameCase& c : {NameCase{"  Large Files ", "Large Files", false}, NameCase{"a/b:c", "abc", true},
                            NameCase{"x'y;z\"", "xyz", true}}) {
    // Starts as the opposite of the expected value, so a call that never sets the flag fails the
    // case.
    bool removed = !c.removed;
    EXPECT_EQ(rules::CleanRuleName(c.typed, removed), c.cleaned) << c.typed;
    EXPECT_EQ(removed, c.removed) << c.typed;
  }
}

// Each test works on a database file of its own. The rules are stored through store_, while Query
// opens a second connection and Dump runs the sqlite3 tool, so the checks see what really reached
// the file and not what store_ still holds in an open transaction.
class RuleStoreTest : public ::testing::Test {
 protected:
  // The tables must exist before the store opens the file. The recipients and the query are those
  // WizardRule names; without them its rules would be refused. The policy "Audit All" is not saved
  // here, so it has to come with the new database.
  void SetUp() override {
    path_ = root_.path() + "/rules.db";
    ASSERT_TRUE(CreateSettingsDatabase(path_).ok());
    ASSERT_TRUE(store_.OpenDatabase(path_));
    ASSERT_TRUE(store_.SaveEmailRecipient("boss", "", "boss@example.org"));
    ASSERT_TRUE(store_.SaveSmsRecipient("pager", "", "+4412345"));
    ASSERT_TRUE(store_.SaveQuery("deletes", "Deleted", "", "Event Name Equals to \"File Delete\""));
  }

  // What the wizard's pages hand over for a rule on FS01 and FS02.
  static ST_RULE_INFO WizardRule(const std::string& name) {
    // Complete and storable as it stands, so a test changes just the field it is about. Policy
    // mode 2 makes the policy name count, and alert status 1 makes the query and the recipients
    // count.
    ST_RULE_INFO rule;
    rule.ruleName = name;
    rule.fileServers = "FS01,FS02";
    rule.usersMode = 0;
    rule.identityValues = {"alice"};
    rule.identityTypes = {"User"};
    rule.policyMode = 2;
    rule.policyName = "Audit All";
    rule.alertStatus = 1;
    rule.queryName = "deletes";
    rule.throughEmail = 1;
    rule.emailRecipientNames = {"boss"};
    rule.throughSms = 1;
    rule.smsRecipientNames = {"pager"};
    return rule;
  }
  // An empty result means that no rule has this name, so callers check it before they build
  // further SQL from it.
  std::string IdOf(const std::string& name) {
    const Rows rows = Query(path_, "SELECT Rules_ID FROM Settings_RulesManagement WHERE Rule_Name = '" + name + "'");
    return rows.empty() ? std::string() : rows[0][0];
  }

  // Members are destroyed in reverse order, so the store goes before the root its database file
  // lies under.
  platform::paths::TestSysRoot root_;
  std::string path_;
  CSettingDBManagement store_;
};

TEST_F(RuleStoreTest, NewRuleKeepsItsCaseIsEnabledAndCaseDuplicatesAreRefused) {
  ASSERT_EQ(rules::StoreNewRule(store_, WizardRule("Finance Rule")).kind, rules::RuleStoreOutcome::kStored);
  const std::string id = IdOf("Finance Rule");
  ASSERT_FALSE(id.empty());
  const Rows rule = Query(path_,
                          "SELECT Rule_Status, Alert_Status, Query_Name, Through_Email, Through_SMS FROM "
                          "Settings_RulesManagement WHERE Rules_ID = " + id);
  EXPECT_EQ(rule, (Rows{{"1", "1", "deletes", "1", "1"}}));
  // The single text "FS01,FS02" becomes one status row for each server, both enabled like the rule
  // itself.
  EXPECT_EQ(Query(path_, "SELECT Host_Name, Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + id +
                             " ORDER BY 1"),
            (Rows{{"FS01", "1"}, {"FS02", "1"}}));

  const std::string before = Dump(path_);
  // Neither spelling equals the stored one, so both are refused only if names are compared without
  // regard to case. The dump afterwards proves that the refused attempts left no row behind.
  for (const char* name : {"FINANCE RULE", "finance rule"}) {
    const rules::RuleStoreOutcome outcome = rules::StoreNewRule(store_, WizardRule(name));
    EXPECT_EQ(outcome.kind, rules::RuleStoreOutcome::kRefused) << name;
    EXPECT_EQ(outcome.text, "Rule with specified name already exists.");
    EXPECT_EQ(outcome.caption, "Add Rule");
  }
  EXPECT_EQ(Dump(path_), before);
}

TEST_F(RuleStoreTest, AlertOffStoresNoQueryNoChannelAndNoLink) {
  ST_RULE_INFO rule = WizardRule("quiet");
  rule.alertStatus = 0;  // recipients were listed, then Send Alert cleared
  ASSERT_EQ(rules::StoreNewRule(store_, rule).kind, rules::RuleStoreOutcome::kStored);
  const std::string id = IdOf("quiet");
  EXPECT_EQ(Query(path_, "SELECT Alert_Status, Query_Name, Through_Email, Through_NW, Through_SMS FROM "
                         "Settings_RulesManagement WHERE Rules_ID = " + id),
            (Rows{{"0", "", "0", "0", "0"}}));
  // RuleRows puts a heading row before the rows of each query. With one identity and one policy
  // link the headings are at 0, 2, 4, 6 and 8, so the e-mail count is at 7 and the SMS count at 9.
  // A second identity in WizardRule would move both by one.
  EXPECT_EQ(ruletest::RuleRows(path_, id)[7], (std::vector<std::string>{"0"}));   // e-mail links
  EXPECT_EQ(ruletest::RuleRows(path_, id)[9], (std::vector<std::string>{"0"}));   // SMS links
}

TEST_F(RuleStoreTest, AGonePolicyQueryOrRecipientRefusesTheRuleAndLinksNothing) {
  struct Case {
    const char* what;
    std::function<void(ST_RULE_INFO&)> change;
    const char* text;
  };
  // Each case spoils one name in a rule that is otherwise storable. In the last one "pager"
  // exists, so a single missing recipient is enough to refuse the rule, and the text names that
  // one.
  const Case cases[] = {
      {"policy", [](ST_RULE_INFO& r) { r.policyName = "Gone Policy"; },
       "The policy \"Gone Policy\" does not exist any more."},
      {"query", [](ST_RULE_INFO& r) { r.queryName = "gone query"; }, "The query \"gone query\" does not exist any more."},
      {"recipient", [](ST_RULE_INFO& r) { r.smsRecipientNames = {"pager", "nobody"}; },
       "The recipient \"nobody\" does not exist any more."},
  };
  // One dump serves all three cases, since none of them may change the file.
  const std::string before = Dump(path_);
  for (const Case& c : cases) {
    ST_RULE_INFO rule = WizardRule("r");
    c.change(rule);
    const rules::RuleStoreOutcome outcome = rules::StoreNewRule(store_, rule);
    EXPECT_EQ(outcome.kind, rules::RuleStoreOutcome::kRefused) << c.what;
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_EQ(Dump(path_), before) << c.what;
  }
  // A query or recipient is not needed when the alert is off; a policy only in mode 2.
  ST_RULE_INFO quiet = WizardRule("quiet");
  quiet.alertStatus = 0;
  quiet.queryName = "gone query";
  quiet.policyMode = 0;
  quiet.policyName = "Gone Policy";
  EXPECT_EQ(rules::StoreNewRule(store_, quiet).kind, rules::RuleStoreOutcome::kStored);
}

TEST_F(RuleStoreTest, AFailurePartWayStoresNothingAndGivesTheStoreText) {
  ruletest::Inject(path_, "no_fs02", "BEFORE INSERT ON Settings_Rule_InfoStatus WHEN NEW.Host_Name = 'FS02'");
  // Taken after the trigger is created, because the trigger itself appears in the dump. FS02 is
  // the second server of the rule, so whatever was written before its row has to be undone for the
  // dumps to match.
  const std::string before = Dump(path_);
  const rules::RuleStoreOutcome outcome = rules::StoreNewRule(store_, WizardRule("r"));
  // Failed, not refused: the rule's names were all in order and the database stopped the change.
  EXPECT_EQ(outcome.kind, rules::RuleStoreOutcome::kFailed);
  EXPECT_NE(outcome.text.find("injected failure"), std::string::npos) << outcome.text;
  EXPECT_EQ(Dump(path_), before);
}

TEST_F(RuleStoreTest, ExistingRuleAppliedTwiceNamesEachServerOnceAndKeepsTheirOtherRules) {
  ASSERT_EQ(rules::StoreNewRule(store_, WizardRule("Base")).kind, rules::RuleStoreOutcome::kStored);
  // Stored on FS03 before "Base" gets there, so the priority order below can show that a newly
  // added rule goes behind those a server already has.
  ST_RULE_INFO other = WizardRule("other");
  other.fileServers = "FS03";
  ASSERT_EQ(rules::StoreNewRule(store_, other).kind, rules::RuleStoreOutcome::kStored);
  const std::string base = IdOf("Base"), otherId = IdOf("other");

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // Base starts with FS01,FS02. "fs02" is already there and keeps its stored spelling, FS03 and
    // FS04 are added, and "fs04" repeats FS04, which gives FS01,FS02,FS03,FS04. The second run
    // finds them all present and must change neither the list nor the rows.
    const rules::RuleStoreOutcome outcome = rules::ApplyExistingRule(store_, "Base", {"fs02", "FS03", "FS04", "fs04"});
    ASSERT_EQ(outcome.kind, rules::RuleStoreOutcome::kStored) << outcome.text;
    EXPECT_EQ(Query(path_, "SELECT Host_Name FROM Settings_RulesManagement WHERE Rules_ID = " + base),
              (Rows{{"FS01,FS02,FS03,FS04"}}));
    EXPECT_EQ(Query(path_, "SELECT Host_Name, Rule_Status, Alert_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " +
                               base + " ORDER BY 1"),
              (Rows{{"FS01", "1", "1"}, {"FS02", "1", "1"}, {"FS03", "1", "1"}, {"FS04", "1", "1"}}));
    // FS03's own rule stays, before this one.
    EXPECT_EQ(Query(path_, "SELECT Rule_ID FROM Settings_Rule_InfoStatus WHERE Host_Name = 'FS03' ORDER BY Priority"),
              (Rows{{otherId}, {base}}));
  }

  // A failure changes nothing and says why; a rule gone meanwhile is refused.
  ruletest::Inject(path_, "no_fs05", "BEFORE INSERT ON Settings_Rule_InfoStatus WHEN NEW.Host_Name = 'FS05'");
  // Covers both calls that follow: the one the trigger stops and the one refused because no rule
  // is called "gone".
  const std::string before = Dump(path_);
  const rules::RuleStoreOutcome failed = rules::ApplyExistingRule(store_, "Base", {"FS05"});
  EXPECT_EQ(failed.kind, rules::RuleStoreOutcome::kFailed);
  EXPECT_NE(failed.text.find("injected failure"), std::string::npos) << failed.text;
  EXPECT_EQ(rules::ApplyExistingRule(store_, "gone", {"FS01"}).kind, rules::RuleStoreOutcome::kRefused);
  EXPECT_EQ(Dump(path_), before);
}

}  // namespace
