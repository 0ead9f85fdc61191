// The view command hub over a real settings database with fixture dialogs.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "HubFixture.h"
#include "settingsconsole/shell/ConsoleCommands.h"
#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsconsole/shell/ViewCommandHub.h"

using namespace console;

namespace {

// Records what the hub gave it and answers with a fixed result.
class FixtureDialog : public ISettingsDialog {
 public:
  // Kept outside the dialog because the factory gives each dialog away as a unique_ptr, which
  // leaves the test no object to ask. All dialogs of a test write to the same log.
  struct Log {
    std::vector<int> opened;
    std::vector<DialogValues> presets;
    std::vector<int> modifyFlags;
  };
  FixtureDialog(int id, Log& log, int result) : id_(id), log_(log), result_(result) {}
  // Logged only when called, so an empty list of presets proves that the hub opened a dialog
  // without filling it.
  void SetValues(const DialogValues& values) override {
    values_ = values;
    log_.presets.push_back(values);
  }
  DialogValues GetValues() const override { return values_; }
  void SetModifyFlag(int flag) override { modify_ = flag; }
  int ModifyFlag() const override { return modify_; }
  int RunModal() override {
    log_.opened.push_back(id_);
    // The flag is read at the moment of opening; setting it after RunModal would not show up in
    // the log.
    log_.modifyFlags.push_back(modify_);
    return result_;
  }

 private:
  int id_;
  Log& log_;
  int result_;
  DialogValues values_;
  // Starts at a value the tests never expect, so that a logged 0 proves the hub set the flag
  // itself.
  int modify_ = 7;
};

class HubTest : public SysRootStoreTest {
 protected:
  void SetUp() override {
    // The base must run first, since it opens the store on which the hub works.
    SysRootStoreTest::SetUp();
    // Only these six dialogs exist for the hub. Tests that need an unregistered dialog rely on the
    // gaps, so adding an id here can change what they expect. Each dialog answers with cancel.
    for (int id : {dialog::kFileNameList, dialog::kRestoreBackup, dialog::kEmailAccount, dialog::kRule,
                   dialog::kServiceLogOn, dialog::kPolicy})
      dialogs_.Register(id, [this, id] { return std::make_unique<FixtureDialog>(id, log_, kIdCancel); });
  }
  void AddFileServer(const std::string& name) { ASSERT_TRUE(store_.AddHosts({name}, {"WORKGROUP"})); }

  // The order of these members matters: the factories write to the log, and the hub is built from
  // the frame and the registry, so it comes last and is destroyed first.
  FixtureDialog::Log log_;
  DialogRegistry dialogs_;
  FixtureFrame frame_{&store_};
  CViewCommandHub hub_{frame_, dialogs_};
};

}  // namespace

TEST(HubTable, RoutesAsTheViewsSendThem) {
  // A null operation means that the name is not compared. Entries that open no dialog carry the
  // dialog id 0.
  struct Case {
    int view, command;
    HubActionKind kind;
    int dialogId;
    const char* operation;
  };
  using K = HubActionKind;
  const Case cases[] = {
      {1, 135, K::StartDbWizard, 0, nullptr},
      {1, 265, K::Operation, 0, "DisableRule"},
      {15, 266, K::Operation, 0, "MoveRuleUp"},
      {15, 269, K::Operation, 0, "MoveRuleDown"},
      {1, 1106, K::Operation, 0, "ShowFileServerProperties"},
      {3, 175, K::OpenDialog, dialog::kFileServerList, nullptr},
      {3, 177, K::Operation, 0, "RemoveFileServer"},
      {4, 182, K::StartMonitoringTimeWizard, 0, nullptr},
      {10, 159, K::Operation, 0, "RemoveEventList"},
      {13, 247, K::OpenDialog, dialog::kSearchUser, nullptr},
      {15, 576, K::OpenDialog, dialog::kRule, nullptr},
      {16, 32846, K::Operation, 0, "ShowAgentProperties"},
      {16, 1464, K::OpenDialog, dialog::kAuditAlert, nullptr},
      {20, 131, K::OpenDialog, dialog::kRestoreBackup, nullptr},
      {54, 320, K::OpenDialog, dialog::kEmailAccount, nullptr},
      {56, 321, K::Operation, 0, "EditModemSettings"},
      {2, 1359, K::Back, 0, nullptr},
      {52, 1360, K::Forward, 0, nullptr},
      {12, 1359, K::Back, 0, nullptr},
  };
  for (const Case& c : cases) {
    const HubEntry* entry = FindViewCommand(c.view, c.command);
    // Fatal on purpose, because the lines below dereference the entry.
    ASSERT_NE(entry, nullptr) << c.view << "/" << c.command;
    EXPECT_EQ(entry->kind, c.kind) << c.view << "/" << c.command;
    EXPECT_EQ(entry->dialogId, c.dialogId) << c.view << "/" << c.command;
    if (c.operation != nullptr) {
      // Compares the characters; comparing the two pointers would depend on where the literals are
      // stored.
      EXPECT_STREQ(entry->operation, c.operation) << c.view << "/" << c.command;
    }
  }
  // Not routed: view 16 has no back/forward; views 18, 19, 21 have no commands.
  for (auto [view, command] : {std::pair{16, 1359}, {16, 1360}, {18, 1359}, {19, 102}, {21, 1359}, {3, 176}})
    EXPECT_EQ(FindViewCommand(view, command), nullptr) << view << "/" << command;
  // Each pair appears once.
  std::set<std::pair<int, int>> seen;
  // The insert reports false for a pair already in the set. A second entry for the same view and
  // command would leave the lookup with two candidates.
  for (const HubEntry& entry : HubTable())
    EXPECT_TRUE(seen.insert({entry.viewId, entry.commandId}).second) << entry.viewId << "/" << entry.commandId;
}

TEST_F(HubTest, OperationsAndNavigationAnswerOne) {
  std::vector<std::string> ran;
  // The operation receives the view and the command that triggered it, so one function could serve
  // several entries.
  hub_.SetOperation("RemoveFileNameList", [&](int view, int command) {
    ran.push_back("remove " + std::to_string(view) + "/" + std::to_string(command));
  });
  // The return value is 1 in every case below, including a missing operation and an unknown
  // command, so it cannot be used to tell whether something ran. The dispatch records serve that
  // purpose.
  EXPECT_EQ(hub_.OnViewCommand(5, 165), 1);
  EXPECT_EQ(hub_.OnViewCommand(5, 164), 1);  // ModifyFileNameList not registered: nothing
  EXPECT_EQ(hub_.OnViewCommand(5, 9999), 1);
  EXPECT_EQ(hub_.OnViewCommand(18, 1359), 1);
  EXPECT_EQ(hub_.OnViewCommand(2, 1359), 1);
  EXPECT_EQ(hub_.OnViewCommand(52, 1360), 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"remove 5/165"}));
  // Only views 2 and 52 reach the frame. Command 1359 from view 18 has no entry and therefore
  // leaves no "back" in the list.
  EXPECT_EQ(frame_.calls, (std::vector<std::string>{"back", "forward"}));
  EXPECT_TRUE(frame_.messages.empty());
}

TEST_F(HubTest, AddDialogsOpenNewAndFollowUpsAreSent) {
  EXPECT_EQ(hub_.OnViewCommand(5, 163), 1);
  EXPECT_EQ(hub_.OnViewCommand(11, 204), 1);
  EXPECT_EQ(hub_.OnViewCommand(6, 169), 1);  // not registered: nothing
  EXPECT_EQ(log_.opened, (std::vector<int>{dialog::kFileNameList, dialog::kPolicy}));
  // Both dialogs opened with flag 0, the value for a new entry, in place of the 7 they start with.
  EXPECT_EQ(log_.modifyFlags, (std::vector<int>{0, 0}));

  bool ranAdvanced = false;
  hub_.SetOperation("AdvancedSettings", [&](int, int) { ranAdvanced = true; });
  hub_.OnViewCommand(1, 325);
  EXPECT_TRUE(ranAdvanced);
  hub_.OnViewCommand(1, 577);  // ModifyRule not registered: the refresh still goes
  // Both commands send the same message to the settings handler: the first ran its operation, the
  // second had none registered. The follow-up therefore does not depend on the operation being
  // there.
  EXPECT_EQ(frame_.calls, (std::vector<std::string>{"handler 1141 0 0", "handler 1141 0 0"}));
}

TEST_F(HubTest, AgentViewNeedsAConfiguredFileServer) {
  int runs = 0;
  hub_.SetOperation("InstallAgentOnAll", [&](int, int) { ++runs; });
  // A fresh database holds only the rows that stand for every server.
  EXPECT_EQ(hub_.OnViewCommand(16, 118), 1);
  EXPECT_EQ(hub_.OnViewCommand(16, 122), 1);
  EXPECT_EQ(hub_.OnViewCommand(16, 4242), 1);  // unlisted commands are checked too
  // Each of the three commands shows its own message, and none goes further: no operation runs and
  // no dialog opens.
  ASSERT_EQ(frame_.messages.size(), 3u);
  EXPECT_EQ(frame_.messages[0].text, "Please add file server(s).");
  EXPECT_EQ(frame_.messages[0].icon, MessageIcon::Information);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(log_.opened.empty());

  // The same hub is used after the server is added, so the check must read the store again for
  // each command and not remember its first answer.
  AddFileServer("filer1");
  // Emptied so that the last check covers only the commands sent after the server was added.
  frame_.messages.clear();
  hub_.OnViewCommand(16, 118);
  hub_.OnViewCommand(16, 122);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(log_.opened, (std::vector<int>{dialog::kServiceLogOn}));
  EXPECT_TRUE(frame_.messages.empty());
}

TEST_F(HubTest, RestoreDialogGetsTheSelectedBackupsFile) {
  hub_.OnViewCommand(20, 131);  // no row: empty path
  // The texts follow the columns of the backup grid: name, folder, date. The file is the folder, a
  // slash, the name and ".zyr", which gives "/srv/backups/weekly.zyr".
  frame_.selectedRow = {"weekly", "/srv/backups", "01/02/2026 10:00:00"};
  hub_.OnViewCommand(20, 131);
  // The folder already ends in a slash, and the result must not contain two.
  frame_.selectedRow = {"daily", "/srv/backups/", ""};
  hub_.OnViewCommand(20, 131);
  // Three presets for three commands: the dialog is filled even when no row is selected, then with
  // an empty path.
  ASSERT_EQ(log_.presets.size(), 3u);
  EXPECT_EQ(std::get<BackupDialogValues>(log_.presets[0]).path, "");
  EXPECT_EQ(std::get<BackupDialogValues>(log_.presets[1]).path, "/srv/backups/weekly.zyr");
  EXPECT_EQ(std::get<BackupDialogValues>(log_.presets[2]).path, "/srv/backups/daily.zyr");
}

TEST_F(HubTest, EmailAccountDialogPresetWithTheStoredAccount) {
  hub_.OnViewCommand(51, 194);  // nothing stored: opens empty
  // Without a stored account the values are not set at all, yet the dialog still opens, as the two
  // entries in the opened list at the end show.
  EXPECT_TRUE(log_.presets.empty());
  ASSERT_TRUE(store_.SaveEmailServerSettings("smtp.example", "25", 1, "mailer", "s3cret", "a@example", "Audit"));
  hub_.OnViewCommand(54, 320);
  ASSERT_EQ(log_.presets.size(), 1u);
  // std::get throws when the variant holds another type, so this line also checks that the hub
  // chose the right kind of values.
  const auto& account = std::get<EmailAccountDialogValues>(log_.presets[0]);
  EXPECT_EQ(account.host, "smtp.example");
  EXPECT_EQ(account.sslFlag, 1);
  EXPECT_EQ(account.password, "s3cret");
  EXPECT_EQ(account.displayName, "Audit");
  EXPECT_EQ(log_.opened, (std::vector<int>{dialog::kEmailAccount, dialog::kEmailAccount}));
}

TEST_F(HubTest, UpdateAgentCommandsTellTheFrame) {
  // View 16 refuses its commands while no file server is configured, so one is needed before
  // command 327 can have any effect.
  AddFileServer("filer1");
  hub_.OnViewCommand(1, 1107);
  hub_.OnViewCommand(16, 327);
  // The two views send the same frame message but differ in the last number, 2 from view 1 and 0
  // from view 16. The list is compared in order, so the handler message must fall between them.
  EXPECT_EQ(frame_.calls, (std::vector<std::string>{"frame 1134 0 2", "handler 1141 0 0", "frame 1134 0 0"}));
}

TEST_F(HubTest, UnsetStartersRunTheRealStartsAndSayWhy) {
  // No file server selected, then no program in the (empty) program folder.
  SetProgramFolderForTests(Root());
  hub_.OnViewCommand(1, 135);
  // With a server selected, the second try passes the first check and stops at the missing
  // program, so each try gives a different message.
  frame_.currentFileServer = "filer1";
  hub_.OnViewCommand(1, 135);
  // The folder is set through a free function and not in the fixture, so it is put back here;
  // otherwise later tests would look in a root that no longer exists.
  SetProgramFolderForTests({});
  ASSERT_EQ(frame_.messages.size(), 2u);
  EXPECT_EQ(frame_.messages[0].text, "Please select file server.");
  EXPECT_EQ(frame_.messages[1].text, "Required file not found. Please reinstall the software.");
}

TEST_F(HubTest, ProgramStartsGoThroughTheirStarters) {
  int db = 0, mt = 0;
  // A set starter replaces the real start completely. No file server is selected in this test and
  // the counter still goes up, so the selection check belongs to the real start.
  hub_.SetDbWizardStarter([&] { ++db; });
  hub_.SetMonitoringTimeWizardStarter([&] { ++mt; });
  hub_.OnViewCommand(1, 135);
  hub_.OnViewCommand(4, 182);
  EXPECT_EQ(db, 1);
  EXPECT_EQ(mt, 1);
}

TEST_F(HubTest, CommandsThatReachNoHandlerAreRecordedAsUnhandled) {
  // Registered before any command is sent, as the one operation that exists here; the cases below
  // depend on the others being absent.
  hub_.SetOperation("RemoveFileNameList", [](int, int) {});
  struct Case {
    int view, command;
    bool handled;
    const char* what;
  };
  // The text in "what" says how far a command got. For view 16 the file server check comes before
  // the lookup of the operation, so command 118 counts as handled although its operation is not
  // registered.
  const Case cases[] = {
      {5, 165, true, "RemoveFileNameList"},
      {5, 164, false, "ModifyFileNameList not registered"},
      {5, 163, true, "dialog 319"},
      {6, 169, false, "dialog 323 not registered"},
      {5, 9999, false, "no entry in the table"},
      {18, 1359, false, "no entry in the table"},
      {2, 1359, true, "back"},
      {16, 118, true, "needs file servers"},  // no file server: the message is the answer
  };
  for (const Case& c : cases) hub_.OnViewCommand(c.view, c.command);
  // One record per command, in the order sent. The check is fatal because the loop below uses the
  // same index for both lists.
  ASSERT_EQ(hub_.Dispatches().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const HubDispatch& got = hub_.Dispatches()[i];
    EXPECT_EQ(got.viewId, cases[i].view);
    EXPECT_EQ(got.commandId, cases[i].command);
    EXPECT_EQ(got.handled, cases[i].handled) << cases[i].view << "/" << cases[i].command;
    EXPECT_EQ(got.what, cases[i].what);
  }
  // The registry check names every entry nobody registered, and no registered one.
  const std::vector<HubEntry> missing = hub_.UnregisteredEntries();
  // Searches the returned list for one pair, so the checks do not depend on its order or on how
  // many other entries are missing.
  auto names = [&](int view, int command) {
    for (const HubEntry& entry : missing)
      if (entry.viewId == view && entry.commandId == command) return true;
    return false;
  };
  EXPECT_TRUE(names(5, 164));
  EXPECT_TRUE(names(6, 169));
  EXPECT_FALSE(names(5, 165));
  EXPECT_FALSE(names(5, 163));
  // Back and forward go straight to the frame and need no registration, so they are never reported
  // as missing.
  EXPECT_FALSE(names(2, 1359));
}
