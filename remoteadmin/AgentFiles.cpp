/*
 * Manages the agent's files on a remote host and the templates they are copied from.
 * ShipAgentSystemTemplates fills the local template folders, and CopyFolderToAgentHost sends a
 * local tree to the host. A filer is known there by a folder and a flag file that share its name
 * without dots, so the functions that take a filer name go through FilerFolderName first. Remote
 * access goes through IRemoteHost, with paths relative to the agent folder, where an empty path
 * means that folder itself; this is why empty filer names are stopped before a path is built.
 */
#include "remoteadmin/AgentFiles.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Int32File.h"
#include "platform/text/Text.h"
#include "remoteadmin/TovikADManagement.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCommSettFileName = "CommSett.txt";
constexpr const char* kUpdateMarkerFileName = "update.txt";
// The flag lies beside the filer's folder, not in it: filer "filer1.lab" has the folder
// "filer1lab" and the flag "filer1lab.net".
constexpr const char* kFlagSuffix = ".net";

// A name inside `folder` of the agent folder ("" is the agent folder).
std::string In(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Refuses only when a readable name differs from this computer's. A file that cannot be read, or
// that holds no complete first text, counts as no owner and gives true. resultText is written only
// on refusal.
bool CheckOwner(IRemoteHost& host, const std::string& file, std::string& resultText) {
  std::string bytes;
  if (!host.ReadAgentFile(file, bytes)) return true;
  // A unit takes two bytes, so half of the remaining bytes is a limit that no text fitting in the
  // file can exceed.
  platform::text::ByteReader reader(bytes);
  // The console writes the name of its computer first; a text longer than
  // the original's 51-character buffer is compared whole.
  const std::optional<std::u16string> first = reader.ReadCountedUtf16(reader.Remaining() / 2);
  if (!first) return true;
  const std::string stored = platform::text::Utf16ToUtf8(*first);
  if (platform::text::EqualsNoCaseAscii(stored, platform::net::ShortHostName())) return true;
  resultText = "Agent already configure with another server(" + stored + ").";
  return false;
}

// Copies depth first, making each folder before its contents. The recursion shares one byte total
// through `copied`. The first failure ends the whole walk, and what was already written stays on
// the host.
bool CopyTree(IRemoteHost& host, const std::filesystem::path& source, const std::string& target, uint64_t& copied) {
  std::error_code ec;
  std::filesystem::directory_iterator it(source, ec);
  if (ec) return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const std::filesystem::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    const std::string to = In(target, name);
    if (entry.is_directory(ec)) {
      if (!host.MakeAgentFolder(to)) return false;
      if (!CopyTree(host, entry.path(), to, copied)) return false;
      continue;
    }
    const std::optional<std::string> bytes = platform::text::ReadWholeFile(entry.path().string());
    if (!bytes) return false;
    // What lands in the agent folder runs as root or is read by what does:
    // writable by its owner only, and never set-user-ID.
    std::error_code statusError;
    const fs::perms perms = entry.status(statusError).permissions();
    // The mask drops write permission for group and others and the special bits: 04775 becomes
    // 0755 and 0664 becomes 0644. If the status cannot be read, the file goes over as 0644, not
    // executable.
    const unsigned mode = statusError ? 0644 : static_cast<unsigned>(perms) & 0755;
    if (!host.WriteAgentFile(to, *bytes, mode)) return false;
    copied += bytes->size();
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if finished
  // and only ec tells the difference.
  return !ec;
}

}  // namespace

// "filer1.lab" becomes "filer1lab". An empty name, or one made only of dots, gives an empty
// result, which callers must test for.
std::string FilerFolderName(const std::string& filerName) {
  std::string folder;
  for (char c : filerName) {
    if (c != '.') folder += c;
  }
  return folder;
}

void DeleteWindowsAgentFiles(IRemoteHost& host) {
  // The programs are deployed without ".exe" (the Windows agent program is
  // "services"); those are the names to remove.
  for (const char* file : {"EventInfo.ini", "VarnelZyr_32.sys", "VarnelZyr_64.sys", kCommSettFileName,
                           kAgentDriverStateFileName, "VarnelZyr_32.inf", "VarnelZyr_64.inf", kWindowsAgentProgramFile,
                           "Sett.ndr"}) {
    host.DeleteAgentFile(file);
  }
}

void DeleteFilerAgentFiles(IRemoteHost& host, const std::string& filerName) {
  DeleteFilerFolderAndFlag(host, FilerFolderName(filerName));
  host.DeleteAgentFile(kNullSessionProgramFile);
  host.DeleteAgentFile("LocalSettflag.sys");
}

void DeleteFilerFolderAndFlag(IRemoteHost& host, const std::string& folderName) {
  // Without a name the flag path would be a bare ".net".
  if (folderName.empty()) return;
  // The flag first: while it stands, the service host serves the filer and
  // may run its coordinator again, which writes into the folder.
  host.DeleteAgentFile(folderName + kFlagSuffix);
  DeleteFolderTree(host, folderName);
}

// Empties the folder before removing it, subfolders first. It stops at the first entry that cannot
// be deleted, so after false a part of the tree may be gone.
bool DeleteFolderTree(IRemoteHost& host, const std::string& folder) {
  // An empty filer name must not take the whole agent folder with it.
  if (folder.empty()) return false;
  std::vector<AgentFolderEntry> entries;
  if (!host.ListAgentFolder(folder, entries)) return false;
  for (const AgentFolderEntry& entry : entries) {
    const std::string path = In(folder, entry.name);
    if (entry.isFolder) {
      if (!DeleteFolderTree(host, path)) return false;
    } else if (!host.DeleteAgentFile(path)) {
      return false;
    }
  }
  return host.RemoveAgentFolder(folder).ok();
}

int CountFilerFlagFiles(IRemoteHost& host) {
  std::vector<AgentFolderEntry> entries;
  // A folder that cannot be listed counts the same as one without flags.
  if (!host.ListAgentFolder("", entries)) return 0;
  int count = 0;
  for (const AgentFolderEntry& entry : entries) {
    // The search starts at index 1, so at least one character must come before the suffix:
    // "filer1lab.net" counts, a bare ".net" does not.
    if (!entry.isFolder && entry.name.find(kFlagSuffix, 1) != std::string::npos) ++count;
  }
  return count;
}

// Tries the name as given, then the name the resolver returns for it. `which` becomes 1 for the
// first and 0 for the second; when neither flag is there, both outputs keep what the caller put in
// them.
bool FindFilerFlagFile(IRemoteHost& host, CTovikADManagement& resolver, const std::string& filerName, int& which,
                       std::string& alternativeFolder) {
  std::string bytes;
  bool found = false;
  const std::string folder = FilerFolderName(filerName);
  // The read serves only as a test that the flag exists; its bytes are not looked at, so a flag
  // set to 0 is found as well.
  if (!folder.empty() && host.ReadAgentFile(folder + kFlagSuffix, bytes)) {
    which = 1;
    found = true;
  }
  const std::string alternative = FilerFolderName(resolver.ResolveHostName(filerName));
  if (!found && !alternative.empty() && host.ReadAgentFile(alternative + kFlagSuffix, bytes)) {
    alternativeFolder = alternative;
    which = 0;
    found = true;
  }
  return found;
}

platform::Result SetFilerUploadFlag(IRemoteHost& host, const std::string& filerName, bool on) {
  const std::string folder = FilerFolderName(filerName);
  if (folder.empty()) return platform::Result::Fail("The filer has no name.");
  const std::string marker = In(folder, kUpdateMarkerFileName);
  if (host.AgentPathExists(marker)) host.DeleteAgentFile(marker);
  // The flag is written whether or not the marker could be deleted, and the result tells of the
  // flag alone.
  return host.WriteAgentInt32(folder + kFlagSuffix, on ? 1 : 0);
}

bool ReadFilerUploadFlag(IRemoteHost& host, const std::string& filerName) {
  const std::string folder = FilerFolderName(filerName);
  // Only the value 1 means on; a flag that gives no number compares unequal and reads as off.
  return !folder.empty() && host.ReadAgentInt32(folder + kFlagSuffix) == 1;
}

bool CheckCommSettOwner(IRemoteHost& host, std::string& resultText) {
  return CheckOwner(host, kCommSettFileName, resultText);
}

bool CheckFolderCommSettOwner(IRemoteHost& host, const std::string& folder, std::string& resultText) {
  return CheckOwner(host, In(folder, kCommSettFileName), resultText);
}

void WriteRemoteDriverVersion(IRemoteHost& host) { host.WriteAgentInt32(kAgentDriverVersionFileName, kAgentDriverVersion); }

// Has three outcomes: "NotFound" without the file, an empty string when the file is there but
// gives no number, and otherwise the number in decimal.
std::string ReadRemoteDriverVersion(IRemoteHost& host) {
  if (!host.AgentPathExists(kAgentDriverVersionFileName)) return "NotFound";
  const std::optional<int32_t> value = host.ReadAgentInt32(kAgentDriverVersionFileName);
  return value ? std::to_string(*value) : std::string();
}

std::string AgentSystemTemplateFolder() {
  return platform::paths::Join(platform::paths::NetAppsFolder(), "Agent");
}

std::string AgentFolderTemplate() { return platform::paths::Join(AgentSystemTemplateFolder(), "QvrAgent"); }

// Lies directly under NetAppsFolder, next to "Agent" and not inside it as AgentFolderTemplate
// does.
std::string FilerFolderTemplate() { return platform::paths::Join(platform::paths::NetAppsFolder(), "AgentFile"); }

platform::Result ShipAgentSystemTemplates(const std::string& programFolder) {
  // The templates' programs end up run as root on every agent host: no other
  // account may change them here, whatever the umask or an earlier mode.
  for (const std::string& folder : {AgentFolderTemplate(), FilerFolderTemplate()}) {
    if (const platform::Result made = platform::paths::EnsureProgramFolder(folder); !made) return made;
  }
  // Targets keep the program's name except for AuditAgent, which is stored under the name that the
  // Windows agent program has on the host.
  const struct {
    const char* program;
    std::string target;
  } programs[] = {
      {"FilerAgentService", platform::paths::Join(AgentFolderTemplate(), "FilerAgentService")},
      {kNullSessionProgramFile, platform::paths::Join(AgentFolderTemplate(), kNullSessionProgramFile)},
      {"AuditAgent", platform::paths::Join(FilerFolderTemplate(), kWindowsAgentProgramFile)},
      {"FilerCoordinator", platform::paths::Join(FilerFolderTemplate(), "FilerCoordinator")},
      // An administrator on the agent host removes one filer with the
      // filer folder's Uninstall, which runs PolicyRemover from there.
      {"Uninstall", platform::paths::Join(FilerFolderTemplate(), "Uninstall")},
      {"PolicyRemover", platform::paths::Join(FilerFolderTemplate(), "PolicyRemover")},
  };
  for (const auto& p : programs) {
    const std::string source = platform::paths::Join(programFolder, p.program);
    const std::optional<std::string> bytes = platform::text::ReadWholeFile(source);
    if (!bytes) {
      // The reason is taken from errno, which ReadWholeFile leaves set when it fails.
      return platform::Result::Fail("The agent program " + source + " could not be copied: " +
                                    std::error_code(errno, std::generic_category()).message());
    }
    // Replaced whole (a running copy keeps its own file), 0755 exactly.
    platform::text::ReplaceOptions options;
    options.newFileMode = 0755;
    options.exactMode = true;
    // A failure here ends the run, but programs replaced earlier in the loop stay replaced.
    if (const platform::Result copied = platform::text::ReplaceFileContents(p.target, *bytes, options); !copied) {
      return platform::Result::Fail("The agent program " + source + " could not be copied: " + copied.error());
    }
  }
  // Written last, so it is reached only once every program is in place.
  return platform::text::WriteInt32File(platform::paths::Join(AgentFolderTemplate(), kNullSessionFlagFile),
                                        kNullSessionReport);
}

// Returns the bytes copied, subfolders included. 0 stands for a failure, even one after some files
// were written, and also for a tree whose files are all empty.
uint64_t CopyFolderToAgentHost(IRemoteHost& host, const std::string& localFolder, const std::string& targetFolder) {
  if (!host.MakeAgentFolder(targetFolder)) return 0;
  uint64_t copied = 0;
  if (!CopyTree(host, localFolder, targetFolder, copied)) return 0;
  return copied;
}
