/*
 * Carries out one schedule from start to end. RunScheduledReport reads the schedule's section into
 * ScheduleKeys, takes the mail account from the settings database, loads the frame with grouping
 * columns, selection and header, and has ExportScheduledReport write the file into a RunFolder.
 * The mail and the dated copy both start from that one file, so the folder object has to outlive
 * both steps. The order matters because the exporters read their sources from the frame, and a
 * failed export must end the run before anything is mailed. Trouble goes to the report log and to
 * the scheduler, with the mail password masked in the mailer's texts.
 */
#include "reportconsole/views/ScheduledReportRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/DbSQLite.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/scheduler/Job.h"
#include "platform/text/FileIo.h"
#include "platform/text/Text.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportSettingDBManagement.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/export/ReportExporter.h"
#include "reportconsole/export/ReportOutputFile.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportLog.h"
#include "reportconsole/shell/ReportTexts.h"
#include "reportconsole/views/FlatReportRun.h"
#include "reportconsole/views/GroupedReportSave.h"

namespace fs = std::filesystem;

namespace {

// The extension ends both the run's own file and the dated copy, while the format id picks the
// writer. A name missing here makes the run fail with an unknown format.
constexpr ScheduledReportFormat kFormats[] = {
    {"Word", ".doc", kExportRtf}, {"Csv", ".csv", kExportCsv},   {"Text", ".txt", kExportText},
    {"Html", ".html", kExportHtml}, {"pdf", ".pdf", kExportPdf},
};

struct CivilParts {
  int year, month, day, hour, minute, second;
};

// Rounding down with floor, not toward zero, keeps the time of day between 0 and 24 hours even for
// a moment before the epoch. What is left after taking off the day splits into hours, minutes and
// seconds.
CivilParts Parts(const ReportDateTime& moment) {
  const auto day = std::chrono::floor<std::chrono::days>(moment.value);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<std::chrono::seconds> time{moment.value - day};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
}

// The password never reaches a log or the result file, whatever a server
// or the mail library echoes.
std::string Scrub(std::string text, const std::string& secret) {
  // An empty secret would be found at every position, so the text goes back unchanged.
  if (secret.empty()) return text;
  // The search goes on behind the eight asterisks just written. Starting again at the same place
  // would never end for a secret that itself consists of asterisks. With a two-letter secret found
  // at 1, the next search starts at 9, whatever the secret's length was.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
    text.replace(at, secret.size(), "********");
  return text;
}

// A text of nothing but blanks and line ends becomes empty, which lets RunScheduledReport put its
// own wording in place of a blank mailer error.
std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

// The folder this run writes its report in, removed with the object.
class RunFolder {
 public:
  // Throws nothing of its own on failure: path() stays empty and error() holds the reason, so the
  // caller must test path() before using it.
  explicit RunFolder(const std::string& parent) {
    std::string base = parent;
    if (base.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      // A TMPDIR that is set but empty counts as not set; otherwise the folder would land in the
      // root directory.
      base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/varnel-report-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, zero-terminated
    // buffer rather than the string's constant data.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) {
      path_ = buffer.data();
    } else {
      error_ = pattern + ": " + std::strerror(errno);
    }
  }
  ~RunFolder() {
    // An empty path means the folder was never made, so there is nothing to remove.
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code form keeps a file system error from leaving the destructor as an exception.
    fs::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still names it.
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
};

// The mailer's warnings and errors go to the report log for the run.
class MailLogToReportLog {
 public:
  explicit MailLogToReportLog(std::string secret) {
    // The sink belongs to the mailer class, not to one mail object, so it holds its own copy of
    // the secret and stays in force until the destructor puts an empty one in its place.
    CTovikSendEmail::SetLogSink([secret = std::move(secret)](const std::string& line) {
      WriteReportLog(Scrub(line, secret));
    });
  }
  ~MailLogToReportLog() { CTovikSendEmail::SetLogSink({}); }
  MailLogToReportLog(const MailLogToReportLog&) = delete;
  MailLogToReportLog& operator=(const MailLogToReportLog&) = delete;
};

// What the run reads of the schedule's section.
struct ScheduleKeys {
  // Kept as the text of the file. The switches sendMail and saveReport count as on only for
  // exactly "TRUE", while isData is compared without case.
  std::string reportName, reportId, email, subject, format, isData, sendMail, saveReport, savePath;
  std::vector<std::string> groupColumns;
  // False leaves the frame's own grouping columns as they are; an empty list alone could not be
  // told from a wish to clear them.
  bool hasGroupColumns = false;
  ST_REPORT_HEADER header;
};

bool ReadScheduleKeys(const std::string& name, ScheduleKeys& out, std::string& error) {
  CIniFile file(ScheduleFilePath(name), true);
  if (!file.IsOpen()) {
    error = ScheduleFilePath(name) + " cannot be read: " + file.GetErrorText();
    return false;
  }
  CIniFile::CIniSection* section = file.FindSection(name);
  if (section == nullptr) {
    error = ScheduleFilePath(name) + " has no section \"" + name + "\".";
    return false;
  }
  out.reportName = section->GetKeyValue("Report Name");
  out.reportId = section->GetKeyValue("Schedular Exist");
  out.email = section->GetKeyValue("Email Address");
  out.subject = section->GetKeyValue("Subject");
  out.format = section->GetKeyValue("Report Format");
  out.isData = section->GetKeyValue("Is Data");
  out.sendMail = section->GetKeyValue("SendMail");
  out.saveReport = section->GetKeyValue("SaveRep");
  out.savePath = section->GetKeyValue("SavePath");
  const std::string count = section->GetKeyValue("ColCount");
  // A count that is not a number reads as 0, and zero or less means no columns of its own. A count
  // of 3 reads Col0, Col1 and Col2, in that order.
  const int columns = count.empty() ? 0 : std::atoi(count.c_str());
  if (columns > 0) {
    out.hasGroupColumns = true;
    for (int i = 0; i < columns; ++i) out.groupColumns.push_back(section->GetKeyValue("Col" + std::to_string(i)));
  }
  ST_REPORT_HEADER& h = out.header;
  h.title = out.reportName;
  h.timeSpan = BuildScheduleTimeSpan(section->GetKeyValue("Schedular Type"), section->GetKeyValue("Time Span"));
  h.user = section->GetKeyValue("User");
  h.fileServer = section->GetKeyValue("Host");
  h.event = section->GetKeyValue("Event");
  h.directory = section->GetKeyValue("Directory");
  h.process = section->GetKeyValue("Process");
  h.fileName = section->GetKeyValue("File Name");
  return true;
}

// A run that cannot do its work says why in the report log and to the
// scheduler's runner, which keeps it as the job's last error; the second
// still holds when the log cannot be written.
void FailRun(const std::string& text) {
  WriteReportLog(text);
  platform::scheduler::ReportJobError(text);
}

// Written and NothingExported let the run go on to its mail and copy steps; Failed ends it at
// once.
enum class ExportResult {
  Written,
  NothingExported,  // a report with no writer: the mail says no record was found
  Failed,           // settings, database or file trouble: nothing is mailed
};

// The report through the exporter, on the frame's connection, filters,
// header and grouping columns; the reason of a failure in error, already
// in the report log.
ExportResult ExportScheduledReport(ReportFrameLogic& frame, int id, int formatId, const std::string& path,
                                   const std::string& what, std::string& error) {
  DBManupulation& db = frame.Database();
  std::vector<std::string> settings;
  // Five entries are needed because indexes 0 to 4 are read below, the third of them as a number.
  if (!ReadReportDbSettings(settings) || settings.size() < 5) {
    error = what + kMsgPleaseConfigureDatabase;
    WriteReportLog(error);
    return ExportResult::Failed;
  }
  if (db.CheckConnection(settings[0], settings[1], std::atoi(settings[2].c_str()), settings[3], settings[4]) != 1) {
    const std::string text = db.GetLastErrorText();
    error = what + (text.empty() ? std::string(kMsgDatabaseConnectionError) : text);
    WriteReportLog(error);
    return ExportResult::Failed;
  }
  // The report holds only the file servers this installation audits, as the
  // result views do.
  std::vector<std::string> hosts, domains;
  CDbSQLite* settingsDb = frame.SettingsDatabase();
  if (settingsDb == nullptr) {
    error = what + "the settings database " + platform::paths::DbSettingFolder() + "/FSDB.db cannot be opened.";
    WriteReportLog(error);
    return ExportResult::Failed;
  }
  CReportSettingDBManagement reader(settingsDb);
  if (!reader.ReadHostNamesAndDomains(hosts, domains)) {
    error = what + "the file servers cannot be read from the settings database.";
    WriteReportLog(error);
    return ExportResult::Failed;
  }
  // Without file servers there is nothing to report on, but nothing broke either: the run still
  // gets to its mail, and error stays empty because the caller words this case itself.
  if (hosts.empty()) {
    WriteReportLog(what + kMsgNoFileServer);
    return ExportResult::NothingExported;
  }
  // The clause stays on the frame's shared database object, so it is set only after the last early
  // return and cleared once the export is over, whichever branch ran.
  db.SetHostClause(hosts);
  ExportOutcome outcome;
  if (id >= 99 && id <= 102) {
    // The categorised reports the console offers to schedule: written by
    // the grouped writers of Save as.
    GroupedReportSaver saver;
    saver.silent = true;
    saver.sources = ExportSourcesOf(frame);
    outcome = saver.Save(id, formatId, path);
  } else {
    CReportExporter exporter;
    exporter.silent = 1;
    exporter.sources = ExportSourcesOf(frame);
    outcome = exporter.ExportReport(id, formatId, path, true);
  }
  db.SetHostClause({});
  std::error_code ec;
  // The exporter's word is not enough: the file must also be there, since the mail and the copy
  // both need it.
  if (outcome.written && fs::is_regular_file(path, ec)) return ExportResult::Written;
  // A report it has no writer for is ours to tell; the exporter logged the rest.
  if (outcome.error == "This report is not exported from here.") {
    // This case is recognised by the exact error text. Rewording that text where it is produced
    // would turn such a report into a Failed one and stop its mail.
    WriteReportLog(what + "report " + std::to_string(id) + " is not exported.");
    return ExportResult::NothingExported;
  }
  error = what + (outcome.error.empty() ? std::string("the report file was not written.") : outcome.error);
  if (outcome.error.empty()) WriteReportLog(error);
  return ExportResult::Failed;
}

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole program and must not
// be freed.
const ScheduledReportFormat* FindScheduledReportFormat(const std::string& text) {
  for (const ScheduledReportFormat& f : kFormats) {
    if (platform::text::EqualsNoCaseAscii(text, f.name)) return &f;
  }
  return nullptr;
}

std::string ScheduledReportCopyPath(const std::string& folder, const std::string& reportName,
                                    const ReportDateTime& moment, const std::string& extension) {
  // Only the report name is cleaned; the folder keeps its slashes. The stamp follows the name with
  // no separator, so "A/B" gives "A_B" and then directly the two-digit day.
  std::string name = reportName;
  for (char& c : name)
    if (c == '/') c = '_';
  const CivilParts p = Parts(moment);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d.%02d.%02d", p.day, p.month, p.year, p.hour, p.minute,
                p.second);
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path + name + stamp + extension;
}

std::string FormatScheduleLogTime(const ReportDateTime& moment) {
  const CivilParts p = Parts(moment);
  // Hours 0 and 12 both leave 0 and must show as 12: 0 gives 12 AM, 12 gives 12 PM and 15 gives 3
  // PM.
  const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d %s", p.month, p.day, p.year, hour12, p.minute,
                p.second, p.hour < 12 ? "AM" : "PM");
  return text;
}

std::string ScheduleMailResultPath() { return platform::paths::Join(ReportLogFolder(), kScheduleMailResultFileName); }

bool WriteScheduleMailResult(const std::string& text) {
  const std::u16string units = platform::text::Utf8ToUtf16(text);
  // Counts UTF-16 units, not bytes or code points, so a character outside the basic plane counts
  // as two. The success text has 34 units: the bytes are 22 00 00 00 in hex, followed by 68 bytes
  // of text.
  const auto count = static_cast<uint32_t>(units.size());
  std::string bytes;
  // Shifting by 0, 8, 16 and 24 puts the low byte first whatever the byte order of the machine.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((count >> shift) & 0xFF));
  bytes += platform::text::EncodeUtf16Le(units);
  // Shared by the runs of every run-as account.
  const int fd = OpenSharedRunFile(ScheduleMailResultPath(), O_WRONLY | O_TRUNC);
  if (fd < 0) return false;
  const bool written = platform::text::WriteAll(fd, bytes);
  // close comes first in the condition so that the descriptor is released even when the write
  // failed; an error from either makes the result false.
  return ::close(fd) == 0 && written;
}

bool WriteScheduleLog(const std::string& scheduleName, const std::string& reportName, const ReportDateTime& moment) {
  const std::string path = platform::paths::Join(platform::paths::DbSettingFolder(), "FSActDB.db");
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  CDbSQLite db;
  if (!db.Open(path)) return false;
  // No column list is given, so the values depend on the table's column order. The monitoring page
  // reads the same positions back: 0 report, 1 schedule, 2 time.
  std::unique_ptr<CSqlStatement> insert = db.Statement("INSERT INTO ScheduleLogs VALUES (?, ?, ?, ?)");
  if (!insert) return false;
  insert->BindText(0, reportName);
  insert->BindText(1, scheduleName);
  // The monitoring page compares the part before the first blank with today's date, so a change of
  // this format would drop rows from that page.
  insert->BindText(2, FormatScheduleLogTime(moment));
  insert->BindText(3, "");
  return insert->Execute();
}

bool ApplyScheduledMailAccount(CDbSQLite* settingsDb, CTovikSendEmail& mail, std::string* error) {
  if (settingsDb == nullptr) {
    if (error != nullptr) *error = "the settings database cannot be opened.";
    return false;
  }
  std::unique_ptr<CSqlStatement> row = settingsDb->Statement(
      "SELECT HostName,Port,AUTH_MODE,User_Name,Password,Sender_E_Mail_Add FROM Settings_EmailsAccount");
  if (!row) {
    if (error != nullptr) *error = "the mail account cannot be read from the settings database.";
    return false;
  }
  if (!row->NextRow()) return false;
  // Type 5 is SQLite's NULL; such a column reads as an empty string.
  auto text = [&row](int i) { return row->ColumnType(i) == 5 ? std::string() : row->GetColumnText(i); };
  const std::string port = platform::text::TrimWhite(text(1));
  int number = 0;
  for (char c : port) {
    // The limit is tested before the multiplication, so the number stays below 1000000 and cannot
    // overflow. "25x" gives 25, and text without a leading digit gives 0.
    if (c < '0' || c > '9' || number > 99999) break;
    number = number * 10 + (c - '0');
  }
  const std::string mode = text(2);
  const std::string user = text(3);
  mail.SetServer(text(0));
  mail.SetPort(number);
  mail.SetSSL(mode == "ON" || mode == "1" ? 1 : 0);
  mail.SetUserName(user);
  mail.SetPassword(UnscrambleStoredPassword(text(4)));
  mail.SetFrom(text(5));
  mail.SetAuthenticate(user.empty() ? 0 : 1);
  return true;
}

bool RunScheduledReport(ReportFrameLogic& frame, const std::string& scheduleName,
                        const ScheduledReportOptions& options) {
  const std::string what = "Scheduled report \"" + scheduleName + "\": ";
  ScheduleKeys keys;
  std::string error;
  if (!ReadScheduleKeys(scheduleName, keys, error)) {
    FailRun(what + error);
    return false;
  }
  // The mail account is read before anything is made, so an unreadable
  // settings store stops the run instead of sending with no account.
  CTovikSendEmail mail;
  mail.SetConstants(options.mail);
  if (keys.sendMail == "TRUE") {
    std::string accountError;
    ApplyScheduledMailAccount(frame.SettingsDatabase(), mail, &accountError);
    // The text decides, not the return value: false with an empty text only means that no account
    // is stored, and the run goes on.
    if (!accountError.empty()) {
      FailRun(what + accountError);
      return false;
    }
  }
  // Selection, grouping and header must be in the frame before the export, which builds its
  // sources from it.
  if (keys.hasGroupColumns) frame.m_groupColumns = keys.groupColumns;
  const int id = std::atoi(keys.reportId.c_str());
  frame.SetReportSelection(0, id);
  // The one header field that comes from the frame and not from the schedule file.
  keys.header.description = frame.GetCustomReportDescription(keys.reportName);
  frame.SetReportHeader(keys.header);

  // Collects trouble that must not stop the later steps. An unknown format, for one, sets it, yet
  // the mail and copy steps still run and the final result is false.
  bool failed = false;
  RunFolder folder(options.tempParent);
  std::string reportPath;
  const ScheduledReportFormat* format = FindScheduledReportFormat(keys.format);
  if (folder.path().empty()) {
    FailRun(what + "no folder for the report: " + folder.error());
    return false;
  }
  {
    // The file carries the schedule's name, unlike the dated copy, which carries the report's.
    reportPath = folder.path() + "/" + scheduleName;
    if (format == nullptr) {
      FailRun(what + "the report format \"" + keys.format + "\" is not known.");
      failed = true;
    } else {
      reportPath += format->extension;
      // A database error is not an empty report: nothing is mailed or kept.
      switch (ExportScheduledReport(frame, id, format->formatId, reportPath, what, error)) {
        case ExportResult::Written:
          break;
        case ExportResult::NothingExported:
          platform::scheduler::ReportJobError(what + "the report " + std::to_string(id) + " wrote no file.");
          failed = true;
          break;
        case ExportResult::Failed:
          // Only the scheduler is told here, because ExportScheduledReport has already logged the
          // reason. Returning now skips the mail and the copy.
          platform::scheduler::ReportJobError(error);
          return false;
      }
    }
  }
  std::error_code ec;
  const bool reportWritten = !reportPath.empty() && fs::is_regular_file(reportPath, ec);

  if (keys.sendMail == "TRUE") {
    const std::string secret = mail.GetPassword();
    // Lives to the end of this block, so it covers both ways of sending.
    MailLogToReportLog mailLog(secret);
    mail.SetTo(keys.email);
    mail.SetSubject(keys.subject);
    std::string body = kScheduleMailBody;
    if (platform::text::EqualsNoCaseAscii(keys.isData, "TRUE") || reportWritten) {
      mail.SetAttachment(reportPath);
    } else {
      body = kScheduleMailBodyNoRecord;
    }
    mail.SetBody(body);
    WriteReportLog(what + kMsgSendingReport + " " + body);
    std::string result;
    // SendByRef is tried only after Send has failed. Either success adds one log row, and the
    // outcome of that insert does not change the run's result.
    if (mail.Send() || mail.SendByRef()) {
      WriteScheduleLog(scheduleName, keys.reportName, ReportDateTime::Now());
      result = kMsgScheduleReportSent;
    } else {
      result = Scrub(TrimRight(mail.GetErrorText()), secret);
      // Keeps the result file and the job's error from being blank.
      if (result.empty()) result = "The mail was not sent.";
      platform::scheduler::ReportJobError(what + result);
      failed = true;
    }
    WriteReportLog(what + result + " " + body);
    if (!WriteScheduleMailResult(result)) WriteReportLog(what + ScheduleMailResultPath() + " cannot be written.");
  }

  if (keys.saveReport == "TRUE") {
    // The empty test must come first, as front() needs at least one character. A relative path
    // would depend on the process's working directory.
    if (keys.savePath.empty() || keys.savePath.front() != '/') {
      FailRun(what + "the save folder \"" + keys.savePath + "\" is not an absolute path; no copy kept.");
      failed = true;
    } else {
      // The stamp is the moment of the copy, after the export and any mailing, not the start of
      // the run.
      const std::string target = ScheduledReportCopyPath(keys.savePath, keys.reportName, ReportDateTime::Now(),
                                                         format != nullptr ? format->extension : "");
      int copyError = 0;
      // The copy is tried only when a report file exists, so copyError means something only then;
      // the message below makes the same distinction.
      if (!reportWritten || !CopyToReportFile(reportPath, target, copyError)) {
        FailRun(what + "the copy " + target + " was not written" +
                       (reportWritten ? ": " + std::generic_category().message(copyError)
                                      : std::string(": no report file.")));
        failed = true;
      }
    }
  }
  return !failed;
}
