// The console's own dialogs offscreen, opened by the main frame's commands
// through the program's hooks, and the program's start-up over the settings
// the console writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "gui/HelpPages.h"
#include "gui/HyperLink.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/BrowserStandIn.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "reportconsole/export/ReportExporter.h"
#include "reportconsole/data/dialogs/ReportDbChoice.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/shell/CustomReports.h"
#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/ReportSettingsStore.h"
#include "reportconsole/shell/app/ConsoleDialogs.h"
#include "reportconsole/shell/gui/AboutDialog.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/gui/ReportNameDialogs.h"
#include "reportconsole/shell/gui/ReportViewSettingsDialog.h"

namespace {

// Controls carry the object name "id" plus their number, so 1035 is looked up as "id1035".
// findChild returns null when no child has both that name and the type T.
template <typename T>
T* Control(QWidget* dialog, int id) {
  return dialog->findChild<T*>(QStringLiteral("id%1").arg(id));
}

// VARNEL_SCREENSHOT_DIR has to be a macro that expands to a string literal, since QStringLiteral
// works on literals only.
void Screenshot(QWidget* widget, const char* name) {
  guitest::SaveScreenshot(widget, QStringLiteral(VARNEL_SCREENSHOT_DIR), QString::fromUtf8(name));
}

// Keeps the order in which the boxes were shown, so a test can compare the whole sequence of
// messages in one check.
std::vector<QString> Texts(const ScopedMessageBoxAnswers& answers) {
  std::vector<QString> texts;
  for (const auto& shown : answers.shown()) texts.push_back(shown.text);
  return texts;
}

class ConsoleDialogsTest : public ::testing::Test {
 protected:
  // Qt needs the application object before the first widget, so guitest::App() comes before the
  // frame. The dialogs are installed on a frame that already exists, and before a test runs any of
  // its commands.
  void SetUp() override {
    guitest::App();
    frame_ = std::make_unique<CMainFrame>(false);
    InstallConsoleDialogs(*frame_);
  }
  void TearDown() override { frame_.reset(); }

  // Declaration order matters: root_ is built before shell_ and outlives it, and the frame, made
  // last in SetUp, goes first in TearDown while both still exist.
  platform::paths::TestSysRoot root_;
  ReportConsoleShell shell_{ReportCommandLine({"ReportConsole"})};
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ConsoleDialogsTest, AddReportStripsForbiddenCharactersAndRefusesTheBuiltInName) {
  ScopedMessageBoxAnswers answers;
  bool filled = false;
  // The handler is registered before the command, because the command does not return until its
  // modal dialog has closed. Everything done to the dialog therefore has to happen inside the
  // handler.
  guitest::OnNextModal([&](QWidget* dialog) {
    auto* name = Control<QLineEdit>(dialog, 1035);
    ASSERT_NE(name, nullptr);
    // Ten keys are sent one by one; ":" and "*" are dropped, which leaves the eight letters of
    // "MyReport". Each dropped character raises its own message, hence the two equal texts checked
    // below.
    QTest::keyClicks(name, QStringLiteral("My:Rep*ort"));
    EXPECT_EQ(name->text(), QStringLiteral("MyReport"));
    // Stripping must leave the cursor at the end, or the next typed character would land in the
    // middle of the name.
    EXPECT_EQ(name->cursorPosition(), name->text().size());
    // Matches the built-in "All Changes" although the case differs and there are spaces around it,
    // so the name is compared trimmed and without regard to case.
    name->setText(QStringLiteral("  All changes "));
    Control<QPushButton>(dialog, 1036)->click();
    EXPECT_TRUE(dialog->isVisible());  // refused: still open
    name->setText(QStringLiteral("  Weekly reads "));
    QTest::keyClicks(Control<QLineEdit>(dialog, 1051), QStringLiteral("Reads of the week"));
    Screenshot(dialog, "add_report");
    Control<QPushButton>(dialog, 1036)->click();
    // A failed ASSERT inside the handler leaves only the handler, so the flag set as its last step
    // tells the test body that it ran to the end.
    filled = true;
  });
  frame_->Logic().OnCreateCustomReport();
  ASSERT_TRUE(filled);
  const std::vector<QString> texts = Texts(answers);
  // Guards the indexing below. Only the first three messages are pinned down; later ones would not
  // fail the test.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], QString::fromStdString(ForbiddenReportNameCharsMessage()));
  EXPECT_EQ(texts[1], QString::fromStdString(ForbiddenReportNameCharsMessage()));
  EXPECT_EQ(texts[2], QString::fromUtf8(kMsgReportNameExists));
  EXPECT_EQ(answers.shown()[2].caption, QStringLiteral("Add Report"));

  std::vector<std::string> names;
  ASSERT_TRUE(ListCustomReports(names));
  // The built-in report is listed first though nothing here saved it, and the new name is stored
  // without its outer spaces.
  EXPECT_EQ(names, (std::vector<std::string>{"All Changes", "Weekly reads"}));
  CustomReportRecord saved;
  ASSERT_TRUE(ReadCustomReport("Weekly reads", saved));
  EXPECT_EQ(saved.description, "Reads of the week");
}

TEST_F(ConsoleDialogsTest, AnExistingNameIsReplacedOnlyAfterYes) {
  std::string error;
  CustomReportRecord old;
  old.description = "old";
  ASSERT_TRUE(SaveCustomReport("Weekly", old, error));
  // The answers are used in order: the first click on 1036 gets No and keeps the dialog open, the
  // second gets Yes and replaces the report.
  ScopedMessageBoxAnswers answers({MsgAnswer::kNo, MsgAnswer::kYes});
  guitest::OnNextModal([&](QWidget* dialog) {
    // Differs from the stored "Weekly" only in case, and still counts as an existing name.
    Control<QLineEdit>(dialog, 1035)->setText(QStringLiteral("weekly"));
    Control<QLineEdit>(dialog, 1051)->setText(QStringLiteral("new"));
    Control<QPushButton>(dialog, 1036)->click();
    EXPECT_TRUE(dialog->isVisible());
    Control<QPushButton>(dialog, 1036)->click();
  });
  frame_->Logic().OnCreateCustomReport();
  ASSERT_EQ(answers.shown().size(), 2u);
  EXPECT_EQ(answers.shown()[0].text, QString::fromUtf8(kMsgReplaceReport));
  EXPECT_EQ(answers.shown()[0].buttons, MsgButtons::kYesNo);
  CustomReportRecord read;
  ASSERT_TRUE(ReadCustomReport("weekly", read));
  EXPECT_EQ(read.description, "new");
}

TEST_F(ConsoleDialogsTest, RenameChecksTheNameAsAddDoes) {
  std::string error;
  ASSERT_TRUE(SaveCustomReport("Weekly", CustomReportRecord{}, error));
  ASSERT_TRUE(SaveCustomReport("Monthly", CustomReportRecord{}, error));
  // Shown without a modal loop, so the test can drive it directly instead of through OnNextModal.
  CTovikReportRename dialog(frame_.get());
  std::vector<std::string> names;
  ListCustomReports(names);
  // The list passed in includes "Weekly" itself, so the dialog has to tell the report's own name
  // from the names of others.
  dialog.SetReport("Weekly", names);
  EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("Weekly"));
  ScopedMessageBoxAnswers answers;
  dialog.show();
  // One refusal each: the built-in name, another report in different case, a forbidden character,
  // and a name that is blank once trimmed. Each must give exactly one message and leave the dialog
  // open.
  for (const char* refused : {"All Changes", "MONTHLY", "Week:ly", " "}) {
    dialog.NameEdit()->setText(QString::fromUtf8(refused));
    Control<QPushButton>(&dialog, 1081)->click();
    EXPECT_TRUE(dialog.isVisible()) << refused;
  }
  EXPECT_EQ(Texts(answers), (std::vector<QString>{QString::fromUtf8(kMsgReportNameExists),
                                                  QString::fromUtf8(kMsgReportNameExists),
                                                  QString::fromStdString(ForbiddenReportNameCharsMessage()),
                                                  QString::fromUtf8(kMsgEnterReportNameRename)}));
  // The report's own name in another case is no duplicate, so a rename may change the case alone;
  // the result is the trimmed "weekly".
  dialog.NameEdit()->setText(QStringLiteral(" weekly "));
  Control<QPushButton>(&dialog, 1081)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.NewName(), "weekly");
}

TEST_F(ConsoleDialogsTest, ViewSettingsBlankEmptiesGeneratedByAtOnce) {
  // Fills generatedBy first, so that finding it empty at the end proves the dialog cleared it.
  frame_->Logic().BuildReportHeader("All Changes");
  ASSERT_FALSE(frame_->Logic().m_reportHeader.generatedBy.empty());
  ScopedMessageBoxAnswers answers;
  guitest::OnNextModal([&](QWidget* dialog) {
    EXPECT_TRUE(Control<QRadioButton>(dialog, 1048)->isChecked());
    EXPECT_FALSE(Control<QLineEdit>(dialog, 1047)->isEnabled());
    // Define without a name is refused.
    Control<QRadioButton>(dialog, 1049)->click();
    // A lone space never gets into the field, so the click on 1034 meets an empty name and is
    // refused.
    QTest::keyClicks(Control<QLineEdit>(dialog, 1047), QStringLiteral(" "));
    EXPECT_EQ(Control<QLineEdit>(dialog, 1047)->text(), QString());
    Control<QPushButton>(dialog, 1034)->click();
    EXPECT_TRUE(dialog->isVisible());
    Control<QRadioButton>(dialog, 1046)->click();
    Control<QComboBox>(dialog, 1138)->setCurrentIndex(2);
    Control<QComboBox>(dialog, 1157)->setCurrentIndex(1);
    Screenshot(dialog, "view_settings");
    Control<QPushButton>(dialog, 1034)->click();
  });
  frame_->Logic().OnReportViewSettings();
  EXPECT_EQ(Texts(answers), std::vector<QString>{QStringLiteral("Please enter user name.")});
  EXPECT_EQ(frame_->Logic().m_reportHeader.generatedBy, "");
  EXPECT_EQ(frame_->Logic().m_userType, kGeneratedByBlank);
  EXPECT_EQ(frame_->Logic().m_dateOrder, 2);
  // Read back from the store, so the test covers what was saved as well as what the frame holds in
  // memory. The combo indexes 2 and 1 are stored unchanged.
  const ReportViewSettings stored = LoadReportViewSettings();
  EXPECT_EQ(stored, (ReportViewSettings{kGeneratedByBlank, "", 2, 1}));
}

TEST_F(ConsoleDialogsTest, ViewSettingsKeysNeitherCloseNorLoseTheDialog) {
  // The two 7s are out of range on purpose, as damaged settings could be; the dialog must open
  // with nothing selected for them.
  CTovikDlgSettings dialog(&frame_->Dispatcher(), ReportViewSettings{7, "", 7, 1}, frame_.get());
  dialog.show();
  // An unknown choice checks nothing and leaves the name open; an unknown
  // order selects none and shows no sample.
  EXPECT_FALSE(Control<QRadioButton>(&dialog, 1048)->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(&dialog, 1049)->isChecked());
  EXPECT_TRUE(Control<QLineEdit>(&dialog, 1047)->isEnabled());
  EXPECT_EQ(Control<QComboBox>(&dialog, 1138)->currentIndex(), -1);
  EXPECT_EQ(Control<QLabel>(&dialog, 1158)->text(), QString());
  ScopedMessageBoxAnswers answers;
  // A plain QDialog closes on Escape and may press its default button on Return or Enter, so the
  // dialog has to handle these keys itself.
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(&dialog, static_cast<Qt::Key>(key));
    EXPECT_TRUE(dialog.isVisible()) << key;
  }
  // F1: the dialog's own page beside the program; without a browser that can start, the user hears so.
  const QString page = QString::fromStdString(platform::paths::ExecutableFolder()) + "/help/119.html";
  // Checked first, so a missing page fails here and not later as an unexpected message.
  ASSERT_TRUE(QFileInfo::exists(page)) << page.toStdString();
  guitest::ScopedBrowser browser(guitest::ScopedBrowser::kFails);
  QTest::keyClick(&dialog, Qt::Key_F1);
  // Waits because the message may arrive after keyClick has returned. The exact comparison below
  // also shows that the three earlier keys raised no message.
  ASSERT_TRUE(guitest::WaitUntil([&] { return !answers.shown().empty(); }));
  EXPECT_EQ(Texts(answers), std::vector<QString>{QString::fromUtf8(kNoBrowserText).arg(page)});
  // Picking a valid order brings the sample back after the unknown one had left it empty.
  Control<QComboBox>(&dialog, 1138)->setCurrentIndex(1);
  EXPECT_FALSE(Control<QLabel>(&dialog, 1158)->text().isEmpty());
}

// Single digits stay single, as in 9:7:3. Order 1 puts the year last and order 3 puts it first,
// with 5 before 1. Orders outside the range, including the -1 of a combo box without a selection,
// give an empty text.
TEST(ViewSettingsSampleTest, SamplesAreUnpadded) {
  EXPECT_EQ(CTovikDlgSettings::DateSample(1, 0, 2009, 1, 5, 9, 7, 3), "1/5/2009  9:7:3");
  EXPECT_EQ(CTovikDlgSettings::DateSample(3, 2, 2009, 1, 5, 9, 7, 3), "2009.5.1  9:7:3");
  EXPECT_EQ(CTovikDlgSettings::DateSample(-1, 0, 2009, 1, 5, 9, 7, 3), "");
  EXPECT_EQ(CTovikDlgSettings::DateSample(7, 0, 2009, 1, 5, 9, 7, 3), "");
}

TEST(AboutDialogTest, ShowsVersionBuildAndOpensTheMakersPages) {
  guitest::App();
  platform::paths::TestSysRoot root;
  // Static so that the lambda can reach it without a capture.
  static std::vector<QString> opened;
  CAboutDlg::SetOpener([](const QString& url) {
    opened.push_back(url);
    return 33;
  });
  // The company website is the maker's address of the report files: the default, then the setting.
  struct Case {
    const char* setting;
    QString shown, site;
  };
  // The case without a setting must run first: both share one root, and the value written by the
  // second would still be there.
  for (const Case& c : {Case{nullptr, "www.varnel-meltrix.com", "https://www.varnel-meltrix.com/"},
                        Case{"https://maker.test", "https://maker.test", "https://maker.test/"}}) {
    if (c.setting != nullptr) {
      ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, "MakerWebAddress", c.setting).ok());
    }
    EXPECT_EQ(QString::fromStdString(ReadMakerAddress()), c.shown);
    opened.clear();
    CAboutDlg dialog;
    dialog.show();
    EXPECT_EQ(Control<QLabel>(&dialog, 1037)->text(), QStringLiteral("Version 15.3"));
    EXPECT_EQ(Control<QLabel>(&dialog, 1039)->text(), QStringLiteral("Build : 12355"));
    EXPECT_EQ(Control<CHyperLink>(&dialog, 1094)->text(), c.shown);
    EXPECT_EQ(Control<CHyperLink>(&dialog, 1094)->GetURL(), c.site);
    Control<QPushButton>(&dialog, 1013)->click();
    Control<QPushButton>(&dialog, 1014)->click();
    // The page paths are appended directly to the site, which is why its closing slash matters.
    // The list was cleared for this pass, so it holds just these two clicks, in order.
    EXPECT_EQ(opened, (std::vector<QString>{c.site + "products/file-server-auditor/", c.site + "products/"}));
    if (c.setting == nullptr) Screenshot(&dialog, "about");
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  // The opener belongs to the class and not to one dialog, so it is reset to keep later tests from
  // recording into this list.
  CAboutDlg::SetOpener(nullptr);
}

TEST(ProgramStartupTest, TheConsoleConnectsOverTheSettingsItWrote) {
  VARNEL_REQUIRE_PG();
  guitest::App();
  platform::paths::TestSysRoot root;
  reporttest::AuditTestDatabase db{reporttest::Schema::Current, "vrcstart"};
  ASSERT_TRUE(db.ok()) << db.error();
  std::string error;
  // The choice has to be stored before ConfigureAtStartup, which is expected to connect from it
  // without asking the user.
  ASSERT_TRUE(WriteReportDbChoice({reporttest::AuditTestDatabase::Server(), db.name(), "", "", 0, 0}, error)) << error;

  ReportConsoleShell shell(ReportCommandLine({"ReportConsole"}));
  ScopedMessageBoxAnswers answers;
  CMainFrame frame(false);
  shell.SetFrameDatabase(&frame.Logic().Database());
  frame.show();
  frame.ConfigureAtStartup();
  // The streamed text is evaluated only when the check fails, so shown()[0] is never read from an
  // empty list.
  EXPECT_TRUE(answers.shown().empty()) << answers.shown()[0].text.toStdString();
  EXPECT_TRUE(frame.Logic().Database().IsConnected());
  EXPECT_EQ(frame.Logic().Database().GetDatabase(), db.name());
  // Compares addresses: the program must use the frame's own database object, not another one
  // connected to the same place.
  EXPECT_EQ(FrameDatabase(), &frame.Logic().Database());
}

}  // namespace
