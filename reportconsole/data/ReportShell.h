#pragma once
// The report console shell as the data access sees it. The console's main
// window implements this interface and installs itself at start-up; tests
// install a stand-in. The free functions below are the calls the data access
// makes; with no shell installed they read nothing, say "not scheduled" and
// log nothing.
#include <string>
#include <vector>

class DBManupulation;

class ReportShell {
 public:
  virtual ~ReportShell() = default;

  // The report database's server, database, authentication, login name,
  // password (unscrambled) and start-up flag, appended to out: from the
  // archive schedule's section in an archive run, from the report schedule
  // in a report run, else from the console's database settings. False when
  // they cannot be read.
  virtual bool ReadReportDbSettings(std::vector<std::string>& out) = 0;
  // The console runs a schedule ("\s" or "\a"): no questions, no message
  // boxes.
  virtual bool IsScheduledRun() = 0;
  // One line with the current time in the report log beside the program.
  virtual void AppendReportLog(const std::string& text) = 0;
  // The main window's access object on the report database (connected for
  // the whole run); nullptr when there is none.
  virtual DBManupulation* FrameDatabase() = 0;
  // A Yes/No question in a message box (question icon); true for Yes. Not
  // asked in a scheduled run.
  virtual bool AskYesNo(const std::string& text) = 0;
};

// Installs the shell (nullptr removes it); the caller keeps it alive.
void SetReportShell(ReportShell* shell);
ReportShell* GetReportShell();

bool ReadReportDbSettings(std::vector<std::string>& out);
bool IsScheduledRun();
void AppendReportLog(const std::string& text);
DBManupulation* FrameDatabase();
// False without a shell and in a scheduled run (nobody to answer).
bool AskReportQuestion(const std::string& text);
