/*
 * Holds the one installed shell and forwards the data access's calls to it. Each call loads the
 * pointer once into a local, so the null check and the use see the same shell.
 */
#include "reportconsole/data/ReportShell.h"

#include <atomic>

namespace {
// Storing nullptr does not wait for a call already running, so the shell must outlive such calls.
std::atomic<ReportShell*> g_shell{nullptr};
}

void SetReportShell(ReportShell* shell) { g_shell.store(shell); }
ReportShell* GetReportShell() { return g_shell.load(); }

bool ReadReportDbSettings(std::vector<std::string>& out) {
  ReportShell* shell = GetReportShell();
  return shell != nullptr && shell->ReadReportDbSettings(out);
}

bool IsScheduledRun() {
  ReportShell* shell = GetReportShell();
  return shell != nullptr && shell->IsScheduledRun();
}

void AppendReportLog(const std::string& text) {
  if (ReportShell* shell = GetReportShell()) shell->AppendReportLog(text);
}

DBManupulation* FrameDatabase() {
  ReportShell* shell = GetReportShell();
  return shell != nullptr ? shell->FrameDatabase() : nullptr;
}

bool AskReportQuestion(const std::string& text) {
  ReportShell* shell = GetReportShell();
  if (shell == nullptr || shell->IsScheduledRun()) return false;
  return shell->AskYesNo(text);
}
