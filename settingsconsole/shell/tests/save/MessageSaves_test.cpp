// The e-mail server account, the SMS account and the recipient saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "SaveFixture.h"
#include "settingsconsole/shell/AlertChangeMarker.h"

using namespace console;
using Steps = std::vector<std::string>;
using Table = std::vector<std::vector<std::string>>;

namespace {

// Drives the save hub through recipient, mail server and SMS account saves and checks three things
// after each: the stored rows, the message boxes shown and the steps the frame recorded, in order.
// The values travel in a FixtureDialog, whose modify flag tells the hub whether a stored name is a
// clash or the entry to replace. A refused clash gives 0. The result 1 is no proof of success,
// because a failed database write also gives it, so the tests look at the rows and the error box
// as well.
NamedEntryDialogValues Entry(const std::string& name, const std::string& description, const std::string& value) {
  NamedEntryDialogValues values;
  values.name = name;
  values.description = description;
  values.value = value;
  return values;
}

// One kind of recipient with what its save should leave behind. A null `added` or `modified` means
// that neither a log step nor a grid refresh is expected, so `grid` is then unused.
struct RecipientCase {
  int okId;
  const char* select;  // name, description, value of the stored rows
  const char* clashCaption;
  const char* added;    // null: not logged
  const char* modified;
  SaveGrid grid;
};

// The two network kinds have their own tables but share a clash caption and a grid, so only the
// select and the log texts tell them apart.
const RecipientCase kRecipients[] = {
    {okid::kEmailRecipient, "SELECT Recipients_Name, Description, EMail_Add FROM Settings_EmailRecipients",
     "Add Recipient Email Account", "Email recipient added", "Email recipient modified", SaveGrid::EmailRecipients},
    {okid::kNetworkHostRecipient,
     "SELECT Recipients_Name, Description, Computer_Name FROM Settings_NetworkHostRecipients",
     "Add Recipient Network Account", nullptr, nullptr, SaveGrid::NetworkRecipients},
    {okid::kNetworkUserRecipient,
     "SELECT Recipients_Name, Description, User_Account FROM Settings_NetworkUserRecipients",
     "Add Recipient Network Account", "Network recipient added", "Network recipient modified",
     SaveGrid::NetworkRecipients},
    {okid::kSmsRecipient, "SELECT Account_Name, Description, Mobile_Num FROM Settings_SMSRecipients",
     "Add Recipient SMS Account", "SMS recipient added", "SMS recipient modified", SaveGrid::SmsRecipients},
};

TEST_F(SaveHubTest, RecipientsAddClashAndModify) {
  for (const RecipientCase& c : kRecipients) {
    SCOPED_TRACE(c.okId);
    // The frame lives as long as the test, so steps of the previous kind would otherwise show up
    // in this one's comparison.
    frame_.steps.clear();
    ScopedMessageBoxAnswers boxes;
    FixtureDialog add(Entry("Boss", "the boss", "first"));
    EXPECT_EQ(Save(c.okId, add), 1);
    EXPECT_EQ(Rows(peek_, c.select), (Table{{"boss", "the boss", "first"}}));
    // Notice and marker come last for each kind. Where a save is logged, the log and the refresh
    // go in front: an email recipient gives "log Email recipient added|boss", the refresh,
    // "notice", "marker", while a network host gives just the last two.
    Steps expected{"notice", "marker"};
    if (c.added != nullptr) {
      expected.insert(expected.begin(), {std::string("log ") + c.added + "|boss", RecordingSaveFrame::Refresh(c.grid)});
    }
    EXPECT_EQ(frame_.steps, expected);

    // A name that differs only in case clashes: nothing changes.
    frame_.steps.clear();
    FixtureDialog clash(Entry("BOSS", "other", "second"));
    EXPECT_EQ(Save(c.okId, clash), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "An account with this name already exists.");
    EXPECT_EQ(boxes.shown()[0].caption, c.clashCaption);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kInformation);
    EXPECT_TRUE(frame_.steps.empty());
    EXPECT_EQ(Rows(peek_, c.select), (Table{{"boss", "the boss", "first"}}));

    frame_.steps.clear();
    // Flag 1 turns the same name from a clash into a replacement. The hub has to set it back to 0
    // after a successful save.
    FixtureDialog modify(Entry("Boss", "new text", "third"), 1);
    EXPECT_EQ(Save(c.okId, modify), 1);
    EXPECT_EQ(modify.ModifyFlag(), 0);
    EXPECT_EQ(Rows(peek_, c.select), (Table{{"boss", "new text", "third"}}));
    expected = {"notice", "marker"};
    if (c.modified != nullptr) {
      expected.insert(expected.begin(),
                      {std::string("log ") + c.modified + "|boss", RecordingSaveFrame::Refresh(c.grid)});
    }
    EXPECT_EQ(frame_.steps, expected);
  }
  // The account type is not among the columns selected above. The single row also shows that the
  // modify replaced the added row instead of adding a second one.
  EXPECT_EQ(Rows(peek_, "SELECT Account_Type FROM Settings_NetworkUserRecipients"), (Table{{"User Account"}}));
}

TEST_F(SaveHubTest, RecipientSaveRewritesTheAlertMarker) {
  const std::string marker = AlertChangeMarkerPath();
  // Removed first, so that finding the file afterwards proves this save wrote it. The recording
  // frame passes the marker and log calls on to the base class, which is why a real file and a
  // real activity row can be checked.
  std::filesystem::remove(marker);
  FixtureDialog add(Entry("ops", "", "ops@example.com"));
  ScopedMessageBoxAnswers boxes;
  EXPECT_EQ(Save(okid::kEmailRecipient, add), 1);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(ActivityRows(), (Table{{"Email recipient added", "ops"}}));
}

TEST_F(SaveHubTest, EmailServerAccountIsStoredLowerCasedWithItsSslState) {
  EmailAccountDialogValues account{"SMTP.Example.COM", "465", 1, "mailer", "p@ss", "alerts@example.com", "Alerts"};
  FixtureDialog dialog(account);
  ScopedMessageBoxAnswers boxes;
  EXPECT_EQ(Save(okid::kEmailAccount, dialog), 1);
  EXPECT_EQ(Rows(peek_, "SELECT HostName, Port, AUTH_MODE, User_Name, Sender_E_Mail_Add FROM Settings_EmailsAccount"),
            (Table{{"smtp.example.com", "465", "1", "mailer", "alerts@example.com"}}));
  // The password is never stored as typed.
  EXPECT_NE(Rows(peek_, "SELECT Password FROM Settings_EmailsAccount")[0][0], "p@ss");
  // Unlike a recipient save, this one shows no agent notice and refreshes no grid.
  EXPECT_EQ(frame_.steps, (Steps{"log Email server settings updated|smtp.example.com", "marker"}));

  // A failed replace keeps the old account.
  FailInsertsOf("Settings_EmailsAccount", "HostName", "broken.example.com");
  frame_.steps.clear();
  FixtureDialog broken(EmailAccountDialogValues{"broken.example.com", "25", 0, "", "", "a@b.c", ""});
  // The failed insert still gives 1, and the failure shows only in the error box. The old host
  // must survive although a new account replaces the stored one.
  EXPECT_EQ(Save(okid::kEmailAccount, broken), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_EQ(Rows(peek_, "SELECT HostName FROM Settings_EmailsAccount"), (Table{{"smtp.example.com"}}));
  EXPECT_TRUE(frame_.steps.empty());
}

TEST_F(SaveHubTest, SmsAccountNeitherLogsNorTouchesTheMarker) {
  FixtureDialog dialog(Entry("Modem", "desk", "+4912345"));
  ScopedMessageBoxAnswers boxes;
  EXPECT_EQ(Save(okid::kSmsAccount, dialog), 1);
  EXPECT_EQ(Rows(peek_, "SELECT Account_Name, Description, Mobile_No FROM Settings_SMSAccount"),
            (Table{{"modem", "desk", "+4912345"}}));
  // The notice is the one step: no log, no refresh and no marker.
  EXPECT_EQ(frame_.steps, Steps{"notice"});
  // "MODEM" is stored as "modem" would be, so it clashes with the first account.
  FixtureDialog clash(Entry("MODEM", "", "1"));
  EXPECT_EQ(Save(okid::kSmsAccount, clash), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Add SMS Account");
  EXPECT_TRUE(ActivityRows().empty());
}

}  // namespace
