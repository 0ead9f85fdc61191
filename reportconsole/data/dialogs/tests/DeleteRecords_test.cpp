// "Delete Records": the OK checks, and the dialog driven offscreen through
// to a real deletion on the private PostgreSQL cluster.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "gui/testing/NextModal.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/dialogs/DeleteRecordsController.h"
#include "reportconsole/data/dialogs/ReportDialogIds.h"
#include "reportconsole/data/dialogs/TovikDlgDeleteRecords.h"
#include "reportconsole/data/dialogs/tests/DialogsTestSupport.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"

namespace {

using dialogtest::Control;

// The year is fixed at 2024, so the tests name just month and day. The result is a plain day count
// without a time zone.
std::chrono::local_days D(int month, int day) { return std::chrono::local_days{std::chrono::year{2024} / month / day}; }

// A form that passes each check is the starting point, and the cases change it to hit one rule at
// a time. The second half looks at the choice built from an accepted form and at the name lists.
TEST(DeleteRecordsLogicTest, OkChecksInTheirOrder) {
  DeleteRecordsForm selected;
  selected.selectedRecords = true;
  selected.byFileServer = selected.byUser = selected.byTime = true;
  selected.fileServer = "FS1";
  selected.userName = "CORP\\anna";
  selected.fromDay = selected.toDay = D(3, 1);
  // Times are seconds since midnight, so 3600 is 01:00:00. Equal start and end are allowed.
  selected.fromSeconds = selected.toSeconds = 3600;

  struct Case {
    const char* name;
    DeleteRecordsForm form;
    bool ok;
    const char* message;
  };
  // The form is copied before the change is applied, so one case cannot affect the next.
  auto with = [&](auto change) {
    DeleteRecordsForm f = selected;
    change(f);
    return f;
  };
  // Times are compared just when both days are equal: 3601 against 3600 on March 1 is refused,
  // while 80000 (22:13:20) on February 28 passes. An empty server name matters only while its box
  // is ticked.
  const Case cases[] = {
      {"all three, equal times pass", selected, true, kConfirmDeleteSelected},
      {"no server chosen", with([](auto& f) { f.fileServer.clear(); }), false, kMsgSelectFileServerToDelete},
      {"no user chosen", with([](auto& f) { f.userName.clear(); }), false, kMsgSelectUserToDelete},
      {"from day after to day", with([](auto& f) { f.fromDay = D(3, 2); }), false, kMsgFromDateAfterToDate},
      {"same day, from time later", with([](auto& f) { f.fromSeconds = 3601; }), false, kMsgFromTimeAfterToTime},
      {"earlier day, later time is fine", with([](auto& f) { f.fromDay = D(2, 28); f.fromSeconds = 80000; }), true,
       kConfirmDeleteSelected},
      {"server left out after a refusal", with([](auto& f) { f.byFileServer = false; f.fileServer.clear(); }),
       true, kConfirmDeleteSelected},
      {"nothing ticked", with([](auto& f) { f.byFileServer = f.byUser = f.byTime = false; }), false,
       kMsgSelectDeleteOption},
      {"all records", with([](auto& f) { f.selectedRecords = false; }), true, kConfirmDeleteAll},
      {"all records, box cleared", with([](auto& f) { f.selectedRecords = false; f.deleteAllChecked = false; }),
       false, kMsgSelectDeleteOption},
  };
  for (const Case& c : cases) {
    DeleteRecordsChoice choice;
    std::string message;
    EXPECT_EQ(CheckDeleteRecordsForm(c.form, choice, message), c.ok) << c.name;
    // The message is set in both outcomes: the reason on refusal, the question to confirm on
    // success.
    EXPECT_EQ(message, c.message) << c.name;
  }

  DeleteRecordsChoice choice;
  std::string message;
  // 7322 seconds are 2 hours, 2 minutes and 2 seconds, which gives the 02:02:02 expected below.
  // The user name is still in the form, but its box is unticked, so it must not reach the choice.
  ASSERT_TRUE(CheckDeleteRecordsForm(with([](auto& f) { f.byUser = false; f.toSeconds = 7322; }), choice, message));
  EXPECT_EQ(choice.deleteAll, 0);
  EXPECT_EQ(choice.fileServer, "FS1");
  EXPECT_EQ(choice.userName, "");  // unticked: no restriction
  EXPECT_EQ(choice.from.IsoText(), "2024-03-01 01:00:00");
  EXPECT_EQ(choice.to.IsoText(), "2024-03-01 02:02:02");

  // Names are compared without regard to case; the first spelling and the order of appearance are
  // kept. The flag decides on blanks: false keeps one as an entry, true drops it.
  EXPECT_EQ(DistinctDeleteNames({"FS1", "fs1", "", "FS2", "FS1"}, false),
            (std::vector<std::string>{"FS1", "", "FS2"}));
  EXPECT_EQ(DistinctDeleteNames({"", "CORP\\anna", "corp\\ANNA", "CORP\\bert"}, true),
            (std::vector<std::string>{"CORP\\anna", "CORP\\bert"}));
}

// The main window as far as the dialog needs it: takes the dialog's 1038,
// runs the deletion as its worker would, and ends the dialog's wait.
class MainWindowStandIn : public QWidget {
 public:
  explicit MainWindowStandIn(std::string database) : database_(std::move(database)) {}
  bool event(QEvent* e) override {
    if (e->type() != static_cast<QEvent::Type>(QEvent::User + kReportSettingsMessage)) return QWidget::event(e);
    auto* message = static_cast<CUserMessageEvent*>(e);
    ++received;
    EXPECT_EQ(message->wParam(), kDeleteRecordsMessageWParam);
    auto* dialog = reinterpret_cast<CTovikDlgDeleteRecords*>(message->lParam());
    // The dialog must already be in its deleting state when the message arrives.
    EXPECT_TRUE(dialog->Deleting());
    // The deletion uses an access object of its own, built for the test database and gone when the
    // handler returns.
    DBManupulation access(reporttest::AuditTestDatabase::Server(), database_, 0, "", "");
    const int result = RunRecordDeletion(access, dialog->Choice(), error);
    // Success takes both a result of 1 and an untouched cancel counter, so a cancelled run is
    // reported to the dialog as not succeeded.
    dialog->DeletionEnded(result == 1 && access.m_nCancel.load() == 0);
    return true;
  }
  int received = 0;
  std::string error;

 private:
  std::string database_;
};

TEST(DeleteRecordsDialogTest, FillClickAndTheRecordsOfTheChosenServerGo) {
  VARNEL_REQUIRE_PG();
  guitest::App();
  reporttest::AuditTestDatabase db(reporttest::Schema::Current, "vdlg");
  ASSERT_TRUE(db.ok()) << db.error();
  // The two events differ just in their host, so the file server is the one criterion that can
  // tell them apart.
  for (const char* host : {"FS1", "FS2"}) {
    reporttest::Event e;
    e.time = "2024-03-01 10:00:00";
    e.host = host;
    ASSERT_TRUE(db.AddEvent(e));
  }
  MainWindowStandIn frame(db.name());
  CTovikDlgDeleteRecords dialog(&frame);
  // The lists are set before the dialog is shown, as it fills its boxes from them. "fs1" folds
  // into "FS1", leaving two servers, and the blank user is dropped, leaving one.
  dialog.m_fileServerNames = {"FS1", "fs1", "FS2"};
  dialog.m_userNames = {"CORP\\user1", ""};
  dialog.show();
  ASSERT_TRUE(guitest::WaitUntil([&] { return dialog.isVisible(); }));

  auto* servers = Control<QComboBox>(&dialog, 1058);
  auto* users = Control<QComboBox>(&dialog, 1059);
  ASSERT_NE(servers, nullptr);
  EXPECT_EQ(servers->count(), 2);
  EXPECT_EQ(users->count(), 1);
  EXPECT_TRUE(Control<QRadioButton>(&dialog, 1083)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(&dialog, 1082)->isEnabled());
  EXPECT_FALSE(servers->isEnabled());
  dialogtest::Screenshot(&dialog, "delete_records_initial");

  // Switching to selected records turns the two groups around: the server list becomes usable and
  // box 1082 is disabled.
  Control<QRadioButton>(&dialog, 1084)->click();
  EXPECT_TRUE(servers->isEnabled());
  EXPECT_FALSE(Control<QCheckBox>(&dialog, 1082)->isEnabled());
  // With the user and time boxes cleared, the file server stays as the sole restriction, and the
  // controls of the cleared ones are disabled.
  Control<QCheckBox>(&dialog, 1056)->setChecked(false);
  Control<QCheckBox>(&dialog, 1057)->setChecked(false);
  EXPECT_FALSE(users->isEnabled());
  EXPECT_FALSE(Control<QDateEdit>(&dialog, 1008)->isEnabled());
  servers->setCurrentIndex(1);  // FS2
  {
    // Nothing ticked: refused; then No to the question: nothing sent.
    ScopedMessageBoxAnswers answers({MsgAnswer::kOk, MsgAnswer::kNo});
    // This clears the last restriction, so OK is refused with the first answer. Ticking it again
    // brings up the confirmation, which takes the second answer, No.
    Control<QCheckBox>(&dialog, 1021)->setChecked(false);
    dialog.findChild<QPushButton*>("IDOK")->click();
    Control<QCheckBox>(&dialog, 1021)->setChecked(true);
    dialog.findChild<QPushButton*>("IDOK")->click();
    ASSERT_EQ(answers.shown().size(), 2u);
    EXPECT_EQ(answers.shown()[0].text.toStdString(), kMsgSelectDeleteOption);
    EXPECT_EQ(answers.shown()[0].caption.toStdString(), kDeleteRecordsCaption);
    EXPECT_EQ(answers.shown()[1].text.toStdString(), kConfirmDeleteSelected);
    EXPECT_EQ(frame.received, 0);
  }
  dialogtest::Screenshot(&dialog, "delete_records_selected");
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
    dialog.findChild<QPushButton*>("IDOK")->click();
  }
  EXPECT_EQ(frame.received, 1);
  EXPECT_EQ(frame.error, "");
  EXPECT_FALSE(dialog.isVisible());  // closed after the deletion succeeded
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The names of all remaining log rows are joined into one text. "FS1" alone means that the FS2
  // row is gone and exactly one FS1 row is left; a second one would give "FS1,FS1".
  EXPECT_EQ(db.Scalar("SELECT string_agg(h.HOST_NAME, ',') FROM tblVarnelReportLogs l "
                      "JOIN tblVarnelReportHost h ON h.HOST_ID = l.HOST_ID"),
            "FS1");
}

}  // namespace
