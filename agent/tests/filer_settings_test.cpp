/*
 * Writes settings files into a fixture's agent folder and checks what one read call puts into the
 * settings struct and the text struct beside it. The reader is given only the folder, so encoding,
 * key spelling, section choice and password unscrambling are all exercised from real bytes on
 * disk. The last test covers the app object instead: how a program folder yields the agent's name
 * and the paths built on it.
 */
#include "agent/FilerSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "agent/TovikZyrAgentApp.h"
#include "agent/tests/AgentTestFiles.h"
#include "common/PasswordScramble.h"

namespace {

using namespace agent_testing;

// The file as the console and the coordinator leave it: keys spelt with a
// trailing blank, the password scrambled.
std::string InfoFile(const std::string& sectionBody) { return "[FilerInfo]\n" + sectionBody + "[Other]\n{SERVERNAME} =wrong\n"; }

// InfoFile adds an [Other] section with a second server name, so expecting fas01 also shows that a
// later section does not override the first.
TEST(FilerSettingsTest, ReadsTheFirstSectionWithThePasswordUnscrambled) {
  AgentFolderFixture f;
  const std::string scrambled = ScrambleStoredPassword(std::string("S3cret!"));
  // If scrambling gave its input back, the password check below would pass without anything having
  // been unscrambled.
  ASSERT_NE(scrambled, "S3cret!");
  WriteBytes(f.File(kFilerAgentInfoFileName),
             InfoFile("{SERVERNAME} =fas01\n{SERVERIP} =10.1.2.3\n{SERVERDOMAIN} =CORP\n{USERNAME} =CORP\\svc\n"
                      "{PASSWORD} =" + scrambled + "\n{POLICYNAME} =VarnelPol\n{PIPENAME} =ntapfprq_VarnelPol\n"
                      "{OPERATIONS} =Create,rename,delete\n{VSRSION} =8.1\n{RESUST} =1\n{ASYNC} =TRUE\n"));
  FilerSettings s;
  FilerTexts t;
  std::string error;
  ASSERT_TRUE(ReadFilerSettings(f.folder(), s, t, &error)) << error;
  EXPECT_EQ(s.filerName, "fas01");
  EXPECT_EQ(s.userName, "CORP\\svc");
  EXPECT_EQ(s.password, "S3cret!");
  EXPECT_EQ(s.policyName, "VarnelPol");
  EXPECT_EQ(s.pipeName, "ntapfprq_VarnelPol");
  EXPECT_EQ(s.operations, "Create,rename,delete");
  EXPECT_EQ(s.version, "8.1");
  EXPECT_EQ(s.resultFlag, 1);
  EXPECT_EQ(s.asyncFlag, 1);
  EXPECT_EQ(t.address, "10.1.2.3");
  EXPECT_EQ(t.domain, "CORP");
  EXPECT_EQ(t.name, "fas01");
}

// The match is exact, not numeric or case-blind: "10" and " 1" both give 0, and so do "true" and
// "True".
TEST(FilerSettingsTest, FlagsNeedTheirExactValues) {
  AgentFolderFixture f;
  struct Case {
    std::string result, async;
    int32_t resultFlag, asyncFlag;
  };
  for (const Case& c : {Case{"1", "TRUE", 1, 1}, Case{"0", "true", 0, 0}, Case{" 1", "True", 0, 0},
                        Case{"", "", 0, 0}, Case{"10", "FALSE", 0, 0}}) {
    SCOPED_TRACE(c.result + "/" + c.async);
    WriteBytes(f.File(kFilerAgentInfoFileName), InfoFile("{RESUST} =" + c.result + "\n{ASYNC} =" + c.async + "\n"));
    // Fresh structs in each round keep the 1s of the first case from lingering into the next.
    FilerSettings s;
    FilerTexts t;
    ASSERT_TRUE(ReadFilerSettings(f.folder(), s, t));
    EXPECT_EQ(s.resultFlag, c.resultFlag);
    EXPECT_EQ(s.asyncFlag, c.asyncFlag);
  }
}

TEST(FilerSettingsTest, MissingFileFailsAndAFileWithoutSectionsReadsEmpty) {
  AgentFolderFixture f;
  FilerSettings s;
  s.filerName = "kept";
  FilerTexts t;
  std::string error;
  EXPECT_FALSE(ReadFilerSettings(f.folder(), s, t, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(s.filerName, "kept");  // untouched on failure

  WriteBytes(f.File(kFilerAgentInfoFileName), "");
  ASSERT_TRUE(ReadFilerSettings(f.folder(), s, t));
  // Success overwrites the earlier marker even when the file holds no keys; only a failed read
  // leaves the struct as it was.
  EXPECT_EQ(s.filerName, "");
  EXPECT_EQ(s.resultFlag, 0);
  EXPECT_EQ(t.address, "");

  // A folder in the file's place is not a settings file.
  std::filesystem::remove(f.File(kFilerAgentInfoFileName));
  std::filesystem::create_directory(f.File(kFilerAgentInfoFileName));
  EXPECT_FALSE(ReadFilerSettings(f.folder(), s, t));
}

TEST(FilerSettingsTest, UnicodeFileWrittenAsUtf16IsRead) {
  AgentFolderFixture f;
  // The two leading bytes are the little-endian byte order mark. Settings come out as UTF-8, so
  // U+00E4 is expected below as C3 A4.
  std::string bytes = "\xFF\xFE" + platform::text::EncodeUtf16Le(u"[S]\n{SERVERNAME} =f\u00E4s\n{SERVERIP} =10.0.0.9\n");
  WriteBytes(f.File(kFilerAgentInfoFileName), bytes);
  FilerSettings s;
  FilerTexts t;
  ASSERT_TRUE(ReadFilerSettings(f.folder(), s, t));
  EXPECT_EQ(s.filerName, "f\xC3\xA4s");
  EXPECT_EQ(t.address, "10.0.0.9");
}

TEST(AgentAppTest, AgentFolderNameIsTheProgramFoldersLastComponent) {
  EXPECT_EQ(AgentFolderNameOf("/var/lib/varnel/QvrAgent/fas01"), "fas01");
  EXPECT_EQ(AgentFolderNameOf("/var/lib/varnel/QvrAgent/fas01/"), "fas01");
  EXPECT_EQ(AgentFolderNameOf("/"), "");
  EXPECT_EQ(AgentFolderNameOf(""), "");

  platform::paths::TestSysRoot root;
  CTovikZyrAgentApp app;
  ASSERT_TRUE(app.InitInstance("/opt/somewhere/fas01"));
  EXPECT_EQ(app.AgentFolderName(), "fas01");
  EXPECT_EQ(app.ProgramFolder(), "/opt/somewhere/fas01");
  // The agent's files lie under the agent root whatever the program folder.
  EXPECT_EQ(app.AgentFolder(), root.path() + "/QvrAgent/fas01");
  // The flag lies beside the agent folder, not in it: the folder's path with .net appended.
  EXPECT_EQ(AgentUploadFlagPath(app.AgentFolder()), root.path() + "/QvrAgent/fas01.net");
  // The root has no last component, so there is no agent name to start with.
  EXPECT_FALSE(app.InitInstance("/"));
}

}  // namespace
