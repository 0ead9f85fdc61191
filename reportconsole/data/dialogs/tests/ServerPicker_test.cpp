// The report console's server picker behind the "..." buttons, with the
// real lister over a cluster folder naming the private cluster; and the
// small image lists.
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "auditdb/tests/PgTestCluster.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/dialogs/DlgTovikServersList.h"
#include "reportconsole/data/dialogs/ImageLists.h"
#include "reportconsole/data/dialogs/ImportDbDlg.h"
#include "reportconsole/data/dialogs/tests/DialogsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using dialogtest::Control;

TEST(ReportServerPicker, ListsTheServersAndPutsTheChosenOneIntoTheDialog) {
  VARNEL_REQUIRE_PG();
  guitest::App();
  platform::paths::TestSysRoot root;
  const pgtest::Cluster& pg = pgtest::GetCluster();
  const fs::path conf = fs::path(root.path()) / "pgconf";
  fs::create_directories(conf / "15" / "main");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the lister reads it.
  std::ofstream(conf / "15" / "main" / "postgresql.conf")
      << "port = " << pg.port << "\nunix_socket_directories = '" << pg.socketDir << "'\n";
  ::setenv("VARNEL_PG_CONFIG_ROOT", conf.c_str(), 1);
  ServerSearchConstants constants;
  // Needs VARNEL_BIN_DIR in the environment, as the path of the real lister is built from it.
  constants.listerPath = std::string(std::getenv("VARNEL_BIN_DIR")) + "/SqlServerLister";
  SetReportServerSearchConstants(constants);

  CImportDbDlg dialog;
  dialog.open();
  ASSERT_TRUE(guitest::WaitUntil([&] { return dialog.isVisible(); }));
  auto* server = Control<CXEditPrompt>(&dialog, 1095);
  auto* database = Control<QComboBox>(&dialog, 1076);
  // A marker: choosing another server must replace it with the prompt text, since a database
  // picked on the old server no longer applies.
  database->setEditText("old choice");

  QStringList listed;
  QString caption;
  ScopedMessageBoxAnswers answers;
  // Registered before the button is clicked, because the modal picker runs inside that click. The
  // results are copied into the locals above, as the picker is gone when the checks run.
  guitest::OnNextModal([&](QWidget* w) {
    auto* picker = qobject_cast<CDlgTovikServersList*>(w);
    if (picker == nullptr) return;
    caption = picker->windowTitle();
    auto* list = Control<QListWidget>(picker, 1096);
    // The search has ended once Cancel reads "Close" (OK is enabled then).
    guitest::WaitUntil([&] { return !picker->SearchRunning() && Control<QPushButton>(picker, 2)->text() == "Close"; },
                       30000);
    for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
    dialogtest::Screenshot(picker, "server_picker");
    // With an empty list there is no first item to click; the checks after the dialog then report
    // the empty list.
    if (list->count() > 0) {
      // Item rectangles are in viewport coordinates, so the click has to go to the viewport and
      // not to the list widget.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
      QTest::mouseClick(picker->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    }
    // Closes the picker if OK did not, so that the outer click can return and the test cannot
    // hang.
    if (picker->isVisible()) QTest::mouseClick(Control<QPushButton>(picker, 2), Qt::LeftButton);
  });
  QTest::mouseClick(Control<QPushButton>(&dialog, 1029), Qt::LeftButton);
  ::unsetenv("VARNEL_PG_CONFIG_ROOT");
  // The search constants outlive this test, so they are put back to their defaults before the
  // checks.
  SetReportServerSearchConstants({});

  EXPECT_EQ(caption, "SQL Server List");
  EXPECT_EQ(listed, QStringList{QString::fromStdString(pg.SocketServer())});
  EXPECT_TRUE(answers.shown().empty());
  EXPECT_EQ(server->text().toStdString(), pg.SocketServer());
  EXPECT_EQ(database->currentText(), "<Select Database>");
}

TEST(ReportServerPicker, OkWithoutAServerAsksForOneAndCancelKeepsTheDialogsServer) {
  guitest::App();
  platform::paths::TestSysRoot root;  // no configured servers
  ServerSearchConstants constants;
  // No program exists at this path and the root configures no servers, so the search ends with an
  // empty list.
  constants.listerPath = root.path() + "/no-lister";
  SetReportServerSearchConstants(constants);
  CImportDbDlg dialog;
  dialog.open();
  ASSERT_TRUE(guitest::WaitUntil([&] { return dialog.isVisible(); }));
  bool stayed = false;
  ScopedMessageBoxAnswers answers;
  guitest::OnNextModal([&](QWidget* w) {
    auto* picker = qobject_cast<CDlgTovikServersList*>(w);
    if (picker == nullptr) return;
    // The search has ended once Cancel reads "Close" (OK is enabled then).
    guitest::WaitUntil([&] { return !picker->SearchRunning() && Control<QPushButton>(picker, 2)->text() == "Close"; },
                       30000);
    QTest::mouseClick(picker->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    // Noted between the two clicks: after OK the picker must still be open, and Cancel closes it
    // right afterwards.
    stayed = picker->isVisible();
    QTest::mouseClick(Control<QPushButton>(picker, 2), Qt::LeftButton);
  });
  QTest::mouseClick(Control<QPushButton>(&dialog, 1029), Qt::LeftButton);
  SetReportServerSearchConstants({});
  EXPECT_TRUE(stayed);
  // Stops the test here if there is no message, because the lines below index the first one.
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, "Please select SQL server.");
  EXPECT_EQ(answers.shown()[0].caption, "Configure Database");
  EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kInformation);
  EXPECT_EQ(Control<CXEditPrompt>(&dialog, 1095)->text(), "(Local)");
}

TEST(ReportImageLists, AStripOf16PixelImagesBecomesOneImageEachWithWhiteTransparent) {
  guitest::App();
  // 48 by 16 pixels make three images of 16 by 16.
  QImage strip(48, 16, QImage::Format_RGB32);
  strip.fill(Qt::white);
  strip.setPixel(3, 3, qRgb(255, 0, 0));
  // x = 16 + 5 = 21 lies in the second image, where it becomes pixel (5, 5). The third image stays
  // white all over but must still be counted.
  strip.setPixel(16 + 5, 5, qRgb(0, 128, 0));
  CImageList list;
  ASSERT_TRUE(LoadBitmapImageList(list, strip));
  ASSERT_EQ(list.GetImageCount(), 3);
  const QImage first = list.Image(0).toImage();
  EXPECT_EQ(first.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);  // white is the mask
  // qRgb gives full alpha, so this also checks that a coloured pixel stays opaque.
  EXPECT_EQ(first.pixel(3, 3), qRgb(255, 0, 0));
  EXPECT_EQ(list.Image(1).toImage().pixel(5, 5), qRgb(0, 128, 0));
  // A bitmap the program does not carry leaves the list empty.
  ASSERT_TRUE(LoadBitmapImageList(list, quint16(65000)));
  // The list held three images from the strip, so 0 shows that the old ones were dropped, even
  // though the load itself reports success.
  EXPECT_EQ(list.GetImageCount(), 0);
}

}  // namespace
