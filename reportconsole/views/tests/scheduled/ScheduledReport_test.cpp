// Scheduled report runs: ReportConsole "\s" "\Daily1" started by the
// scheduler's tick against smtp-peer and the private cluster, and the run
// itself in this process behind a hidden main frame, with real SQLite files,
// real INI files and a real mail peer.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/DbSQLite.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "gui/testing/NextModal.h"
#include "mail/tests/MimeReader.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/scheduler/ZoneClock.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/testing/ThrowawayAccount.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/export/tests/pdf/PdfReaders.h"
#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/ReportLog.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/ScheduledReportRun.h"

namespace {

namespace fs = std::filesystem;
namespace sch = platform::scheduler;
namespace svc = platform::service;
using Strings = std::vector<std::string>;
using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Runs scheduled reports from start to finish in two ways: as a program started by the scheduler's
// tick, and by a direct call of RunScheduledReport in this process. The shared fixture lays out
// the databases and folders that a run looks for, and its helpers write the mail account and the
// schedule, which have to be on disk before the run starts. Each test then compares the traces of
// the run with one another: the mails at the peer, the result file, the ScheduleLogs rows, the
// dated copy, the report log and the emptied temporary folder.
constexpr const char* kMailPassword = "Pw-7zQ!secret";
constexpr std::int64_t kDue = 1904274000;  // 2030-05-06 05:00:00 UTC

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The result file as the run writes it: a 32-bit count, then UTF-16LE.
std::string ResultFileBytes(const std::string& text) {
  // The count comes low byte first and counts characters, not bytes: "x" gives 01 00 00 00 78 00.
  // Each character is widened with a zero byte, so the helper holds for ASCII text only.
  std::string bytes;
  const auto count = static_cast<uint32_t>(text.size());
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((count >> shift) & 0xFF));
  for (char c : text) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

// Local time, because the date is compared with the one the run puts into its ScheduleLogs row.
std::string TodayMdy() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m/%d/%Y", &local);
  return text;
}

// A saved text or CSV file as UTF-8: the console writes those UTF-16LE,
// with or without the mark.
std::string Utf8OfSaved(const std::string& bytes) {
  // Without a mark, a zero second byte is taken as the sign of UTF-16LE, as in 56 00 for a leading
  // V. That works for files whose first character is plain ASCII, such as a report's title line.
  // Other bytes are returned unchanged.
  const bool marked =
      bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
  if (!marked && (bytes.size() < 2 || bytes[1] != '\0')) return bytes;
  const size_t skip = marked ? 2 : 0;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + skip), (bytes.size() - skip) / 2)
      .toStdString();
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> out;
  // With the error code, a folder that does not exist gives an empty list and no exception, so an
  // empty result does not prove that the folder is there. The names are sorted because a directory
  // is read in no fixed order.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The installation a scheduled run finds: the settings database with its
// file servers and mail account, the activity log, the schedule's file and
// the audit database with deleted-file events of a listed and an unlisted
// file server.
class ScheduledReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    ASSERT_TRUE(audit_->ok()) << audit_->error();
    fs::create_directories(ReportSettingsFolder());
    fs::create_directories(platform::paths::DbSettingFolder());
    fs::create_directories(tmp_);
    fs::create_directories(saved_);
    fs::create_directories(mails_);
    CDbSQLite settings;
    ASSERT_TRUE(settings.Open(platform::paths::DbSettingFolder() + "/FSDB.db"));
    // FAS01 is the only configured file server. The events of FAS99 stored below are the
    // counter-check: they lie in the same database and must not turn up in a report.
    ASSERT_TRUE(settings.ExecuteDirect("CREATE TABLE HostsList (Host_Name TEXT, Doamain_Name TEXT)"));
    ASSERT_TRUE(settings.ExecuteDirect("INSERT INTO HostsList VALUES ('FAS01', 'CORP')"));
    ASSERT_TRUE(settings.ExecuteDirect(
        "CREATE TABLE Settings_EmailsAccount (HostName TEXT, Port TEXT, AUTH_MODE INTEGER, User_Name TEXT, "
        "Password TEXT, Sender_E_Mail_Add TEXT, Sender_Display_Name TEXT, Account_id INTEGER)"));
    CDbSQLite activity;
    ASSERT_TRUE(activity.Open(platform::paths::DbSettingFolder() + "/FSActDB.db"));
    ASSERT_TRUE(activity.ExecuteDirect(
        "CREATE TABLE ScheduleLogs (Report_Name TEXT, Schedule_Name TEXT, Sent_Time TEXT, Extra_Info TEXT)"));
    // The time comes from the database server's own clock. One hour back lies well inside "The
    // last 720 hours", the 30 days that WriteSchedule asks for.
    const std::string recent = audit_->Scalar("SELECT to_char(now() - interval '1 hour', 'YYYY-MM-DD HH24:MI:SS')");
    for (const auto& [host, path] : {std::pair{"FAS01", "\\\\FAS01\\share\\budget-2030.xlsx"},
                                     std::pair{"FAS01", "\\\\FAS01\\share\\plan {v2}.docx"},
                                     std::pair{"FAS99", "\\\\FAS99\\hidden\\unlisted.txt"}}) {
      reporttest::Event e;
      e.time = recent;
      e.host = host;
      e.user = "CORP\\anna";
      e.path = path;
      e.code = "DE";
      ASSERT_TRUE(audit_->AddEvent(e));
    }
  }

  void SetMailAccount(int port) {
    CDbSQLite settings;
    ASSERT_TRUE(settings.Open(platform::paths::DbSettingFolder() + "/FSDB.db"));
    // Clears the table first, so a second call replaces the account and does not add another with
    // the same Account_id.
    ASSERT_TRUE(settings.ExecuteDirect("DELETE FROM Settings_EmailsAccount"));
    // The placeholders count from 0 and skip the literal values: index 2 is User_Name although
    // AUTH_MODE stands before it, and index 3 is the password, which is stored in its scrambled
    // form.
    auto insert = settings.Statement("INSERT INTO Settings_EmailsAccount VALUES (?, ?, 0, ?, ?, ?, 'Auditor', 1)");
    ASSERT_TRUE(insert);
    insert->BindText(0, "127.0.0.1");
    insert->BindText(1, std::to_string(port));
    insert->BindText(2, "mailer");
    insert->BindText(3, ScrambleStoredPassword(std::string(kMailPassword)));
    insert->BindText(4, "auditor@example.com");
    ASSERT_TRUE(insert->Execute());
  }

  // The schedule dialog's file for a deleted-files report, changed by extra.
  void WriteSchedule(const std::string& name, const KeyValues& extra = {}) {
    CIniFile ini(ScheduleFilePath(name), false);
    ASSERT_TRUE(ini.IsOpen());
    CIniFile::CIniSection* s = ini.GetOrAddSection(name);
    // These keys describe a run that mails a PDF and keeps a copy. "Schedular Exist" carries the
    // number of the report type: 24 here, 99 to 102 or 33 where a test overrides it. "Is Data"
    // stays FALSE except in the test of a missing attachment.
    const KeyValues keys = {
        {"Report Name", "Deleted Files"}, {"Schedular Exist", "24"},
        {"Email Address", "boss@example.com"}, {"Subject", "Daily deletions"},
        {"Report Format", "pdf"}, {"Is Data", "FALSE"},
        {"SendMail", "TRUE"}, {"SaveRep", "TRUE"},
        {"SavePath", saved_}, {"Schedular Type", "One Time"},
        {"Time Span", "The last 720 hours"}, {"ColCount", "0"},
        {"REPORT Server Name", reporttest::AuditTestDatabase::Server()},
        {"REPORT Database Name", audit_->name()}, {"REPORT Authentication", "0"},
        {"REPORT Login Name", "Nill"}, {"REPORT Password", "Nill"},
    };
    for (const auto& [key, value] : keys) s->SetKeyValue(key, value);
    // The caller's keys are set last, so they win over the defaults above.
    for (const auto& [key, value] : extra) s->SetKeyValue(key, value);
    ASSERT_TRUE(ini.Save());
  }

  std::vector<Strings> ScheduleLogRows() {
    // Opens the database anew on each call, so that rows written by another process since the last
    // call are seen. If it cannot be opened, the expectation fails and the list stays empty.
    CDbSQLite db;
    EXPECT_TRUE(db.Open(platform::paths::DbSettingFolder() + "/FSActDB.db"));
    std::vector<Strings> rows;
    auto st = db.Statement("SELECT * FROM ScheduleLogs");
    while (st && st->NextRow()) rows.push_back({st->GetColumnText(0), st->GetColumnText(1), st->GetColumnText(2),
                                                st->GetColumnText(3)});
    return rows;
  }

  // The stored mail's attachment part (empty when there is none).
  static mailtest::Part Attachment(const mailtest::StoredMessage& m) {
    // The attachment is the first part whose disposition carries a file name. Without one the
    // returned part is empty, which the table of settings below compares with an empty name.
    for (const mailtest::Part& p : m.parts) {
      if (!mailtest::Parameter(p.Header("content-disposition"), "filename").empty()) return p;
    }
    return {};
  }
  static std::string BodyText(const mailtest::StoredMessage& m) {
    for (const mailtest::Part& p : m.parts) {
      if (p.Header("content-type").rfind("text/plain", 0) == 0) return p.body;
    }
    // A mail that is not divided into parts has its text in the top part.
    return m.top.body;
  }

  platform::paths::TestSysRoot root_;
  // Made after the programs' folder is known: the schema script lies there.
  bool programs_ = (UseProgramsFolder(), true);
  std::unique_ptr<reporttest::AuditTestDatabase> audit_ =
      std::make_unique<reporttest::AuditTestDatabase>(reporttest::Schema::Current, "vrsch");
  // These paths are built from root_, so they must stay declared after it. The blank in "saved
  // reports" makes the save folder a path with a space in every run.
  std::string tmp_ = root_.path() + "/tmp";
  std::string saved_ = root_.path() + "/saved reports";
  std::string mails_ = root_.path() + "/mails";
};

// ---- ReportConsole started by the tick ----

class ScheduledReportProcessTest : public ScheduledReportTest {
 protected:
  int RunProgram(const std::string& program, const Strings& args, std::string* output = nullptr) {
    svc::SpawnOptions o;
    o.program = program;
    o.arguments = args;
    // Qt's runtime folder lies elsewhere, so the temporary folder shows
    // only what the run itself leaves.
    fs::create_directories(runtime_);
    // The XDG rules want this folder open to its owner only, so the permissions are replaced and
    // not merely added to.
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    // The tick gets the test's root and the temporary folder through its environment; the tests
    // then look for the run's traces under these same paths.
    o.environment = {"VARNEL_SYSROOT=" + root_.path(), "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp_,
                     "XDG_RUNTIME_DIR=" + runtime_};
    std::string out;
    int code = -1;
    auto r = svc::RunAndCapture(o, std::chrono::seconds(120), out, code);
    EXPECT_TRUE(r) << r.error();
    if (output) *output = out;
    return code;
  }

  // A one-time job starting ReportConsole "\s" "\<name>", run by the tick;
  // the recorded exit status and last error.
  std::optional<int> RunByTick(const std::string& name, std::string* lastError = nullptr,
                               const std::string& account = "") {
    // Gives no value when the zone or the job cannot be set up, or when no exit status was
    // recorded in time. Callers that expect a failure therefore check for a value first, so that a
    // run which never happened does not pass for one that failed.
    std::unique_ptr<sch::ZoneClock> zone;
    EXPECT_TRUE(sch::ZoneClock::ForName("Europe/Berlin", zone));
    if (!zone) return std::nullopt;
    sch::JobStore store;
    // Two tests start the same name twice. The old job has to go first, or its recorded exit
    // status could be taken for that of the new run.
    store.Delete(name);
    sch::Job job;
    job.name = name;
    job.program = VARNEL_REPORT_CONSOLE;
    job.arguments = {"\\s", "\\" + name};
    job.account = account;
    job.trigger.type = sch::TriggerType::Once;
    // The trigger holds local time: 05:00 UTC on 6 May is 07:00 in Berlin, where summer time is in
    // force. The tick below is given the same zone, so both mean the same moment.
    const sch::CivilTime local = zone->ToCivil(kDue);
    job.trigger.beginYear = static_cast<std::uint16_t>(local.year);
    job.trigger.beginMonth = static_cast<std::uint16_t>(local.month);
    job.trigger.beginDay = static_cast<std::uint16_t>(local.day);
    job.trigger.startHour = static_cast<std::uint16_t>(local.hour);
    job.trigger.startMinute = static_cast<std::uint16_t>(local.minute);
    // The job is created as if an hour before it is due, and the tick runs as if five seconds
    // after. Neither depends on the real clock.
    if (auto created = store.Create(job, kDue - 3600, *zone); !created) {
      ADD_FAILURE() << created.error();
      return std::nullopt;
    }
    std::string printed;
    EXPECT_EQ(RunProgram(VARNEL_SCHEDULER_TICK, {"--now", std::to_string(kDue + 5), "--zone", "Europe/Berlin"},
                         &printed),
              0);
    // The exact comparison also shows that the tick started no other job.
    EXPECT_EQ(printed, "started " + name + "\n");
    sch::Job read;
    // The tick may return while the report is still running, so the job store is asked every 50
    // milliseconds. Both conditions count: the job is no longer running and an exit status is
    // there. After 120 seconds the loop gives up with the state it read last.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
      if (store.Read(name, read) && !read.running && read.lastExitStatus) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (lastError != nullptr) *lastError = read.lastError;
    // The job's command line carries the two switches and nothing secret.
    EXPECT_EQ(read.arguments, (Strings{"\\s", "\\" + name}));
    return read.lastExitStatus;
  }
  std::string runtime_ = root_.path() + "/runtime";
};

TEST_F(ScheduledReportProcessTest, ADueScheduleMailsThePdfLogsTheSendingAndKeepsADatedCopy) {
  smtppeer::testing::SmtpPeerProcess peer({mails_, "none", {}, "mailer", kMailPassword, {}});
  ASSERT_TRUE(peer.running()) << peer.error();
  SetMailAccount(peer.port());
  WriteSchedule("Daily1");

  std::string lastError;
  EXPECT_EQ(RunByTick("Daily1", &lastError), 0) << ReadAll(ReportLogFilePath());
  EXPECT_EQ(lastError, "");

  // The mail, with the report attached as a PDF that holds the listed
  // server's rows and not the unlisted one's.
  const Strings stored = peer.Messages();
  ASSERT_EQ(stored.size(), 1u) << ReadAll(ReportLogFilePath());
  const mailtest::StoredMessage mail = mailtest::ReadStoredMessage(stored[0]);
  EXPECT_EQ(mail.rcptTo, (Strings{"<boss@example.com>"}));
  EXPECT_EQ(mail.authUser, "mailer");
  EXPECT_EQ(mailtest::DecodeEncodedWords(mail.Header("subject")), "Daily deletions");
  EXPECT_NE(BodyText(mail).find(kScheduleMailBody), std::string::npos);
  const mailtest::Part pdf = Attachment(mail);
  EXPECT_EQ(mailtest::Parameter(pdf.Header("content-disposition"), "filename"), "Daily1.pdf");
  ASSERT_EQ(pdf.body.rfind("%PDF", 0), 0u);
  pdftest::ScratchFolder scratch;
  {
    // The inner block closes the stream, so the whole PDF is on disk before qpdf and pdftotext
    // open it.
    std::ofstream out(scratch.File("mailed.pdf"), std::ios::binary);
    out << pdf.body;
  }
  std::string reason, report;
  // A missing tool leaves out its own check only; the traces of the run further down are still
  // compared.
  if (pdftest::HaveProgram("qpdf", reason)) {
    EXPECT_TRUE(pdftest::QpdfCheck(scratch.File("mailed.pdf"), report)) << report;
  }
  if (pdftest::HaveProgram("pdftotext", reason)) {
    const std::string text = pdftest::Squeeze(pdftest::PdfText(scratch.File("mailed.pdf")));
    // Long paths wrap inside their cells: count the rows by their start.
    size_t rows = 0;
    for (size_t at = text.find("\\\\FAS01\\share\\"); at != std::string::npos;
         at = text.find("\\\\FAS01\\share\\", at + 1))
      ++rows;
    EXPECT_EQ(rows, 2u) << text;
    EXPECT_EQ(text.find("FAS99"), std::string::npos) << text;
  }

  // One ScheduleLogs row of today; the result file; the dated copy, the
  // same bytes as the attachment; nothing left in the temporary folder.
  const std::vector<Strings> rows = ScheduleLogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "Deleted Files");
  EXPECT_EQ(rows[0][1], "Daily1");
  // The row holds date and time with a blank between them, as in "08/06/2015 12:27:50 AM". Only
  // the date is compared, as the moment of sending is not known.
  EXPECT_EQ(rows[0][2].substr(0, rows[0][2].find(' ')), TodayMdy());
  EXPECT_EQ(rows[0][3], "");
  EXPECT_EQ(ReadAll(ScheduleMailResultPath()), ResultFileBytes("Schedule report sent successfully."));
  const Strings copies = FilesIn(saved_);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].rfind("Deleted Files", 0), 0u) << copies[0];
  // The time in the name is not known either, so only the length is compared: 13 characters for
  // the report name, 19 for date and time and 4 for the extension make 36.
  EXPECT_EQ(copies[0].size(), std::string("Deleted Files06.08.2015 11.27.50.pdf").size()) << copies[0];
  EXPECT_EQ(ReadAll(saved_ + "/" + copies[0]), pdf.body);
  EXPECT_EQ(FilesIn(tmp_), Strings{});

  // The two alerts are log lines; the mail password is nowhere in what the
  // run wrote.
  const std::string log = ReadAll(ReportLogFilePath());
  EXPECT_NE(log.find(std::string(kMsgSendingReport) + " " + kScheduleMailBody), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(kMsgScheduleReportSent) + " " + kScheduleMailBody), std::string::npos) << log;
  EXPECT_EQ(log.find(kMailPassword), std::string::npos);
}

// The categorised reports the console offers to schedule (by date, event,
// user and file server) are mailed as grouped reports: the group's title,
// the heading set without the grouping column, the listed server's rows.
TEST_F(ScheduledReportProcessTest, ScheduledCategorisedReport) {
  smtppeer::testing::SmtpPeerProcess peer({mails_, "none", {}, "mailer", kMailPassword, {}});
  ASSERT_TRUE(peer.running()) << peer.error();
  SetMailAccount(peer.port());
  // Taken from the database in the same way as the time of the events, so that it is the title of
  // their day's group in the report by date.
  const std::string day = audit_->Scalar("SELECT to_char(now() - interval '1 hour', 'MM/DD/YYYY')");
  struct Case {
    const char* type;
    const char* format;
    const char* extension;
    std::string title;     // the one group's title
    const char* heading;  // a heading of the type's set
  };
  // Each title is the value that all listed events share in the grouping column: the day, the
  // words for the code DE, the user and the file server.
  const Case cases[] = {
      {"99", "Csv", "csv", day, "Who Changed"},
      {"100", "Text", "txt", "Delete", "Event Status"},
      {"101", "pdf", "pdf", "CORP\\anna", "Where(IP)"},
      {"102", "Csv", "csv", "FAS01", "Who Changed"},
  };
  size_t mailed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("report ") + c.type);
    const std::string name = std::string("Grouped") + c.type;
    // No copy is kept, so the mail is the only place where the report can be seen.
    WriteSchedule(name, {{"Report Name", "All Changes"}, {"Schedular Exist", c.type}, {"Report Format", c.format},
                         {"SaveRep", "FALSE"}});
    std::string lastError;
    EXPECT_EQ(RunByTick(name, &lastError), 0) << ReadAll(ReportLogFilePath());
    EXPECT_EQ(lastError, "");
    const Strings stored = peer.Messages();
    // One peer serves all four cases and keeps its mails, so the expected count grows by one each
    // time and the newest mail is the last in the list.
    ASSERT_EQ(stored.size(), ++mailed) << ReadAll(ReportLogFilePath());
    const mailtest::StoredMessage mail = mailtest::ReadStoredMessage(stored.back());
    EXPECT_EQ(BodyText(mail).find("Record not found"), std::string::npos) << BodyText(mail);
    const mailtest::Part part = Attachment(mail);
    ASSERT_EQ(mailtest::Parameter(part.Header("content-disposition"), "filename"), name + "." + c.extension);
    std::string text;
    if (std::string(c.extension) == "pdf") {
      std::string reason;
      if (!pdftest::HaveProgram("pdftotext", reason)) {
        // Without pdftotext this case is a failure and not a skip, but the remaining formats are
        // still tried.
        ADD_FAILURE() << reason;
        continue;
      }
      pdftest::ScratchFolder scratch;
      {
        std::ofstream out(scratch.File("mailed.pdf"), std::ios::binary);
        out << part.body;
      }
      text = pdftest::Squeeze(pdftest::PdfText(scratch.File("mailed.pdf")));
    } else {
      text = Utf8OfSaved(part.body);
    }
    // The PDF's text comes without blanks (cells wrap).
    const auto has = [&](const std::string& needle) {
      // The PDF's text has lost its blanks, so the needle has to lose them too: "plan {v2}.docx"
      // is looked for as "plan{v2}.docx". The other formats are searched as written.
      return text.find(std::string(c.extension) == "pdf" ? pdftest::Squeeze(needle) : needle) != std::string::npos;
    };
    EXPECT_TRUE(has(c.title)) << text;
    EXPECT_TRUE(has(c.heading)) << text;
    EXPECT_TRUE(has("budget-2030.xlsx")) << text;
    EXPECT_TRUE(has("plan {v2}.docx")) << text;
    EXPECT_FALSE(has("unlisted")) << text;
  }
  EXPECT_EQ(ScheduleLogRows().size(), mailed);
  EXPECT_EQ(ReadAll(ReportLogFilePath()).find("not exported"), std::string::npos);

  // A grouped report that cannot be written is no empty report: nothing is
  // mailed, the job's last error says why.
  ASSERT_TRUE(audit_->Execute("ALTER TABLE tblVarnelReportProcess RENAME COLUMN PROCESS_NAME TO PROCESS_TEXT"));
  std::string lastError;
  const std::optional<int> status = RunByTick("Grouped101", &lastError);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_NE(lastError.find("process_name"), std::string::npos) << lastError;
  EXPECT_EQ(peer.Messages().size(), mailed);
  EXPECT_EQ(ScheduleLogRows().size(), mailed);
  EXPECT_EQ(FilesIn(tmp_), Strings{});
}

TEST_F(ScheduledReportProcessTest, WithTheMailServerDownTheRunFailsWritesTheErrorAndLogsNoSending) {
  int deadPort = 0;
  {
    // The peer runs only to obtain a port. It ends with this block, and after that a connection to
    // the port finds nobody listening.
    smtppeer::testing::SmtpPeerProcess peer({mails_, "none", {}, {}, {}, {}});
    ASSERT_TRUE(peer.running()) << peer.error();
    deadPort = peer.port();
  }
  SetMailAccount(deadPort);
  WriteSchedule("Daily1");

  std::string lastError;
  const std::optional<int> status = RunByTick("Daily1", &lastError);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_NE(lastError.find("127.0.0.1"), std::string::npos) << lastError;
  EXPECT_EQ(lastError.find(kMailPassword), std::string::npos);
  EXPECT_EQ(ScheduleLogRows().size(), 0u);
  // The mailer's error, whole, in the result file's form.
  const std::string bytes = ReadAll(ScheduleMailResultPath());
  ASSERT_GT(bytes.size(), 4u);
  std::string result;
  // Skips the four bytes of the count and takes the low byte of each character. Packing the text
  // again must give the same bytes, which proves that the count is right and that nothing was cut
  // off or added.
  for (size_t i = 4; i + 1 < bytes.size(); i += 2) result.push_back(bytes[i]);
  EXPECT_EQ(bytes, ResultFileBytes(result));
  EXPECT_NE(result, kMsgScheduleReportSent);
  EXPECT_NE(result.find("127.0.0.1"), std::string::npos) << result;
  EXPECT_EQ(result.find(kMailPassword), std::string::npos);
  const std::string log = ReadAll(ReportLogFilePath());
  EXPECT_EQ(log.find(kMailPassword), std::string::npos);
  EXPECT_NE(log.find(kMsgSendingReport), std::string::npos) << log;
  // The report itself was written: the copy is kept, the folder cleared.
  EXPECT_EQ(FilesIn(saved_).size(), 1u);
  EXPECT_EQ(FilesIn(tmp_), Strings{});
}

// A database that refuses the logon is no empty report: nothing is mailed,
// kept or logged as sent, the report log says why, and so does the job's
// last error, also when the report log cannot be written.
TEST_F(ScheduledReportProcessTest, ScheduleFailureOfTheDatabaseLogonMailsNothingAndRecordsWhy) {
  smtppeer::testing::SmtpPeerProcess peer({mails_, "none", {}, "mailer", kMailPassword, {}});
  ASSERT_TRUE(peer.running()) << peer.error();
  SetMailAccount(peer.port());
  // The server is there but has no database of this name, so the failure comes at the logon and
  // its message carries the name that the checks look for.
  const std::string missing = audit_->name() + "_gone";
  WriteSchedule("Daily1", {{"REPORT Database Name", missing}});

  for (const bool logWritable : {true, false}) {
    SCOPED_TRACE(logWritable ? "report log writable" : "report log not writable");
    // Removes a log file as well as a folder, so each round starts without the lines of an earlier
    // one.
    fs::remove_all(ReportLogFilePath());
    // A folder in the log's place: no account, root included, can append to it.
    if (!logWritable) fs::create_directories(ReportLogFilePath());
    std::string lastError;
    const std::optional<int> status = RunByTick("Daily1", &lastError);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    // Checked in both rounds: the reason must reach the job's record even when the run has no
    // report log to write to.
    EXPECT_NE(lastError.find(missing), std::string::npos) << lastError;
    EXPECT_NE(lastError.find("Scheduled report \"Daily1\""), std::string::npos) << lastError;
    EXPECT_EQ(peer.Messages().size(), 0u);
    EXPECT_EQ(ScheduleLogRows().size(), 0u);
    // Without a result file the run cannot have got as far as the mailer; the test with the mail
    // server down shows that a failed sending does write one.
    EXPECT_FALSE(fs::exists(ScheduleMailResultPath()));
    EXPECT_EQ(FilesIn(saved_), Strings{});
    EXPECT_EQ(FilesIn(tmp_), Strings{});
    if (logWritable) {
      const std::string log = ReadAll(ReportLogFilePath());
      EXPECT_NE(log.find(missing), std::string::npos) << log;
      EXPECT_EQ(log.find(kMsgSendingReport), std::string::npos) << log;
      EXPECT_EQ(log.find(kMsgScheduleReportSent), std::string::npos) << log;
    }
  }
}

// A run as its own account, given what README's "Scheduled reports" grants
// (the group of the system root's files, a database role that may read),
// mails the PDF like a run as root.
TEST_F(ScheduledReportProcessTest, RunAsAccessGrantedTheAccountsRunMailsThePdf) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the run's account is made with useradd";
  platform::service::testsupport::ThrowawayAccount account;
  ASSERT_TRUE(account.Create("varnel-schedrun", "Varnel scheduled run tests"));
  const passwd* pw = ::getpwnam("varnel-schedrun");
  ASSERT_NE(pw, nullptr);
  smtppeer::testing::SmtpPeerProcess peer({mails_, "none", {}, "mailer", kMailPassword, {}});
  ASSERT_TRUE(peer.running()) << peer.error();
  SetMailAccount(peer.port());
  WriteSchedule("Daily1");
  // The hyphen makes the quotes necessary; PostgreSQL would not accept the bare name as an
  // identifier.
  const std::string role = "\"varnel-schedrun\"";
  std::string error;
  // Removes a role that an interrupted run may have left behind, since creating it again would
  // fail. Its own result does not matter.
  pgtest::AdminExecute("DROP ROLE IF EXISTS " + role, &error);
  ASSERT_TRUE(pgtest::AdminExecute("CREATE ROLE " + role + " LOGIN", &error)) << error;
  ASSERT_TRUE(audit_->Execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role));
  const std::string db = platform::paths::DbSettingFolder();
  // The settings database is readable only, while the activity log is writable because the run
  // adds its row there. Its folder is writable too, as SQLite creates its journal next to the
  // database. The schedule's file has mode 0600 and so must belong to the account itself;
  // everything else belongs to root and is reached through the group.
  const std::pair<std::string, mode_t> grants[] = {
      {root_.path(), 0770},           {ReportSettingsFolder(), 0750},   {db, 0770},
      {db + "/FSDB.db", 0640},        {db + "/FSActDB.db", 0660},       {saved_, 0770},
      {ScheduleFilePath("Daily1"), 0600}, {tmp_, 01777},
  };
  for (const auto& [path, mode] : grants) {
    ASSERT_EQ(::chown(path.c_str(), path == ScheduleFilePath("Daily1") ? pw->pw_uid : 0, pw->pw_gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }

  std::string lastError;
  EXPECT_EQ(RunByTick("Daily1", &lastError, ".\\varnel-schedrun"), 0) << ReadAll(ReportLogFilePath());
  EXPECT_EQ(lastError, "");
  const Strings stored = peer.Messages();
  ASSERT_EQ(stored.size(), 1u) << ReadAll(ReportLogFilePath());
  const mailtest::Part pdf = Attachment(mailtest::ReadStoredMessage(stored[0]));
  EXPECT_EQ(pdf.body.rfind("%PDF", 0), 0u);
  EXPECT_EQ(ScheduleLogRows().size(), 1u);
  EXPECT_EQ(FilesIn(saved_).size(), 1u);
  // The run was the account's: the report log it began is its own.
  struct stat st {};
  ASSERT_EQ(::stat(ReportLogFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, pw->pw_uid);
  // PostgreSQL refuses to drop a role that still holds privileges, so they are taken back first.
  audit_->Execute("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + role);
  pgtest::AdminExecute("DROP ROLE IF EXISTS " + role, &error);
}

// ---- The run in this process ----

class ScheduledReportRunTest : public ScheduledReportTest {
 protected:
  void SetUp() override {
    // The frame is a widget of this process, so the application object must exist before Run
    // creates it. The process tests do without it.
    guitest::App();
    ScheduledReportTest::SetUp();
  }
  // What the program does before the run: the console shell of the
  // command line, a hidden configured frame with the schedule's filters.
  bool Run(const std::string& name) {
    // The order is that of the program: the shell knows the frame's database before the frame is
    // configured, and the schedule's filters are loaded after that, so that the run finds them
    // set.
    ReportConsoleShell shell(ReportCommandLine({"ReportConsole", "\\s", "\\" + name}));
    CMainFrame frame(true);
    shell.SetFrameDatabase(&frame.Logic().Database());
    frame.ConfigureAtStartup();
    frame.Logic().LoadScheduleFilters(name);
    frame.Logic().SetSilentRun(true);
    ScheduledReportOptions options;
    // This run shares the test's own environment, so the temporary folder is passed in as an
    // option. The checks that it ends up empty depend on it.
    options.tempParent = tmp_;
    return RunScheduledReport(frame.Logic(), name, options);
  }
};

TEST_F(ScheduledReportRunTest, EachScheduleSettingGivesItsFileMailAndResult) {
  smtppeer::testing::SmtpPeerProcess peer({mails_, "none", {}, "mailer", kMailPassword, {}});
  ASSERT_TRUE(peer.running()) << peer.error();
  SetMailAccount(peer.port());
  struct Case {
    const char* what;
    KeyValues keys;
    bool result;
    bool mailed;            // a message reached the peer
    const char* attached;   // its attachment's name, "" for none
    const char* body;
    const char* copyExtension;  // the dated copy's, nullptr for none
    const char* start;          // the copy's first bytes
  };
  // "SendMail" counts only in capitals: "true" sends nothing. An unknown format or a report
  // without an export still sends a mail, with the no-record text and without an attachment, but
  // the run returns false. A report whose filter matches no row is different: its file is written
  // and mailed, and the run succeeds.
  const Case cases[] = {
      {"Word", {{"Report Format", "Word"}}, true, true, "S.doc", kScheduleMailBody, ".doc", "{\\rtf"},
      {"CSV", {{"Report Format", "CSV"}}, true, true, "S.csv", kScheduleMailBody, ".csv", "\xFF\xFE"},
      {"text, copy only", {{"Report Format", "text"}, {"SendMail", "true"}}, true, false, "", "", ".txt", ""},
      {"HTML, mail only", {{"Report Format", "Html"}, {"SaveRep", "FALSE"}}, true, true, "S.html",
       kScheduleMailBody, nullptr, ""},
      {"PDF in capitals, save folder ending in /", {{"Report Format", "PDF"}, {"SavePath", saved_ + "/"}}, true,
       true, "S.pdf", kScheduleMailBody, ".pdf", "%PDF"},
      {"no row matches: still a file", {{"Report Format", "Csv"}, {"User", "INCLUDE CORP\\nobody"}}, true, true,
       "S.csv", kScheduleMailBody, ".csv", "\xFF\xFE"},
      {"unknown format", {{"Report Format", "Excel"}}, false, true, "", kScheduleMailBodyNoRecord, nullptr, ""},
      {"report without export", {{"Schedular Exist", "33"}}, false, true, "", kScheduleMailBodyNoRecord, nullptr,
       ""},
      {"relative save folder", {{"SavePath", "reports"}, {"SendMail", "FALSE"}}, false, false, "", "", nullptr,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The save folder and the result file start empty for each case, so nothing left by the
    // previous one can satisfy the checks. The peer's mails stay, hence the count taken before the
    // run.
    fs::remove_all(saved_);
    fs::create_directories(saved_);
    fs::remove(ScheduleMailResultPath());
    const size_t before = peer.Messages().size();
    WriteSchedule("S", c.keys);
    EXPECT_EQ(Run("S"), c.result) << ReadAll(ReportLogFilePath());
    const Strings stored = peer.Messages();
    ASSERT_EQ(stored.size(), before + (c.mailed ? 1 : 0));
    if (c.mailed) {
      const mailtest::StoredMessage mail = mailtest::ReadStoredMessage(stored.back());
      EXPECT_EQ(mailtest::Parameter(Attachment(mail).Header("content-disposition"), "filename"), c.attached);
      EXPECT_NE(BodyText(mail).find(c.body), std::string::npos) << BodyText(mail);
      // The result file speaks of the sending and not of the report, so it says success for the
      // no-record mails as well, although Run returned false for them.
      EXPECT_EQ(ReadAll(ScheduleMailResultPath()), ResultFileBytes(kMsgScheduleReportSent));
    } else {
      EXPECT_FALSE(fs::exists(ScheduleMailResultPath()));
    }
    const Strings copies = FilesIn(saved_);
    if (c.copyExtension != nullptr) {
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_TRUE(copies[0].ends_with(c.copyExtension)) << copies[0];
      // An empty start matches any content; for the text copy only the extension is checked.
      EXPECT_EQ(ReadAll(saved_ + "/" + copies[0]).rfind(c.start, 0), 0u) << copies[0];
    } else {
      EXPECT_EQ(copies, Strings{});
    }
    EXPECT_EQ(FilesIn(tmp_), Strings{});
  }
  // Only the mails that went were logged as sent.
  EXPECT_EQ(ScheduleLogRows().size(), 7u);
}

TEST_F(ScheduledReportRunTest, AMissingAttachmentOrNoFileServerFailsTheRun) {
  smtppeer::testing::SmtpPeerProcess peer({mails_, "none", {}, "mailer", kMailPassword, {}});
  ASSERT_TRUE(peer.running()) << peer.error();
  SetMailAccount(peer.port());
  // "Is Data" asks for the file whatever happened: the mailer cannot attach it.
  WriteSchedule("S", {{"Report Format", "Excel"}, {"Is Data", "true"}, {"SaveRep", "FALSE"}});
  EXPECT_FALSE(Run("S"));
  EXPECT_EQ(peer.Messages().size(), 0u);
  EXPECT_EQ(ScheduleLogRows().size(), 0u);
  // Any text but the success message will do here.
  EXPECT_NE(ReadAll(ScheduleMailResultPath()), ResultFileBytes(kMsgScheduleReportSent));

  // No file server configured: no report of every server's events.
  CDbSQLite settings;
  ASSERT_TRUE(settings.Open(platform::paths::DbSettingFolder() + "/FSDB.db"));
  ASSERT_TRUE(settings.ExecuteDirect("DELETE FROM HostsList"));
  // With mailing switched off, the copy is the only thing this run could produce, so the empty
  // save folder shows that no report was made.
  WriteSchedule("S", {{"SendMail", "FALSE"}});
  EXPECT_FALSE(Run("S"));
  EXPECT_EQ(FilesIn(saved_), Strings{});
  EXPECT_NE(ReadAll(ReportLogFilePath()).find("No file server is configured."), std::string::npos);
  EXPECT_EQ(FilesIn(tmp_), Strings{});
}

// Settings that cannot be read and a query that fails end the run before
// any mail; the "(Record not found.)" mail stays for a report that exports
// nothing (see the table above).
TEST_F(ScheduledReportRunTest, ScheduleFailureOfSettingsOrQueryMailsNothing) {
  smtppeer::testing::SmtpPeerProcess peer({mails_, "none", {}, "mailer", kMailPassword, {}});
  ASSERT_TRUE(peer.running()) << peer.error();
  SetMailAccount(peer.port());
  // The logon to this database succeeds, but it has no tables; with "_gone" added to the name, the
  // logon itself is refused. The two cases fail at different steps.
  reporttest::AuditTestDatabase empty(reporttest::Schema::Empty, "vrsch");
  ASSERT_TRUE(empty.ok()) << empty.error();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<void()> undo;
    KeyValues keys;
    const char* logged;  // in the report log
  };
  const std::string settingsPath = platform::paths::DbSettingFolder() + "/FSDB.db";
  // Opens and closes a connection of its own for each statement, so that none stays open while the
  // run reads the database.
  auto settingsSql = [](const std::string& sql) {
    CDbSQLite settings;
    ASSERT_TRUE(settings.Open(platform::paths::DbSettingFolder() + "/FSDB.db"));
    ASSERT_TRUE(settings.ExecuteDirect(sql)) << sql;
  };
  const Case cases[] = {
      {"the settings database is no database",
       [&] {
         // The real database is set aside and not deleted, because the later cases and the final
         // run need it again.
         fs::rename(settingsPath, settingsPath + ".saved");
         std::ofstream(settingsPath) << "not a database";
       },
       [&] {
         fs::remove(settingsPath);
         fs::rename(settingsPath + ".saved", settingsPath);
       },
       {},
       "settings database"},
      {"the file servers cannot be read", [&] { settingsSql("ALTER TABLE HostsList RENAME TO Saved_HostsList"); },
       [&] { settingsSql("ALTER TABLE Saved_HostsList RENAME TO HostsList"); }, {},
       "the file servers cannot be read from the settings database."},
      {"the report database has no tables", [] {}, [] {}, {{"REPORT Database Name", empty.name()}}, "varnel"},
      {"the report database's logon is refused", [] {}, [] {},
       {{"REPORT Database Name", empty.name() + "_gone"}}, "_gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(saved_);
    fs::create_directories(saved_);
    // The log is removed for each case, so the text found in it afterwards comes from this run.
    fs::remove(ReportLogFilePath());
    fs::remove(ScheduleMailResultPath());
    WriteSchedule("S", c.keys);
    c.arrange();
    EXPECT_FALSE(Run("S"));
    // Undone directly after the run and before the checks, so the next case finds the settings
    // whole even when a check here fails.
    c.undo();
    EXPECT_EQ(peer.Messages().size(), 0u);
    EXPECT_EQ(ScheduleLogRows().size(), 0u);
    EXPECT_FALSE(fs::exists(ScheduleMailResultPath()));
    EXPECT_EQ(FilesIn(saved_), Strings{});
    EXPECT_EQ(FilesIn(tmp_), Strings{});
    const std::string log = ReadAll(ReportLogFilePath());
    std::string lower = log;
    // The fragments in the table are in lower case, so the log is lowered for the search. The cast
    // is needed because tolower is undefined for negative values, which a plain char above 0x7F
    // can give.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find(kMsgSendingReport), std::string::npos) << log;
  }
  // With everything back the same schedule mails its report.
  WriteSchedule("S");
  // A success under the same schedule name shows that the failures above came from what each case
  // had changed. The cases sent nothing, so this mail is the only one.
  EXPECT_TRUE(Run("S")) << ReadAll(ReportLogFilePath());
  EXPECT_EQ(peer.Messages().size(), 1u);
  EXPECT_EQ(ScheduleLogRows().size(), 1u);
}

// ---- Names and files ----

TEST(ScheduledReportFiles, CopyNamesLogTimesAndTheResultFile) {
  // The morning is in the first hour of the day and the noon exactly at twelve, the two places
  // where a 12-hour clock goes wrong easily: hour 0 must be shown as 12 AM and hour 12 as 12 PM.
  const ReportDateTime morning = ReportDateTime::FromParts(2015, 8, 6, 0, 27, 50);
  const ReportDateTime evening = ReportDateTime::FromParts(2015, 8, 6, 23, 5, 9);
  const ReportDateTime noon = ReportDateTime::FromParts(2030, 12, 31, 12, 0, 0);
  struct Case {
    std::string folder, name;
    ReportDateTime moment;
    std::string extension, path;
  };
  // Copy names put the day first and use a 24-hour clock with dots, while the log times below put
  // the month first and use AM and PM. A slash at the end of the folder is not doubled, and
  // slashes in the report name become underscores, so "../etc/Reads/x" remains one file name
  // inside the folder.
  const Case cases[] = {
      {"/srv/Reports", "All Changes", morning, ".pdf", "/srv/Reports/All Changes06.08.2015 00.27.50.pdf"},
      {"/srv/Reports/", "All Changes", evening, ".doc", "/srv/Reports/All Changes06.08.2015 23.05.09.doc"},
      {"/", "Reads", noon, "", "/Reads31.12.2030 12.00.00"},
      {"/srv", "../etc/Reads/x", noon, ".csv", "/srv/.._etc_Reads_x31.12.2030 12.00.00.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScheduledReportCopyPath(c.folder, c.name, c.moment, c.extension), c.path);

  EXPECT_EQ(FormatScheduleLogTime(morning), "08/06/2015 12:27:50 AM");
  EXPECT_EQ(FormatScheduleLogTime(evening), "08/06/2015 11:05:09 PM");
  EXPECT_EQ(FormatScheduleLogTime(noon), "12/31/2030 12:00:00 PM");

  struct Format {
    const char* text;
    const char* extension;
  };
  // The lookup ignores case. An unknown or empty format gives a null pointer, so callers have to
  // test the result before they use it.
  for (const Format& f : {Format{"word", ".doc"}, Format{"CSV", ".csv"}, Format{"Text", ".txt"},
                          Format{"HTML", ".html"}, Format{"Pdf", ".pdf"}}) {
    const ScheduledReportFormat* found = FindScheduledReportFormat(f.text);
    ASSERT_NE(found, nullptr) << f.text;
    EXPECT_STREQ(found->extension, f.extension);
  }
  EXPECT_EQ(FindScheduledReportFormat("Excel"), nullptr);
  EXPECT_EQ(FindScheduledReportFormat(""), nullptr);

  platform::paths::TestSysRoot root;
  ASSERT_TRUE(WriteScheduleMailResult("Schedule report sent successfully."));
  const std::string bytes = ReadAll(ScheduleMailResultPath());
  // The length 4 is given because the literal contains zero bytes. The text has 34 characters,
  // 0x22, and takes 68 bytes after the count.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x22\0\0\0", 4));  // 34
  EXPECT_EQ(bytes, ResultFileBytes("Schedule report sent successfully."));
  // A shorter second text leaves nothing of the first.
  ASSERT_TRUE(WriteScheduleMailResult("x"));
  EXPECT_EQ(ReadAll(ScheduleMailResultPath()), ResultFileBytes("x"));
  // Without the activity log no row is written and nothing is created.
  EXPECT_FALSE(WriteScheduleLog("S", "R", noon));
  EXPECT_FALSE(fs::exists(platform::paths::DbSettingFolder() + "/FSActDB.db"));
}

}  // namespace
