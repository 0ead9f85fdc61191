/*
 * Runs the settings code on a test registry and folder, first by direct calls and at the end as
 * the real program. Each test prepares registry values and usually a flag file, makes a run, then
 * reads back the registry and the report file. The two modes exclude each other: applying must
 * leave no report, and reporting must leave the registry alone.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "agenthost/GpoSettings/NullSessionSettings.h"
#include "agenthost/common/ChildProcess.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/text/Int32File.h"

namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using Strings = std::vector<std::string>;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class GpoSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(platform::paths::AgentRoot());
    fs::create_directories(folder_);
  }
  void SetFlag(int32_t value) {
    ASSERT_TRUE(platform::text::WriteInt32File((folder_ / kLocalSettFlagFile).string(), value).ok());
  }
  Strings Pipes() {
    Strings out;
    reg::ReadMultiString(kLanManServerKey, "NullSessionPipes", out);
    return out;
  }
  uint32_t Dword(const char* key, const char* name) {
    // A start value that no test expects, so a failed read cannot pass for 0 or 1.
    uint32_t v = 12345;
    EXPECT_TRUE(reg::ReadDword(key, name, v)) << name;
    return v;
  }
  // The missing report is part of the check, so a test that made a report earlier has to remove it
  // first.
  void ExpectApplied() {
    EXPECT_EQ(Dword(kLsaKey, "RestrictAnonymous"), 0u);
    EXPECT_EQ(Dword(kLsaKey, "EveryoneIncludesAnonymous"), 1u);
    EXPECT_EQ(Dword(kLanManServerKey, "restrictnullsessaccess"), 0u);
    EXPECT_FALSE(fs::exists(folder_ / kRegistryReportFile));
  }

  platform::paths::TestSysRoot root_;
  fs::path folder_;
};

TEST_F(GpoSettingsTest, AppliesWithoutFlagFileOnAnEmptyMachine) {
  RunGpoSettings(folder_.string());
  ExpectApplied();
  EXPECT_EQ(Pipes(), Strings{"NTAPVSRQ"});
}

TEST_F(GpoSettingsTest, ApplyAddsThePipeUnlessItsTextHoldsIt) {
  const struct {
    Strings before;
    Strings after;
  } cases[] = {
      {{"COMNAP", "SQL\\QUERY"}, {"COMNAP", "SQL\\QUERY", "NTAPVSRQ"}},
      {{"COMNAP", "NTAPVSRQ", "SPOOLSS"}, {"COMNAP", "NTAPVSRQ", "SPOOLSS"}},
      {{"XNTAPVSRQ_OLD"}, {"XNTAPVSRQ_OLD"}},  // part of a longer name counts
      {{}, {"NTAPVSRQ"}},
      {{"", "A", ""}, {"A", "NTAPVSRQ"}},      // empty entries are dropped
  };
  // Any number other than 1 means apply, negative ones included.
  for (int32_t flag : {0, 2, -1}) {
    for (const auto& c : cases) {
      ASSERT_TRUE(reg::WriteMultiString(kLanManServerKey, "NullSessionPipes", c.before).ok());
      // Set back before each run, so the 0 found afterwards was written by this run and not by the
      // one before.
      ASSERT_TRUE(reg::WriteDword(kLsaKey, "RestrictAnonymous", 1).ok());
      SetFlag(flag);
      RunGpoSettings(folder_.string());
      EXPECT_EQ(Pipes(), c.after) << "flag " << flag;
      ExpectApplied();
    }
  }
}

TEST_F(GpoSettingsTest, ReportWritesFiveLinesAndChangesNothing) {
  ASSERT_TRUE(reg::WriteDword(kLsaKey, "RestrictAnonymous", 1).ok());
  // All bits set, to show that the report prints the number as signed, here -1.
  ASSERT_TRUE(reg::WriteDword(kLanManServerKey, "restrictnullsessaccess", 0xFFFFFFFFu).ok());
  ASSERT_TRUE(reg::WriteMultiString(kLanManServerKey, "NullSessionPipes", {"COMNAP", "SQL\\QUERY"}).ok());
  // A value of the wrong type cannot be read as a number and becomes the blank second line of the
  // report.
  ASSERT_TRUE(reg::WriteString(kLsaKey, "EveryoneIncludesAnonymous", "not a number").ok());
  SetFlag(1);
  RunGpoSettings(folder_.string());
  // In order: 1, blank, -1, NO because neither pipe matches, then the two pipes on a line each.
  EXPECT_EQ(ReadFile(folder_ / kRegistryReportFile), "1\r\n\r\n-1\r\nNO\r\nCOMNAP\r\nSQL\\QUERY\r\n");
  EXPECT_EQ(Dword(kLsaKey, "RestrictAnonymous"), 1u);
  EXPECT_EQ(Pipes(), (Strings{"COMNAP", "SQL\\QUERY"}));

  // An earlier report is replaced; a machine with nothing set reports blanks.
  ASSERT_TRUE(reg::DeleteKey("System").ok());
  ASSERT_TRUE(reg::WriteMultiString(kLanManServerKey, "NullSessionPipes", {"NTAPVSRQ"}).ok());
  RunGpoSettings(folder_.string());
  EXPECT_EQ(ReadFile(folder_ / kRegistryReportFile), "\r\n\r\n\r\nYES\r\nNTAPVSRQ\r\n");
  // Reading a missing value for the report must not create its key.
  EXPECT_FALSE(reg::KeyExists(kLsaKey));
}

TEST_F(GpoSettingsTest, ShortFlagFileMeansApply) {
  // A single byte with the value 1 is too short for the stored 32-bit number. It must count as
  // unreadable and not as report mode.
  std::ofstream(folder_ / kLocalSettFlagFile, std::ios::binary) << '\x01';
  RunGpoSettings(folder_.string());
  ExpectApplied();
}

TEST_F(GpoSettingsTest, ProgramWorksInItsOwnFolder) {
  const fs::path program = folder_ / "GpoSettings";
  // The program looks for its files in the folder of its own executable, so it is copied into the
  // test's folder.
  fs::copy_file(fs::path(std::getenv("VARNEL_BIN_DIR")) / "GpoSettings", program);
  SetFlag(1);
  ASSERT_TRUE(reg::WriteDword(kLsaKey, "RestrictAnonymous", 1).ok());
  // Started elsewhere: the files are still the ones beside the program.
  EXPECT_EQ(RunProgramAndWait(program.string(), {}, root_.path()), 0);
  // Only RestrictAnonymous is set, so the other two numbers and the pipe list are blank, with NO
  // between them.
  EXPECT_EQ(ReadFile(folder_ / kRegistryReportFile), "1\r\n\r\n\r\nNO\r\n\r\n");

  SetFlag(0);
  // The report of the first run would otherwise fail the check in ExpectApplied.
  fs::remove(folder_ / kRegistryReportFile);
  EXPECT_EQ(RunProgramAndWait(program.string(), {}, root_.path()), 0);
  ExpectApplied();
  EXPECT_EQ(Pipes(), Strings{"NTAPVSRQ"});
}

}  // namespace
