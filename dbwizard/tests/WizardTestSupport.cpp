/*
 * Drives the real wizard through simulated mouse and key input. SetUp() creates the application,
 * the message box answers and the console endpoint; Open() then starts the program's own start-up
 * object, which owns the sheet. The input helpers act on the current page, and Next() and Finish()
 * return only once background work has ended. A test therefore writes its files first, calls
 * Open(), and then walks the pages.
 */
#include "dbwizard/tests/WizardTestSupport.h"

#include <QDir>
#include <QPixmap>
#include <QWizard>

#include <cstdlib>
#include <filesystem>

#include "auditdb/AuditDbInfoFile.h"
#include "common/IniFile.h"
#include "dbwizard/ConsoleNotice.h"
#include "platform/paths/Paths.h"

namespace wizardtest {

// QApplication keeps references to argc and argv, so they are static. The platform is forced and
// has to be set before the constructor, which loads it, while a BROWSER already set is kept.
QApplication& App() {
  static int argc = 1;
  static char name[] = "dbwizard_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("BROWSER", "true", 0);  // help pages never reach the desktop's browser
    return new QApplication(argc, argv);
  }();
  return *app;
}

std::string ScreenshotFolder() { return VARNEL_SCREENSHOT_DIR; }

std::vector<std::string> Boxes(const ScopedMessageBoxAnswers& answers) {
  std::vector<std::string> out;
  for (const auto& shown : answers.shown()) out.push_back(S(shown.caption) + "|" + S(shown.text));
  return out;
}

void WizardWalk::SetUp() {
  App();
  boxes_ = std::make_unique<ScopedMessageBoxAnswers>();
  console_ = std::make_unique<platform::ipc::QtEndpoint>();
  ASSERT_TRUE(console_
                  ->Open(kSettingsConsoleCaption,
                         [this](const platform::ipc::IpcMessage& m) -> int64_t {
                           consoleMessages_.push_back({m.message, m.wParam});
                           return 0;
                         })
                  .ok());
}

// The sheet goes first, while the endpoint and the answers it may still use exist.
void WizardWalk::TearDown() {
  CloseSheet();
  console_.reset();
  boxes_.reset();
}

void WizardWalk::WriteHostFile(const std::string& host) {
  platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder());
  CIniFile ini(AuditDbInfoFile::HostFilePath(), false);
  ini.GetOrAddSection("HOST")->SetKeyValue("NAME", host);
  ASSERT_TRUE(ini.Save().ok());
}

CTovikPropertySheetCommonHandler& WizardWalk::Open() {
  app_ = std::make_unique<CTovikDatabaseConfigurationApp>();
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(app_->InitInstance());
  sheet_ = app_->Sheet();
  sheet_->GetAccess().SetProgramFolder(audittest::BinFolder());
  EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet_));
  return *sheet_;
}

void WizardWalk::CloseSheet() {
  if (!sheet_) return;
  WaitIdle();
  // The application object owns the sheet, so the pointer is cleared before its owner goes.
  sheet_ = nullptr;
  app_.reset();
}

void WizardWalk::Type(const char* name, const QString& text) {
  QWidget* w = Control(name);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty()) {
      // Typing an empty text would press no key and leave the old one, so the selection is deleted
      // instead.
      QTest::keyClick(edit, Qt::Key_Delete);
    } else {
      QTest::keyClicks(edit, text);
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
  }
}

void WizardWalk::Click(const char* name) {
  auto* button = Control<QAbstractButton>(name);
  ASSERT_NE(button, nullptr);
  // Clicks near the left edge, where a radio button has its mark; the middle of a wide one may lie
  // beyond its label and miss.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}

void WizardWalk::ChooseTask(const char* radioName) {
  ASSERT_EQ(sheet_->currentId(), 0);
  Click(radioName);
}

void WizardWalk::WaitIdle() {
  if (!sheet_) return;
  // Generous: the listener test waits out a connection time-out.
  EXPECT_TRUE(QTest::qWaitFor([this] { return !sheet_->IsBusy(); }, 120000));
  // One more turn of the event loop lets events posted at the end of the work run.
  QTest::qWait(1);
}

void WizardWalk::Next() {
  QAbstractButton* next = sheet_->button(QWizard::NextButton);
  ASSERT_TRUE(next->isVisible() && next->isEnabled()) << "page " << sheet_->currentId();
  QTest::mouseClick(next, Qt::LeftButton);
  WaitIdle();
}

void WizardWalk::Finish() {
  QAbstractButton* finish = sheet_->button(QWizard::FinishButton);
  ASSERT_TRUE(finish->isVisible() && finish->isEnabled()) << "page " << sheet_->currentId();
  QTest::mouseClick(finish, Qt::LeftButton);
  WaitIdle();
}

// Unlike Next(), this does not wait for background work.
void WizardWalk::Back() { QTest::mouseClick(sheet_->button(QWizard::BackButton), Qt::LeftButton); }

std::string WizardWalk::Shot(const std::string& name) {
  QDir().mkpath(QString::fromStdString(ScreenshotFolder()));
  const std::string path = ScreenshotFolder() + "/" + name + ".png";
  sheet_->grab().save(QString::fromStdString(path));
  return path;
}

std::string WizardWalk::SummaryText() {
  // Reads the summary page by its number, so it need not be the current one.
  auto* details = sheet_->page(6)->findChild<QTextEdit*>("id1074");
  return details == nullptr ? std::string() : details->toPlainText().toStdString();
}

}  // namespace wizardtest
