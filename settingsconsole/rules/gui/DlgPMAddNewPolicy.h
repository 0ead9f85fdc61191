#pragma once
// The policy editor (dialog 356). It binds its controls to
// rules::CPolicyEditorSession: the list grid shows the policy's own member
// lists, Add and Modify open the member-list editors (through the main
// frame's view commands) or the monitoring time editor, Remove deletes a list
// or an entry, and the summary under the grid says what the policy audits.
// OK hands the planned save to the main frame (WM_USER+20 with 1290), whose
// answer closes the dialog (nonzero) or keeps it open; Cancel undoes the
// editor's list work.
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/rules/PolicyEditorSession.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CCustomGridCtrl;
class CTovikNonExpIconicBtnGrid;

class CTovikDlgPMAddNewPolicy : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1290;
  static constexpr int kGridId = 32844;
  static constexpr int kObjectListTableId = 100;

  // `store` null: the main frame's store.
  explicit CTovikDlgPMAddNewPolicy(QWidget* parent = nullptr, CSettingDBManagement* store = nullptr);
  ~CTovikDlgPMAddNewPolicy() override;

  // Modify mode (after the modify flag): the stored policy.
  void LoadPolicy(const ST_POLICY_INFO& policy);
  // The object-list table as a policy record (name and description trimmed).
  bool GetPolicy(ST_POLICY_INFO& policy) const;

  // The buttons and the menu.
  void OnAdd();
  void OnModify();
  void OnRemove();
  void OnOk();
  // Cancel's question and the undo; true when the dialog closed.
  bool OnCancel();

  CCustomGridCtrl* Grid() const { return grid_; }
  QString Summary() const;

  // ISettingsDialog: PolicyDialogValues.
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override;

 public slots:
  void reject() override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Open();
  void OnNameChanged();
  void FillGrid(const std::string& base);
  void UpdateScopeSummary();
  void RefreshObjectListTable();
  void EditMemberList(rules::PolicyListKind kind);
  void ShowContextMenu();
  std::vector<rules::PolicyGroupChoice> Choices() const;
  std::vector<rules::PolicyGridRow> GridRows() const;

  CSettingDBManagement& store_;
  std::unique_ptr<rules::CPolicyEditorSession> session_;
  std::optional<rules::PolicySavePlan> pending_;  // the OK being stored
  int modifyFlag_ = 0;
  bool opened_ = false;
  bool cleaning_ = false;

  QLineEdit* name_;
  QLineEdit* description_;
  QComboBox* objects_;
  QPushButton* ok_;
  QLabel* summary_;
  CCustomGridCtrl* grid_;
  CTovikNonExpIconicBtnGrid* table_;
};

// Registers dialog 356 in the main frame's dialog registry.
void RegisterPolicyEditor(console::DialogRegistry& dialogs);
