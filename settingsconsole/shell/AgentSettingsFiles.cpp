/*
 * Formats the agents' settings files and puts them into the local staging folder or, through
 * IRemoteHost, onto an agent host. UpdateAgentSettingsOnHost picks the machine and logon to use;
 * UpdateHost then connects, restages the files for the file server and copies the rule set over as
 * its last step. The communication files are formatted anew for the remote host, while the rule
 * set is read back from the path the caller passes. For a filer that is uploading, the account
 * record is written while its upload flag is held at 0.
 */
#include "settingsconsole/shell/AgentSettingsFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <thread>

#include "agent/AgentSettingsFiles.h"
#include "agent/RuleSetFile.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Int32File.h"
#include "platform/text/Text.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "settingsconsole/shell/LocalHostAddress.h"
#include "settingsstore/AgentRuleSetWriter.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

using platform::Result;

// The read's result is not passed on; callers judge by the text alone, and empty text stands for
// no setting.
std::string ReadProductValue(const char* name) {
  std::string value;
  platform::registry::ReadString(platform::registry::kProductKey, name, value);
  return value;
}

// Decimal text as the registry's settings hold it: blanks, an optional sign,
// digits; anything else ends the number, no digits give 0. Values beyond the
// int32 range stop at its ends.
int32_t DecimalValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Leaving the loop once the value passes 2147483648, the magnitude of INT_MIN, keeps long
    // digit strings from overflowing the long long. "99999999999" stops at 9999999999 and is cut
    // to 2147483647, or to -2147483648 with a minus sign, while "-2147483648" itself passes
    // through unchanged.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(value);
}

// An empty folder stands for the agent folder itself and must not give a leading slash: "" and
// "Sett.ndr" give "Sett.ndr", "nas1" and "Sett.ndr" give "nas1/Sett.ndr".
std::string In(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Writes the two communication files into `folder` of the agent folder.
Result WriteCommFiles(IRemoteHost& host, const std::string& folder, const std::string& uncHost) {
  const Result comm = host.WriteAgentFile(In(folder, kAgentCommSettingsFileName),
                                          FormatAgentCommSettings(CurrentConsoleCommSettings()));
  const Result connect =
      host.WriteAgentFile(In(folder, kAgentConnectSettingsFileName), FormatAgentConnectSettings(uncHost));
  return comm ? connect : comm;
}

Result ReadLocalFile(const std::string& path, std::string& bytes) {
  std::optional<std::string> read = platform::text::ReadWholeFile(path);
  // The text is made from errno, so no other call may come between the failed read and this line.
  if (!read) return Result::Fail(platform::net::FormatError(errno));
  bytes = std::move(*read);
  return Result::Ok();
}

Result CopyRuleSet(IRemoteHost& host, const std::string& stagedRuleSetPath, const std::string& file) {
  std::string bytes;
  // The staged file is read whole before the host is touched, so an unreadable one leaves the
  // agent's rule set as it was.
  const Result read = ReadLocalFile(stagedRuleSetPath, bytes);
  if (!read) return read;
  return host.WriteAgentFile(file, bytes);
}

// A pause function replaces the sleep entirely and is called even for a zero length; without one,
// the calling thread sleeps.
void Pause(const AgentUpdateTimings& timings) {
  if (timings.pause) {
    timings.pause(timings.flagPause);
  } else if (timings.flagPause.count() > 0) {
    std::this_thread::sleep_for(timings.flagPause);
  }
}

// A filer's agent system and its logon as the store records them. host
// becomes the agent system (empty without a record); user and password
// change only with a record; a logon DOM\user gives the domain DOM.
void GetAgentHostInfo(CSettingDBManagement& store, std::string& host, std::string& domain, std::string& user,
                      std::string& password) {
  int hostType = -1, connectionType = 0;
  std::string agentName, extra;
  // The store fills copies, so a lookup that fails halfway cannot leave a mixed logon in user and
  // password.
  std::string recordUser = user, recordPassword = password;
  const std::string filer = host;
  host.clear();
  if (store.GetAgentHostInfo(filer, hostType, agentName, connectionType, recordUser, recordPassword, extra)) {
    host = agentName;
    user = recordUser;
    password = recordPassword;
  }
  // Runs without a record too, on the user name passed in. "CORP\admin" gives the domain "CORP";
  // "admin" and "\admin" leave domain as it was.
  const size_t slash = user.find('\\');
  if (slash != std::string::npos && slash > 0) domain = user.substr(0, slash);
}

// The update proper; `error` gets the text to show.
bool UpdateHost(std::string& address, CSettingDBManagement& store, IRemoteHost& remote, bool filer,
                const std::string& keptHost, const std::string& keptDomain, const std::string& keptUser,
                const std::string& keptPassword, const std::string& uncHost, const std::string& user,
                const std::string& password, const std::string& stagedRuleSetPath, const AgentUpdateTimings& timings,
                std::string& error) {
  // With an empty user no logon is tried. Otherwise old connections are cancelled first, and a
  // failed logon ends the update before anything is staged or written.
  if (!user.empty()) {
    remote.CancelConnections();
    const Result connected = remote.Connect(user, password);
    if (!connected) {
      error = platform::text::TrimWhite(connected.error());
      return false;
    }
  }
  // The rules are those of the file server, so its address is the one to
  // match them with, also for a filer reached through its agent system.
  if (address.empty()) address = store.ResolveHostName(keptHost);
  // The staging folder holds the rules of one server at a time, so it is filled for this one
  // before the copy below reads from it.
  const Result built = BuildAgentSettingsFiles(store, keptHost, address, keptDomain);
  if (!built) {
    error = built.error();
    return false;
  }

  Result copied;
  if (!filer) {
    WriteHostCommSettings(remote, uncHost);
    copied = CopyRuleSet(remote, stagedRuleSetPath, kAgentRuleSetFileName);
  } else {
    const std::string folder = FilerFolderName(keptHost);
    // For the folder "nas1" the flag is "nas1.net", beside the folder, and the marker is
    // "nas1/update.txt", inside it.
    const std::string flagFile = folder + kAgentUploadFlagSuffix;
    const std::string marker = In(folder, kAgentUpdateMarkerFileName);
    WriteFilerCommSettings(remote, uncHost, folder);
    // While the marker exists the agent sends no stop and start notices for
    // the restart that the account change causes.
    const bool uploading = remote.ReadAgentInt32(flagFile).value_or(0) == 1;
    // Only a flag that reads 1 counts as uploading; one that cannot be read counts as 0, and then
    // the marker, the pauses and the flag writes all drop out. The marker is written before the
    // flag falls and deleted only after the flag is back and the second pause is over, so it
    // covers the whole change.
    if (uploading) {
      remote.WriteAgentFile(marker, "");
      remote.WriteAgentInt32(flagFile, 0);
      Pause(timings);
    }
    // Starts at 0 so that a lookup which sets nothing is sent as "FALSE"; only 1 becomes "TRUE".
    int connectionType = 0;
    store.GetConnectionType(keptHost, connectionType);
    // The record carries the filer's own logon, as the caller gave it. The agent system's logon
    // served only for the connection above.
    copied = WriteRemoteFilerAgentInfo(remote, keptHost, connectionType == 1 ? "TRUE" : "FALSE", keptUser,
                                       keptPassword, OntapiPortSetting());
    // Does not depend on the account write: skipping this after a failure would leave the flag at
    // 0 and the marker in place.
    if (uploading) {
      remote.WriteAgentInt32(flagFile, 1);
      Pause(timings);
      remote.DeleteAgentFile(marker);
    }
    // Copied only after the account record went through; otherwise copied keeps that earlier error
    // for the message below.
    if (copied) copied = CopyRuleSet(remote, stagedRuleSetPath, In(folder, kAgentRuleSetFileName));
  }
  if (!copied) {
    error = platform::text::TrimWhite(copied.error());
    return false;
  }
  return true;
}

}  // namespace

std::string AgentStagingFolder() {
  return platform::paths::Join(platform::paths::SystemRoot(), "Agent/QvrAgent");
}

std::string StagedRuleSetPath() { return platform::paths::Join(AgentStagingFolder(), kAgentRuleSetFileName); }

ConsoleCommSettings CurrentConsoleCommSettings() {
  ConsoleCommSettings settings;
  GetLocalHostAddress(settings.address, settings.computerName);
  settings.port = ReadProductValue(kAgentPortValue);
  if (settings.port.empty()) settings.port = kDefaultAgentPort;
  settings.duplicateEntry = DecimalValue(ReadProductValue(kDuplicateEntryValue));
  // A missing value, text without digits and a literal 0 all arrive here as 0 and become 10; a
  // negative number is kept.
  if (settings.duplicateEntry == 0) settings.duplicateEntry = 10;
  settings.renameDelete = DecimalValue(ReadProductValue(kRenameDeleteValue));
  return settings;
}

// The fields carry no names, so the order of these calls is the file format and has to match what
// the agent reads. The port "3000" takes 12 bytes: 4 for the count and 8 for its four UTF-16
// units.
std::string FormatAgentCommSettings(const ConsoleCommSettings& settings) {
  std::string bytes;
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(settings.computerName));
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(settings.address));
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(settings.port));
  platform::text::AppendInt32(bytes, settings.duplicateEntry);
  platform::text::AppendInt32(bytes, settings.renameDelete);
  return bytes;
}

std::string FormatAgentConnectSettings(const std::string& uncHost) {
  std::string bytes;
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(uncHost));
  return bytes;
}

Result WriteConsoleCommSettings() {
  const Result folder = platform::paths::EnsureProgramFolder(AgentStagingFolder());
  if (!folder) return folder;
  return platform::text::ReplaceFileContents(platform::paths::Join(AgentStagingFolder(), kAgentCommSettingsFileName),
                                             FormatAgentCommSettings(CurrentConsoleCommSettings()));
}

// The empty folder name sends both files straight into the agent folder.
Result WriteHostCommSettings(IRemoteHost& host, const std::string& uncHost) {
  return WriteCommFiles(host, "", uncHost);
}

Result WriteFilerCommSettings(IRemoteHost& agentHost, const std::string& uncAgentHost, const std::string& filerFolder) {
  // With an empty name the files would land in the agent folder itself, where
  // WriteHostCommSettings puts those of a Windows server.
  if (filerFolder.empty()) return Result::Fail("The filer has no name.");
  return WriteCommFiles(agentHost, filerFolder, uncAgentHost);
}

Result BuildAgentSettingsFiles(CSettingDBManagement& store, const std::string& host, const std::string& address,
                               const std::string& domain) {
  const std::string staging = AgentStagingFolder();
  // Everything staged here is copied into the agent's filer folder, where
  // the agent runs as root.
  Result folder = platform::paths::EnsureProgramFolder(staging);
  if (!folder) return folder;
  platform::text::WriteInt32File(platform::paths::Join(staging, kAgentDriverVersionFileName), kAgentDriverVersion);
  WriteConsoleCommSettings();
  const Result rules = WriteAgentRuleSetFile(store, host, address, domain, StagedRuleSetPath());
  if (!rules) {
    // The overload with an error_code does not throw on a failed removal, so the store's error
    // still reaches the caller.
    std::error_code ec;
    std::filesystem::remove(StagedRuleSetPath(), ec);
    return rules;
  }
  return Result::Ok();
}

bool UpdateAgentSettingsOnHost(std::string& address, CSettingDBManagement& store, const std::string& host,
                               const std::string& domain, const std::string& user, const std::string& password,
                               const std::string& stagedRuleSetPath, std::string& lastError,
                               const AgentUpdateTimings& timings) {
  // These copies may be redirected to the agent system, while the arguments go on naming the file
  // server. UpdateHost needs both: the copies to connect, the arguments for rules and the filer's
  // account.
  std::string target = host, targetDomain = domain, targetUser = user, targetPassword = password;
  // Stays -1 when the store sets no type, and the host is then handled as a Windows server.
  int hostType = -1;
  store.GetHostType(host, hostType);
  const bool filer = hostType == 1;
  if (filer) GetAgentHostInfo(store, target, targetDomain, targetUser, targetPassword);

  // Built after the redirect, so for a filer it names the agent system: the target "srv1" gives
  // "\\srv1".
  const std::string uncHost = "\\\\" + target;
  std::unique_ptr<IRemoteHost> remote = OpenRemoteHost(target);
  std::string error;
  const bool ok = UpdateHost(address, store, *remote, filer, host, domain, user, password, uncHost, targetUser,
                             targetPassword, stagedRuleSetPath, timings, error);
  lastError = ok ? std::string() : error;
  // UpdateHost returns early from several places; cancelling here covers them all as well as
  // success.
  remote->CancelConnections();
  return ok;
}
