#pragma once
// Two small dialogs of the settings console:
// - "Audit status notification" (551): whether, and to which address, the
//   central server mails agent starts and stops; stored in "Alt.ndr";
// - "Object List Name" (556): the name of a new object list copied from one
//   that policies use; refused when a policy rule has it already.
#include <QDialog>

#include <string>

class CSettingDBManagement;
class QCheckBox;
class QLineEdit;

class CAuditAlertDlg : public QDialog {
  Q_OBJECT

 public:
  // `store` null: the console frame's store.
  explicit CAuditAlertDlg(QWidget* parent = nullptr, CSettingDBManagement* store = nullptr);

  // Reads "Alt.ndr" (missing or unreadable: off, no address).
  void OnInitDialog();
  void OnOK();
  // The file the dialog reads and writes.
  static std::string NotifyFilePath();

 private:
  CSettingDBManagement* Store() const;
  CSettingDBManagement* store_;
  QCheckBox* send_;
  QLineEdit* address_;
};

class CAuditObjName : public QDialog {
  Q_OBJECT

 public:
  explicit CAuditObjName(CSettingDBManagement& store, QWidget* parent = nullptr);
  void OnOK();
  // The accepted name; empty until OK succeeded.
  const std::string& Name() const { return name_; }

 private:
  CSettingDBManagement& store_;
  QLineEdit* edit_;
  std::string name_;
};

// Registers dialog 551 for the agent view's "Audit Status" task.
class CMainFrame;
void RegisterAuditAlertDialog(CMainFrame& frame);
