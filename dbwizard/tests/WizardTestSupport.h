#pragma once
// The wizard walked as a person would, on the offscreen platform: a fresh
// system root naming a file server in DbWizardHostFile, a stand-in for the
// settings console's endpoint that records what it is sent, the sheet, and
// helpers to press its buttons and wait for its background work.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/MessageBoxHelper.h"
#include "auditdb/tests/AuditTestSupport.h"
#include "auditdb/tests/PgTestCluster.h"
#include "dbwizard/TovikDatabaseConfigurationApp.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"
#include "dbwizard/WizardPageBase.h"
#include "platform/ipc/qt/QtEndpoint.h"
#include "platform/paths/TestSysRoot.h"

namespace wizardtest {

QApplication& App();

// Where screenshots of the walks go (under the build folder).
std::string ScreenshotFolder();

struct ConsoleMessage {
  uint32_t message;
  uint64_t wParam;
};

class WizardWalk : public ::testing::Test {
 protected:
  static constexpr const char* kHost = "FILER1";

  void SetUp() override;
  void TearDown() override;

  // The settings console's file (before the sheet is made).
  void WriteHostFile(const std::string& host);
  // The sheet as the program starts it, shown; the access object finds the
  // schema script in the build's program folder.
  CTovikPropertySheetCommonHandler& Open();
  CTovikPropertySheetCommonHandler& sheet() { return *sheet_; }
  void CloseSheet();

  template <typename T = QWidget>
  T* Control(const char* name) {
    T* w = sheet_->currentPage()->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name << " on page " << sheet_->currentId();
    return w;
  }
  void Type(const char* name, const QString& text);
  void Click(const char* name);
  void ChooseTask(const char* radioName);

  // Presses Next (or Finish) and waits until background work has ended.
  void Next();
  void Finish();
  void Back();
  void WaitIdle();

  // Saves the sheet as <folder>/<name>.png and returns the path.
  std::string Shot(const std::string& name);
  std::string SummaryText();

  // The stand-in console (served by this thread's event loop).
  std::vector<ConsoleMessage> consoleMessages_;

  platform::paths::TestSysRoot root_;
  std::unique_ptr<ScopedMessageBoxAnswers> boxes_;
  std::unique_ptr<platform::ipc::QtEndpoint> console_;
  // The program's start-up (CTovikDatabaseConfigurationApp) owns the sheet.
  std::unique_ptr<CTovikDatabaseConfigurationApp> app_;
  CTovikPropertySheetCommonHandler* sheet_ = nullptr;
};

// Every box shown so far, as "caption|text" lines.
std::vector<std::string> Boxes(const ScopedMessageBoxAnswers& answers);

}  // namespace wizardtest
