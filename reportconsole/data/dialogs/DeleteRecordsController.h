#pragma once
// The logic of "Delete Records" (dialog 345), without widgets: the OK
// checks, the lists the dialog shows, and the run of the chosen deletion
// that the main window's worker makes.
#include <string>
#include <vector>

#include "reportconsole/data/ReportDateTime.h"

class DBManupulation;

inline constexpr const char* kDeleteRecordsCaption = "Delete Records";
inline constexpr const char* kDeleteRecordsFailedCaption = "Delete Database Record";
inline constexpr const char* kDeleteRecordsBanner = "Please select the option to delete records from the database";
inline constexpr const char* kDeletionInProgress = "Deletion is in progress. Please wait...";
inline constexpr const char* kMsgSelectFileServerToDelete = "Please select file server name to delete records.";
inline constexpr const char* kMsgSelectUserToDelete = "Please select user name to delete records.";
inline constexpr const char* kMsgFromDateAfterToDate = "From date should be less than To date.";
inline constexpr const char* kMsgFromTimeAfterToTime = "From time values should be less than To time.";
inline constexpr const char* kMsgSelectDeleteOption = "Please select option to delete records.";
inline constexpr const char* kConfirmDeleteSelected =
    "Are you sure you want to delete selected records from database?";
inline constexpr const char* kConfirmDeleteAll = "Are you sure you want to delete all records from database?";

// What the dialog's controls hold when OK is pressed.
struct DeleteRecordsForm {
  bool selectedRecords = false;  // "Delete Selected Records" (1084), else "Delete All Records" (1083)
  bool deleteAllChecked = true;  // 1082
  bool byFileServer = false;     // 1021
  bool byUser = false;           // 1056
  bool byTime = false;           // 1057
  std::string fileServer;        // combo 1058
  std::string userName;          // combo 1059
  // Pickers: the days (1008, 1011) and the times of day in seconds (1062, 1063).
  std::chrono::local_days fromDay{};
  std::chrono::local_days toDay{};
  int fromSeconds = 0;
  int toSeconds = 0;
};

// What the main window runs.
struct DeleteRecordsChoice {
  int deleteAll = 1;
  std::string fileServer;  // empty: every file server
  std::string userName;    // empty: every user
  ReportDateTime from;     // not valid: no period
  ReportDateTime to;       // covers its whole second
};

// The OK checks in the dialog's order. True: choice filled and message is
// the confirmation to ask; false: message is the refusal to show.
bool CheckDeleteRecordsForm(const DeleteRecordsForm& form, DeleteRecordsChoice& choice, std::string& message);

// The names a list shows: in the given order, each once (compared without
// case), empty names left out when skipEmpty.
std::vector<std::string> DistinctDeleteNames(const std::vector<std::string>& names, bool skipEmpty);

// The main window's worker: the deletion of the choice on access (its own
// connection, stoppable through access.m_nCancel). Returns the result;
// errorToShow receives the text for a box captioned "Delete Database
// Record", empty when it succeeded or was stopped.
int RunRecordDeletion(DBManupulation& access, const DeleteRecordsChoice& choice, std::string& errorToShow);
