#pragma once
// The report console as its program starts it (BuildReportConsoleWindow and
// StartReportConsoleWindow), offscreen, over one audit database on the
// private cluster shared by the tests of the program: 12,400 events of the
// audited file servers FAS01 and FAS02 by three users, two of whose names
// differ only in case, and 600 events of FS9, which HostsList does not list.
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/DbSQLite.h"
#include "gui/MessageBoxHelper.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/shell/app/ReportConsoleProgram.h"

namespace consoletest {

// Events of the listed servers: paths under kAuditedPrefix; FS9's under
// kHiddenPrefix.
inline constexpr int kAuditedEvents = 12400;
inline constexpr const char* kAuditedPrefix = "D:\\Audited";
inline constexpr const char* kHiddenPrefix = "D:\\Hidden";

std::string ReadFile(const std::string& path);
// A saved text file as UTF-8 (the console writes UTF-16LE with its mark).
std::string ReadText(const std::string& path);
// Lines (or occurrences) of needle in text.
int Count(const std::string& text, const std::string& needle);

class ConsoleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs in the test's system root before the program builds the window.
  virtual void BeforeWindow() {}
  // The audit database the console reports on: the program's shared one.
  virtual reporttest::AuditTestDatabase* TestDatabase(std::string& error);

  CMainFrame& Frame() { return window_->frame; }
  ReportFrameLogic& Logic() { return window_->frame.Logic(); }
  const std::string& Root() const { return root_->path(); }

  // A left click on the catalogue's report of that text, as the user loads it.
  void ClickReport(const QString& text);
  QTreeWidget* Catalogue();
  QTreeWidgetItem* CatalogueItem(const QString& text);
  QPoint ItemPoint(QTreeWidgetItem* item);
  QToolButton* Button(const char* objectName);
  void Click(const char* objectName);
  // A click on the button a toolbar shows for the action.
  void ClickToolbarAction(QAction* action);
  QString PageText();
  QString RecordCountText();
  int ActiveView();
  // Waits until the page text reads "1/<n>" with n > 1; n.
  int WaitForPageCount();
  // Runs a menu item of the frame's menu bar as the user does: the menus on
  // its way are about to show, then the item is triggered.
  bool RunMenuItem(const QString& objectName);
  QAction* FrameAction(const QString& objectName);
  void Screenshot(QWidget* widget, const QString& name);
  void SetHostsList(bool listed);
  // A custom report "Weekly" of All Changes in the console's settings.
  void SaveWeeklyReport();

  reporttest::AuditTestDatabase* db_ = nullptr;
  // The newest event number at the start: events a test adds go at its end,
  // so the tests after it in the same program count what they expect.
  std::string eventsMark_;
  std::unique_ptr<platform::paths::TestSysRoot> root_;
  std::unique_ptr<ScopedMessageBoxAnswers> answers_;
  std::unique_ptr<CDbSQLite> settings_;
  std::unique_ptr<ReportConsoleWindow> window_;
};

}  // namespace consoletest
