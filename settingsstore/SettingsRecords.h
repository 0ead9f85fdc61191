#pragma once
// The plain records through which the settings console's editors and the
// settings store pass policies, object lists, rules and monitoring times.
// Texts are UTF-8; "arrays" are vectors whose index i belongs together.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

class CSettingDBManagement;

using StringArray = std::vector<std::string>;

// One audit policy with its object lists. Index i of every array describes
// the i-th object list of the policy.
struct ST_POLICY_INFO {
  enum Array : std::size_t {
    kObjectLists = 0,  // Rule_Name of each object list
    // member list names by kind
    kFileTypeLists = 1,
    kFileNameLists = 2,
    kProcessLists = 3,
    kMonitoringTimeLists = 4,
    kDriveLists = 5,
    kDirectoryLists = 6,
    kEventLists = 7,
    // "Include" or "Exclude" of the member lists 1..7, same order
    kFileTypeStatus = 8,
    kFileNameStatus = 9,
    kProcessStatus = 10,
    kMonitoringTimeStatus = 11,  // not read by a save: the time list is always included
    kDriveStatus = 12,
    kDirectoryStatus = 13,
    kEventStatus = 14,
    kPriorities = 15,  // Priority_ID as text; filled by reading, ignored by a save
    kArrayCount = 16,
  };

  // Appends arrays 0..7 and 15 from the policy's object lists and replaces
  // arrays 8..14 with their states ("" where a state row is missing). False,
  // with the store's error text emptied, when no object list was read.
  bool LoadRules(CSettingDBManagement& store);

  std::string name;
  std::string description;
  std::array<StringArray, kArrayCount> arrays;
};

// One object list of the catalogue: its name and the names of its seven
// member lists, in the column order of Settings_RuleList.
struct ST_OBJECT_LIST_INFO {
  // Replaces the catalogue entry of this name; it gets a new Rule_ID.
  bool Save(CSettingDBManagement& store) const;

  std::string name;
  std::string fileTypeList;
  std::string fileNameList;
  std::string processList;
  std::string monitoringTimeList;
  std::string driveList;
  std::string directoryList;
  std::string eventList;
};

// Columns 1..11 of Settings_MonitoringTimeList, in table order.
enum MonitoringTimeColumn : std::size_t {
  kMtListName = 0,
  kMtDescription,
  kMtType,             // "Always", "Daily", "Weekly", "Monthly", "One Time Only"
  kMtStartTime,        // "HH:MM:SS" or "-"
  kMtEndTime,          // "HH:MM:SS" or "-"
  kMtWeeklyWeekDetails,
  kMtMonthDetails,
  kMtMonthType,        // "Set Day", "Set Weekday" or "-"
  kMtMonthSetDay,
  kMtMonthSetWeekDay,  // e.g. "First-Monday"
  kMtOneTimeDate,      // "YYYY-MM-DD" or "-"
  kMtColumnCount,
};

// The value of one monitoring-time list.
struct ST_MONITORING_TIME_INFO {
  // Replaces the list of this name; it gets a new MonitoringTime_ID. Times
  // and dates must be in the forms the agent reads (see FormatMonitoringTime
  // and FormatMonitoringDate) or "-": other texts are refused.
  bool Save(CSettingDBManagement& store) const;

  std::array<std::string, kMtColumnCount> values;
};

// Column k+1 of the rows read, one list per column.
struct ST_MONITORING_TIME_ROWS {
  std::array<StringArray, kMtColumnCount> columns;
};

// The stored forms of monitoring times and dates, agreed with the agent.
std::string FormatMonitoringTime(int hour, int minute, int second);  // "HH:MM:SS"
std::string FormatMonitoringDate(int year, int month, int day);      // "YYYY-MM-DD"
bool IsMonitoringTimeText(const std::string& text);  // "HH:MM:SS" in range
bool IsMonitoringDateText(const std::string& text);  // "YYYY-MM-DD", a real date

// One audit rule with its users, policy and alert recipients.
struct ST_RULE_INFO {
  std::string ruleName;
  std::string fileServers;  // names joined by ","
  int usersMode = 0;        // Identities: 0 include listed, 2 everyone, 3 exclude listed
  StringArray identityValues;
  StringArray identityTypes;  // "User" or "User Group", parallel to the values
  int policyMode = 0;         // Assign_Policy_Type: 0 user's, 1 group's, 2 the named policy
  std::string policyName;
  std::string queryName;
  int ruleStatus = 1;
  int alertStatus = 0;
  int throughEmail = 0;
  StringArray emailAddresses;
  StringArray emailRecipientNames;
  int throughSms = 0;
  StringArray smsNumbers;
  StringArray smsRecipientNames;
  int throughNetwork = 0;
  int emailPriority = 0;
  int smsPriority = 0;
  StringArray networkRecipientNames;
  StringArray networkUserAccounts;
};

// One user group as the user-group view shows it: the group's name, policy
// name and description, and per member (parallel) its user name and the
// domain, user type and policy name of the user's own user-list row.
struct ST_USER_GROUP_MEMBERS {
  std::string name;
  std::string policy;
  std::string description;
  StringArray users, domains, userTypes, userPolicies;
};
