#pragma once
// The two schedule dialogs of monitoring-time lists:
// - "Modify Monitoring Timing List" (318) changes a stored list; its OK hands
//   the eleven texts to the main frame (WM_USER+20 with 1337), which stores
//   them, and closes;
// - "Monitoring Time" (610), the policy editor's schedule of an object list,
//   stores the list "<base>monitoringtimelist" itself and stays open when the
//   store refuses it.
// Times and dates are stored in fixed forms, so the texts do not depend on
// the user's locale; the pickers only show them in it.
#include <array>
#include <memory>
#include <string>

#include "settingsconsole/lists/ScheduleText.h"
#include "settingsconsole/lists/gui/EntryDialogBase.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class CSettingDBManagement;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

// The controls both dialogs share, created on the dialog and placed by it.
class CScheduleControls : public lists::IScheduleChecks {
 public:
  // The type list holds `typeOrder` from top to bottom. The week-day boxes
  // go into `dayParent`, the date picker into `dateParent`.
  CScheduleControls(QWidget* dialog, const std::array<lists::ScheduleType, 5>& typeOrder, QWidget* dayParent,
                    QWidget* dateParent);

  lists::ScheduleChoice Choice() const;
  // Puts a stored row's values into the controls and selects its type (an
  // unknown type selects nothing).
  void Load(const lists::ScheduleChoice& choice, bool knownType);
  lists::ScheduleType SelectedType() const;
  void SelectType(lists::ScheduleType type);
  // "Set Day" enables the day field and spin, "The" the two lists.
  void ApplyMonthRule(bool enabledGroup);

  void CheckWeekDay(int index) override;
  void CheckMonth(int index) override;

  QComboBox* type;
  QTimeEdit* start;
  QTimeEdit* end;
  QLabel* startLabel;
  QLabel* endLabel;
  QLabel* dateLabel;
  QDateEdit* date;
  QGroupBox* monthGroup;
  std::array<QCheckBox*, 12> months{};
  std::array<QCheckBox*, 7> days{};
  QRadioButton* setDay;
  QRadioButton* the;
  QLineEdit* dayField;
  QSpinBox* spin;
  QComboBox* ordinal;
  QComboBox* weekDay;

 private:
  void OnDayEdited(const QString& text);
};

class CTovikDlgLMMTModify : public CEntryDialogBase, public console::ISettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1337;
  static constexpr const char* kCaption = "Modify Monitoring Time List";

  explicit CTovikDlgLMMTModify(QWidget* parent = nullptr);

  // The eleven texts in column order.
  void GetMonitoringTime(ST_MONITORING_TIME_INFO& info) const;
  // Loads a stored row (one with a name).
  void SetMonitoringTime(const ST_MONITORING_TIME_INFO& info);

  void OnOk();
  CScheduleControls& Controls() { return *controls_; }

  // ISettingsDialog: MonitoringTimeDialogValues.
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override;

 private:
  void ApplyTypeRule();

  std::unique_ptr<CScheduleControls> controls_;
  QLineEdit* name_;
  QLineEdit* description_;
  QGroupBox* weekGroup_;
  QGroupBox* oneTimeGroup_;
  lists::ScheduleFields fields_{};
  int modifyFlag_ = 0;
};

class CMonitoringTimeDlg : public CEntryDialogBase {
  Q_OBJECT

 public:
  static constexpr const char* kListSuffix = "MonitoringTimeList";

  // `store` null: the main frame's store.
  explicit CMonitoringTimeDlg(QWidget* parent = nullptr, CSettingDBManagement* store = nullptr);

  // Before the run: the object list's base name, and with `load` the list to show.
  void SetBaseName(const std::string& baseName) { baseName_ = baseName; }
  void SetLoad(bool load, const std::string& listName) {
    load_ = load;
    loadName_ = listName;
  }
  // Shows the stored list when asked to (done when the dialog is shown).
  void LoadStored();

  // Sets texts 6 to 10 to "-" and One_Time_Date to the picker's date.
  bool StoreOneTimeDate();
  void OnOk();
  const lists::ScheduleFields& Fields() const { return fields_; }
  CScheduleControls& Controls() { return *controls_; }
  // The name the list is stored under.
  std::string ListName() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyShowRule();
  CSettingDBManagement* Store() const;

  std::unique_ptr<CScheduleControls> controls_;
  CSettingDBManagement* store_;
  std::string baseName_;
  bool load_ = false;
  bool loaded_ = false;
  std::string loadName_;
  lists::ScheduleFields fields_{};
};

// Registers dialog 318.
void RegisterScheduleDialogs(console::DialogRegistry& dialogs, QWidget* owner);
