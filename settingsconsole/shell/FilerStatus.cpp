/*
 * Turns the connection report of a filer's agent into text for the console. ReadFilerStatus checks
 * the folder name, reads the file, cuts the text and passes it through ExplainFilerError before
 * storing it. FilerStatusLine is a separate last step that works on whatever text it is given, so
 * it accepts both raw reports and explanations.
 */
#include "settingsconsole/shell/FilerStatus.h"

#include "common/ServerSideFiles.h"
#include "platform/paths/Paths.h"
#include "remoteadmin/AgentFiles.h"

std::string ExplainFilerError(const std::string& text) {
  static const struct {
    const char* code;
    const char* explanation;
  } kKnown[] = {
      {"Error: 233",
       "Agent can not make connection to netapp filer due to required some settings. Please change your local "
       "policies(security options) settings on agent system."},
      {"Error: 53",
       "Agent can not make connection to netapp filer.it may be due to netapp filer unavailable or share folder not "
       "open from agent system."},
      {"Error: 1203",
       "Agent can not make connection to netapp filer.it may be due to netapp filer unavailable or share folder not "
       "open from agent system."},
      {"Error: 59", "Agent can not make connection to netapp filer because share folder not open from agent system."},
      {"Error: 1326",
       "Agent can not make connection to netapp filer due to logon failure or time not sync with filer. Please change "
       "settings."},
  };
  // The code is searched anywhere in the text and the first entry that matches wins, so a longer
  // code that begins with "Error: 53" is explained as 53 too.
  for (const auto& known : kKnown) {
    if (text.find(known.code) != std::string::npos) return known.explanation;
  }
  return text;
}

void ReadFilerStatus(const std::string& filer, std::string& text) {
  const std::string folder = FilerFolderName(filer);
  // The name becomes one folder below VarnelZyrNettApps and nothing else.
  if (folder.empty() || folder.find('/') != std::string::npos) return;
  std::string report;
  if (!ReadFilerStatusFile(FilerStatusPath(platform::paths::NetAppsFolder(), filer), report)) return;
  // The text ends at its first zero unit.
  if (const std::size_t zero = report.find('\0'); zero != std::string::npos) report.resize(zero);
  text = ExplainFilerError(report);
}

std::string FilerStatusLine(const std::string& report) {
  if (report.empty() || report == kFilerConnectedText) return {};
  std::string rest = report;
  const std::string marker = "FILER_INFO//";
  // The search restarts at the front after each erase until no marker is left: "FILER_INFO//Error:
  // 5" becomes "Error:- Error: 5".
  for (std::size_t at; (at = rest.find(marker)) != std::string::npos;) rest.erase(at, marker.size());
  return "Error:- " + rest;
}
