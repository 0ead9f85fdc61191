#pragma once
// A scheduled report run ("\s" <schedule>), after the frame was configured,
// hidden and silenced with the schedule's filters: the report is written in
// a folder made for this run, mailed, copied to the save folder when asked,
// the mailing recorded in ScheduleLogs, and the folder removed on every path.
// Widget-free: the program calls it with its frame's logic on the GUI thread.
//
// Nobody watches the run, so whatever the console would show (the exporter's
// messages, the two mail alerts) becomes a report-log line, and the result is
// the process's exit code: false when the report file or the dated copy was
// asked for and not written, or the mail failed. A report without rows is
// still a written file. When the settings, the database logon or a query
// fail, nothing is mailed, kept or logged as sent: the reason goes to the
// report log and to the scheduler as the job's error.
#include <chrono>
#include <string>

#include "mail/TovikSendEmail.h"
#include "reportconsole/data/ReportDateTime.h"

class CDbSQLite;
class ReportFrameLogic;

inline constexpr const char* kScheduleMailBody = "Schedule Mail From VarnelAuditor for File Server!";
inline constexpr const char* kScheduleMailBodyNoRecord =
    "Schedule Mail From VarnelAuditor for File Server! (Record not found.)";
inline constexpr const char* kMsgSendingReport = "Please wait while sending the report.";
inline constexpr const char* kMsgScheduleReportSent = "Schedule report sent successfully.";
inline constexpr const char* kScheduleMailResultFileName = "MsgErr.txt";

// One row of the format table: the "Report Format" value, the file's
// extension, the export format id.
struct ScheduledReportFormat {
  const char* name;
  const char* extension;
  int formatId;
};
// The row whose name equals text without case; nullptr for none.
const ScheduledReportFormat* FindScheduledReportFormat(const std::string& text);

// The dated copy's path: the folder, "/" unless it ends with one, the report
// name ("/" in it becomes "_", so a name never leaves the folder), the
// moment as "%d.%m.%Y %H.%M.%S", the extension.
std::string ScheduledReportCopyPath(const std::string& folder, const std::string& reportName,
                                    const ReportDateTime& moment, const std::string& extension);
// "%m/%d/%Y %I:%M:%S %p" with AM/PM in English whatever the locale.
std::string FormatScheduleLogTime(const ReportDateTime& moment);

// <root>/MsgErr.txt, beside the report log.
std::string ScheduleMailResultPath();
// Creates or truncates the result file: the character count (32-bit little
// endian) and the UTF-16LE characters of text, no terminator.
bool WriteScheduleMailResult(const std::string& text);
// One ScheduleLogs row of <root>/DBSetting/FSActDB.db (not created when
// missing): report name, schedule name, time, an empty text; bound values.
bool WriteScheduleLog(const std::string& scheduleName, const std::string& reportName,
                      const ReportDateTime& moment);

// The mail account of the settings database, read and mapped as the central
// server maps it for alert mail: the first Settings_EmailsAccount row, the
// port's leading number, TLS for AUTH_MODE "ON" or "1", logon when a user is
// stored, the password unscrambled. False (mail left as it was) without a
// row or when the statement fails; then error (when given) tells a store
// that cannot be read, and stays empty for a store without an account.
bool ApplyScheduledMailAccount(CDbSQLite* settingsDb, CTovikSendEmail& mail, std::string* error = nullptr);

struct ScheduledReportOptions {
  // Where the per-run folder is made; empty: $TMPDIR, else /tmp.
  std::string tempParent;
  // The mailer's constants (tests aim the implicit-TLS port elsewhere).
  CTovikSendEmail::Constants mail;
};

// Steps from reading the schedule's report keys to the end of the run.
bool RunScheduledReport(ReportFrameLogic& frame, const std::string& scheduleName,
                        const ScheduledReportOptions& options = {});
