#pragma once
// "Add User" (dialog 366): a user group's name, description and policy and
// its members, taken by hand, from the local accounts of file servers, from
// containers of the directory or from its users and groups. OK hands the
// dialog to the main frame (WM_USER+20 with 1289), whose answer closes it
// (nonzero) or keeps it open. Escape never closes it; Cancel does.
#include <QDialog>

#include <string>
#include <vector>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/lists/UserDirectoryImport.h"
#include "settingsconsole/lists/UserGroupRules.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class CListCtrl;
class CTTComboBox;

class CTovikDlgUMUGAddNewGroup : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1289;
  explicit CTovikDlgUMUGAddNewGroup(QWidget* parent = nullptr);

  // Before the run; a non-empty name opens the dialog in modify mode.
  void SetGroup(const std::string& name, const std::string& description, const std::string& policy,
                const std::vector<std::string>& accounts, const std::vector<std::string>& domains,
                const std::vector<std::string>& userTypes);
  // Name and description trimmed, the policy box's text, and the three
  // columns of every row, top to bottom (appended); true.
  bool GetGroup(std::string& name, std::string& description, std::string& policy, std::vector<std::string>& accounts,
                std::vector<std::string>& domains, std::vector<std::string>& userTypes) const;

  // The Add menu's entries.
  void OnAddFromDirectory(lists::DirectoryImportKind kind);
  void OnAddContainers();
  void OnAddManually();
  void OnAddLocalUsers();
  void OnRemove();
  void OnOk();

  QMenu* AddMenu() const { return addMenu_; }
  std::vector<lists::MemberRow> Rows() const;

  // ISettingsDialog
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Open();
  void SetRows(const std::vector<lists::MemberRow>& rows);
  void OnNameChanged(const QString& text);
  QString Caption() const;

  QLineEdit* name_;
  QLineEdit* description_;
  CTTComboBox* policy_;
  CListCtrl* members_;
  QPushButton* add_;
  QMenu* addMenu_;
  QPushButton* remove_;
  QPushButton* ok_;
  bool opened_ = false;
  bool modifyMode_ = false;
  bool cleaning_ = false;
  int modifyFlag_ = 0;
  // SetGroup's values until the dialog has shown them.
  std::string inName_, inDescription_, inPolicy_;
  std::vector<std::string> inAccounts_, inDomains_, inTypes_;
  // The account the directory picker logged on with; memory only.
  lists::DirectoryLogon logon_;
};
