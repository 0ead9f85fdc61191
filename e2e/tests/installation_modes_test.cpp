// The whole installation as scripts/demo makes it, under the umask an
// administrator happens to have: nothing it makes is writable by others, nor
// by a group except the files README shares with varnel-reports; the folders
// of programs run as root are 0755 and the files holding a password 0600.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "e2e/tests/E2eTestSupport.h"
#include "platform/paths/TestSysRoot.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Folders of the test and of the stand-ins, not of the system.
const std::set<std::string> kHarness{"programs", "mail", "modem", "filer", "dev", "filer-journal.txt"};

// What README lets the report runs of several accounts write through the
// group varnel-reports.
bool SharedWithReportsGroup(const std::string& name) {
  for (const char* shared : {"FSActDB.db", "ZyrRepLog.txt", "MsgErr.txt", "Qvrasettings.ini"}) {
    if (name.rfind(shared, 0) == 0) return true;
  }
  return false;
}

TEST(InstallationModesTest, InstalledFilesKeepTheirModesUnderAnyUmask) {
  // Entries whose mode is fixed, by path below the system root.
  const std::map<std::string, mode_t> exact{
      {"VarnelZyrNettApps", 0755},
      {"VarnelZyrNettApps/Agent", 0755},
      {"VarnelZyrNettApps/Agent/QvrAgent", 0755},
      {"VarnelZyrNettApps/Agent/QvrAgent/FilerAgentService", 0755},
      {"VarnelZyrNettApps/AgentFile", 0755},
      {"VarnelZyrNettApps/AgentFile/PolicyRemover", 0755},
      {"VarnelZyrNettApps/AgentFile/services", 0755},
      {"VarnelZyrNettApps/127001", 0755},
      {"VarnelZyrNettApps/127001/AuditAgentInfo.ini", 0600},
      {"VarnelZyrNettApps/127001/FilerCert.pem", 0644},
      {"Agent", 0755},
      {"Agent/QvrAgent", 0755},
      {"QvrAgent", 0755},
      {"QvrAgent/FilerAgentService", 0755},
      {"QvrAgent/127001", 0755},
      {"QvrAgent/127001/PolicyRemover", 0755},
      {"QvrAgent/127001/services", 0755},
      {"QvrAgent/127001/AuditAgentInfo.ini", 0600},
      {"QvrAgent/127001/FilerCert.pem", 0644},
  };
  for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    FilerScriptBuilder script;
    AddAccounts(script);
    script.Line("wait-register 1");
    script.Screen("create", "\\vol\\vol0\\projects\\plan.txt", kAnn, true);
    script.Line("wait-complete");
    Installation system({"", script.Text(), 1});
    {
      // The programs the installation starts keep the umask they start with.
      platform::paths::ScopedUmask scope(mask);
      ASSERT_TRUE(system.Start()) << system.error() << system.Diagnostics();
    }
    std::vector<StoredEvent> stored;
    ASSERT_TRUE(WaitUntil([&] { return system.StoredEvents(stored) && !stored.empty(); }, 60s))
        << system.Diagnostics();

    const fs::path root = system.Root();
    const std::map<std::string, mode_t> modes = platform::paths::ModesBelow(root.string(), kHarness);
    EXPECT_EQ(platform::paths::ModesOtherThan(modes, exact), "");
    for (const auto& [path, mode] : modes) {
      const std::string name = fs::path(path).filename().string();
      EXPECT_EQ(mode & 07002, 0u) << path << " is " << std::oct << mode;
      if (!SharedWithReportsGroup(name)) {
        EXPECT_EQ(mode & 020, 0u) << path << " is " << std::oct << mode;
      }
    }
  }
}

}  // namespace
