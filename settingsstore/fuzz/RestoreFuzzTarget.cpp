// A settings backup restored into a populated system root: whatever the file
// holds, a refused restore leaves every file, mode, folder and row as it was,
// and one that succeeds leaves no file of its own behind. The first input
// byte, when not 0, makes that step of the restore fail on purpose (see
// SetRestoreFaultHookForTesting); the rest is the backup file. Built as a
// libFuzzer target where the compiler has one, and run over the fixed corpus
// by the ordinary tests.
//
// Long run by hand (after building the target "settingsstore_restore_fuzz"):
//   mkdir -p /tmp/restore-corpus
//   build/fuzz/settingsstore_restore_fuzz -max_len=65536 /tmp/restore-corpus settingsstore/fuzz/restore-corpus
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsBackupFile.h"
#include "settingsstore/SettingsSchema.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "settings restore broke its promise: %s\n", what);
    std::abort();
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every entry under root: kind, permission bits, contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::file_status st = entry.symlink_status();
    std::string& line = out[fs::relative(entry.path(), root).string()];
    line = std::to_string(static_cast<int>(st.type())) + " " + std::to_string(static_cast<unsigned>(st.permissions()));
    if (st.type() == fs::file_type::regular) line += " " + ReadFile(entry.path());
  }
  return out;
}

void WriteIni(const fs::path& path, const std::string& section, const std::map<std::string, std::string>& keys) {
  fs::create_directories(path.parent_path());
  CIniFile ini(path.string(), false, 0600);
  Check(ini.IsOpen(), "a settings file of the fixture cannot be opened");
  for (const auto& [key, value] : keys) ini.SetKeyValue(section, key, value);
  Check(ini.Save().ok(), "a settings file of the fixture cannot be saved");
}

// The system root lives in a private folder (in memory where the system
// offers one) for the life of the process: a template made once, and a
// working copy put back from it before each input.
struct Fixture {
  fs::path base, templ, root;

  Fixture() {
    std::error_code ec;
    const fs::path parent = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                ? fs::path("/dev/shm")
                                : fs::temp_directory_path();
    std::string dir = (parent / "restore_fuzz_XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    base = dir;
    templ = base / "template";
    root = base / "root";
    ::setenv(platform::paths::kSysRootEnv, templ.c_str(), 1);
    fs::create_directories(templ);
    Populate();
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }

  // Two filers served by an agent computer, one Windows server, the audit
  // connections and the alert address.
  void Populate() {
    const fs::path db = fs::path(platform::paths::DbSettingFolder()) / "FSDB.db";
    fs::create_directories(db.parent_path());
    Check(CreateSettingsDatabase(db.string()).ok(), "the settings database cannot be made");
    CSettingDBManagement store;
    Check(store.OpenDatabase(db.string()), "the settings database cannot be opened");
    Check(store.AddHosts({"10.1.2.3", "fs2", "winfs"}, {"CORP", "CORP", "CORP"}), "hosts");
    Check(store.SaveAgentHostInfo("10.1.2.3", 1, "agentpc", 1, "CORP\\svc", "s3cret", ""), "agent host");
    Check(store.SaveAgentHostInfo("fs2", 1, "agentpc", 0, "CORP\\svc", "pw", ""), "agent host");
    Check(store.SaveAgentHostInfo("winfs", 0, "winfs", 0, "CORP\\svc", "other", ""), "agent host");
    WriteIni(fs::path(platform::paths::SettingsConsoleFolder()) / kAuditDbInfoFileName, "10.1.2.3",
             {{"AUDIT_ServerName", "db1"}, {"AUDIT_DbName", "audit"}, {"AUDIT_Authentication", "1"}});
    const fs::path apps = platform::paths::NetAppsFolder();
    WriteIni(apps / "10123" / "AuditAgentInfo.ini", "10.1.2.3", {{"{SERVERNAME}", "10.1.2.3"}, {"{PIPENAME}", "p"}});
    WriteIni(apps / "fs2" / "AuditAgentInfo.ini", "fs2", {{"{SERVERNAME}", "fs2"}});
    WriteFile(fs::path(platform::paths::SystemRoot()) / kAlertNotifyFileName, std::string("\x01\0\0\0\0", 5));
  }

  void Reset() {
    ::setenv(platform::paths::kSysRootEnv, root.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::copy(templ, root, fs::copy_options::recursive);
    fs::remove_all(root / "VarnelZyrNettApps" / "fs2", ignored);  // a folder a restore creates
  }
};

}  // namespace

int RestoreFuzzOne(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size == 0) return 0;
  fixture.Reset();
  const int failAt = data[0];
  const fs::path backup = fixture.base / "input.zyr";  // outside the root
  WriteFile(backup, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

  CSettingDBManagement store;
  Check(store.OpenDatabase((fs::path(platform::paths::DbSettingFolder()) / "FSDB.db").string()),
        "the settings database cannot be opened");
  const auto before = Tree(fixture.root);
  SetRestoreFaultHookForTesting(failAt == 0 ? std::function<bool(int)>() : [failAt](int step) { return step == failAt; });
  CTovikRestoreBackup restore(store);
  const bool restored = restore.RestoreBackup("input.zyr", fixture.base.string());
  SetRestoreFaultHookForTesting(nullptr);
  const auto after = Tree(fixture.root);
  if (!restored) {
    Check(after == before, "a refused restore changed the system root or the database");
  } else {
    for (const auto& [path, entry] : after) Check(path.find(".tmp-") == std::string::npos, "a staged file was left");
  }
  return 0;
}
