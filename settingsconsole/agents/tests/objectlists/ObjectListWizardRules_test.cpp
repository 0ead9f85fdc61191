// The object-list wizard's decisions on real settings files: result texts
// from the member lists, the excluded-drive check, the summary sentences,
// the copy under a new name, Cancel's clean-up (also when the use check
// cannot read), the monitoring-time row and the new-name check.
#include <gtest/gtest.h>

#include "settingsconsole/agents/ObjectListWizardRules.h"
#include "settingsstore/tests/StoreFixture.h"

namespace {

using namespace objectlist;

class ObjectListWizardRulesTest : public StoreTest {
 protected:
  WizardTexts NewTexts(const std::string& name) {
    WizardTexts texts{};
    texts[kName] = name;
    return texts;
  }
  bool HasDriveList(const std::string& name) {
    return One("SELECT count(*) FROM Settings_DriveList WHERE List_Name = '" + name + "'") != "0";
  }
};

TEST_F(ObjectListWizardRulesTest, ResultsTakeOwnListsDefaultsForAllTextsAndKeepUnreadKinds) {
  ASSERT_TRUE(store_.SaveDriveList("docsdrivelist", "-", {"C:", "D:"}));
  ASSERT_TRUE(store_.SaveDirectoryList("docsdirectorylist", "-", {"All Directories"}));
  ASSERT_TRUE(store_.SaveEventList("docseventlist", "-", {"All Events"}, {"All Events"}));
  WizardTexts texts = NewTexts("Docs");
  TakeMemberResults(store_, texts);
  EXPECT_EQ(texts[kDriveList], "docsdrivelist");
  EXPECT_EQ(texts[kDirectoryList], "Default Directory List");
  EXPECT_EQ(texts[kFileNameList], "Default File Name List");
  EXPECT_EQ(texts[kProcessList], "Default Process List");
  EXPECT_EQ(texts[kFileTypeList], "Default File Type List");
  EXPECT_EQ(texts[kEventList], "Default Event List");
  for (std::size_t k = kFileNameStatus; k < kTextCount; ++k) EXPECT_EQ(texts[k], "Include") << k;

  ASSERT_TRUE(store_.SaveEventList("docseventlist", "-", {"Read"}, {}));
  TakeMemberResults(store_, texts);
  EXPECT_EQ(texts[kEventList], "docseventlist");

  // A kind whose read fails keeps what it had.
  Run("ALTER TABLE Settings_DriveList RENAME TO Settings_DriveList_gone");
  Run("ALTER TABLE Settings_Drives RENAME TO Settings_Drives_gone");
  WizardTexts kept = NewTexts("Docs");
  kept[kDriveList] = "preset";
  kept[kDriveStatus] = "Exclude";
  TakeMemberResults(store_, kept);
  EXPECT_EQ(kept[kDriveList], "preset");
  EXPECT_EQ(kept[kDriveStatus], "Exclude");
}

TEST_F(ObjectListWizardRulesTest, ExcludedDriveConflictTable) {
  struct Case {
    StringArray drives, directories;
    bool conflict;
  };
  const Case cases[] = {
      {{"C:"}, {"C:\\Data"}, true},
      {{"c:"}, {"D:\\x", "C:\\Data"}, true},
      {{"C:"}, {"D:\\Data"}, false},
      {{"C:"}, {"C\\Data"}, false},  // part shorter than two characters
      {{"C:"}, {"C:"}, false},       // no backslash
      {{}, {"C:\\Data"}, false},
      {{"C:"}, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExcludedDriveConflict(c.drives, c.directories), c.conflict)
        << (c.directories.empty() ? "" : c.directories.back());
  }
}

TEST_F(ObjectListWizardRulesTest, SummarySentences) {
  EXPECT_EQ(SummarySentence(1, 0, 0, 0, 0),
            "All type of access to \"Selected drive's all directories and files\" by all processes will be audited.");
  EXPECT_EQ(SummarySentence(0, 0, 2, 0, 0), SummarySentence(2, 0, 0, 0, 0));
  EXPECT_EQ(SummarySentence(0, 0, 0, 0, 2),
            "All type of access excluding selected ones to \"All Files, Drives, Directories\" by all Process ones "
            "will be audited.");
  // Composed ones.
  EXPECT_EQ(SummarySentence(2, 1, 0, 1, 1),
            "Selected type of access to Selected drive's, selected directories, all files, excluding the selected "
            "ones by selected processes.");
  EXPECT_EQ(SummarySentence(0, 0, 2, 2, 0),
            "All type of access to All drive, all Directories, Selected files, excluding the selected ones by all "
            "Process excluding selected ones will be audited.");
  EXPECT_EQ(SummarySentence(0, 0, 0, 0, 0),
            "All type of access to All drive, all Directories, all files, by all processes will be audited.");
}

TEST_F(ObjectListWizardRulesTest, CopyMemberListsUnderTheNewLowerCaseName) {
  ASSERT_TRUE(store_.SaveDriveList("docsdrivelist", "-", {"C:"}));
  ASSERT_TRUE(store_.SaveFileNameList("docsfilenamelist", "-", {"*.doc"}));
  ASSERT_TRUE(store_.SaveEventList("docseventlist", "-", {"Read"}, {"Delete"}));
  ASSERT_TRUE(CopyMemberLists(store_, "Docs", "Docs2")) << store_.GetErrorText();
  StringArray items, folders;
  ASSERT_TRUE(store_.GetDriveListItems("docs2drivelist", items));
  EXPECT_EQ(items, StringArray{"C:"});
  items.clear();
  ASSERT_TRUE(store_.GetFileNameListItems("docs2filenamelist", items));
  EXPECT_EQ(items, StringArray{"*.doc"});
  items.clear();
  ASSERT_TRUE(store_.GetEventListItems("docs2eventlist", items, folders));
  EXPECT_EQ(items, StringArray{"Read"});
  EXPECT_EQ(folders, StringArray{"Delete"});
  EXPECT_EQ(One("SELECT Description FROM Settings_DriveList WHERE List_Name = 'docs2drivelist'"), "Desc");
}

TEST_F(ObjectListWizardRulesTest, CancelKeepsListsARuleUsesAndListsWhoseUseCannotBeChecked) {
  for (const char* base : {"docs", "other"}) {
    ASSERT_TRUE(store_.SaveDriveList(std::string(base) + "drivelist", "-", {"C:"}));
    ASSERT_TRUE(store_.SaveFileNameList(std::string(base) + "filenamelist", "-", {"*.doc"}));
    ASSERT_TRUE(store_.SaveProcessList(std::string(base) + "processlist", "-", {"a.exe"}));
  }
  Run("INSERT INTO Settings_Rules (Policy_ID, Rule_Name, Driver_List) VALUES (1, 'R', 'docsdrivelist')");
  RemoveUnusedMemberLists(store_, "Docs", true);
  EXPECT_TRUE(HasDriveList("docsdrivelist"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_ProcessList WHERE List_Name = 'docsprocesslist'"), "0");
  EXPECT_EQ(One("SELECT count(*) FROM Settings_FileNameList WHERE List_Name = 'docsfilenamelist'"), "0");

  // The use query fails: nothing is deleted.
  Run("ALTER TABLE Settings_Rules RENAME TO Settings_Rules_gone");
  RemoveUnusedMemberLists(store_, "Other", true);
  EXPECT_TRUE(HasDriveList("otherdrivelist"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_FileNameList WHERE List_Name = 'otherfilenamelist'"), "1");
  EXPECT_EQ(One("SELECT count(*) FROM Settings_ProcessList WHERE List_Name = 'otherprocesslist'"), "1");
}

TEST_F(ObjectListWizardRulesTest, MonitoringTimeRowsAndRefusals) {
  lists::ScheduleFields fields{};
  lists::ScheduleChoice weekly;
  weekly.type = lists::ScheduleType::Weekly;
  weekly.start = QTime(9, 0);
  weekly.end = QTime(17, 30);
  weekly.days[0] = weekly.days[4] = true;
  MonitoringTimeOutcome out = FinishMonitoringTime(store_, "Docs", weekly, fields);
  ASSERT_TRUE(out.refusal.empty() && out.saveError.empty()) << out.refusal << out.saveError;
  EXPECT_TRUE(out.stored);
  EXPECT_EQ(out.resultList, "docsmonitoringtimelist");
  EXPECT_EQ(Rows("SELECT List_Name, Type, Start_Time, End_Time, Weekly_Week_Details, Month_Details, Month_Type, "
                 "Month_Set_Day, Month_Set_Week_Day, One_Time_Date FROM Settings_MonitoringTimeList WHERE List_Name = "
                 "'docsmonitoringtimelist'"),
            (std::vector<std::vector<std::string>>{{"docsmonitoringtimelist", "Weekly", "09:00:00", "17:30:00",
                                                    "Monday,Friday", "-", "-", "-", "-", "-"}}));

  lists::ScheduleChoice monthly = weekly;
  monthly.type = lists::ScheduleType::Monthly;
  monthly.months[0] = monthly.months[9] = true;
  monthly.day = 15;
  out = FinishMonitoringTime(store_, "Docs", monthly, fields);
  ASSERT_TRUE(out.stored) << out.refusal << out.saveError;
  EXPECT_EQ(Rows("SELECT Weekly_Week_Details, Month_Details, Month_Type, Month_Set_Day, Month_Set_Week_Day, "
                 "One_Time_Date FROM Settings_MonitoringTimeList WHERE List_Name = 'docsmonitoringtimelist'"),
            (std::vector<std::vector<std::string>>{{"-", "Jan,oct", "Set Day", "15", "-", "-"}}));

  lists::ScheduleChoice lastSunday = monthly;
  lastSunday.setDay = false;
  lastSunday.ordinal = 4;
  lastSunday.weekDay = 6;
  out = FinishMonitoringTime(store_, "Docs", lastSunday, fields);
  ASSERT_TRUE(out.stored) << out.refusal << out.saveError;
  EXPECT_EQ(Rows("SELECT Month_Type, Month_Set_Day, Month_Set_Week_Day FROM Settings_MonitoringTimeList WHERE "
                 "List_Name = 'docsmonitoringtimelist'"),
            (std::vector<std::vector<std::string>>{{"Set Weekday", "-", "Last-Sunday"}}));

  lists::ScheduleChoice always;
  out = FinishMonitoringTime(store_, "Other", always, fields);
  EXPECT_FALSE(out.stored);
  EXPECT_EQ(out.resultList, "Default Monitoring Time List");

  lists::ScheduleChoice once = weekly;
  once.type = lists::ScheduleType::OneTime;
  once.end = once.start;
  EXPECT_EQ(FinishMonitoringTime(store_, "Docs", once, fields).refusal, "Start and End Time cannot be same.");
  lists::ScheduleChoice noDays = weekly;
  noDays.days = {};
  EXPECT_EQ(FinishMonitoringTime(store_, "Docs", noDays, fields).refusal,
            "Please select week day(s) or click cancel to exit.");

  // A refused row is reported, not counted as stored.
  RefuseInsert("Settings_MonitoringTimeList", "List_Name", "failmonitoringtimelist");
  out = FinishMonitoringTime(store_, "Fail", weekly, fields);
  EXPECT_FALSE(out.stored);
  EXPECT_FALSE(out.saveError.empty());
}

TEST_F(ObjectListWizardRulesTest, NewNameRefusesBlanksAndRuleNamesOfPoliciesInAnyCase) {
  ST_POLICY_INFO policy;
  policy.name = "P1";
  policy.arrays[ST_POLICY_INFO::kObjectLists] = {"Finance"};
  for (std::size_t k = 1; k <= 7; ++k) policy.arrays[k] = {"x"};
  for (std::size_t k = 8; k <= 14; ++k) policy.arrays[k] = {"Include"};
  ASSERT_TRUE(store_.SavePolicy(policy)) << store_.GetErrorText();

  EXPECT_EQ(CheckNewObjectListName(store_, "   ").refusal, "Please enter a valid object list name.");
  EXPECT_EQ(CheckNewObjectListName(store_, " fINANCE ").refusal,
            "Policy Rule name already exists. Please enter different name.");
  const NewNameCheck ok = CheckNewObjectListName(store_, "  Finance 2 ");
  EXPECT_TRUE(ok.refusal.empty() && ok.storeError.empty());
  EXPECT_EQ(ok.name, "Finance 2");

  Run("ALTER TABLE Settings_PolicyManagement RENAME TO Settings_Policy_gone");
  const NewNameCheck failed = CheckNewObjectListName(store_, "New");
  EXPECT_FALSE(failed.storeError.empty());
  EXPECT_TRUE(failed.name.empty());
}

}  // namespace
