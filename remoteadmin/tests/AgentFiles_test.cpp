/*
 * Exercises the operations on an agent host's folder: shipping templates, copying and deleting
 * trees, and reading or writing the flag, owner and driver version files. The parameterized tests
 * run once against this machine and once over SSH; they act through an IRemoteHost and then check
 * the resulting files directly by path. The template tests need no host parameter and work on a
 * system root of their own. That root has to exist before any path is asked for, because the agent
 * and template folders are resolved below it.
 */
#include "remoteadmin/AgentFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "agent/AgentSettingsFiles.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Int32File.h"
#include "platform/text/Text.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "remoteadmin/TovikADManagement.h"
#include "remoteadmin/tests/AgentHostSide.h"

namespace {

namespace fs = std::filesystem;
using remoteadmintest::AgentHostSide;
using remoteadmintest::HostSide;

// The agent folder's operations on this machine and over SSH; the files are
// checked where the host keeps them.
class AgentFilesTest : public ::testing::TestWithParam<HostSide> {
 protected:
  // The order matters: root_ already exists as a member, the host side is built on top of it, and
  // only a usable side is opened. The macro leaves SetUp on a skip or a failure, so host_ stays
  // null in that case and the test body does not run.
  void SetUp() override {
    side_ = std::make_unique<AgentHostSide>(GetParam(), platform::ssh::testing::SshdOptions{true, false, false});
    VARNEL_REQUIRE_HOST_SIDE(*side_);
    host_ = side_->Open();
    fs::create_directories(Agent(""));
  }
  std::string Agent(const std::string& relative) const { return side_->Agent(relative); }
  // Creates the parent folders first, so a test can name a nested file directly. The default
  // content is one byte, for tests where only the file's existence counts.
  void Put(const std::string& relative, const std::string& bytes = "x") const {
    fs::create_directories(fs::path(Agent(relative)).parent_path());
    std::ofstream(Agent(relative), std::ios::binary) << bytes;
  }
  // Builds a CommSett.txt of two counted UTF-16 strings. The first is the console name that the
  // owner checks compare and report; the second is a fixed address these tests never look at.
  static std::string CommSett(const std::string& firstText) {
    std::string bytes;
    platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(firstText));
    platform::text::AppendCountedUtf16(bytes, u"10.0.0.5");
    return bytes;
  }

  // Members are destroyed in reverse order, so the open host goes first, then the side that serves
  // it, and the system root last. Reordering them would pull the root away from under a side still
  // in use.
  platform::paths::TestSysRoot root_;
  std::unique_ptr<AgentHostSide> side_;
  std::unique_ptr<IRemoteHost> host_;
};

// Runs every TEST_P of the fixture twice, so the local and the SSH implementation must give
// identical results.
INSTANTIATE_TEST_SUITE_P(Hosts, AgentFilesTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST(FilerFolderNameTest, DotsAreRemoved) {
  EXPECT_EQ(FilerFolderName("10.1.2.3"), "10123");
  EXPECT_EQ(FilerFolderName("filer.corp"), "filercorp");
  EXPECT_EQ(FilerFolderName("filer1"), "filer1");
  EXPECT_EQ(FilerFolderName("..."), "");
}

// The installation's templates hold every program an install starts on an
// agent host, executable; a missing one is named.
TEST(AgentSystemTemplatesTest, ShippedFromTheProgramFolder) {
  // This root becomes the system root for the test, so the template folders asked for below lie
  // inside it.
  platform::paths::TestSysRoot root;
  const std::string programs = root.path() + "/programs";
  fs::create_directories(programs);
  for (const char* program :
       {"FilerAgentService", "GpoSettings", "AuditAgent", "FilerCoordinator", "Uninstall", "PolicyRemover"}) {
    std::ofstream(programs + "/" + program) << program;
  }
  ASSERT_TRUE(ShipAgentSystemTemplates(programs).ok());
  for (const auto& [file, program] : std::vector<std::pair<std::string, std::string>>{
           {AgentFolderTemplate() + "/FilerAgentService", "FilerAgentService"},
           {AgentFolderTemplate() + "/GpoSettings", "GpoSettings"},
           {FilerFolderTemplate() + "/services", "AuditAgent"},
           {FilerFolderTemplate() + "/FilerCoordinator", "FilerCoordinator"},
           {FilerFolderTemplate() + "/Uninstall", "Uninstall"},
           {FilerFolderTemplate() + "/PolicyRemover", "PolicyRemover"}}) {
    EXPECT_EQ(platform::text::ReadWholeFile(file).value_or(""), program) << file;
    EXPECT_EQ(::access(file.c_str(), X_OK), 0) << file;
  }
  // The flag file is not copied from the program folder; shipping creates it with the value 1. The
  // fallback -1 keeps a missing file from passing.
  EXPECT_EQ(platform::text::ReadInt32File(AgentFolderTemplate() + "/LocalSettflag.sys").value_or(-1), 1);

  // With one program gone, shipping has to fail, and the error has to carry the full path, not
  // just the name.
  fs::remove(programs + "/GpoSettings");
  const platform::Result missing = ShipAgentSystemTemplates(programs);
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find(programs + "/GpoSettings"), std::string::npos) << missing.error();
}

// Every entry below `root` with its permission bits, by relative path.
// The installation step as the console and varnel-demo-config take it: the
// templates shipped from the program folder, the filer's folder with its
// agent info file (a scrambled password) and pinned certificate, and the
// agent folder filled from them on this machine. Under any umask, and over
// folders an earlier version left 0777, no folder or file of it is writable
// by group or others; the folders of programs run as root are 0755, the
// programs 0755, the password's file 0600. The system root keeps the mode
// its administrator gave it (README lets the group varnel-reports write it).
TEST(AgentSystemTemplatesTest, InstalledFilesKeepTheirModesUnderAnyUmask) {
  const char* const programs[] = {"FilerAgentService", "GpoSettings",   "AuditAgent",
                                  "FilerCoordinator",  "Uninstall",     "PolicyRemover"};
  // What each created entry must be; anything else may be no wider than 0755.
  const std::map<std::string, mode_t> expected{
      {"VarnelZyrNettApps", 0755},
      {"VarnelZyrNettApps/Agent", 0755},
      {"VarnelZyrNettApps/Agent/QvrAgent", 0755},
      {"VarnelZyrNettApps/Agent/QvrAgent/FilerAgentService", 0755},
      {"VarnelZyrNettApps/Agent/QvrAgent/GpoSettings", 0755},
      {"VarnelZyrNettApps/Agent/QvrAgent/LocalSettflag.sys", 0644},
      {"VarnelZyrNettApps/AgentFile", 0755},
      {"VarnelZyrNettApps/AgentFile/services", 0755},
      {"VarnelZyrNettApps/AgentFile/FilerCoordinator", 0755},
      {"VarnelZyrNettApps/AgentFile/Uninstall", 0755},
      {"VarnelZyrNettApps/AgentFile/PolicyRemover", 0755},
      {"VarnelZyrNettApps/10123", 0755},
      {"VarnelZyrNettApps/10123/AuditAgentInfo.ini", 0600},
      {"VarnelZyrNettApps/10123/FilerCert.pem", 0644},
      {"QvrAgent", 0755},
      {"QvrAgent/FilerAgentService", 0755},
      {"QvrAgent/GpoSettings", 0755},
      {"QvrAgent/LocalSettflag.sys", 0644},
      {"QvrAgent/10123", 0755},
      {"QvrAgent/10123/services", 0755},
      {"QvrAgent/10123/FilerCoordinator", 0755},
      {"QvrAgent/10123/Uninstall", 0755},
      {"QvrAgent/10123/PolicyRemover", 0755},
      {"QvrAgent/10123/AuditAgentInfo.ini", 0600},
      {"QvrAgent/10123/FilerCert.pem", 0644},
      {"QvrAgent/10123.net", 0644},
  };
  // The umask is applied only around the installation steps. Umask 0 is the harshest case, since
  // any mode the code does not set explicitly would come out wide open.
  const struct {
    const char* name;
    mode_t umask;
    bool earlier0777;  // the folders exist already, as the old installation left them under umask 000
  } cases[] = {
      {"umask 000", 0, false},
      {"umask 022", 022, false},
      {"umask 000 over folders left 0777", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::paths::TestSysRoot root;
    // A mode unlike any the installation sets, so the check at the end of the loop notices if a
    // step changes the root itself.
    ASSERT_EQ(::chmod(root.path().c_str(), 0770), 0);
    const std::string programFolder = root.path() + "/programs";
    fs::create_directories(programFolder);
    for (const char* program : programs) {
      std::ofstream(programFolder + "/" + program) << program;
      ::chmod((programFolder + "/" + program).c_str(), 0755);
    }
    const std::string console = platform::paths::NetAppsFolder() + "/10123";
    if (c.earlier0777) {
      for (const std::string& folder : {AgentFolderTemplate(), FilerFolderTemplate(), console,
                                        platform::paths::AgentRoot() + "/10123"}) {
        fs::create_directories(folder);
      }
      // The mode is set on every level separately: create_directories makes missing parents under
      // the current umask, and chmod does not reach down the tree.
      for (const std::string& folder :
           {platform::paths::NetAppsFolder(), AgentSystemTemplateFolder(), AgentFolderTemplate(), FilerFolderTemplate(),
            console, platform::paths::AgentRoot(), platform::paths::AgentRoot() + "/10123"}) {
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0) << folder;
      }
    }
    {
      // Covers the steps up to the end of this block and then restores the previous umask, so the
      // preparation above and the checks below do not run under it.
      platform::paths::ScopedUmask mask(c.umask);
      ASSERT_TRUE(ShipAgentSystemTemplates(programFolder).ok());
      // The file-server wizard's folder for the filer, the install's agent
      // info file, and the certificate the console pinned for the filer.
      ASSERT_TRUE(platform::paths::EnsureProgramFolder(console).ok());
      FilerAgentInfoTarget target;
      target.host = target.filerName = "10.1.2.3";
      target.user = "vsadmin";
      target.password = "secret";
      ASSERT_TRUE(WriteAgentInfoIni(target, "i").ok());
      ASSERT_TRUE(platform::text::ReplaceFileContents(console + "/FilerCert.pem", "PEM").ok());

      std::unique_ptr<IRemoteHost> host = OpenRemoteHost("localhost");
      // The copies follow the order of an install: the shared agent files go to the agent folder
      // itself, then the filer's folder is made and filled from the filer template and from the
      // console's folder for that filer. The last copy is what brings the 0600 password file over.
      // A result of 0 would mean that nothing was copied or that a file failed.
      EXPECT_GT(CopyFolderToAgentHost(*host, AgentFolderTemplate(), ""), 0u);
      ASSERT_TRUE(host->MakeAgentFolder("10123").ok());
      EXPECT_GT(CopyFolderToAgentHost(*host, FilerFolderTemplate(), "10123"), 0u);
      EXPECT_GT(CopyFolderToAgentHost(*host, console, "10123"), 0u);
      ASSERT_TRUE(host->WriteAgentInt32("10123.net", 1).ok());
    }

    const std::map<std::string, mode_t> modes = platform::paths::ModesBelow(root.path());
    // Compares the listed entries with their exact modes; an empty text means no difference. The
    // loop that follows applies the looser rule to every entry, listed or not.
    EXPECT_EQ(platform::paths::ModesOtherThan(modes, expected), "");
    for (const auto& [path, mode] : modes) {
      if (path.rfind("programs", 0) == 0) continue;  // the test's own
      // The mask 07022 holds the setuid, setgid and sticky bits plus write for group and others. A
      // mode of 0755 leaves 0, while 0775 leaves 020 and fails.
      EXPECT_EQ(mode & 07022, 0u) << path << " is " << std::oct << mode;
    }
    struct stat st {};
    ASSERT_EQ(::stat(root.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0770u) << "the system root keeps its administrator's mode";
  }
}

// The link inside the tree points to a folder outside it. Deleting must remove the link and leave
// its target's files in place, which precious.txt shows. The 0444 file must not stop the deletion
// either.
TEST_P(AgentFilesTest, FolderTreeGoesWithReadOnlyFilesButNeverFollowsLinks) {
  Put("10123/AuditAgentInfo.ini");
  Put("10123/logs/old/a.txt");
  Put("10123/ro.txt");
  ::chmod(Agent("10123/ro.txt").c_str(), 0444);
  Put("keep/precious.txt", "precious");
  fs::create_directory_symlink(Agent("keep"), Agent("10123/link"));
  // The length is given explicitly because the zero bytes would otherwise end the string after its
  // first byte.
  Put("10123.net", std::string("\x01\0\0\0", 4));

  EXPECT_TRUE(DeleteFolderTree(*host_, "10123"));
  EXPECT_FALSE(fs::exists(Agent("10123")));
  EXPECT_TRUE(fs::exists(Agent("keep/precious.txt")));
  EXPECT_TRUE(fs::exists(Agent("10123.net")));  // the flag is not part of the tree

  EXPECT_FALSE(DeleteFolderTree(*host_, "10123"));  // missing
  // An empty relative path would resolve to the agent folder, so it has to be refused and
  // everything below left alone.
  EXPECT_FALSE(DeleteFolderTree(*host_, ""));       // never the agent folder itself
  EXPECT_TRUE(fs::exists(Agent("keep/precious.txt")));
}

TEST_P(AgentFilesTest, FilerFilesAndFlagsAreRemovedPerFiler) {
  // The programs are deployed without ".exe".
  for (const char* f : {"10123/a.txt", "10123.net", "filer2/a.txt", "filer2.net", "GpoSettings",
                        "LocalSettflag.sys", "FilerAgentService", "DrvVer.ver"})
    Put(f);
  // The address is turned into 10123 first, then its folder and flag go together with the shared
  // GpoSettings and LocalSettflag.sys. The other filer's files and the service program stay.
  DeleteFilerAgentFiles(*host_, "10.1.2.3");
  for (const char* gone : {"10123", "10123.net", "GpoSettings", "LocalSettflag.sys"})
    EXPECT_FALSE(fs::exists(Agent(gone))) << gone;
  for (const char* kept : {"filer2/a.txt", "filer2.net", "FilerAgentService", "DrvVer.ver"})
    EXPECT_TRUE(fs::exists(Agent(kept))) << kept;

  // The narrower call: it takes away just this filer's folder and flag file.
  DeleteFilerFolderAndFlag(*host_, "filer2");
  EXPECT_FALSE(fs::exists(Agent("filer2")));
  EXPECT_FALSE(fs::exists(Agent("filer2.net")));

  // An empty filer name touches nothing.
  DeleteFilerAgentFiles(*host_, "");
  EXPECT_TRUE(fs::exists(Agent("FilerAgentService")));
}

TEST_P(AgentFilesTest, WindowsAgentFilesGoButTheServiceProgramStays) {
  // As deployed: the agent program is "services", the service host
  // "WinAgentService".
  const char* removed[] = {"EventInfo.ini", "VarnelZyr_32.sys", "VarnelZyr_64.sys", "CommSett.txt", "DrvStat.txt",
                           "VarnelZyr_32.inf", "VarnelZyr_64.inf", "services", "Sett.ndr"};
  for (const char* f : removed) Put(f);
  Put("WinAgentService");
  Put("DrvVer.ver");
  DeleteWindowsAgentFiles(*host_);
  for (const char* f : removed) EXPECT_FALSE(fs::exists(Agent(f))) << f;
  EXPECT_TRUE(fs::exists(Agent("WinAgentService")));
  EXPECT_TRUE(fs::exists(Agent("DrvVer.ver")));
  DeleteWindowsAgentFiles(*host_);  // again: nothing left to delete, no harm
}

TEST_P(AgentFilesTest, FlagFilesAreCountedByName) {
  Put("a.net");
  Put("b.net");
  Put(".net");
  Put("c.txt");
  fs::create_directories(Agent("d.net"));
  // Only a.net and b.net count. A bare ".net" has no name before the suffix, c.txt has another
  // suffix, and d.net is a folder.
  EXPECT_EQ(CountFilerFlagFiles(*host_), 2);
}

TEST_P(AgentFilesTest, UploadFlagIsWhatTheAgentReads) {
  Put("10123/update.txt", "");
  // Turning the flag on also deletes the filer's update.txt. The result is then read back twice,
  // through the agent's own IsUploadEnabled and through the console's reader, so both sides must
  // agree on path and format.
  ASSERT_TRUE(SetFilerUploadFlag(*host_, "10.1.2.3", true).ok());
  EXPECT_FALSE(fs::exists(Agent("10123/update.txt")));
  EXPECT_TRUE(IsUploadEnabled(Agent("10123")));
  EXPECT_TRUE(ReadFilerUploadFlag(*host_, "10.1.2.3"));

  ASSERT_TRUE(SetFilerUploadFlag(*host_, "10.1.2.3", false).ok());
  EXPECT_FALSE(IsUploadEnabled(Agent("10123")));
  EXPECT_FALSE(ReadFilerUploadFlag(*host_, "10.1.2.3"));
  // Turning uploads off writes 0 and keeps the file, so the flag still marks the filer as
  // installed for code that looks for the file. A filer without a flag file also reads as off.
  EXPECT_EQ(platform::text::ReadInt32File(Agent("10123.net")), 0);
  EXPECT_FALSE(ReadFilerUploadFlag(*host_, "other"));
}

TEST_P(AgentFilesTest, FlagFileIsFoundUnderEitherNameOfTheFiler) {
  int which = -1;
  std::string alternative;
  CTovikADManagement resolver;
  EXPECT_FALSE(FindFilerFlagFile(*host_, resolver, "127.0.0.1", which, alternative));

  // Installed earlier under its name, now entered as its address.
  Put("localhost.net");
  ASSERT_TRUE(FindFilerFlagFile(*host_, resolver, "127.0.0.1", which, alternative));
  // 0 means the file was found under the other name, which is then returned in alternative.
  EXPECT_EQ(which, 0);
  EXPECT_EQ(alternative, "localhost");

  Put("127001.net");
  alternative.clear();
  ASSERT_TRUE(FindFilerFlagFile(*host_, resolver, "127.0.0.1", which, alternative));
  EXPECT_EQ(which, 1);
  EXPECT_EQ(alternative, "");
}

TEST_P(AgentFilesTest, CommSettNamesTheOwningConsole) {
  const std::string me = platform::net::ShortHostName();
  ASSERT_FALSE(me.empty());
  std::string text;
  EXPECT_TRUE(CheckCommSettOwner(*host_, text));  // missing: ours
  EXPECT_TRUE(CheckFolderCommSettOwner(*host_, "10123", text));
  EXPECT_EQ(text, "");

  std::string upper = me;
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values. The upper-cased name must still count as this console, so the comparison ignores case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Put("CommSett.txt", CommSett(upper));
  EXPECT_TRUE(CheckCommSettOwner(*host_, text));

  // A long owner name must come back whole in the message, not cut to a fixed buffer length.
  Put("CommSett.txt", CommSett("OTHERCONSOLE-WITH-A-NAME-LONGER-THAN-FIFTY-ONE-CHARACTERS-0123"));
  EXPECT_FALSE(CheckCommSettOwner(*host_, text));
  EXPECT_EQ(text,
            "Agent already configure with another server(OTHERCONSOLE-WITH-A-NAME-LONGER-THAN-FIFTY-ONE-CHARACTERS-0123).");

  Put("10123/CommSett.txt", CommSett("CONSOLE2"));
  text.clear();
  EXPECT_FALSE(CheckFolderCommSettOwner(*host_, "10123", text));
  EXPECT_EQ(text, "Agent already configure with another server(CONSOLE2).");

  // A damaged file names nobody.
  Put("10123/CommSett.txt", std::string("\x40\0\0\0AB", 6));
  // The count at the front says 64, but only the two bytes "AB" follow. No name can be read, so
  // the file is treated like a missing one and the check passes.
  EXPECT_TRUE(CheckFolderCommSettOwner(*host_, "10123", text));
}

// Three outcomes are kept apart: a missing file gives "NotFound", four bytes give their signed
// value as text (all 0xFF is -1), and a file too short for a number gives an empty text.
TEST_P(AgentFilesTest, DriverVersionReadsAsTextOrNotFound) {
  EXPECT_EQ(ReadRemoteDriverVersion(*host_), "NotFound");
  WriteRemoteDriverVersion(*host_);
  EXPECT_EQ(platform::text::ReadInt32File(Agent("DrvVer.ver")), 8614);
  EXPECT_EQ(ReadRemoteDriverVersion(*host_), "8614");
  Put("DrvVer.ver", std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(ReadRemoteDriverVersion(*host_), "-1");
  Put("DrvVer.ver", "ab");
  EXPECT_EQ(ReadRemoteDriverVersion(*host_), "");
}

TEST_P(AgentFilesTest, FolderCopyReachesTheHostWithModesAndCountsBytes) {
  const std::string source = root_.path() + "/src";
  fs::create_directories(source + "/AgentFile/sub");
  std::ofstream(source + "/AuditAgentInfo.ini") << "12345";
  std::ofstream(source + "/AgentFile/sub/x.bin") << "abc";
  ::chmod((source + "/AuditAgentInfo.ini").c_str(), 0600);

  // The total is 5 bytes of the ini file plus 3 of x.bin, so files in nested folders count as
  // well.
  EXPECT_EQ(CopyFolderToAgentHost(*host_, source, "10123"), 8u);
  std::ifstream in(Agent("10123/AgentFile/sub/x.bin"));
  std::string copied;
  in >> copied;
  EXPECT_EQ(copied, "abc");
  struct stat st {};
  ASSERT_EQ(::stat(Agent("10123/AuditAgentInfo.ini").c_str(), &st), 0);
  // The private mode has to survive the copy, since the real file of this name holds a password.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(CopyFolderToAgentHost(*host_, root_.path() + "/missing", "10123"), 0u);
  fs::create_directories(root_.path() + "/empty");
  EXPECT_EQ(CopyFolderToAgentHost(*host_, root_.path() + "/empty", ""), 0u);
  // A file that cannot be placed (a folder stands in its way) is a failure.
  fs::create_directories(Agent("blocked/AuditAgentInfo.ini"));
  // x.bin could still be copied, but the call must not report its 3 bytes as a success: one failed
  // file makes the whole result 0. A caller therefore cannot tell a failure from a missing or
  // empty source by the number alone.
  EXPECT_EQ(CopyFolderToAgentHost(*host_, source, "blocked"), 0u);
}

}  // namespace
