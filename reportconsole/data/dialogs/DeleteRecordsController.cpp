/*
 * Turns the state of the delete dialog into a deletion order and runs it. The check yields either
 * a refusal or a confirmation question in the same message, and the choice is meant for use only
 * after it returned true, since a refusal can leave it partly filled. The run then picks between
 * deleting everything and deleting by filter.
 */
#include "reportconsole/data/dialogs/DeleteRecordsController.h"

#include "common/StringListNoCase.h"
#include "reportconsole/data/DBManupulation.h"

namespace {

// Local midnight plus the seconds of the day: 3600 gives 01:00 on that day.
ReportDateTime Moment(std::chrono::local_days day, int secondsOfDay) {
  ReportDateTime t;
  t.value = day + std::chrono::seconds{secondsOfDay};
  return t;
}

ReportDateTime NoBound() {
  ReportDateTime t;
  t.status = ReportDateTime::null;
  return t;
}

}  // namespace

bool CheckDeleteRecordsForm(const DeleteRecordsForm& form, DeleteRecordsChoice& choice, std::string& message) {
  choice = DeleteRecordsChoice();
  if (form.selectedRecords) {
    // A fresh choice means "delete all", so this must be switched off before any filter is set;
    // filters not ticked stay empty or null.
    choice.deleteAll = 0;
    choice.from = NoBound();
    choice.to = NoBound();
    if (form.byFileServer) {
      choice.fileServer = form.fileServer;
      if (choice.fileServer.empty()) {
        message = kMsgSelectFileServerToDelete;
        return false;
      }
    }
    if (form.byUser) {
      choice.userName = form.userName;
      if (choice.userName.empty()) {
        message = kMsgSelectUserToDelete;
        return false;
      }
    }
    if (form.byTime) {
      if (form.fromDay > form.toDay) {
        message = kMsgFromDateAfterToDate;
        return false;
      }
      // Times matter only when both days are equal: 18:00 on the 5th to 09:00 on the 6th passes,
      // while 18:00 to 09:00 on one day is refused. Equal times pass.
      if (form.fromDay == form.toDay && form.fromSeconds > form.toSeconds) {
        message = kMsgFromTimeAfterToTime;
        return false;
      }
      choice.from = Moment(form.fromDay, form.fromSeconds);
      choice.to = Moment(form.toDay, form.toSeconds);
    }
    // Without this check an order with no filter at all would go through as a deletion of selected
    // records.
    if (!form.byFileServer && !form.byUser && !form.byTime) {
      message = kMsgSelectDeleteOption;
      return false;
    }
    message = kConfirmDeleteSelected;
    return true;
  }
  if (!form.deleteAllChecked) {
    message = kMsgSelectDeleteOption;
    return false;
  }
  choice.deleteAll = 1;
  message = kConfirmDeleteAll;
  return true;
}

// The first spelling wins: "SRV1", "srv1", "" gives just "SRV1" when skipEmpty is set, and
// otherwise "SRV1" and one empty entry.
std::vector<std::string> DistinctDeleteNames(const std::vector<std::string>& names, bool skipEmpty) {
  std::vector<std::string> shown;
  for (const std::string& name : names) {
    if (skipEmpty && name.empty()) continue;
    if (!IsStringInArrayNoCase(name, shown)) shown.push_back(name);
  }
  return shown;
}

int RunRecordDeletion(DBManupulation& access, const DeleteRecordsChoice& choice, std::string& errorToShow) {
  errorToShow.clear();
  const int result = choice.deleteAll == 1
                         ? access.RunDeleteAllRecords()
                         : access.RunDeleteFilteredRecords(choice.fileServer, choice.userName, choice.from, choice.to);
  // A result of 0 also occurs when the user stopped the run; the cancel flag tells the two apart,
  // so that a stop shows no error.
  if (result == 0 && access.m_nCancel.load() == 0) errorToShow = access.GetLastErrorText();
  return result;
}
