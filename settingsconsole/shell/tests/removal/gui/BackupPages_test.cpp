// The backup page and its two dialogs, offscreen on the real main window:
// the name's character check, the remote-folder refusal, the fields that
// keep a dialog open, the restore start path, and removal from the page.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "gui/MessageBoxHelper.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/shell/gui/BackupSettingsView.h"
#include "settingsconsole/shell/gui/DlgBSCreateBackup.h"
#include "settingsconsole/shell/gui/DlgBSRestoreBackup.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"

namespace fs = std::filesystem;

namespace {

// Flattens each recorded box to "caption|text" in the order shown, so one list comparison checks
// the caption, the wording and the number of boxes together.
QStringList Boxes(const ScopedMessageBoxAnswers& answers) {
  QStringList out;
  for (const auto& shown : answers.shown()) out << shown.caption + "|" + shown.text;
  return out;
}

class BackupPagesTest : public ShellGuiTest {
 protected:
  // The cast gives null when view 20 is missing or of another type. The list test asserts on that
  // before using the result; the restore button test uses it directly.
  CTovikBackupSettingsView* View() {
    return dynamic_cast<CTovikBackupSettingsView*>(frame_->HandlerView()->View(20));
  }
};

}  // namespace

TEST_F(BackupPagesTest, CreateDialogCleansTheNameAndKeepsOpenUntilBothFieldsAreGiven) {
  CTovikDlgBSCreateBackup dialog(frame_.get());
  dialog.show();
  auto* name = dialog.findChild<QLineEdit*>("id1270");
  auto* path = dialog.findChild<QLineEdit*>("id1271");
  auto* ok = dialog.findChild<QPushButton*>("id1292");
  ASSERT_TRUE(name && path && ok);

  {
    ScopedMessageBoxAnswers boxes;
    // Seven keys are typed. The colon is dropped with one box and the keys after it still reach
    // the field, which leaves the six letters of "monday" with the cursor behind the last one.
    QTest::keyClicks(name, "mon:day");
    EXPECT_EQ(name->text(), "monday");
    EXPECT_EQ(name->cursorPosition(), 6);
    EXPECT_EQ(Boxes(boxes), QStringList{"Create Backup|Backup name cannot contain following characters:\r\n "
                                        "\\/:*?\"<>|;'"});
  }

  // A folder on another computer is refused and the path stays.
  path->setText("/srv/backups");
  // Stands in for the folder picker, so the browse button runs its own check on the answer without
  // a real picker opening. The leading double slash is what marks this path as remote.
  dialog.pickFolder = [](QWidget*) { return QString("//fileserver/share"); };
  {
    ScopedMessageBoxAnswers boxes;
    QTest::mouseClick(dialog.findChild<QPushButton*>("id1272"), Qt::LeftButton);
    EXPECT_EQ(Boxes(boxes), QStringList{"Create Backup|Backup cannot be created on remote computer."});
  }
  EXPECT_EQ(path->text(), "/srv/backups");
  dialog.pickFolder = [](QWidget*) { return QString("/srv/Other Backups"); };
  QTest::mouseClick(dialog.findChild<QPushButton*>("id1272"), Qt::LeftButton);
  EXPECT_EQ(path->text(), "/srv/Other Backups");

  struct Case {
    QString name, path, message;
  };
  // Each case leaves just one field blank, and blank here means spaces, so the checks must look at
  // trimmed text. Comparing the whole list also proves that a single message appears per click.
  for (const Case& c : {Case{"  ", "/srv", "Create Backup|Please enter backup name."},
                        Case{"monday", " ", "Create Backup|Please enter backup path."}}) {
    name->setText(c.name);
    path->setText(c.path);
    ScopedMessageBoxAnswers boxes;
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(Boxes(boxes), QStringList{c.message});
    EXPECT_TRUE(dialog.isVisible());
  }
  guitest::SaveScreenshot(&dialog, kShots, "create-backup");

  // Both given: the frame writes the backup and the dialog closes.
  const std::string folder = root_.path() + "/Saved Backups";
  // The folder has to exist before the click, because the test expects the backup file to be
  // written straight into it.
  fs::create_directories(folder);
  name->setText(" Monday ");
  path->setText(QString::fromStdString(folder));
  QString gotPath, gotName;
  // The dialog trims the name but keeps its case: " Monday " comes back as "Monday". The
  // lower-casing seen in the file name below therefore happens after this point, during the save.
  dialog.GetBackupInfo(gotPath, gotName);
  EXPECT_EQ(gotName, "Monday");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(ok, Qt::LeftButton);
  }
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(fs::exists(folder + "/monday.zyr"));  // backup names are stored in lower case
}

TEST_F(BackupPagesTest, RestoreDialogKeepsOpenWithoutAFileAndKeepsThePathAsGiven) {
  CTovikDlgBSRestoreBackup dialog(frame_.get());
  dialog.SetValues(console::BackupDialogValues{"/srv/Backups/Monday.zyr", "", ""});
  dialog.show();
  auto* path = dialog.findChild<QLineEdit*>("id1384");
  auto* restore = dialog.findChild<QPushButton*>("id1274");
  ASSERT_TRUE(path && restore);
  EXPECT_EQ(path->text(), "/srv/Backups/Monday.zyr");

  struct Case {
    QString path, message;
  };
  // An empty path and a path to a file that does not exist get different messages, so the empty
  // check has to come before the lookup on disk.
  for (const Case& c : {Case{"", "Please select the backup file."}, Case{"/srv/Backups/Missing.zyr", "Backup file not found."}}) {
    path->setText(c.path);
    ScopedMessageBoxAnswers boxes;
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(Boxes(boxes), QStringList{kConsoleTitle + "|" + c.message});
    EXPECT_TRUE(dialog.isVisible());
  }

  // A picked file with capitals in its path comes back unchanged.
  const std::string file = root_.path() + "/Backups Of Monday/Weekly.ZYR";
  fs::create_directories(fs::path(file).parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the dialog looks for it. Its content is no valid backup; the test only needs a file
  // that exists, under a path with mixed case.
  std::ofstream(file) << "not a backup";
  dialog.pickFile = [&](QWidget*) { return QString::fromStdString(file); };
  QTest::mouseClick(dialog.findChild<QPushButton*>("id1357"), Qt::LeftButton);
  EXPECT_EQ(path->text().toStdString(), file);
  {
    // Neither the boxes nor the outcome of the restore is checked here. The click only has to
    // leave the chosen path untouched for the two reads that follow.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(restore, Qt::LeftButton);
  }
  EXPECT_EQ(dialog.ChosenPath().toStdString(), file);
  // GetValues returns a variant, and std::get throws if it holds another dialog's values, so this
  // line also checks the type.
  EXPECT_EQ(std::get<console::BackupDialogValues>(dialog.GetValues()).path, file);
}

TEST_F(BackupPagesTest, PageListsBackupsAndRemovesTheSelectedOne) {
  const std::string folder = root_.path() + "/Backups";
  fs::create_directories(folder);
  // Only Monday gets a file. Tuesday exists as a store entry alone, yet two rows are expected, so
  // the page lists what the store holds and not what the folder contains.
  std::ofstream(folder + "/Monday.zyr") << "x";
  ASSERT_TRUE(Store().SaveBackupEntry("Monday", folder, "12/01/2026 10:00:00"));
  ASSERT_TRUE(Store().SaveBackupEntry("Tuesday", folder, "12/02/2026 10:00:00"));

  SendUserMessage(frame_.get(), 11, 20, 0);
  CTovikBackupSettingsView* view = View();
  ASSERT_NE(view, nullptr);
  CTovikNonExpPlainGrid* grid = view->BackupGrid();
  ASSERT_EQ(grid->GetRowCount(), 2);
  frame_->show();
  guitest::SaveScreenshot(frame_.get(), kShots, "backup-page");

  // The remove button follows the selection (WM_USER+21).
  auto* remove = view->findChild<QToolButton*>("id132");
  // The message is sent by hand with 0 and then 1 as its first argument, before the test has
  // selected a row, so this checks the handler apart from the grid.
  SendUserMessage(view, 21, 0, 0);
  EXPECT_FALSE(remove->isEnabled());
  SendUserMessage(view, 21, 1, 0);
  EXPECT_TRUE(remove->isEnabled());

  grid->SetCurSel(grid->GetRow(0));
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(Boxes(boxes), QStringList{"Remove Backup|Are you sure to remove selected backup?"});
  }
  // Removal has to reach three places: the file on disk, the grid row and the store entry. Tuesday
  // must survive in the last two.
  EXPECT_FALSE(fs::exists(folder + "/Monday.zyr"));
  ASSERT_EQ(grid->GetRowCount(), 1);
  QStringList texts;
  ASSERT_TRUE(grid->GetRowTexts(texts, 0));
  EXPECT_EQ(texts.front(), "Tuesday");
  StringArray names, folders, times;
  ASSERT_TRUE(Store().GetBackups(names, folders, times));
  EXPECT_EQ(names, StringArray{"Tuesday"});

  // The print command (134, as a link message) prints the list through the print dialog.
  QString printDialog;
  // The callback is registered before the message is sent, because a modal dialog would hold up
  // that call until something closes it.
  guitest::OnNextModal([&](QWidget* modal) {
    printDialog = modal->metaObject()->className();
    modal->close();
  });
  SendUserMessage(view, 13, CTovikBackupSettingsView::kPrint, 0);
  EXPECT_TRUE(printDialog.contains("Print")) << printDialog.toStdString();
}

TEST_F(BackupPagesTest, RestoreButtonStartsWithTheSelectedBackupsFile) {
  ASSERT_TRUE(Store().SaveBackupEntry("monday", "/srv/Backups/", "12/01/2026 10:00:00"));
  SendUserMessage(frame_.get(), 11, 20, 0);
  CTovikNonExpPlainGrid* grid = View()->BackupGrid();
  ASSERT_EQ(grid->GetRowCount(), 1);

  // Clicks the restore button and returns the path its dialog opened with. The initial "(no
  // dialog)" differs from an empty field, so a result of "" proves that the dialog did appear.
  // Rejecting it ends the dialog without starting a restore.
  auto shownPath = [&] {
    QString shown = "(no dialog)";
    guitest::OnNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<CTovikDlgBSRestoreBackup*>(modal);
      if (dialog == nullptr) return;
      shown = dialog->findChild<QLineEdit*>("id1384")->text();
      dialog->reject();
    });
    QTest::mouseClick(View()->findChild<QToolButton*>("id131"), Qt::LeftButton);
    return shown;
  };
  EXPECT_EQ(shownPath(), "");
  grid->SetCurSel(grid->GetRow(0));
  // The stored folder already ends in a slash and must not get a second one: "/srv/Backups/" and
  // "monday" give "/srv/Backups/monday.zyr". The test creates no such file, so the path comes from
  // the entry alone.
  EXPECT_EQ(shownPath(), "/srv/Backups/monday.zyr");
}
