#pragma once
// The dialogs that work on single users: "Add Manually" (362) and "Local
// User" (360), opened from the user-group dialog's Add menu, and "Modify
// User" (363), opened by the main frame for a member row of the group view.
// Escape never closes them; Cancel does.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class CCheckListCtrl;
class CTTComboBox;
class CTovikTreeCtrl;
class CSelectComputerNetwork;

// "Add Manually".
class CTovikDlgUMUANAddManually : public CBannerDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1228;
  explicit CTovikDlgUMUANAddManually(QWidget* parent = nullptr);

  // After OK: DOMAIN\name, the domain and the user type; empty otherwise.
  std::string account;
  std::string domain;
  std::string userType;

  void OnAdd();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* name_;
  QLineEdit* domain_;
  QComboBox* type_;
};

// "Local User": the local accounts of the servers of a domain or workgroup.
class CTovikDlgUMUANAddLocalUsers : public CBannerDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1325;
  explicit CTovikDlgUMUANAddLocalUsers(QWidget* parent = nullptr);
  ~CTovikDlgUMUANAddLocalUsers() override;

  // After OK: the domain or workgroup and, parallel, the accounts
  // (COMPUTER\account) and their computers; filled only by a successful OK.
  std::string domainName;
  std::vector<std::string> accounts;
  std::vector<std::string> computers;

  CTovikTreeCtrl* Tree() const { return tree_; }
  void OnSearch();
  void OnOk();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillTree(const QString& domain);

  std::unique_ptr<CSelectComputerNetwork> network_;
  QComboBox* domains_;
  QPushButton* search_;
  CTovikTreeCtrl* tree_;
};

// "Modify User": group and policy of the listed users.
class CTovikDlgUMUEditUser : public QDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1234;
  explicit CTovikDlgUMUEditUser(QWidget* parent = nullptr);

  // Before the run: one entry per user to modify.
  std::vector<std::string> users, domains, groups, policies, types;

  // Appends the five texts of every row, top to bottom; true.
  bool GetUsers(std::vector<std::string>& outUsers, std::vector<std::string>& outDomains,
                std::vector<std::string>& outTypes, std::vector<std::string>& outGroups,
                std::vector<std::string>& outPolicies) const;

  CCheckListCtrl* List() const { return list_; }
  void OnApply();

  // ISettingsDialog
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Fill();
  void OnGroupChosen(int index);
  void OnPolicyChosen(int index);
  void UpdateEnabled();
  int TickedRows() const;

  CCheckListCtrl* list_;
  CTTComboBox* group_;
  CTTComboBox* policy_;
  QPushButton* apply_;
  int modifyFlag_ = 0;
  bool filled_ = false;
};
