// The console's copy of a filer's AuditAgentInfo.ini after its properties
// changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/shell/FilerAgentInfoKeys.h"

namespace {

namespace fs = std::filesystem;

TEST(FilerAgentInfoKeys, ChangesTheFilersSectionOfItsDotlessFolder) {
  platform::paths::TestSysRoot root;
  const std::string folder = root.path() + "/VarnelZyrNettApps/10123";
  fs::create_directories(folder);
  const std::string path = folder + "/AuditAgentInfo.ini";
  {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // mode is set. The space before the equals sign belongs to the key name, as the lookups below
    // spell it.
    std::ofstream(path) << "[10.1.2.3]\n{SERVERIP} =10.1.2.3\n{USERNAME} =old\n";
  }
  ::chmod(path.c_str(), 0600);
  ASSERT_TRUE(WriteLocalFilerAgentInfo("10.1.2.3", "FILER\\admin", "n3w-pass", true));

  {
    CIniFile ini(path, true);  // its shared lock ends with the block
    ASSERT_TRUE(ini.IsOpen());
    EXPECT_EQ(ini.GetKeyValue("10.1.2.3", "{SERVERIP} "), "10.1.2.3");  // other keys stay
    EXPECT_EQ(ini.GetKeyValue("10.1.2.3", "{USERNAME} "), "FILER\\admin");
    // Two checks belong together here: the stored text must turn back into the password, and it
    // must not be the password itself.
    EXPECT_EQ(UnscrambleStoredPassword(ini.GetKeyValue("10.1.2.3", "{PASSWORD} ")), "n3w-pass");
    EXPECT_NE(ini.GetKeyValue("10.1.2.3", "{PASSWORD} "), "n3w-pass");
    EXPECT_EQ(ini.GetKeyValue("10.1.2.3", "{ASYNC} "), "TRUE");
  }
  // The file holds a password, so the update has to keep mode 0600 and not fall back to the
  // default mode of a new file.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_TRUE(WriteLocalFilerAgentInfoKey("10.1.2.3", "{ASYNC} ", "FALSE"));
  EXPECT_EQ(CIniFile(path, true).GetKeyValue("10.1.2.3", "{ASYNC} "), "FALSE");
}

// A missing section, a missing folder and an unusable password each make the call return false and
// leave what is on disk as it was.
TEST(FilerAgentInfoKeys, WithoutTheSectionNothingChanges) {
  platform::paths::TestSysRoot root;
  const std::string folder = root.path() + "/VarnelZyrNettApps/filer1";
  fs::create_directories(folder);
  const std::string path = folder + "/AuditAgentInfo.ini";
  std::ofstream(path) << "[other]\n{USERNAME} =kept\n";
  EXPECT_FALSE(WriteLocalFilerAgentInfo("filer1", "admin", "pw", false));
  EXPECT_FALSE(CIniFile(path, true).FindSection("filer1"));
  EXPECT_EQ(CIniFile(path, true).GetKeyValue("other", "{USERNAME} "), "kept");
  // No folder for the filer: nothing is made.
  EXPECT_FALSE(WriteLocalFilerAgentInfoKey("filer2", "{ASYNC} ", "TRUE"));
  EXPECT_FALSE(fs::exists(root.path() + "/VarnelZyrNettApps/filer2"));
  // A password the stored format cannot carry is refused before any write.
  std::ofstream(path) << "[filer1]\n{USERNAME} =kept\n";
  // The password holds a two-byte UTF-8 letter. The user name still reads "kept" afterwards, so
  // the check comes before the first key is written, not between two keys.
  EXPECT_FALSE(WriteLocalFilerAgentInfo("filer1", "admin", "p\xc3\xa4ss", false));
  EXPECT_EQ(CIniFile(path, true).GetKeyValue("filer1", "{USERNAME} "), "kept");
}

}  // namespace
