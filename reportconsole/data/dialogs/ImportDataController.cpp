/*
 * Runs one import from another database into the configured report database, reporting each
 * outcome through the prompter. Checks go from the console's own database settings to the log-on
 * entries, and only then is the import object set up and started. Messages from the import are
 * stripped of the password before they are shown.
 */
#include "reportconsole/data/dialogs/ImportDataController.h"

#include <vector>

#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/dialogs/DialogPrompter.h"

namespace {

ReportDateTime DayStart(const std::chrono::year_month_day& day) {
  return ReportDateTime::FromParts(static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                                   static_cast<unsigned>(day.day()));
}

// Any value other than the error and information icons shows a box without an icon.
DialogPrompter::Icon IconOf(int icon) {
  switch (icon) {
    case CDBManagement::kIconError:
      return DialogPrompter::Icon::kError;
    case CDBManagement::kIconInformation:
      return DialogPrompter::Icon::kInformation;
    default:
      return DialogPrompter::Icon::kNone;
  }
}

}  // namespace

bool RunImportData(const ImportDataEntries& e, DialogPrompter& prompter) {
  auto info = [&](const std::string& text) { prompter.Show(text, std::string(), DialogPrompter::Icon::kInformation); };
  std::vector<std::string> reportDb;
  if (!ReadReportDbSettings(reportDb) || reportDb.empty()) {
    info(kMsgConfigureDatabase);
    return false;
  }
  ServerLogOn logOn;
  // ReadServerLogOn has already shown its message when it fails, so nothing is added here.
  if (!ReadServerLogOn(e, prompter, logOn)) return false;
  const std::string& password = logOn.password;

  CDBManagement management;
  management.SetConnectionFields(logOn.server, logOn.database, logOn.user, logOn.password, logOn.authentication);
  // Only the days count: the import takes [from day, the day after the to day).
  management.m_windowStart = DayStart(e.fromDate);
  // Both ends are set to midnight; with the same day chosen twice they are equal, and the import's
  // own extra day makes that one full day.
  management.m_windowEnd = DayStart(e.toDate);
  int missing = 0;
  if (management.ImportRecords(missing)) {
    // A successful import can still leave a text; it is shown before the closing message.
    if (!management.GetLastErrorText().empty()) {
      prompter.Show(WithoutSecret(management.GetLastErrorText(), password), std::string(),
                    IconOf(management.GetLastErrorIcon()));
    }
    info(kMsgImportDone);
    return true;
  }
  // Taken once for both failure paths. A missing database ends with a single box, with a fixed
  // text if no reason was given; other failures show the reason, if there is one, and then the
  // general "not done" message.
  const std::string reason = WithoutSecret(management.GetLastErrorText(), password);
  if (missing != 0) {
    // "Selected database does not exist." says it all.
    prompter.Show(reason.empty() ? std::string(kMsgSelectedDatabaseMissing) : reason, std::string(),
                  DialogPrompter::Icon::kInformation);
    return false;
  }
  if (!reason.empty()) prompter.Show(reason, std::string(), IconOf(management.GetLastErrorIcon()));
  info(kMsgImportNotDone);
  return false;
}
