// The policy and rule grids' refills against the reads they replace, the
// details of one object list of a policy, and the change of a policy's
// object list through the object-list wizard, on real settings files.
#include <gtest/gtest.h>

#include <memory>

#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/rules/PolicyViewDetails.h"
#include "settingsconsole/rules/tests/views/ViewsStore.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using namespace viewstest;
using console::GridRow;
using console::GridRows;

// The policy grid as it was read before: each policy by its own reads.
std::vector<GridRow> PolicyRowsOneByOne(CSettingDBManagement& store) {
  StringArray names, descriptions;
  EXPECT_TRUE(store.GetPolicies(names, descriptions));
  std::vector<GridRow> rows;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ST_POLICY_INFO policy;
    policy.name = names[i];
    // A policy for which LoadRules returns false gets no row, so BuildPolicyRows has to leave the
    // same policies out for the two results to match.
    if (!policy.LoadRules(store)) continue;
    const auto& a = policy.arrays;
    // The grid shows a policy's first object list only, so each column takes entry 0 of its array.
    // An array without entries gives an empty text instead of an index past its end.
    auto first = [&](std::size_t array) { return a[array].empty() ? std::string() : a[array][0]; };
    std::string shown = names[i];
    // Two policies are stored under lower-case names but shown capitalised. The comparison is
    // exact, so another spelling of either name is shown as it is stored.
    if (shown == "audit shares only") shown = "Audit Shares Only";
    if (shown == "audit all but shares") shown = "Audit all but Shares";
    GridRow row;
    row.cells = {shown, first(ST_POLICY_INFO::kObjectLists), descriptions[i],
                 first(ST_POLICY_INFO::kMonitoringTimeLists)};
    // Images run parallel to cells. These four belong to name, object list, description and
    // monitoring time; six list columns and the closing "0" follow, which makes 11 of each.
    row.images = {console::kImagePolicy, console::kImageList, -1, -1};
    // The order of these pairs is the order of the grid's columns, which is not the order of the
    // arrays in PolicyRecord. Each list array must stand beside its own status array, or the image
    // would show the state of another kind.
    const std::pair<std::size_t, std::size_t> lists[] = {
        {ST_POLICY_INFO::kDriveLists, ST_POLICY_INFO::kDriveStatus},
        {ST_POLICY_INFO::kDirectoryLists, ST_POLICY_INFO::kDirectoryStatus},
        {ST_POLICY_INFO::kFileNameLists, ST_POLICY_INFO::kFileNameStatus},
        {ST_POLICY_INFO::kFileTypeLists, ST_POLICY_INFO::kFileTypeStatus},
        {ST_POLICY_INFO::kProcessLists, ST_POLICY_INFO::kProcessStatus},
        {ST_POLICY_INFO::kEventLists, ST_POLICY_INFO::kEventStatus}};
    for (const auto& [list, status] : lists) {
      row.cells.push_back(first(list));
      // A "-" cell has no image, whatever its state says. Otherwise only the exact text "Include"
      // gives the include image, so a state that is missing and read as an empty text shows as
      // excluded.
      row.images.push_back(
          first(list) == "-" ? -1 : (first(status) == "Include" ? console::kImageInclude : console::kImageExclude));
    }
    row.cells.push_back("0");
    row.images.push_back(-1);
    rows.push_back(row);
  }
  return rows;
}

// The rule grid as it was read before: each assigned policy by its own read,
// and the switch as the summary pane reads it (on for any of its servers).
std::vector<GridRow> RuleRowsOneByOne(CSettingDBManagement& store) {
  // The seven arrays are parallel: index i is the same rule in each, and the rows keep the
  // priority order in which the read returns them.
  StringArray names, alerts, statuses, servers, modes, policyModes, ids;
  EXPECT_TRUE(store.GetRulesByPriority(names, alerts, statuses, servers, modes, policyModes, ids));
  std::vector<GridRow> rows;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string policy;
    // Only policy mode "2" names a policy, so the other modes leave the text empty. The result of
    // the read is not looked at, because a rule whose policy has been deleted must still get its
    // row, with an empty policy name.
    if (policyModes[i] == "2") store.GetRulePolicyName(ids[i], policy);
    GridRow row;
    row.cells = console::RuleRowCells(names[i], servers[i], modes[i], policyModes[i], policy, ids[i]);
    // The first image tells the alert state and the second the switch, 5 for on and 4 for off. One
    // enabled host is enough for 5; the other seven images are the same for each rule.
    row.images = {alerts[i] == "1" ? 1 : 0, store.IsRuleEnabledOnAnyHost(ids[i]) ? 5 : 4, 2, 3, -1, -1, -1, -1, -1};
    rows.push_back(row);
  }
  return rows;
}

void ExpectSameRows(const std::vector<GridRow>& got, const std::vector<GridRow>& want) {
  // The size check has to be fatal, since the loop indexes both vectors by the length of `got`. It
  // ends this helper only; the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].cells, want[i].cells) << "row " << i;
    EXPECT_EQ(got[i].images, want[i].images) << "row " << i;
  }
}

// Gives each test its own settings file under a private root, open in store_. AddPolicies has to
// run before AddRules, because the rules name the policies finance0, hr0 and so on.
class ViewsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = root_.path() + "/FSDB.db";
    // The file with its tables must exist before the store opens it. A fatal failure here keeps
    // the test body from running.
    ASSERT_TRUE(CreateSettingsDatabase(path_).ok());
    ASSERT_TRUE(store_.OpenDatabase(path_));
  }

  // Policies of every shape the grid meets: several object lists, lists left
  // out ("-"), excluded kinds, none at all, a missing and a doubled state row.
  void AddPolicies(int copies) {
    // Numbering restarts at 0 on each call, so AddPolicies(12) after AddPolicies(1) saves the
    // names of copy 0 again and ends with 12 copies, not 13.
    for (int n = 0; n < copies; ++n) {
      const std::string s = std::to_string(n);
      // The states alternate so that a column reading its neighbour's state is noticed. File type,
      // process and directory are included; file name, drive and event are excluded.
      ASSERT_TRUE(store_.SavePolicy(PolicyRecord(
          "finance" + s, "money " + s,
          {OwnLists("FinanceObjects" + s, {"Include", "Exclude", "Include", "Exclude", "Include", "Exclude"}),
           Builtin("All Objects")})));
      ObjectListRow partial = OwnLists("hr" + s);
      // Entry 0 is the file type list and entry 4 the drive list. Their states stay "Include", so
      // these two cells show that "-" takes precedence over the state.
      partial.lists[0] = "-";
      partial.lists[4] = "-";
      ASSERT_TRUE(store_.SavePolicy(PolicyRecord("hr" + s, "", {partial})));
      ASSERT_TRUE(store_.SavePolicy(PolicyRecord("empty" + s, "nothing", {})));
      ASSERT_TRUE(store_.SavePolicy(PolicyRecord("odd" + s, "", {OwnLists("odd" + s)})));
      const std::string p = "'odd" + s + "'";
      // Leaves this policy without any state row of list type 1, so both ways of reading must
      // agree on a state that is not there.
      RunSql(path_, "DELETE FROM Settings_AttributeStatus WHERE Policy_Name = " + p + " AND List_Type = 1");
      // Copies the type 2 state row as a second one marked "Include". The update that follows sets
      // the row with the lowest rowid to "Exclude", so the two rows disagree and a reader that
      // picks the other one gives a different image.
      RunSql(path_,
             "INSERT INTO Settings_AttributeStatus SELECT Policy_Name, Rule_Name, Type_Name, 'Include', "
             "List_Type FROM Settings_AttributeStatus WHERE Policy_Name = " +
                 p + " AND List_Type = 2");
      RunSql(path_,
             "UPDATE Settings_AttributeStatus SET Status = 'Exclude' WHERE rowid = (SELECT MIN(rowid) FROM "
             "Settings_AttributeStatus WHERE Policy_Name = " +
                 p + " AND List_Type = 2)");
    }
  }

  void AddRules(int copies) {
    for (int n = 0; n < copies; ++n) {
      const std::string s = std::to_string(n);
      AddRule(store_, RuleRecord("watch" + s, "fs1,fs2", "finance" + s));
      AddRule(store_, RuleRecord("everyone" + s, "Default File Server Group"));
      // The one rule here with alerts on, and with mode 1 for both users and policy. Its policy
      // name stays empty, so it covers the path on which no policy is read.
      ST_RULE_INFO byGroup = RuleRecord("group" + s, "fs1");
      byGroup.usersMode = 1;
      byGroup.policyMode = 1;
      byGroup.alertStatus = 1;
      AddRule(store_, byGroup);
      AddRule(store_, RuleRecord("orphan" + s, "fs2", "hr" + s));
    }
    // A policy gone under a rule leaves its name empty; a disabled rule shows so.
    RunSql(path_, "DELETE FROM Settings_PolicyManagement WHERE Policy_Name = 'hr0'");
    // Status 0 goes to both fs1 and fs2. With just one of them switched off, the rule would still
    // count as enabled on some host and show image 5.
    ASSERT_TRUE(store_.SetRuleStatusAllHosts(RuleId(store_, "watch0"), 0));
  }

  // Takes the difference of the store's running counter, so statements made before `run` do not
  // matter.
  std::uint64_t Statements(const std::function<void()>& run) {
    const std::uint64_t before = store_.StatementCount();
    run();
    return store_.StatementCount() - before;
  }

  // Members are destroyed in reverse order, so store_ goes before root_, the directory that holds
  // its file. Keep store_ declared after root_.
  platform::paths::TestSysRoot root_;
  std::string path_;
  CSettingDBManagement store_;
};

TEST_F(ViewsStoreTest, PolicyGridRowsAreThoseOfThePerPolicyReadsInFourStatements) {
  AddPolicies(1);
  const GridRows small = console::BuildPolicyRows(store_);
  ASSERT_FALSE(small.readFailed);
  ExpectSameRows(small.rows, PolicyRowsOneByOne(store_));
  // The built-ins, finance, hr and odd; "empty" has no object list.
  EXPECT_EQ(small.rows.size(), 6u);
  // The count is taken with one copy and again with twelve. A read made per policy would raise the
  // second number, while the literal 4 pins the count itself.
  const std::uint64_t few = Statements([&] { console::BuildPolicyRows(store_); });

  AddPolicies(12);
  const GridRows large = console::BuildPolicyRows(store_);
  ExpectSameRows(large.rows, PolicyRowsOneByOne(store_));
  EXPECT_EQ(Statements([&] { console::BuildPolicyRows(store_); }), few);
  EXPECT_EQ(few, 4u);
}

TEST_F(ViewsStoreTest, RuleGridRowsAreThoseOfThePerRuleReadsInFourStatements) {
  // Three copies are made at once because AddRules(3) further down names finance0 to finance2 and
  // hr0 to hr2.
  AddPolicies(3);
  AddRules(1);
  const GridRows small = console::BuildRuleRows(store_);
  ASSERT_FALSE(small.readFailed);
  ExpectSameRows(small.rows, RuleRowsOneByOne(store_));
  // Fatal, because rows up to index 3 are read below. They come in the order AddRules made them:
  // watch0, everyone0, group0, orphan0.
  ASSERT_EQ(small.rows.size(), 4u);
  EXPECT_EQ(small.rows[0].cells[7], "finance0");
  // The switch shows the rule's servers: disabled on all of them, it is off,
  // whatever its own row still says.
  EXPECT_EQ(small.rows[0].images[1], 4);
  // everyone0 was stored on "Default File Server Group"; the cell is expected to show the group
  // under this other name.
  EXPECT_EQ(small.rows[1].cells[5], "All File Server Group");
  // orphan0 still has policy mode 2, but AddRules deleted its policy hr0, so the name comes back
  // empty and the row stays.
  EXPECT_EQ(small.rows[3].cells[7], "");
  const std::uint64_t few = Statements([&] { console::BuildRuleRows(store_); });

  AddRules(3);
  ExpectSameRows(console::BuildRuleRows(store_).rows, RuleRowsOneByOne(store_));
  EXPECT_EQ(Statements([&] { console::BuildRuleRows(store_); }), few);
  EXPECT_EQ(few, 4u);
}

TEST_F(ViewsStoreTest, PolicyDetailsGroupByKindWithTheirStates) {
  ASSERT_TRUE(store_.SavePolicy(
      PolicyRecord("finance", "",
                   {OwnLists("Finance", {"Include", "Exclude", "Include", "Include", "Include", "Exclude"}),
                    Builtin("Shared Objects Only"), Builtin("Exclude Shared Objects")})));
  // Only the directory and event lists of "Finance" get members. Its file name and process lists
  // are never saved, and the details then show "All Files" and "All Processes".
  ASSERT_TRUE(store_.SaveDirectoryList("financedirectorylist", "", {"\\\\fs1\\finance", "\\\\fs1\\budget"}));
  ASSERT_TRUE(store_.SaveEventList("financeeventlist", "", {"File Delete", "File Write"}, {}));
  ASSERT_TRUE(store_.SavePolicy(PolicyRecord("timed", "", {OwnLists("Timed")})));
  ST_MONITORING_TIME_INFO daily;
  daily.values[kMtListName] = "nights";
  daily.values[kMtType] = "Daily";
  // The loop must come before the two times are set, since it starts at kMtStartTime and would
  // overwrite them with "-".
  for (std::size_t k = kMtStartTime; k < kMtColumnCount; ++k) daily.values[k] = "-";
  daily.values[kMtStartTime] = "22:00:00";
  daily.values[kMtEndTime] = "23:00:00";
  ASSERT_TRUE(daily.Save(store_)) << store_.GetErrorText();
  // Points the object list at the stored "nights" in another case, so the lookup has to ignore
  // case to show "Daily". The update needs the row that saving "timed" made; without it, it would
  // change nothing and still succeed.
  RunSql(path_, "UPDATE Settings_Rules SET Monitoring_Time_List = 'Nights' WHERE Rule_Name = 'Timed'");

  using Rows = std::vector<PolicyDetailRow>;
  struct Case {
    const char* objectList;
    const char* policy;
    Rows rows;
  };
  // The captions follow the states given above. For "Finance" the file name and event states are
  // "Exclude", which gives "Excluded File Masks" and "Excluded Events", while directories and
  // processes stay included.
  const Case cases[] = {
      {"Finance",
       "FINANCE",  // the policy's name and the object list's are found in any case
       {{"Monitoring Time", "Always", 17},
        {"Included Directories", "\\\\fs1\\finance", 19},
        {"Included Directories", "\\\\fs1\\budget", 19},
        {"Excluded File Masks", "All Files", 8},
        {"Included Processes", "All Processes", 20},
        {"Excluded Events", "File - File Delete", 12},
        {"Excluded Events", "File - File Write", 12}}},
      {"Shared Objects Only",
       "finance",
       {{"Monitoring Time", "Always", 17},
        {"Included Directories", "All shares directories", 19},
        {"Included File Masks", "All Files", 8},
        {"Included Processes", "All Processes", 20},
        {"Included Events", "All Events", 12}}},
      {"Exclude Shared Objects",
       "finance",
       {{"Monitoring Time", "Always", 17},
        {"Excluded Directories", "Exclude all shares directories", 19},
        {"Included File Masks", "All Files", 8},
        {"Included Processes", "All Processes", 20},
        {"Included Events", "All Events", 12}}},
      {"Timed",
       "timed",
       {{"Monitoring Time", "Daily", 17},
        {"Included Directories", "All Directories", 19},
        {"Included File Masks", "All Files", 8},
        {"Included Processes", "All Processes", 20},
        {"Included Events", "All Events", 12}}},
      // Not a policy's object list: no state, so no captions.
      {"Stray",
       "finance",
       {{"Monitoring Time", "Always", 17},
        {"", "All Directories", 19},
        {"", "All Files", 8},
        {"", "All Processes", 20},
        {"", "All Events", 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objectList);
    const PolicyDetails details = BuildPolicyDetails(store_, c.objectList, c.policy);
    EXPECT_FALSE(details.readFailed);
    // Compares whole vectors, so the order of the kinds and of the members within a kind counts
    // too.
    EXPECT_EQ(details.rows, c.rows);
  }
}

// The object-list wizard as a test double: it records what it was given and
// finishes with `result` (or is cancelled when that is empty).
class FakeWizard : public IObjectListWizard {
 public:
  explicit FakeWizard(StringArray result) : result_(std::move(result)) {}
  void SetOpenedFromListManagement() override {}
  void SetExistingNames(const StringArray&) override {}
  void SetModify() override { modify = true; }
  void SetInitialValues(const StringArray& texts) override { initial = texts; }
  // An empty result stands for cancelling. GetResult returns true in either case, so Run alone
  // tells the two apart.
  bool Run() override { return !result_.empty(); }
  bool GetResult(StringArray& texts) const override {
    texts = result_;
    return true;
  }
  bool modify = false;
  StringArray initial;

 private:
  StringArray result_;
};

TEST_F(ViewsStoreTest, ModifyObjectListRunsTheWizardOnThePolicysValuesAndStoresItsResult) {
  ASSERT_TRUE(store_.SavePolicy(
      PolicyRecord("finance", "the money folders",
                   {Builtin("All Objects"),
                    OwnLists("Finance", {"Include", "Exclude", "Include", "Include", "Exclude", "Include"})})));
  // The dump covers the whole file, so comparing it later also notices a change in a table this
  // test does not otherwise look at.
  const std::string before = Dump(path_);

  // Built-in object lists are refused before any wizard runs.
  EXPECT_EQ(ModifyPolicyObjectList(store_, "finance", "all objects", nullptr).outcome, PolicyObjectListEdit::BuiltIn);
  // Cancelled: nothing changes.
  FakeWizard cancelled({});
  EXPECT_EQ(ModifyPolicyObjectList(store_, "finance", "FINANCE", &cancelled).outcome,
            PolicyObjectListEdit::NotFinished);
  EXPECT_TRUE(cancelled.modify);
  // The wizard gets 14 texts: the stored name, seven lists and six states, with file name ahead of
  // file type. The stored states begin Include, Exclude for file type and file name, so here they
  // begin Exclude, Include.
  EXPECT_EQ(cancelled.initial,
            (StringArray{"Finance", "financefilenamelist", "financefiletypelist", "financeprocesslist",
                         "financedrivelist", "financedirectorylist", "financeeventlist", "Default Monitoring Time List",
                         "Exclude", "Include", "Include", "Include", "Exclude", "Include"}));
  EXPECT_EQ(Dump(path_), before);

  // A failing save leaves the file as it was and says why.
  const StringArray result = {"Finance",          "financefilenamelist",
                              "-Select-",         "financeprocesslist",
                              "financedrivelist", "financedirectorylist",
                              "financeeventlist", "nights",
                              "Include",          "Include",
                              "Exclude",          "Include",
                              "Exclude",          "Include"};
  // Fails only the insert of a type 6 state, so the save breaks at that row and whatever it had
  // written by then must be undone.
  Inject(path_, "no_states", "BEFORE INSERT ON Settings_AttributeStatus WHEN NEW.List_Type = 6");
  // Taken after the trigger is made, because the dump lists triggers as well and would otherwise
  // differ from `before` by that line.
  const std::string withTrigger = Dump(path_);
  FakeWizard failing(result);
  const PolicyObjectListEditResult failed = ModifyPolicyObjectList(store_, "finance", "Finance", &failing);
  EXPECT_EQ(failed.outcome, PolicyObjectListEdit::SaveFailed);
  EXPECT_FALSE(failed.errorText.empty());
  EXPECT_EQ(Dump(path_), withTrigger);
  // The trigger has to go before the next save, which would fail on the same insert.
  Drop(path_, "no_states");

  FakeWizard finishing(result);
  ASSERT_EQ(ModifyPolicyObjectList(store_, "finance", "Finance", &finishing).outcome, PolicyObjectListEdit::Saved);
  ST_POLICY_INFO stored;
  stored.name = "finance";
  ASSERT_TRUE(stored.LoadRules(store_));
  const auto& a = stored.arrays;
  // Fatal, because the checks below read index 1. It also shows that the edited object list kept
  // its place after "All Objects".
  ASSERT_EQ(a[ST_POLICY_INFO::kObjectLists], (StringArray{"All Objects", "Finance"}));
  // The wizard's "-Select-" stands for no choice and is stored as "-".
  EXPECT_EQ(a[ST_POLICY_INFO::kFileTypeLists][1], "-");
  EXPECT_EQ(a[ST_POLICY_INFO::kMonitoringTimeLists][1], "nights");
  // The process state was "Include" before the edit, so this value can only come from the wizard's
  // result.
  EXPECT_EQ(a[ST_POLICY_INFO::kProcessStatus][1], "Exclude");
  EXPECT_EQ(a[ST_POLICY_INFO::kDirectoryStatus][1], "Exclude");
  // The other object list and the policy's description stay; no second policy.
  EXPECT_EQ(a[ST_POLICY_INFO::kDriveLists][0], "Default Drive List");
  EXPECT_EQ(One(store_, "SELECT count(*) FROM Settings_PolicyManagement WHERE Policy_Name = 'finance'"), "1");
  StringArray names, descriptions;
  ASSERT_TRUE(store_.GetPolicies(names, descriptions));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "finance") {
      EXPECT_EQ(descriptions[i], "the money folders");
    }
  }
}

}  // namespace
