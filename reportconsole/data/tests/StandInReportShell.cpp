/*
 * Log lines and questions are kept under one mutex and handed out as copies, so a test can read
 * them while other threads still add to them.
 */
#include "reportconsole/data/tests/StandInReportShell.h"

bool StandInReportShell::ReadReportDbSettings(std::vector<std::string>& out) {
  if (!settingsReadable) return false;
  // Appends the settings, so whatever the caller already has in out stays in front.
  out.insert(out.end(), settings.begin(), settings.end());
  return true;
}

void StandInReportShell::AppendReportLog(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(text);
}

bool StandInReportShell::AskYesNo(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  questions_.push_back(text);
  return answerYes;
}

std::vector<std::string> StandInReportShell::LogLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::vector<std::string> StandInReportShell::Questions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return questions_;
}
