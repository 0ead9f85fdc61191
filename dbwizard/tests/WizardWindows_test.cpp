// The database wizard as its program starts it, offscreen over a fresh
// system root: the sheet opens at a size where every page shows all its
// controls and texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWizard>

#include <fstream>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"

#include "dbwizard/TovikDatabaseConfigurationApp.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"
#include "dbwizard/WizardTheme.h"
#include "gui/testing/LookPixels.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/WindowChecks.h"
#include "platform/paths/TestSysRoot.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

TEST(DbWizardWindows, NothingClippedOnAnyPage) {
  platform::paths::TestSysRoot root;
  windowtest::UseDesktopSizedOffscreenScreen(kShots.toStdString());
  guitest::App();
  CTovikDatabaseConfigurationApp app;
  ASSERT_TRUE(app.InitInstance());
  CTovikPropertySheetCommonHandler* sheet = app.Sheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(guitest::WaitUntil([sheet] { return sheet->isVisible(); }, 5000));
  QApplication::processEvents();
  guitest::SaveScreenshot(sheet, kShots, "db_wizard_start");
  EXPECT_EQ(windowtest::Join(windowtest::ClippedControls(sheet)), "") << "first page";
  // Each page as the sheet shows it when the walk reaches it.
  for (int id : sheet->pageIds()) {
    sheet->setStartId(id);
    sheet->restart();
    QApplication::processEvents();
    const QString name = sheet->currentPage()->metaObject()->className();
    guitest::SaveScreenshot(sheet, kShots, QString("db_wizard_page_%1_%2").arg(id).arg(name));
    EXPECT_EQ(windowtest::Join(windowtest::ClippedControls(sheet)), "") << "page " << id << " " << name.toStdString();
  }
  static_cast<QDialog*>(sheet)->done(QDialog::Rejected);
}

// The lines but the empty fields' prompts ("<Enter SQL Server>"): their
// grey is the prompt's own in every look, on the fields' white.
std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) {
    if (line.rfind("<Enter ", 0) != 0) all += line + "\n";
  }
  return all;
}

// Started in the black look (its theme file says 216): on every page each
// text reads 4.5:1 on what is behind it, and each radio button, check box,
// field and button stands out 3:1 from the page, selected or not.
TEST(DbWizardWindows, TheBlackLookKeepsEveryPageLegible) {
  platform::paths::TestSysRoot root;
  std::ofstream(platform::paths::Join(platform::paths::SystemRoot(), kThemeFileName)) << "216\r\n";
  guitest::App();
  const QPalette before = QApplication::palette();
  const QString style = QApplication::style()->name();
  {
    CTovikDatabaseConfigurationApp app;
    ASSERT_TRUE(app.InitInstance());
    CTovikPropertySheetCommonHandler* sheet = app.Sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(guitest::WaitUntil([sheet] { return sheet->isVisible(); }, 5000));
    ASSERT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    for (int id : sheet->pageIds()) {
      sheet->setStartId(id);
      sheet->restart();
      QApplication::processEvents();
      const QString name = sheet->currentPage()->metaObject()->className();
      SCOPED_TRACE(name.toStdString());
      EXPECT_EQ(Lines(guitest::TextsBelow(sheet, 4.5)), "");
      EXPECT_EQ(Lines(guitest::OutlinesBelow(sheet, 3.0)), "");
      guitest::SaveScreenshot(sheet, kShots, QString("db_wizard_black_page_%1_%2").arg(id).arg(name));
    }
    static_cast<QDialog*>(sheet)->done(QDialog::Rejected);
  }
  QApplication::setStyle(style);
  QApplication::setPalette(before);
}

}  // namespace
