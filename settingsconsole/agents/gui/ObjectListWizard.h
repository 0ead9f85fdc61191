#pragma once
// The object-list wizard "Create rule": name, objects, monitoring time. The
// member lists are edited with the main frame's list dialogs while the wizard
// runs; Finish stores the monitoring-time row and leaves the fourteen texts
// for the caller, which stores the object list's row.
#include <QWizard>
#include <QWizardPage>

#include <memory>

#include "settingsconsole/agents/ObjectListWizardRules.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/lists/ObjectLists.h"

class CSettingDBManagement;
class CScheduleControls;
class CTovikExpPlainGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CAddAuditListSheet;

class CAddAuditListFirst : public QWizardPage {
  Q_OBJECT

 public:
  explicit CAddAuditListFirst(CAddAuditListSheet& sheet);
  void initializePage() override;
  bool validatePage() override;

 private:
  CAddAuditListSheet& sheet_;
  QLineEdit* name_;
  QLineEdit* description_;
};

class CAddAuditListSecond : public QWizardPage {
  Q_OBJECT

 public:
  explicit CAddAuditListSecond(CAddAuditListSheet& sheet);
  void initializePage() override;
  bool validatePage() override;
  void cleanupPage() override {}

  void RefreshGrid();
  void OnAddObject();
  void OnRemoveObject();
  void UpdateSummary();
  // Cancel of the wizard.
  void OnCancel();
  CTovikExpPlainGrid* Grid() const { return grid_; }
  bool Changed() const { return changed_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void CreateGrid();
  CAddAuditListSheet& sheet_;
  QComboBox* kind_;
  QLabel* summary_;
  CTovikExpPlainGrid* grid_ = nullptr;
  bool changed_ = false;
  std::array<int, 5> states_{};  // D, R, F, P, E of the summary
};

class CAddAuditListThird : public QWizardPage {
  Q_OBJECT

 public:
  explicit CAddAuditListThird(CAddAuditListSheet& sheet);
  ~CAddAuditListThird() override;
  void initializePage() override;
  bool validatePage() override;
  void OnCancel();
  CScheduleControls& Controls() { return *controls_; }
  const lists::ScheduleFields& Fields() const { return fields_; }

 private:
  void LoadStored();
  void ShowType(lists::ScheduleType type);
  void OnTypeChanged();

  CAddAuditListSheet& sheet_;
  std::unique_ptr<CScheduleControls> controls_;
  QLabel* startLabel_;
  QLabel* endLabel_;
  QLabel* dateLabel_;
  QWidget* dayBox_;
  lists::ScheduleFields fields_{};
  bool typeChanged_ = false;
  bool initialised_ = false;
};

class CAddAuditListSheet : public CBannerProperySheet {
  Q_OBJECT

 public:
  // `store`: the settings store the wizard reads and writes (the main frame's).
  explicit CAddAuditListSheet(CSettingDBManagement& store, QWidget* parent = nullptr);

  // 1 edits an existing object list (its name fixed).
  int modifyFlag = 0;
  // 1 list management's plain grid, 0 the policy editor's Include/Exclude grid.
  int gridKind = 0;
  int finished = 0;
  std::string description;
  StringArray existingNames;
  objectlist::WizardTexts texts{};

  void SetInitialValues(const StringArray& values);
  bool GetResult(StringArray& values) const;

  CSettingDBManagement& Store() { return store_; }
  CAddAuditListFirst& First() { return *first_; }
  CAddAuditListSecond& Second() { return *second_; }
  CAddAuditListThird& Third() { return *third_; }

  // Sets up the header for the mode; done before the run.
  void OnInitDialog();

 public slots:
  void reject() override;

 private:
  CSettingDBManagement& store_;
  CAddAuditListFirst* first_;
  CAddAuditListSecond* second_;
  CAddAuditListThird* third_;
};

// The wizard behind list management's and the policy editor's object-list
// commands, on the console frame's store.
class CObjectListWizard : public IObjectListWizard {
 public:
  explicit CObjectListWizard(CSettingDBManagement& store, QWidget* parent = nullptr);
  void SetOpenedFromListManagement() override { sheet_.gridKind = 1; }
  void SetExistingNames(const StringArray& names) override { sheet_.existingNames = names; }
  void SetModify() override { sheet_.modifyFlag = 1; }
  void SetInitialValues(const StringArray& texts) override { sheet_.SetInitialValues(texts); }
  bool Run() override;
  bool GetResult(StringArray& texts) const override { return sheet_.GetResult(texts); }
  CAddAuditListSheet& Sheet() { return sheet_; }

 private:
  CAddAuditListSheet sheet_;
};

// Installs the wizard in ObjectListWizardHook (on the console frame's store).
void RegisterObjectListWizard();
