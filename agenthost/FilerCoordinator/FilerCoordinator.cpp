/*
 * Runs one policy operation for a filer folder, from reading the info file to writing the outcome
 * back. RunFilerCoordinator copies the first section into a FilerJob, closes the file, works out
 * port and certificate, and lets OntapiSequences talk to the filer. For an install or an
 * uninstall, WriteResults then opens the file again and stores the result keys. The log file is
 * also an input here, because the text of a failed install decides whether it is tried once more.
 * The port helpers fall back in steps: info file, registry, built-in default.
 */
#include "agenthost/FilerCoordinator/FilerCoordinator.h"

#include <unistd.h>

#include <thread>
#include <vector>

#include "agent/FilerSettings.h"
#include "agenthost/FilerCoordinator/CoordinatorLog.h"
#include "agenthost/FilerCoordinator/OntapiSequences.h"
#include "agenthost/common/AccountName.h"
#include "agenthost/common/FilerAgentInfoKeys.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace {

// Only the start of the filer's sentence, which goes on after these words, so it is searched for
// and not compared whole.
constexpr const char* kNoLogonServers = "There are currently no logon servers available";

// The result keys go into the section that was read; a section that is gone
// by then gets nothing.
void WriteResults(const std::string& iniPath, const std::string& section, const FilerJob& job, bool install) {
  CIniFile ini(iniPath, /*readOnly=*/false, 0600);
  if (!ini.IsOpen()) {
    std::fprintf(stderr, "Cannot write the results: %s\n", ini.GetErrorText().c_str());
    return;
  }
  // The section is looked up by the name read at the start, since the first reader and its section
  // pointers are gone by now.
  CIniFile::CIniSection* s = ini.FindSection(section);
  if (s == nullptr) return;
  if (install) {
    s->SetKeyValue(kInfoKeyPipeName, job.policyName);
    s->SetKeyValue(kInfoKeyResult, job.resultFlag == 1 ? "1" : "0");
    // The filer's own text: stored only when it reads back as sent, so that
    // it cannot add keys or sections, or keep the results from being saved.
    std::string version = ReleaseFromVersionText(job.version);
    // A refused version is emptied and not skipped: the key is still written, so a release from an
    // earlier install cannot remain beside the new result.
    if (const std::string refused = CIniFile::CheckKey(kInfoKeyVersion, version); !refused.empty()) {
      std::fprintf(stderr, "The filer's version is not stored: %s\n", refused.c_str());
      version.clear();
    }
    s->SetKeyValue(kInfoKeyVersion, version);
  } else {
    // An uninstall records 0 whether it worked or not, and leaves the policy name and version of
    // the last install in place.
    s->SetKeyValue(kInfoKeyResult, "0");
  }
  const platform::Result saved = ini.Save();
  if (!saved) std::fprintf(stderr, "Cannot write the results: %s\n", saved.error().c_str());
}

}  // namespace

uint16_t OntapiPortSetting() {
  uint32_t port = 0;
  // The range check comes before the narrowing cast: 70000 would otherwise wrap to 4464 instead of
  // giving the default.
  if (platform::registry::ReadDword(kOntapiSettingsKey, kOntapiPortValue, port) && port > 0 && port <= 65535) {
    return static_cast<uint16_t>(port);
  }
  return platform::ontapi::kDefaultPort;
}

uint16_t OntapiPortOf(const std::string& infoFilePort) {
  const std::string text = platform::text::TrimWhite(infoFilePort);
  // Digits only and at most five of them keep std::stoul from throwing. "65536" gets through here
  // and is stopped by the range check below, while "-1" and "44x" fail here.
  if (!text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos) {
    const unsigned long port = std::stoul(text);
    if (port > 0 && port <= 65535) return static_cast<uint16_t>(port);
  }
  return OntapiPortSetting();
}

uint16_t OntapiPortOfFolder(const std::string& folder) {
  CIniFile ini(platform::paths::Join(folder, kFilerAgentInfoFileName), /*readOnly=*/true);
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  // The empty check guards front(), and an empty text makes OntapiPortOf fall back to the registry
  // setting.
  return OntapiPortOf(sections.empty() ? std::string() : sections.front()->GetKeyValue(kInfoKeyOntapiPort));
}

std::string ReleaseFromVersionText(const std::string& versionText) {
  static const std::string kPrefix = "NetApp Release ";
  const size_t at = versionText.find(kPrefix);
  if (at == std::string::npos) return std::string();
  // For "NetApp Release 8.1 7-Mode" the prefix is at 0 and 15 long, the next blank is at 18, and
  // the 3 characters from 15 on give "8.1".
  const size_t start = at + kPrefix.size();
  const size_t blank = versionText.find(' ', start);
  if (blank == std::string::npos) return std::string();
  return versionText.substr(start, blank - start);
}

int RunFilerCoordinator(const std::string& folder, const FilerCoordinatorConstants& constants,
                        std::FILE* console) {
  // A leftover of the management library's own logging.
  ::unlink("Application_Log.log");

  const std::string iniPath = platform::paths::Join(folder, kFilerAgentInfoFileName);
  std::string section;
  std::string operation;
  std::string ontapiPort;
  FilerJob job;
  {
    CIniFile ini(iniPath, /*readOnly=*/true);
    std::vector<CIniFile::CIniSection*> sections;
    ini.GetSectionList(sections);
    // This return comes before the log and the connection exist, so the exit code is the only sign
    // of it.
    if (!ini.IsOpen() || sections.empty()) return 1;
    const CIniFile::CIniSection& first = *sections.front();
    section = first.GetName();
    job.filer = first.GetKeyValue(kInfoKeyServerName);
    job.user = AccountWithoutDomain(first.GetKeyValue(kInfoKeyUserName));
    job.password = UnscrambleStoredPassword(first.GetKeyValue(kInfoKeyPassword));
    job.policyName = first.GetKeyValue(kInfoKeyPolicyName);
    operation = first.GetKeyValue(kInfoKeyPolicyOperation);
    ontapiPort = first.GetKeyValue(kInfoKeyOntapiPort);
  }
  job.resultFlag = 1;

  platform::ontapi::OntapiConnectionOptions connection;
  connection.port = OntapiPortOf(ontapiPort);
  connection.connectTimeout = constants.connectTimeout;
  connection.readTimeout = constants.readTimeout;
  const std::string pin = platform::paths::Join(folder, kFilerCertFile);
  // Without the file the option stays at its default and the filer's certificate is checked
  // against the system's authorities.
  if (::access(pin.c_str(), F_OK) == 0) connection.pinnedCertFile = pin;

  CoordinatorLog log(folder);
  OntapiSequences sequences(connection, log, console);
  using platform::text::EqualsNoCaseAscii;

  if (EqualsNoCaseAscii(operation, "I")) {
    bool ok = sequences.Install(job);
    if (!ok) {
      std::string line;
      // Install returns only true or false, so the reason is taken from the log, where Connect
      // puts the filer's text. Searching from 1 loses nothing, as at least two blanks come before
      // the message.
      if (log.ReadFirstLine(line) && line.find(kNoLogonServers, 1) != std::string::npos) {
        // Install sets the flag to 0 on failure but never back to 1; without this a successful
        // retry would be recorded as "0".
        job.resultFlag = 1;
        std::this_thread::sleep_for(constants.installRetryWait);
        ok = sequences.Install(job);
      }
    }
    std::fputs(ok ? "Policy Install Succesfully \n" : "Policy not Install Succesfully \n", console);
    WriteResults(iniPath, section, job, /*install=*/true);
  } else if (EqualsNoCaseAscii(operation, "U")) {
    const bool ok = sequences.Uninstall(job);
    std::fputs(ok ? "Uninstall Succesfully \n" : "Uninstall not Succesfully \n", console);
    WriteResults(iniPath, section, job, /*install=*/false);
  } else if (EqualsNoCaseAscii(operation, "S")) {
    // Start and stop have no result key, so their outcome shows only in the log and the console
    // text.
    sequences.Start(job);
  } else if (EqualsNoCaseAscii(operation, "P")) {
    sequences.Stop(job);
  }
  std::fflush(console);
  return 0;
}
