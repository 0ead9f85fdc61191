// Every console path that writes rule, rule-status, priority or file-server
// rows tells the central server (the alert-change marker) once the change
// can be read, and the agents (the update notice) where their rule sets
// change; on the console's own save functions over a real settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "settingsconsole/rules/RuleRecords.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/FileServerRemoval.h"
#include "settingsconsole/shell/RuleChangeCommit.h"
#include "settingsconsole/shell/SettingsModification.h"
#include "settingsconsole/shell/SettingsRemoval.h"
#include "settingsconsole/shell/tests/removal/ChangeFixture.h"
#include "settingsconsole/shell/tests/settingsaves/SettingsSaveFixture.h"

namespace {

namespace fs = std::filesystem;
using console::SettingsGrid;

// Stores two rules on fs1 and a second server fs2, then changes them through the dialog save, the
// wizard's store functions, the grid commands and the pane and server functions. Results are read
// through peek_, a connection of its own, so only committed rows count. The marker is a file on
// disk, while a notice may land in frame_.steps, change_.calls or notices_, depending on the path
// taken. The table of cases shares one store and runs in order, so a later case builds on what
// earlier ones left. The second test counts marker calls around transactions instead.
class RuleChangeMarkerTest : public SettingsSaveTest {
 protected:
  void SetUp() override {
    SettingsSaveTest::SetUp();
    // "desk" and "deletes" are the names DialogRule puts into its rules, so both are stored before
    // the first rule.
    ASSERT_TRUE(store_.SaveEmailRecipient("desk", "", "desk@example.org"));
    ASSERT_TRUE(store_.SaveQuery("deletes", "Deleted", "", "Event Name Equals to \"File Delete\""));
    ASSERT_TRUE(store_.AddHosts({"fs1", "fs2"}, {"CORP", "CORP"}));
    for (const char* name : {"first", "second"}) {
      ST_RULE_INFO rule = DialogRule(name, "fs1");
      // DialogRule leaves the status and the email flag unset, and these rules go straight to the
      // store, so both are filled in here.
      rule.ruleStatus = 1;
      rule.throughEmail = 1;
      ASSERT_TRUE(store_.AddRule(rule));
      // A rule's state on a server is a row of its own, and the per-server cases need one for fs1.
      ASSERT_TRUE(store_.AddRuleHostStatus(rule, {"fs1"}));
    }
  }

  static ST_RULE_INFO DialogRule(const std::string& name, const std::string& servers) {
    ST_RULE_INFO rule;
    rule.ruleName = name;
    rule.fileServers = servers;
    rule.usersMode = 2;
    rule.policyMode = 2;
    rule.policyName = "Audit All";
    rule.alertStatus = 1;
    rule.queryName = "deletes";
    rule.emailRecipientNames = {"desk"};
    rule.emailAddresses = {"desk@example.org"};
    return rule;
  }
  // Gives an empty string when no rule has exactly this name.
  std::string IdOf(const std::string& name) {
    const auto rows = Rows(peek_, "SELECT Rules_ID FROM Settings_RulesManagement WHERE Rule_Name = '" + name + "'");
    return rows.empty() ? std::string() : rows[0][0];
  }
  // What the server and the agents' rule sets read, through a connection of its own.
  std::vector<std::vector<std::string>> Stored() {
    auto rows = Rows(peek_,
                     "SELECT Rule_Name, Host_Name, Alert_Status, Priority_ID FROM Settings_RulesManagement "
                     "ORDER BY Rules_ID");
    // All columns of the status rows are compared, so a change of state or priority on a single
    // server shows up. The fixed orders keep two readings of unchanged data equal.
    for (auto& row : Rows(peek_, "SELECT * FROM Settings_Rule_InfoStatus ORDER BY Rule_ID, Host_Name")) rows.push_back(row);
    for (auto& row : Rows(peek_, "SELECT Host_Name FROM HostsList ORDER BY Host_Name")) rows.push_back(row);
    return rows;
  }

  // Members are built in this order: modify_ and removal_ are constructed on change_, so it has to
  // stay above them.
  FixtureChangeFrame change_{store_};
  console::CSettingsModification modify_{change_};
  console::CSettingsRemoval removal_{change_};
  int notices_ = 0;
  // The first member, the marker callback, is left empty. The cases using these signals still look
  // for the marker file, so an empty callback must mean the ordinary marker and not none.
  console::RuleChangeSignals paneNotify_{{}, [this] { ++notices_; }};
};

TEST_F(RuleChangeMarkerTest, MarkerAfterEveryRuleChangeAndTheNoticeWhereRuleSetsChange) {
  struct Case {
    const char* writer;
    bool ruleSets;  // the agents' rule sets change: the update notice
    std::function<void()> act;
  };
  // Read once before the cases run, because "second" is removed partway through and IdOf would
  // then return an empty string.
  const std::string first = IdOf("first"), second = IdOf("second");
  // The grid commands take no rule argument; they act on the selected row, found here by its name
  // cell.
  auto selectRule = [&](const std::string& name) { change_.Select(SettingsGrid::Rules, console::kRuleCellName, name); };
  const std::vector<Case> cases{
      {"rule dialog, new rule", true,
       [&] {
         FixtureDialog dialog(console::RuleDialogValues{DialogRule("third", "fs1"), ""});
         EXPECT_EQ(Save(console::okid::kRule, dialog), 1);
       }},
      {"rule dialog, modified rule", true,
       [&] {
         // A modify needs the rule's id in the view state, as the dialog's values carry none here.
         // The server list grows from fs1 to fs1,fs2, so there is a real change to store.
         views_.state.SetModifiedRule(second, 1);
         FixtureDialog dialog(console::RuleDialogValues{DialogRule("second", "fs1,fs2"), ""}, 1);
         EXPECT_EQ(Save(console::okid::kRule, dialog), 1);
       }},
      {"wizard, new rule", true,
       [&] {
         ST_RULE_INFO rule = DialogRule("Fourth", "fs1");
         rule.throughEmail = 1;
         EXPECT_EQ(rules::StoreNewRule(store_, rule, console::SignalsOf(frame_)).kind, rules::RuleStoreOutcome::kStored);
       }},
      {"wizard, existing rule applied to file servers", true,
       [&] {
         // "first" is only on fs1 so far, which makes fs2 an addition.
         EXPECT_EQ(rules::ApplyExistingRule(store_, "first", {"fs2"}, console::SignalsOf(frame_)).kind,
                   rules::RuleStoreOutcome::kStored);
       }},
      {"rule grid, priority up", true,
       [&] {
         selectRule("second");
         modify_.MoveRuleUp(SettingsGrid::Rules);
       }},
      {"rule grid, alert off", false,
       [&] {
         // Off has to come before on. The rules start with their alert on, so the reverse order
         // would store nothing and fail the check in the loop. The disable and enable cases are
         // ordered for the same reason.
         selectRule("first");
         EXPECT_TRUE(modify_.DisableRuleAlert(SettingsGrid::Rules));
       }},
      {"rule grid, alert on", false,
       [&] {
         selectRule("first");
         EXPECT_TRUE(modify_.EnableRuleAlert(SettingsGrid::Rules));
       }},
      {"rule grid, rule disabled on every server", true,
       [&] {
         selectRule("first");
         modify_.DisableRule(SettingsGrid::Rules);
       }},
      {"rule grid, rule enabled on every server", true,
       [&] {
         selectRule("first");
         modify_.EnableRule(SettingsGrid::Rules);
       }},
      {"rule grid, rule removed", true,
       [&] {
         selectRule("second");
         // Removing asks for confirmation, and without a Yes the rule would stay.
         ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
         removal_.RemoveRule(SettingsGrid::Rules);
       }},
      {"rule management pane, rule disabled on one server", true,
       [&] { EXPECT_TRUE(console::SetRuleStateOnServer(store_, first, "fs1", false, paneNotify_)); }},
      {"rule management pane, rule enabled on one server", true,
       [&] { EXPECT_TRUE(console::SetRuleStateOnServer(store_, first, "fs1", true, paneNotify_)); }},
      {"rule management pane, move down", true,
       [&] { EXPECT_TRUE(console::MoveRuleDownOnServer(store_, first, "fs1", paneNotify_)); }},
      {"rule management pane, set priority", true,
       [&] { EXPECT_TRUE(console::SetServerRuleOrder(store_, "fs1", {second, first}, paneNotify_)); }},
      {"file server added", false,
       [&] { EXPECT_TRUE(console::AddFileServersAndLog(store_, {"fs3"}, {"CORP"}, {})); }},
      {"file server removed", false, [&] { EXPECT_TRUE(console::RemoveFileServer(store_, "fs2").ok); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    // The file and all three notice records are reset for each case, so that what is found
    // afterwards was produced by this case alone.
    fs::remove(AlertChangeMarkerPath());
    frame_.steps.clear();
    change_.calls.clear();
    notices_ = 0;
    const auto before = Stored();
    c.act();
    // Guards the checks below: a signal means nothing if the case did not change a row.
    EXPECT_NE(Stored(), before) << "nothing was stored";
    EXPECT_TRUE(fs::exists(AlertChangeMarkerPath()));
    // Adding the three places up also catches a path that gives its notice twice by different
    // routes. The sum must be exactly 1 where rule sets change and 0 elsewhere.
    const int shown = notices_ + static_cast<int>(std::count(frame_.steps.begin(), frame_.steps.end(), "notice")) +
                      static_cast<int>(std::count(change_.calls.begin(), change_.calls.end(), "notice"));
    EXPECT_EQ(shown, c.ruleSets ? 1 : 0);
    // An upper limit and not an equality, because a path that bypasses this frame leaves no
    // "marker" step although the file is written.
    EXPECT_LE(std::count(frame_.steps.begin(), frame_.steps.end(), "marker"), 1);
  }
}

TEST_F(RuleChangeMarkerTest, MarkerWaitsForTheOutermostCommitAndNeverFollowsARollback) {
  const std::string first = IdOf("first");
  int markers = 0;
  const console::RuleChangeSignals count{[&] { ++markers; }, {}};
  // Inside a transaction of its caller: the rows are not readable yet, so
  // neither is the marker written.
  ASSERT_TRUE(store_.RunInTransaction([&] {
    EXPECT_TRUE(console::SetRuleStateOnServer(store_, first, "fs1", false, count));
    // The inner call has already reported success, but other connections cannot see its row until
    // the outer transaction commits.
    EXPECT_EQ(markers, 0);
    return true;
  }));
  EXPECT_EQ(markers, 1);
  // Read through the other connection, so the 0 proves the commit that the marker announces.
  EXPECT_EQ(Rows(peek_, "SELECT Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + first)[0][0], "0");

  // The caller rolls back: nothing changed, nothing is told.
  EXPECT_FALSE(store_.RunInTransaction([&] {
    // The write itself succeeds again, and only the false returned to RunInTransaction undoes it.
    // The pending marker must be dropped with it, not kept for the next commit.
    EXPECT_TRUE(console::SetRuleStateOnServer(store_, first, "fs1", true, count));
    return false;
  }));
  EXPECT_EQ(markers, 1);
  EXPECT_EQ(Rows(peek_, "SELECT Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + first)[0][0], "0");

  // A write that fails tells no one.
  Run("CREATE TRIGGER refuse BEFORE UPDATE ON Settings_Rule_InfoStatus BEGIN SELECT RAISE(ABORT, 'no'); END");
  // The trigger aborts the update, so this covers a failure of the statement itself, with no outer
  // transaction involved.
  EXPECT_FALSE(console::SetRuleStateOnServer(store_, first, "fs1", true, count));
  EXPECT_EQ(markers, 1);
}

}  // namespace
