#pragma once
// Where the programs find their files. The Windows build kept written files in
// the Windows directory and beside the programs; here one system root holds all
// of them, under the same folder names, and read-only files installed with the
// programs are found beside the running executable.
#include <string>

#include <sys/types.h>

#include "platform/base/Result.h"

namespace platform::paths {

inline constexpr const char* kSysRootEnv = "VARNEL_SYSROOT";
inline constexpr const char* kDefaultSysRoot = "/var/lib/varnel";

// Folder of the running executable, symbolic links resolved; empty when
// /proc/self/exe cannot be read.
std::string ExecutableFolder();

// $VARNEL_SYSROOT when set and not empty, else /var/lib/varnel.
std::string SystemRoot();

// Folders under the system root. None of these creates anything.
std::string AgentRoot();              // <root>/QvrAgent
std::string RunFolder();              // <root>/run: named pipes and sockets
std::string SettingsConsoleFolder();  // <root>/SettingsConsole
std::string DbSettingFolder();        // <root>/DBSetting
std::string NetAppsFolder();          // <root>/VarnelZyrNettApps
std::string RegistryFolder();         // <root>/registry

// What EnsureFolder does with the last folder when it exists already.
enum class ExistingFolder {
  kKeep,     // its administrator's mode stays
  kSetMode,  // it gets `mode` too
};

// Creates path and any missing parents, each with its mode set exactly,
// whatever the umask: parents 0755, the last folder `mode`. An existing
// parent keeps its mode; the last folder as `existing` says. A mode that
// cannot be set fails (unless the folder has it already).
platform::Result EnsureFolder(const std::string& path, mode_t mode = 0755,
                              ExistingFolder existing = ExistingFolder::kKeep);

// A folder under the system root whose files run as root, or are copied
// where they do (the agent-system templates, the filer folders): it and every
// folder between it and the system root are made or set 0755, so no other
// account can replace what is in them or move them aside. The system root
// itself keeps its mode (its group may write there). Fails for a path that
// is not below the system root.
platform::Result EnsureProgramFolder(const std::string& path);

// a + "/" + b with exactly one separator between them. b is always appended,
// even when it starts with '/', so a piece can never replace the base.
std::string Join(const std::string& a, const std::string& b);

// A Windows-style relative piece ("QvrAgent\\filer1\\x.ini") with '/' in
// place of every backslash.
std::string FromWindowsPiece(const std::string& piece);

}  // namespace platform::paths
