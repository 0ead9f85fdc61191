// The "File Server Properties" save (OK 1357) and the step after the
// Advanced Settings dialog (OK 1422): the logon in HostsList, and for a
// filer its ConnectionType and the keys of the console's AuditAgentInfo.ini,
// all changed together or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SettingsSaveFixture.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "remoteadmin/FilerAgentInfoWriter.h"

namespace {

namespace fs = std::filesystem;

class FileServerSaveTest : public SettingsSaveTest {
 protected:
  // The base class has to set up first, because the rows go into its store_. Both hosts start with
  // connection type 1, so a save that carries 0 shows whether the type was touched. The filer has
  // its own name as its domain, hence the repeated name in the saves below.
  void SetUp() override {
    SettingsSaveTest::SetUp();
    ASSERT_TRUE(store_.AddHosts({"Server1", "Filer.One"}, {"CORP", "Filer.One"}));
    ASSERT_TRUE(store_.SetHostCredentials("Server1", "CORP", "CORP\\old", "old-pass"));
    ASSERT_TRUE(store_.SetHostCredentials("Filer.One", "Filer.One", "Filer.One\\old", "old-pass"));
    ASSERT_TRUE(store_.SaveAgentHostInfo("Filer.One", 1, "agenthost", 1, "svc", "svc-pass", ""));
    ASSERT_TRUE(store_.SaveAgentHostInfo("Server1", 0, "", 1, "", "", ""));
  }

  // The filer's section as the install wrote it, in its own folder.
  std::string WriteFilerSection(const std::string& filer) {
    const std::string path = ConsoleFilerAgentInfoPath(filer);
    fs::create_directories(fs::path(path).parent_path());
    // The key names end in a space before the equals sign, and the reads below ask for them with
    // that space. There is no {PASSWORD} key yet, so a save has to add it.
    std::ofstream(path) << "[" << filer << "]\n{SERVERIP} =10.0.0.9\n{USERNAME} =old\n{ASYNC} =TRUE\n";
    // The narrow permissions let the filer test check that rewriting the file keeps them.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }
  std::vector<std::string> Logon(const std::string& host, const std::string& domain) {
    std::string user, password, update;
    EXPECT_TRUE(store_.GetHostCredentials(host, domain, user, password, update));
    return {user, password};
  }
  int ConnectionType(const std::string& host) {
    // The lookup's result is not checked; -1 is neither type, so a lookup that leaves it untouched
    // fails the comparison.
    int type = -1;
    store_.GetConnectionType(host, type);
    return type;
  }
  // This overload hides the base class's Save, hence the qualified call. The 1 is the dialog's
  // modify flag.
  int Save(const console::HostPropertyDialogValues& values) {
    FixtureDialog dialog(values, 1);
    return SettingsSaveTest::Save(console::okid::kFileServerSettings, dialog);
  }
};

TEST_F(FileServerSaveTest, WindowsServerGetsOnlyItsLogon) {
  // The dialog carries connection type 0, yet the stored type has to stay 1, because the type is
  // saved for filers only.
  EXPECT_EQ(Save({"Server1", "CORP", "", "", "CORP\\Admin", "S3cret", 0}), 1);
  EXPECT_EQ(Logon("Server1", "CORP"), (std::vector<std::string>{"CORP\\Admin", "S3cret"}));
  // The raw column must not hold the clear password, although GetHostCredentials gives the clear
  // one back.
  EXPECT_NE(Rows(peek_, "SELECT Logon_Password FROM HostsList WHERE Host_Name = 'Server1'")[0][0], "S3cret");
  EXPECT_EQ(ConnectionType("Server1"), 1);
  EXPECT_FALSE(fs::exists(ConsoleFilerAgentInfoPath("Server1")));
  EXPECT_EQ(frame_.steps, (std::vector<std::string>{"notice", "log File server modified|Server1"}));
  EXPECT_EQ(ActivityRows(), (std::vector<std::vector<std::string>>{{"File server modified", "Server1"}}));
}

TEST_F(FileServerSaveTest, FilerGetsLogonConnectionTypeAndItsFileKeys) {
  const std::string path = WriteFilerSection("Filer.One");
  struct Case {
    int connectionType;  // 0: "Async" checked
    std::string user, password, async;
  };
  // The passes build on one another, each overwriting the logon and file keys left by the one
  // before. Type 0 puts FALSE under {ASYNC} and type 1 puts TRUE. In the last pass the empty user
  // and password are stored as they are, so nothing of "pw2" remains.
  for (const Case& c : {Case{0, "Filer.One\\root", "pw1", "FALSE"}, Case{1, "Filer.One\\admin", "pw2", "TRUE"},
                        Case{1, "", "", "TRUE"}}) {  // the current logon credentials
    SCOPED_TRACE(c.user);
    EXPECT_EQ(Save({"Filer.One", "Filer.One", "", "", c.user, c.password, c.connectionType}), 1);
    EXPECT_EQ(Logon("Filer.One", "Filer.One"), (std::vector<std::string>{c.user, c.password}));
    EXPECT_EQ(ConnectionType("Filer.One"), c.connectionType);
    CIniFile ini(path, true);
    ASSERT_TRUE(ini.IsOpen());
    EXPECT_EQ(ini.GetKeyValue("Filer.One", "{USERNAME} "), c.user);
    EXPECT_EQ(ini.GetKeyValue("Filer.One", "{PASSWORD} "), ScrambleStoredPassword(c.password));
    EXPECT_EQ(ini.GetKeyValue("Filer.One", "{ASYNC} "), c.async);
    EXPECT_EQ(ini.GetKeyValue("Filer.One", "{SERVERIP} "), "10.0.0.9");
  }
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileServerSaveTest, FilerWithoutItsSectionYetIsSavedWithoutAFile) {
  ScopedMessageBoxAnswers boxes;
  // A missing file is no failure: the database part is saved and no file is created. A file that
  // exists but is held by a writer undoes the whole save, as the next test shows.
  EXPECT_EQ(Save({"Filer.One", "Filer.One", "", "", "Filer.One\\root", "pw", 0}), 1);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(ConnectionType("Filer.One"), 0);
  EXPECT_EQ(Logon("Filer.One", "Filer.One")[0], "Filer.One\\root");
  EXPECT_FALSE(fs::exists(ConsoleFilerAgentInfoPath("Filer.One")));
  EXPECT_EQ(ActivityRows().size(), 1u);
}

TEST_F(FileServerSaveTest, FailureOfAnyPartChangesNothingAndIsShown) {
  const std::string path = WriteFilerSection("Filer.One");
  std::string fileBefore;
  {
    std::ifstream in(path, std::ios::binary);
    fileBefore.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto logonBefore = Logon("Filer.One", "Filer.One");

  struct Case {
    const char* what;
    std::function<void()> breakIt;
    std::function<void()> mend;
  };
  // Declared before the table because its lambdas capture it by reference. While it is set, the
  // open writer keeps the save from changing the file.
  std::unique_ptr<CIniFile> holder;
  const Case cases[] = {
      {"the filer file is held by another writer",
       [&] { holder = std::make_unique<CIniFile>(path, false); },
       [&] { holder.reset(); }},
      {"the connection type cannot be stored",
       [&] {
         // The trigger aborts the update inside the database, so the save meets a genuine
         // statement error and has to undo its other parts.
         Run("CREATE TRIGGER no_type BEFORE UPDATE ON AgentHostsInfo BEGIN SELECT RAISE(ABORT, 'type refused'); END");
       },
       [&] { Run("DROP TRIGGER no_type"); }},
      {"the logon cannot be stored",
       [&] {
         Run("CREATE TRIGGER no_logon BEFORE UPDATE ON HostsList BEGIN SELECT RAISE(ABORT, 'logon refused'); END");
       },
       [&] { Run("DROP TRIGGER no_logon"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.breakIt();
    ScopedMessageBoxAnswers boxes;
    // The save returns 1 on these failures too, so the error box, not the return value, tells them
    // from a success.
    EXPECT_EQ(Save({"Filer.One", "Filer.One", "", "", "Filer.One\\new", "new-pass", 0}), 1);
    // Mending comes before the checks, so the file is released before it is read back and the next
    // case meets its own fault alone.
    c.mend();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(boxes.shown()[0].text.isEmpty());
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
    EXPECT_EQ(Logon("Filer.One", "Filer.One"), logonBefore);
    EXPECT_EQ(ConnectionType("Filer.One"), 1);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fileBefore);
  }
  EXPECT_TRUE(frame_.steps.empty());
  EXPECT_TRUE(ActivityRows().empty());
}

TEST_F(FileServerSaveTest, AdvancedSettingsReloadTheRightHandViewAndShowTheNotice) {
  FixtureDialog dialog(console::AdvancedSettingsDialogValues{"7", 1});
  EXPECT_EQ(SettingsSaveTest::Save(console::okid::kAdvancedSettings, dialog), 1);
  // Only the reload and the notice are expected; unlike a file server save, this one logs no
  // activity step.
  EXPECT_EQ(views_.rightHand, (std::vector<int>{1132}));
  EXPECT_EQ(frame_.steps, (std::vector<std::string>{"notice"}));
}

}  // namespace
