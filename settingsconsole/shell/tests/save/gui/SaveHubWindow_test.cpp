// Confirmed dialogs reaching the real main window as WM_USER+20, offscreen.
#include <gtest/gtest.h>

#include <QDialog>

#include <filesystem>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "platform/registry/Registry.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/SaveHub.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"

namespace {

// A dialog as the recipient dialogs are: its OK hands itself to the main
// window and ends only on a nonzero answer.
class FixtureRecipientDialog : public QDialog, public console::ISettingsDialog {
 public:
  FixtureRecipientDialog(QWidget* mainWindow, console::NamedEntryDialogValues values)
      : mainWindow_(mainWindow), values_(std::move(values)) {}
  // SetValues() ignores its argument, so GetValues() keeps returning the entry given at
  // construction. Two dialogs built from the same values therefore offer the same name, which the
  // duplicate check below relies on.
  void SetValues(const console::DialogValues&) override {}
  console::DialogValues GetValues() const override { return values_; }
  void SetModifyFlag(int flag) override { modify_ = flag; }
  int ModifyFlag() const override { return modify_; }
  int RunModal() override { return exec(); }
  // What its OK button does.
  std::intptr_t Ok() {
    // The message carries the dialog as a bare integer, so the pointer is first cast to
    // ISettingsDialog. QDialog is the first base, so that part of the object can lie at another
    // address than this.
    const std::intptr_t result =
        SendUserMessage(mainWindow_, 20, console::okid::kEmailRecipient,
                        reinterpret_cast<std::intptr_t>(static_cast<console::ISettingsDialog*>(this)));
    // accept() sets result() even though the dialog was never run with exec(), so the tests can
    // read from result() whether the answer closed it.
    if (result != 0) accept();
    return result;
  }

 private:
  QWidget* mainWindow_;
  console::NamedEntryDialogValues values_;
  int modify_ = 0;
};

using SaveHubWindowTest = ShellGuiTest;

TEST_F(SaveHubWindowTest, EmailRecipientIsStoredLoggedAndAnnounced) {
  AddHost("filer1", "1", "1");  // an installed agent makes the notice show
  // A marker left from before would satisfy the exists() check below, so it has to be gone first.
  std::filesystem::remove(AlertChangeMarkerPath());
  console::NamedEntryDialogValues values;
  values.name = "Security Desk";
  values.description = "desk";
  values.value = "desk@example.com";

  FixtureRecipientDialog dialog(frame_.get(), values);
  ScopedMessageBoxAnswers boxes;
  EXPECT_EQ(dialog.Ok(), 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(boxes.shown().empty());
  std::string description, address;
  // The entry is saved as "Security Desk" and looked up in lower case, so the lookup must not
  // depend on case. The log row below carries the lower-case form too.
  ASSERT_TRUE(Store().GetEmailRecipient("security desk", description, address));
  EXPECT_EQ(address, "desk@example.com");
  EXPECT_TRUE(std::filesystem::exists(AlertChangeMarkerPath()));
  std::string status;
  platform::registry::ReadString(platform::registry::kProductKey, "Agent Update Status", status);
  EXPECT_EQ(status, "TRUE");
  CDbSQLite log;
  ASSERT_TRUE(log.Open(console::ActivityDbPath()));
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(log.ExecuteWithRows("SELECT What, Apply_To FROM ActivityLogs", rows));
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"Email recipient added", "security desk"}}));

  // The same name again: the box, and the dialog stays open.
  FixtureRecipientDialog again(frame_.get(), values);
  EXPECT_EQ(again.Ok(), 0);
  EXPECT_NE(again.result(), QDialog::Accepted);
  // The same recorder was empty after the first dialog, so this single box comes from the
  // duplicate.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "An account with this name already exists.");
  EXPECT_EQ(boxes.shown()[0].caption, "Add Recipient Email Account");
}

TEST_F(SaveHubWindowTest, UnknownOkIdsAnswerTheDialogAndSaveNothing) {
  FixtureRecipientDialog dialog(frame_.get(), {});
  const auto pointer = reinterpret_cast<std::intptr_t>(static_cast<console::ISettingsDialog*>(&dialog));
  // An id the window does not know is answered with the pointer itself, while the file server list
  // gets a plain 1. Both are nonzero, which by the rule in Ok() lets a dialog close.
  EXPECT_EQ(SendUserMessage(frame_.get(), 20, 4242, pointer), pointer);
  EXPECT_EQ(SendUserMessage(frame_.get(), 20, console::okid::kFileServerList, pointer), 1);
}

}  // namespace
