// The policy editor's session on a real settings file, saved through the
// main frame's policy save: the lists it makes, what OK stores, refuses and
// undoes, and what Cancel leaves.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/DbSQLite.h"
#include "settingsconsole/rules/PolicyEditorSession.h"
#include "settingsconsole/shell/PolicySaves.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using rules::CPolicyEditorSession;
using rules::PolicyGroupChoice;
using Table = std::vector<std::vector<std::string>>;
using Strings = std::vector<std::string>;

// The main frame as the policy save sees it: messages and steps recorded.
class Frame : public console::ISaveFrame {
 public:
  explicit Frame(CSettingDBManagement& store) : store_(store) {}
  CSettingDBManagement& Store() override { return store_; }
  void ShowMessage(console::ISettingsDialog*, const std::string& text, const std::string& caption,
                   console::MessageIcon) override {
    messages.push_back(caption + "|" + text);
  }
  bool AskYesNo(console::ISettingsDialog*, const std::string&, const std::string&) override { return true; }
  bool ConfirmBlockedUsers(console::ISettingsDialog*, int, const StringArray&, const StringArray&) override {
    return true;
  }
  void RefreshGrid(console::SaveGrid) override { steps.push_back("refresh"); }
  void ShowAgentUpdateNotice() override { steps.push_back("notice"); }
  void ReloadActiveView() override { steps.push_back("reload"); }
  void LogActivity(const std::string& action, const std::string& item) override {
    steps.push_back(action + "|" + item);
  }
  void AlertSettingsChanged() override { steps.push_back("marker"); }

  Strings messages, steps;

 private:
  CSettingDBManagement& store_;
};

// The editor as the save sees it: the values its OK hands over.
class Editor : public console::ISettingsDialog {
 public:
  Editor(CPolicyEditorSession& session, rules::PolicySavePlan plan) : session_(session), plan_(std::move(plan)) {}
  void SetValues(const console::DialogValues&) override {}
  console::DialogValues GetValues() const override {
    console::PolicyDialogValues values;
    values.policy = plan_.policy;
    values.storeLists = [this](CSettingDBManagement&, std::string& refusal) {
      return session_.StoreLists(plan_, refusal);
    };
    return values;
  }
  void SetModifyFlag(int flag) override { flag_ = flag; }
  int ModifyFlag() const override { return flag_; }
  int RunModal() override { return console::kIdOk; }

 private:
  CPolicyEditorSession& session_;
  rules::PolicySavePlan plan_;
  int flag_ = 0;
};

class PolicyEditorSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "policyeditor_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "FSDB.db").string();
    ASSERT_TRUE(CreateSettingsDatabase(path_).ok());
    ASSERT_TRUE(store_.OpenDatabase(path_));
    ASSERT_TRUE(peek_.Open(path_));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Table Rows(const std::string& sql) {
    Table rows;
    EXPECT_TRUE(peek_.ExecuteWithRows(sql, rows)) << sql << ": " << peek_.GetLastError();
    return rows;
  }
  Strings Column(const std::string& sql) {
    Strings out;
    for (const auto& row : Rows(sql)) out.push_back(row.empty() ? std::string() : row[0]);
    return out;
  }
  // What `sqlite3 .dump` prints for the settings file.
  std::string Dump() {
    std::string out;
    if (FILE* pipe = ::popen(("sqlite3 '" + path_ + "' .dump").c_str(), "r")) {
      char buffer[4096];
      size_t n = 0;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
      ::pclose(pipe);
    }
    EXPECT_NE(out.find("CREATE TABLE Settings_RuleList"), std::string::npos);
    return out;
  }
  void Inject(const std::string& when) {
    ASSERT_TRUE(peek_.ExecuteDirect("CREATE TRIGGER injected " + when +
                                    " BEGIN SELECT RAISE(ABORT, 'injected failure'); END"))
        << peek_.GetLastError();
  }

  // OK of the session: its plan stored through the main frame's policy save.
  int Ok(CPolicyEditorSession& session, const std::string& name, const std::vector<PolicyGroupChoice>& choices = {},
         int modify = 0) {
    Editor editor(session, session.PlanSave(name, "", choices));
    editor.SetModifyFlag(modify);
    return console::SavePolicy(frame_, editor);
  }

  // The stored policy's Settings_Rules row.
  Table RulesRow(const std::string& policy) {
    return Rows(
        "SELECT r.Rule_Name, r.File_Type_List, r.File_Name_List, r.Process_List, r.Monitoring_Time_List, "
        "r.Driver_List, r.Directory_List, r.Event_List FROM Settings_Rules r JOIN Settings_PolicyManagement p ON "
        "p.Policy_ID = r.Policy_ID WHERE p.Policy_Name = '" + policy + "'");
  }
  Strings Directories(const std::string& list) {
    StringArray items;
    EXPECT_TRUE(store_.GetDirectoryListItems(list, items));
    return items;
  }
  // A policy made by the editor: "Finance" typed, with directories and processes.
  void StoreFinance(const std::string& typed) {
    CPolicyEditorSession session(store_);
    ASSERT_TRUE(session.OpenNew());
    ASSERT_TRUE(store_.SaveDirectoryList("tmpprnameobjectlistdirectorylist", "", {"D:\\Finance", "C:\\Board"}));
    ASSERT_TRUE(store_.SaveProcessList("tmpprnameobjectlistprocesslist", "", {"excel.exe"}));
    ASSERT_EQ(Ok(session, typed), 1);
    ASSERT_TRUE(frame_.messages.empty()) << frame_.messages.front();
  }
  CPolicyEditorSession Loaded(const std::string& name) {
    ST_POLICY_INFO policy;
    policy.name = name;
    EXPECT_TRUE(policy.LoadRules(store_)) << store_.GetErrorText();
    CPolicyEditorSession session(store_);
    session.LoadPolicy(policy);
    return session;
  }

  std::filesystem::path dir_;
  std::string path_;
  CSettingDBManagement store_;
  CDbSQLite peek_;
  Frame frame_{store_};
};

TEST_F(PolicyEditorSessionTest, FinanceWithTwoDirectoriesIsStoredUnderItsOwnNames) {
  CPolicyEditorSession session(store_);
  ASSERT_TRUE(session.OpenNew());
  EXPECT_EQ(session.Base(), "TmpPRNameObjectList");
  // The directory editor stores what the administrator added under the working name.
  const rules::MemberListCommand add = session.EditCommand(rules::PolicyListKind::Directory, {});
  EXPECT_EQ(add.listName, "tmpprnameobjectlistdirectorylist");
  EXPECT_EQ(add.viewId, 9);
  EXPECT_EQ(add.commandId, 141);
  ASSERT_TRUE(store_.SaveDirectoryList("tmpprnameobjectlistdirectorylist", "", {"D:\\Finance", "C:\\Board"}));
  const auto rows = session.GridRows(session.Base());
  EXPECT_EQ(rows, (std::vector<rules::PolicyGridRow>{{"Directories", "D:\\Finance"}, {"Directories", "C:\\Board"}}));
  EXPECT_EQ(session.EditCommand(rules::PolicyListKind::Directory, rows).commandId, 142);

  ASSERT_EQ(Ok(session, "Finance", {{"Directories", false, true}}), 1);
  EXPECT_TRUE(frame_.messages.empty());
  EXPECT_EQ(frame_.steps, (Strings{"Policy added|finance", "refresh", "notice"}));
  EXPECT_EQ(RulesRow("finance"),
            (Table{{"FinanceObjectList", "Default File Type List", "Default File Name List", "Default Process List",
                    "Default Monitoring Time List", "Default Drive List", "financeobjectlistdirectorylist",
                    "Default Event List"}}));
  EXPECT_EQ(Rows("SELECT Rule_Name, File_Type_List, File_Name_List, Process_List, Monitoring_Time_List, "
                 "Driver_List, Directory_List, Event_List FROM Settings_RuleList WHERE Rule_Name = "
                 "'FinanceObjectList'"),
            RulesRow("finance"));
  // Every kind included but the directories the administrator excluded.
  EXPECT_EQ(Rows("SELECT List_Type, Status FROM Settings_AttributeStatus WHERE Policy_Name = 'finance' ORDER BY "
                 "List_Type"),
            (Table{{"0", "Include"}, {"1", "Include"}, {"2", "Exclude"}, {"3", "Include"}, {"4", "Include"},
                   {"5", "Include"}, {"6", "Include"}}));
  EXPECT_EQ(Directories("financeobjectlistdirectorylist"), (Strings{"D:\\Finance", "C:\\Board"}));
  EXPECT_TRUE(Column("SELECT List_Name FROM Settings_DirectoryList WHERE List_Name LIKE 'tmppr%'").empty());
}

TEST_F(PolicyEditorSessionTest, AllEntriesAndAlwaysCountAsTheDefaultLists) {
  CPolicyEditorSession session(store_);
  ASSERT_TRUE(store_.SaveDirectoryList("tmpprnameobjectlistdirectorylist", "", {"all directories"}));
  ASSERT_TRUE(store_.SaveEventList("tmpprnameobjectlisteventlist", "", {"All Events"}, {"All Events"}));
  ASSERT_TRUE(store_.SaveFileNameList("tmpprnameobjectlistfilenamelist", "", {"*.xls"}));
  ST_MONITORING_TIME_INFO always;
  always.values = {"tmpprnameobjectlistmonitoringtimelist", "-", "Always", "-", "-", "-", "-", "-", "-", "-", "-"};
  ASSERT_TRUE(always.Save(store_)) << store_.GetErrorText();

  const rules::PolicySavePlan plan = session.PlanSave("Board", "", {});
  const ST_POLICY_INFO& p = plan.policy;
  EXPECT_EQ(p.arrays[ST_POLICY_INFO::kObjectLists], Strings{"BoardObjectList"});
  EXPECT_EQ(p.arrays[ST_POLICY_INFO::kDirectoryLists], Strings{"Default Directory List"});
  EXPECT_EQ(p.arrays[ST_POLICY_INFO::kEventLists], Strings{"Default Event List"});
  EXPECT_EQ(p.arrays[ST_POLICY_INFO::kMonitoringTimeLists], Strings{"Default Monitoring Time List"});
  EXPECT_EQ(p.arrays[ST_POLICY_INFO::kFileNameLists], Strings{"boardobjectlistfilenamelist"});
  EXPECT_TRUE(p.arrays[ST_POLICY_INFO::kMonitoringTimeStatus].empty());
  ASSERT_EQ(plan.renames.size(), 1u);
  EXPECT_EQ(plan.renames[0].from, "tmpprnameobjectlistfilenamelist");
  EXPECT_EQ(plan.renames[0].to, "boardobjectlistfilenamelist");

  // Only one of the event lists starting with "All Events" makes it the policy's own.
  ASSERT_TRUE(store_.SaveEventList("tmpprnameobjectlisteventlist", "", {"All Events"}, {"Delete"}));
  EXPECT_EQ(session.PlanSave("Board", "", {}).policy.arrays[ST_POLICY_INFO::kEventLists],
            Strings{"boardobjectlisteventlist"});
  EXPECT_EQ(session.GridRows(session.Base()).back().entry, "Always");
}

TEST_F(PolicyEditorSessionTest, RefusedNamesChangeNothing) {
  StoreFinance("Finance");
  // An object list the object-list wizard made, with its own lists.
  ST_OBJECT_LIST_INFO wizard{"AuditObjectList", "Default File Type List", "Default File Name List",
                             "Default Process List", "Default Monitoring Time List", "Default Drive List",
                             "auditobjectlistdirectorylist", "Default Event List"};
  ASSERT_TRUE(wizard.Save(store_));
  ASSERT_TRUE(store_.SaveDirectoryList("auditobjectlistdirectorylist", "", {"E:\\Audit"}));
  // A member list under a policy's names that nobody's object list holds.
  ASSERT_TRUE(store_.SaveEventList("hrobjectlisteventlist", "", {"Delete"}, {}));

  CPolicyEditorSession session(store_);
  ASSERT_TRUE(session.OpenNew());
  ASSERT_TRUE(store_.SaveDirectoryList("tmpprnameobjectlistdirectorylist", "", {"D:\\Other"}));
  const std::string before = Dump();
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"FINANCE", "Add New Policy|Policy with specified name already exists."},
      {"audit all", "Add New Policy|Policy with specified name already exists."},
      {"Audit", "Add New Policy|Object list \"AuditObjectList\" already exists. Please enter different policy name."},
      {"hr", "Add New Policy|List \"hrobjectlisteventlist\" already exists. Please enter different policy name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_.messages.clear();
    frame_.steps.clear();
    EXPECT_EQ(Ok(session, c.name), 0);
    EXPECT_EQ(frame_.messages, Strings{c.message});
    EXPECT_TRUE(frame_.steps.empty());
    EXPECT_EQ(Dump(), before);
  }
  EXPECT_EQ(Directories("auditobjectlistdirectorylist"), Strings{"E:\\Audit"});
  // The same session stores under a free name afterwards.
  frame_.messages.clear();
  EXPECT_EQ(Ok(session, "Sales"), 1);
  EXPECT_EQ(Directories("salesobjectlistdirectorylist"), Strings{"D:\\Other"});
}

TEST_F(PolicyEditorSessionTest, AFailureMidOkRollsEverythingBack) {
  CPolicyEditorSession session(store_);
  ASSERT_TRUE(store_.SaveDirectoryList("tmpprnameobjectlistdirectorylist", "", {"D:\\Finance"}));
  ASSERT_TRUE(store_.SaveProcessList("tmpprnameobjectlistprocesslist", "", {"excel.exe"}));
  // The renames and the object list have run when the policy's states fail.
  Inject("BEFORE INSERT ON Settings_AttributeStatus");
  const std::string before = Dump();
  EXPECT_EQ(Ok(session, "Finance"), 1);
  ASSERT_EQ(frame_.messages.size(), 1u);
  EXPECT_NE(frame_.messages[0].find("injected failure"), std::string::npos) << frame_.messages[0];
  EXPECT_TRUE(frame_.steps.empty());
  EXPECT_EQ(Dump(), before);

  // A rename that fails stops the save before the policy too.
  ASSERT_TRUE(peek_.ExecuteDirect("DROP TRIGGER injected"));
  Inject("BEFORE UPDATE ON Settings_ProcessList");
  const std::string again = Dump();
  frame_.messages.clear();
  EXPECT_EQ(Ok(session, "Finance"), 1);
  ASSERT_EQ(frame_.messages.size(), 1u);
  EXPECT_EQ(Dump(), again);
}

TEST_F(PolicyEditorSessionTest, RenamesReportTheirResult) {
  ASSERT_TRUE(store_.SaveProcessList("old", "", {"a.exe"}));
  EXPECT_TRUE(store_.RenameList("old", "new", "ProcessList")) << store_.GetErrorText();
  StringArray items;
  ASSERT_TRUE(store_.GetProcessListItems("new", items));
  EXPECT_EQ(items, Strings{"a.exe"});
  EXPECT_FALSE(store_.RenameList("old", "newer", "ProcessList"));
  EXPECT_EQ(store_.GetErrorText(), "List not found: old");
  EXPECT_FALSE(store_.RenameList("new", "newer", "NoSuchList"));
  Inject("BEFORE UPDATE ON Settings_ProcessList");
  EXPECT_FALSE(store_.RenameList("new", "newer", "processlist"));
  EXPECT_EQ(store_.GetErrorText(), "injected failure");
  EXPECT_EQ(Column("SELECT List_Name FROM Settings_ProcessList WHERE List_Name LIKE 'new%'"), Strings{"new"});
}

TEST_F(PolicyEditorSessionTest, OpeningANewPolicyRemovesUnusedWorkingLists) {
  ASSERT_TRUE(store_.SaveDirectoryList("tmpprnameobjectlistdirectorylist", "", {"D:\\left"}));
  ASSERT_TRUE(store_.SaveDriveList("tmpprnameobjectlistdrivelist", "", {"C:"}));
  ASSERT_TRUE(store_.SaveEventList("tmpprnameobjectlisteventlist", "", {"Delete"}, {}));
  ST_OBJECT_LIST_INFO row{"TmpPRNameObjectList", "a", "b", "c", "d", "e", "f", "g"};
  ASSERT_TRUE(row.Save(store_));
  // A policy that took the working list keeps it.
  ST_POLICY_INFO user;
  user.name = "keeper";
  user.arrays[ST_POLICY_INFO::kObjectLists] = {"KeeperObjectList"};
  for (size_t k = 1; k <= 7; ++k) user.arrays[k] = {"Default"};
  user.arrays[ST_POLICY_INFO::kEventLists] = {"tmpprnameobjectlisteventlist"};
  for (size_t k = 8; k <= 14; ++k) user.arrays[k] = {"Include"};
  ASSERT_TRUE(store_.SavePolicy(user));

  CPolicyEditorSession session(store_);
  ASSERT_TRUE(session.OpenNew());
  EXPECT_TRUE(Column("SELECT List_Name FROM Settings_DirectoryList WHERE List_Name LIKE 'tmppr%'").empty());
  EXPECT_TRUE(Column("SELECT List_Name FROM Settings_DriveList WHERE List_Name LIKE 'tmppr%'").empty());
  EXPECT_EQ(Column("SELECT List_Name FROM Settings_EventList WHERE List_Name LIKE 'tmppr%'"),
            Strings{"tmpprnameobjectlisteventlist"});
  EXPECT_TRUE(Column("SELECT Rule_Name FROM Settings_RuleList WHERE Rule_Name = 'TmpPRNameObjectList'").empty());
  EXPECT_TRUE(session.GridRows(session.Base()).size() == 1u);
}

TEST_F(PolicyEditorSessionTest, CancellingANewPolicyLeavesTheStoreAsItWas) {
  CPolicyEditorSession session(store_);
  ASSERT_TRUE(session.OpenNew());
  const std::string before = Dump();
  ASSERT_TRUE(store_.SaveDirectoryList("tmpprnameobjectlistdirectorylist", "", {"D:\\x"}));
  ASSERT_TRUE(store_.SaveFileNameList("tmpprnameobjectlistfilenamelist", "", {"*.doc"}));
  ASSERT_TRUE(store_.SaveProcessList("tmpprnameobjectlistprocesslist", "", {"a.exe"}));
  ASSERT_TRUE(store_.SaveEventList("tmpprnameobjectlisteventlist", "", {"Delete"}, {"Create"}));
  ST_MONITORING_TIME_INFO daily;
  daily.values = {"tmpprnameobjectlistmonitoringtimelist", "-", "Daily", "08:00:00", "18:00:00", "-", "-", "-", "-",
                  "-", "-"};
  ASSERT_TRUE(daily.Save(store_)) << store_.GetErrorText();
  session.AddObjectListRow(session.Base(), {});
  ASSERT_TRUE(session.Cancel()) << store_.GetErrorText();
  EXPECT_EQ(Dump(), before);
}

TEST_F(PolicyEditorSessionTest, CancelledModifyRestoresTheListsAndKeepsTheObjectList) {
  for (const char* typed : {"Finance", "finance"}) {
    SCOPED_TRACE(typed);
    StoreFinance(typed);
    const std::string objectList = std::string(typed) + "ObjectList";
    EXPECT_EQ(RulesRow("finance")[0][0], objectList);
    const Table stored = RulesRow("finance");

    CPolicyEditorSession session = Loaded("finance");
    EXPECT_EQ(session.Base(), "financeObjectList");
    EXPECT_EQ(session.RemoveBase(), objectList);
    EXPECT_EQ(session.GridRows(session.Base()),
              (std::vector<rules::PolicyGridRow>{{"Directories", "D:\\Finance"},
                                                 {"Directories", "C:\\Board"},
                                                 {"File Masks", "All Files"},
                                                 {"Processes", "excel.exe"},
                                                 {"Events", "All Events"},
                                                 {"Monitoring Time", "Always"}}));
    // The administrator changes the directories, removes a process, adds file masks.
    ASSERT_TRUE(store_.SaveDirectoryList("financeobjectlistdirectorylist", "", {"Z:\\new"}));
    ASSERT_TRUE(session.RemoveEntry(session.RemoveBase(), rules::PolicyListKind::Process, "excel.exe"));
    ASSERT_TRUE(store_.SaveFileNameList("financeobjectlistfilenamelist", "", {"*.xls"}));
    ASSERT_TRUE(session.Cancel()) << store_.GetErrorText();

    EXPECT_EQ(Directories("financeobjectlistdirectorylist"), (Strings{"D:\\Finance", "C:\\Board"}));
    StringArray processes;
    ASSERT_TRUE(store_.GetProcessListItems("financeobjectlistprocesslist", processes));
    EXPECT_EQ(processes, Strings{"excel.exe"});
    EXPECT_TRUE(Column("SELECT List_Name FROM Settings_FileNameList WHERE List_Name LIKE 'finance%'").empty());
    EXPECT_EQ(Column("SELECT Rule_Name FROM Settings_RuleList WHERE Rule_Name = '" + objectList + "'"),
              Strings{objectList});
    EXPECT_EQ(RulesRow("finance"), stored);

    ASSERT_TRUE(store_.DeletePolicy("finance"));
    ASSERT_TRUE(store_.DeleteRuleListEntry(objectList));
    ASSERT_TRUE(store_.DeleteDirectoryList("financeobjectlistdirectorylist"));
    ASSERT_TRUE(store_.DeleteProcessList("financeobjectlistprocesslist"));
  }
}

TEST_F(PolicyEditorSessionTest, ModifyKeepsTheObjectListItHas) {
  StoreFinance("Finance");
  CPolicyEditorSession session = Loaded("finance");
  ASSERT_TRUE(store_.SaveFileNameList("financeobjectlistfilenamelist", "", {"*.xls"}));
  ASSERT_EQ(Ok(session, "finance", {}, 1), 1);
  EXPECT_TRUE(frame_.messages.empty()) << frame_.messages.front();
  EXPECT_EQ(Column("SELECT Rule_Name FROM Settings_RuleList WHERE Rule_Name LIKE 'finance%'"),
            Strings{"FinanceObjectList"});
  EXPECT_EQ(RulesRow("finance"),
            (Table{{"FinanceObjectList", "Default File Type List", "financeobjectlistfilenamelist",
                    "financeobjectlistprocesslist", "Default Monitoring Time List", "Default Drive List",
                    "financeobjectlistdirectorylist", "Default Event List"}}));
}

}  // namespace
