#pragma once
// The report console shell's stand-in for tests: settings, the scheduled
// flag and the answers to questions are set by the test; log lines and the
// questions asked are recorded. Installs itself for its lifetime.
#include <mutex>
#include <string>
#include <vector>

#include "reportconsole/data/ReportShell.h"

class StandInReportShell : public ReportShell {
 public:
  StandInReportShell() { SetReportShell(this); }
  ~StandInReportShell() override { SetReportShell(nullptr); }

  bool ReadReportDbSettings(std::vector<std::string>& out) override;
  bool IsScheduledRun() override { return scheduled; }
  void AppendReportLog(const std::string& text) override;
  DBManupulation* FrameDatabase() override { return frameDatabase; }
  bool AskYesNo(const std::string& text) override;

  std::vector<std::string> LogLines() const;
  std::vector<std::string> Questions() const;

  // What the shell answers.
  bool settingsReadable = true;
  std::vector<std::string> settings;  // server, database, auth, login, password, start-up
  bool scheduled = false;
  bool answerYes = true;
  DBManupulation* frameDatabase = nullptr;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<std::string> questions_;
};
