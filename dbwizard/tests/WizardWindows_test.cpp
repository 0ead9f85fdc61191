// The database wizard as its program starts it, offscreen over a fresh
// system root: the sheet opens at a size where every page shows all its
// controls and texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWizard>

#include <string>

#include "dbwizard/TovikDatabaseConfigurationApp.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"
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

}  // namespace
