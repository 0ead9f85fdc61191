// Grid rows of a fixture settings database: labels, built-in items, events,
// pictures, and the one table of agent status texts.
#include <gtest/gtest.h>

#include "HubFixture.h"
#include "settingsconsole/shell/AgentStatusText.h"
#include "settingsconsole/shell/GridRows.h"

using namespace console;

namespace {

using Cells = std::vector<std::string>;

// Keeps the cell texts alone, so a comparison made through it says nothing about images or the
// error fields. Row order still counts, because the vectors are compared element by element.
std::vector<Cells> CellsOf(const GridRows& rows) {
  std::vector<Cells> out;
  for (const GridRow& row : rows.rows) out.push_back(row.cells);
  return out;
}

// Adds nothing to the base fixture except a suite name; the store that each test fills is a new
// one built in the base SetUp.
class GridRowsTest : public SysRootStoreTest {};

}  // namespace

TEST_F(GridRowsTest, MemberListLabelsBuiltInsAndEvents) {
  // The two names differ only in case, and both are stored. The first shows its bare name, while
  // the second gets a member count like any other list, so the built-in is recognised by its exact
  // spelling here.
  ASSERT_TRUE(store_.SaveDriveList("Default Drive List", "All drives", {"C:", "D:"}));
  ASSERT_TRUE(store_.SaveDriveList("default drive list", "lower case", {"E:"}));
  // A grid row stands for one member, not for one list. This list has no members and therefore
  // adds no row: two drives, one drive and none give the three rows expected below.
  ASSERT_TRUE(store_.SaveDriveList("empty", "no items", {}));
  const GridRows drives = BuildMemberListRows(store_, MemberListKind::Drive);
  EXPECT_FALSE(drives.readFailed);
  EXPECT_EQ(CellsOf(drives), (std::vector<Cells>{{"Default Drive List", "C:", "All drives"},
                                                 {"Default Drive List", "D:", "All drives"},
                                                 {"default drive list (1)", "E:", "lower case"}}));

  ASSERT_TRUE(store_.SaveEventList("ev", "two and one", {"Create", "Delete"}, {"Rename"}));
  // The count in the label covers both kinds of event: two file events and one folder event give
  // "ev (3)". File events come first, and the prefix in the second cell tells the kinds apart.
  const GridRows events = BuildMemberListRows(store_, MemberListKind::Event);
  EXPECT_EQ(CellsOf(events), (std::vector<Cells>{{"ev (3)", "File - Create", "two and one"},
                                                 {"ev (3)", "File - Delete", "two and one"},
                                                 {"ev (3)", "Folder - Rename", "two and one"}}));

  // The apostrophe checks that a quote in a description survives both the save and the read.
  ASSERT_TRUE(store_.SaveFileNameList("docs", "O'Brien's files", {"*.doc", "*.txt"}));
  const GridRows names = BuildMemberListRows(store_, MemberListKind::FileName);
  EXPECT_EQ(CellsOf(names), (std::vector<Cells>{{"docs (2)", "*.doc", "O'Brien's files"},
                                                {"docs (2)", "*.txt", "O'Brien's files"}}));
  // Turns a label back into a stored name by cutting the trailing count and a kind prefix that
  // ends in a colon, together with the blanks after it. "File Name List:  my list (12)" becomes
  // "my list". A label without a count gives an empty string, not the label itself.
  EXPECT_EQ(ListNameFromGridLabel("docs (2)"), "docs");
  EXPECT_EQ(ListNameFromGridLabel("File Name List:  my list (12)"), "my list");
  EXPECT_EQ(ListNameFromGridLabel("bare"), "");
}

TEST_F(GridRowsTest, FailedReadsLeaveTheGridEmptyWithTheStoresText) {
  // The tables are dropped through the second connection while the store stays open, so it is the
  // store's next read that fails and not its opening.
  Run("DROP TABLE Settings_PolicyManagement");
  Run("DROP TABLE Settings_UsersList");
  // Both grids are built before the loop body runs for the first time, and the temporary list
  // lives until the loop ends.
  for (const GridRows& failed : {BuildPolicyRows(store_), BuildUserRows(store_)}) {
    EXPECT_TRUE(failed.readFailed);
    EXPECT_TRUE(failed.showError);
    EXPECT_FALSE(failed.errorText.empty());
    EXPECT_TRUE(failed.rows.empty());
  }
}

TEST_F(GridRowsTest, PoliciesShowBuiltInNamesAndIncludeImages) {
  const GridRows policies = BuildPolicyRows(store_);
  ASSERT_FALSE(policies.readFailed);
  // A new database already holds three policies. The checks below take the one at index 1, so a
  // change in the seeded policies or in their order shows up here.
  ASSERT_EQ(policies.rows.size(), 3u);
  const GridRow& shares = policies.rows[1];
  EXPECT_EQ(shares.cells[0], "Audit Shares Only");
  EXPECT_EQ(shares.cells[1], "Shared Objects Only");
  EXPECT_EQ(shares.cells[3], "Default Monitoring Time List");
  EXPECT_EQ(shares.cells[4], "Default Drive List");
  EXPECT_EQ(shares.cells[10], "0");
  // There is one entry for each of the eleven cells, and -1 stands for a cell without an image.
  // Cells 4 to 9 belong to the lists of the policy, and image 4 marks a list that is included.
  EXPECT_EQ(shares.images, (std::vector<int>{19, 11, -1, -1, 4, 4, 4, 4, 4, 4, -1}));

  // Stored in capitals, shown as the built-in; an excluded list shows image 5.
  Run("UPDATE Settings_PolicyManagement SET Policy_Name = 'AUDIT SHARES ONLY' WHERE Policy_Name = 'Audit Shares Only'");
  // This must run before the next update. It picks its row by the old spelling and by List_Type 1,
  // and sets the status and the new name in one go. The update after it then renames the remaining
  // rows of the policy.
  Run("UPDATE Settings_AttributeStatus SET Policy_Name = 'AUDIT SHARES ONLY', Status = 'Exclude' "
      "WHERE Policy_Name = 'Audit Shares Only' AND List_Type = 1");
  Run("UPDATE Settings_AttributeStatus SET Policy_Name = 'AUDIT SHARES ONLY' WHERE Policy_Name = 'Audit Shares Only'");
  const GridRows renamed = BuildPolicyRows(store_);
  // The policy keeps its place at index 1 under the new spelling, and no second row appears for
  // the built-in name.
  ASSERT_EQ(renamed.rows.size(), 3u);
  const GridRow& row = renamed.rows[1];
  EXPECT_EQ(row.cells[0], "Audit Shares Only");
  EXPECT_EQ(row.images[4], 5);  // drive list excluded
  EXPECT_EQ(row.images[5], 4);
}

TEST_F(GridRowsTest, RulesUsersGroupsAndSimpleGrids) {
  // The group name is given in lower case on purpose: the grid shows it as "All File Server
  // Group". The users mode 3 appears as the text "Exclude User".
  ST_RULE_INFO rule;
  rule.ruleName = "r1";
  rule.fileServers = "default file server group";
  rule.usersMode = 3;
  rule.policyMode = 2;
  rule.policyName = "Audit All";
  rule.alertStatus = 1;
  rule.ruleStatus = 0;
  ASSERT_TRUE(store_.AddRule(rule));
  const GridRows rules = BuildRuleRows(store_);
  ASSERT_EQ(rules.rows.size(), 1u);
  EXPECT_EQ(rules.rows[0].cells,
            (Cells{"1", "2", "3", "4", "r1", "All File Server Group", "Exclude User", "Audit All", "1"}));
  // Only the first four cells carry images; the five text cells after them have -1.
  EXPECT_EQ(rules.rows[0].images, (std::vector<int>{1, 4, 2, 3, -1, -1, -1, -1, -1}));

  // The last three arguments are parallel lists, so entry 1 is the user "o'brien" of kind "User"
  // in domain "CORP". Each user becomes a row, and the group label, with its user count and
  // policy, goes with the rows.
  ASSERT_TRUE(store_.SaveUserGroup("admins", "Audit All", "the admins", {"alice", "o'brien"}, {"User", "User"},
                                   {"CORP", "CORP"}));
  const GridRows groups = BuildUserGroupRows(store_);
  ASSERT_EQ(groups.rows.size(), 2u);
  EXPECT_EQ(groups.rows[0].cells[0], "admins (Users: 2, Policy: Audit All)");
  EXPECT_EQ(groups.rows[1].cells[1], "o'brien");
  EXPECT_EQ(groups.rows[1].cells[2], "CORP");
  EXPECT_EQ(groups.rows[1].cells[5], "the admins");
  // The users were saved only as members of the group, yet the user grid lists both of them.
  EXPECT_EQ(CellsOf(BuildUserRows(store_)).size(), 2u);

  // The fourth argument is stored but has no column in this grid, so three cells are expected for
  // four values.
  ASSERT_TRUE(store_.SaveQuery("q1", "subject", "desc", "value"));
  EXPECT_EQ(CellsOf(BuildQueryRows(store_)), (std::vector<Cells>{{"q1", "subject", "desc"}}));
  ASSERT_TRUE(store_.SaveBackupEntry("b1", "/srv/b", "02/03/2026 09:05:07"));
  EXPECT_EQ(CellsOf(BuildBackupRows(store_)), (std::vector<Cells>{{"b1", "/srv/b", "02/03/2026 09:05:07"}}));
  // The save takes the description before the number, while the grid shows the number before the
  // description.
  ASSERT_TRUE(store_.SaveSmsRecipient("sms1", "desc", "+4412345"));
  EXPECT_EQ(CellsOf(BuildSmsRecipientRows(store_)), (std::vector<Cells>{{"sms1", "+4412345", "desc"}}));
  EXPECT_EQ(CellsOf(BuildAuditListRows(store_)).size(), 3u);
  EXPECT_EQ(BuildAuditListRows(store_).rows[0].images, (std::vector<int>{11}));
  EXPECT_EQ(CellsOf(BuildMonitoringTimeRows(store_)),
            (std::vector<Cells>{{"Default Monitoring Time List", "Always", "Always"}}));
}

TEST_F(GridRowsTest, AgentRowsFromHostsList) {
  // Names and domains are matched by position. "srv1" and "srv10" share a beginning so that a
  // lookup by prefix would be noticed, and "srv10" is never updated, so its row shows what a newly
  // added host looks like.
  ASSERT_TRUE(store_.AddHosts({"win1", "filer1", "srv1", "srv10"}, {"CORP", "CORP", "CORP", "CORP"}));
  // No rule exists in this database, which is why audit code 1 shows "No rule applied". The 1900
  // date stands for no update and appears as "NULL".
  ASSERT_TRUE(store_.UpdateHost("win1", "CORP", 1, 1, "", "", "Jan 1 1900 12:00am"));
  ASSERT_TRUE(store_.UpdateHost("filer1", "CORP", 4, 0, "", "", "02/03/2026 09:05:07"));
  // The host information changes the wording for filer1. Code 4 reads "File\Agent Server: Logon
  // Failure" for host type 1, but "File Server Logon Failure" for host type -1, as the status
  // table further down shows.
  ASSERT_TRUE(store_.SaveAgentHostInfo("filer1", 1, "agentsys", 0, "CORP\\svc", "pw", ""));
  ASSERT_TRUE(store_.UpdateHost("srv1", "CORP", 3, 3, "", "", ""));
  const GridRows agents = BuildAgentRows(store_);
  // The rows that stand for every server in rules are not file servers.
  EXPECT_EQ(CellsOf(agents),
            (std::vector<Cells>{
                {"win1", "CORP", "Installed", "Auditing Started (No rule applied)", "NULL"},
                {"filer1", "CORP", "File\\Agent Server: Logon Failure", "Auditing Stopped", "02/03/2026 09:05:07"},
                {"srv1", "CORP", "Installed Via Foreign Server", "Auditing Stopped", ""},
                {"srv10", "CORP", "Not Installed", "Auditing Stopped", ""}}));
  EXPECT_EQ(agents.rows[0].images, (std::vector<int>{2, -1, -1, -1, -1}));
  EXPECT_EQ(agents.rows[1].images[0], 1);
  EXPECT_EQ(agents.rows[2].images[0], 0);

  GridRow one;
  // The lookup ignores case but needs the whole name: "SRV1" finds "srv1", while "srv" finds
  // nothing. A row that stands for every server cannot be fetched this way either.
  ASSERT_TRUE(BuildAgentRowFor(store_, "SRV1", one));
  EXPECT_EQ(one.cells[0], "srv1");
  EXPECT_FALSE(BuildAgentRowFor(store_, "srv", one));
  EXPECT_FALSE(BuildAgentRowFor(store_, "Any File Server", one));

  StringArray names, domains;
  ASSERT_TRUE(ConfiguredFileServers(store_, names, domains));
  EXPECT_EQ(names, (StringArray{"win1", "filer1", "srv1", "srv10"}));
}

TEST(AgentStatusText, OneTable) {
  // Each case feeds two functions: the text depends on the installed code and the host type, the
  // image on the installed code and the audit code. The codes are strings, while the host type is
  // a number.
  struct Case {
    const char* installed;
    const char* audit;
    int hostType;
    const char* agentText;
    int image;
  };
  // Code 1 keeps its text for both audit codes but changes its image, 2 when auditing and 3 when
  // not. Codes 2, 4 and 6 have two wordings: host type 1 gives the combined file and agent text,
  // and 0 or -1 gives the text for a file server alone.
  const Case cases[] = {
      {"0", "0", 0, "Not Installed", 1},
      {"1", "1", 0, "Installed", 2},
      {"1", "0", 0, "Installed", 3},
      {"2", "0", 1, "File or Agent Server are Unavailable or Access Denied", 1},
      {"2", "0", 0, "File Server Unavailable or Access Denied", 1},
      {"3", "3", 0, "Installed Via Foreign Server", 0},
      {"4", "0", 1, "File\\Agent Server: Logon Failure", 1},
      {"4", "0", -1, "File Server Logon Failure", 1},
      {"5", "0", 0, "Invalid Domain/Workgroup", 1},
      {"6", "0", 1, "File\\Agent Server IP may be Conflict", 1},
      {"6", "0", 0, "File Server IP Conflict", 1},
      {"7", "1", 0,
       "Installed (Old version of agent already installed on selected file server. Please uninstall and reinstall.)",
       2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AgentStatusText(c.installed, c.hostType), c.agentText) << c.installed << "/" << c.hostType;
    EXPECT_EQ(AgentStatusImage(c.installed, c.audit), c.image) << c.installed << "/" << c.audit;
  }
  EXPECT_EQ(AuditStatusText("0", true), "Auditing Stopped");
  // Audit code 3 is shown as stopped, just like 0. The flag matters for code 1, where false adds
  // the remark about the missing rule.
  EXPECT_EQ(AuditStatusText("3", true), "Auditing Stopped");
  EXPECT_EQ(AuditStatusText("1", true), "Auditing Started");
  EXPECT_EQ(AuditStatusText("1", false), "Auditing Started (No rule applied)");
  // Two spellings of a 1900 date, one of them in capitals, both count as no update. Another date
  // passes through unchanged.
  EXPECT_EQ(LastUpdateText("JAN 1 1900 12:00AM"), "NULL");
  EXPECT_EQ(LastUpdateText("12/31/1900"), "NULL");
  EXPECT_EQ(LastUpdateText("02/03/2026"), "02/03/2026");
  EXPECT_EQ(StatusCodesForProbe(113).installed, 1);
  EXPECT_EQ(StatusCodesForProbe(122).audit, 3);
  EXPECT_EQ(StatusCodesForProbe(127).audit, 1);
  // A probe result without an entry falls back to installed code 0, which the table above words as
  // "Not Installed".
  EXPECT_EQ(StatusCodesForProbe(999).installed, 0);
}
