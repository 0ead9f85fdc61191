#pragma once
// "Backup Settings" (dialog 377): the name and folder of a new settings
// backup. OK checks both and hands the dialog to the main frame (WM_USER+20
// with 1292), whose answer closes it (nonzero) or keeps it open.
#include <QString>

#include <functional>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class QLineEdit;
class QPushButton;

class CTovikDlgBSCreateBackup : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1292;
  // The characters a backup name cannot hold (they would change the path).
  static const QString kForbiddenCharacters;

  explicit CTovikDlgBSCreateBackup(QWidget* parent = nullptr);

  // Path and name, trimmed at both ends.
  void GetBackupInfo(QString& path, QString& name) const;

  // The folder picker; tests replace it. Empty means cancelled.
  std::function<QString(QWidget* parent)> pickFolder;

  void OnBrowse();
  void OnOk();

  // ISettingsDialog
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 private:
  void OnNameChanged(const QString& text);

  QLineEdit* name_;
  QLineEdit* path_;
  QPushButton* browse_;
  QPushButton* ok_;
  QPushButton* cancel_;
  int modifyFlag_ = 0;
};
