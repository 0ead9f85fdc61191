#pragma once
// "Restore Settings" (dialog 378): the backup file to restore. Restore
// checks that the file is given and exists and hands the dialog to the main
// frame (WM_USER+20 with 1274), whose answer closes it (nonzero) or keeps it
// open. The chosen path is kept exactly as typed or picked.
#include <QString>

#include <functional>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class QLineEdit;
class QPushButton;

class CTovikDlgBSRestoreBackup : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kRestoreId = 1274;

  explicit CTovikDlgBSRestoreBackup(QWidget* parent = nullptr);

  // The path the main frame shows at start; the path Restore confirmed.
  void SetStartPath(const QString& path);
  const QString& ChosenPath() const { return chosen_; }

  // The file picker; tests replace it. Empty means cancelled.
  std::function<QString(QWidget* parent)> pickFile;

  void OnBrowse();
  void OnRestore();

  // ISettingsDialog
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 private:
  QLineEdit* path_;
  QPushButton* browse_;
  QPushButton* restore_;
  QPushButton* cancel_;
  QString chosen_;
  int modifyFlag_ = 0;
};
