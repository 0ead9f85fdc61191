// "Import Data" on the private cluster: the archive database chosen from the
// list, whole days imported into the report database, a second import that
// adds nothing, refused rows reported, a missing database named alone.
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "gui/MessageBoxHelper.h"
#include "reportconsole/data/dialogs/ImportDataController.h"
#include "reportconsole/data/dialogs/ImportDbDlg.h"
#include "reportconsole/data/dialogs/tests/DialogsTestSupport.h"
#include "reportconsole/data/dialogs/tests/ReportDialogFixture.h"

namespace {

using dialogtest::ArchiveName;
using dialogtest::AuditTestDatabase;
using dialogtest::Control;
using dialogtest::Day;

// The sort inside the aggregate makes the text comparable, and coalesce turns the NULL that
// string_agg gives for no rows into an empty text. Duplicate events show up as repeated times.
constexpr const char* kTimes =
    "SELECT coalesce(string_agg(to_char(LOG_TIME_STAMP, 'MM-DD HH24:MI:SS.MS'), ',' ORDER BY LOG_TIME_STAMP), '') "
    "FROM tblVarnelReportLogs";

class ImportDataTest : public dialogtest::ReportDialogFixture {
 protected:
  void SetUp() override {
    ReportDialogFixture::SetUp();
    // A skip or a failed assertion in the base class returns only from the base SetUp, so it has
    // to be checked here before the databases are used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Must run while the console is still connected to the source. The end is exclusive, so Jan 6
    // takes in all five source days.
    ArchiveSource(archive_, Day(1, 1), Day(1, 6));
    ASSERT_TRUE(report_.ok()) << report_.error();
    ConnectFrameTo(report_);  // the console now reads an empty report database
  }

  // Opens the dialog, fills it and presses Import; the messages shown.
  std::vector<ScopedMessageBoxAnswers::Shown> Import(const QString& database, QDate from, QDate to,
                                                     const char* screenshot = nullptr, int* result = nullptr) {
    CImportDbDlg dialog;
    // open() returns at once, unlike exec(), so the code below can operate the dialog.
    dialog.open();
    EXPECT_TRUE(guitest::WaitUntil([&] { return dialog.isVisible(); }));
    auto* server = Control<CXEditPrompt>(&dialog, 1095);
    EXPECT_EQ(server->text(), "(Local)");
    // Typed keys are added to what the field holds, so the "(Local)" text has to go first.
    server->clear();
    QTest::keyClicks(server, QString::fromStdString(AuditTestDatabase::Server()));
    auto* combo = Control<CTTComboBox>(&dialog, 1076);
    EXPECT_TRUE(combo->isEnabled());
    // Created before the list drops down, so messages from listing the databases are caught as
    // well as those of the import.
    ScopedMessageBoxAnswers answers;
    combo->showPopup();  // lists the server's databases
    combo->hidePopup();
    const int index = combo->findText(database);
    if (index >= 0) {
      combo->setCurrentIndex(index);
    } else {
      // A name that is not in the list is typed instead, which is how the test of a missing
      // database gets its name in.
      combo->setEditText(database);
    }
    Control<QDateEdit>(&dialog, 1008)->setDate(from);
    Control<QDateEdit>(&dialog, 1011)->setDate(to);
    if (screenshot != nullptr) dialogtest::Screenshot(&dialog, screenshot);
    // This button is found by its object name directly, because Control() looks for names made of
    // "id" and a number.
    QTest::mouseClick(dialog.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    // The messages and the result are final only once the dialog is no longer busy.
    EXPECT_TRUE(guitest::WaitUntil([&] { return !dialog.Busy(); }));
    // A dialog that stayed open reports 0; a closed one reports its own result, 1 when accepted.
    if (result != nullptr) *result = dialog.isVisible() ? 0 : dialog.result();
    return answers.shown();
  }

  ArchiveName archive_;
  AuditTestDatabase report_{reporttest::Schema::Current, "vdrep"};
};

TEST_F(ImportDataTest, WholeDaysArriveOnceAndASecondImportAddsNothing) {
  int result = 0;
  auto shown = Import(QString::fromStdString(archive_.name()), QDate(2024, 1, 2), QDate(2024, 1, 3),
                      "import_data_filled", &result);
  ASSERT_EQ(shown.size(), 1u) << shown[0].text.toStdString();
  EXPECT_EQ(shown[0].text, kMsgImportDone);
  EXPECT_EQ(shown[0].icon, MsgIcon::kInformation);
  EXPECT_EQ(result, 1);
  // [Jan 2 00:00:00, Jan 4): the event at midnight and the one a moment
  // before the next midnight are both in.
  const std::string expected =
      "01-02 00:00:00.000,01-02 12:00:00.250,01-02 23:59:59.999,01-03 00:00:00.000,01-03 12:00:00.250,"
      "01-03 23:59:59.999";
  EXPECT_EQ(report_.Scalar(kTimes), expected);

  // The same window again. The final message is the same as before, so only the unchanged list of
  // times proves that nothing was stored twice.
  shown = Import(QString::fromStdString(archive_.name()), QDate(2024, 1, 2), QDate(2024, 1, 3), nullptr, &result);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, kMsgImportDone);
  EXPECT_EQ(report_.Scalar(kTimes), expected);
}

TEST_F(ImportDataTest, RowsTheReportDatabaseRefusesAreReported) {
  // The report database refuses the noon events.
  ASSERT_TRUE(report_.Execute("ALTER TABLE tblVarnelReportLogs ADD CONSTRAINT no_noon "
                              "CHECK (LOG_TIME_STAMP::time <> time '12:00:00.25')"));
  int result = 0;
  auto shown = Import(QString::fromStdString(archive_.name()), QDate(2024, 1, 4), QDate(2024, 1, 5), nullptr, &result);
  // Jan 4 and Jan 5 hold three events each, one of them at 12:00:00.250. The constraint refuses
  // those two, four are stored, and the count of refused rows is shown before the closing message.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "2 of the archived records could not be stored.");
  EXPECT_EQ(shown[1].text, kMsgImportDone);
  EXPECT_EQ(report_.Scalar(kTimes),
            "01-04 00:00:00.000,01-04 23:59:59.999,01-05 00:00:00.000,01-05 23:59:59.999");
}

TEST_F(ImportDataTest, AFromDayAfterTheToDaySelectsNothing) {
  // The end is the midnight after the to day, so Jan 3 to Jan 2 becomes [Jan 3 00:00, Jan 3
  // 00:00), an empty window. That is an import of nothing, not an error.
  auto shown = Import(QString::fromStdString(archive_.name()), QDate(2024, 1, 3), QDate(2024, 1, 2));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, kMsgImportDone);
  EXPECT_EQ(report_.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "0");
}

TEST_F(ImportDataTest, AMissingDatabaseIsNamedAloneAndTheDialogStays) {
  // Starts at -1, a value Import never sets for an open dialog, so the 0 checked below must come
  // from the dialog having stayed.
  int result = -1;
  auto shown = Import(QStringLiteral("no_such_archive_db"), QDate(2024, 1, 2), QDate(2024, 1, 3),
                      nullptr, &result);
  // Exactly one message: the closing "done" text must not follow the failure.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Selected database does not exist.");
  EXPECT_EQ(shown[0].icon, MsgIcon::kInformation);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(report_.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "0");
}

}  // namespace
