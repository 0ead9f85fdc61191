#pragma once
// "Create Schedule" (dialog 368): schedules the current report. OK hands the
// entries to ReportScheduleController on a worker (the account check may
// wait on PAM); its messages and the replace question come back to this
// dialog, which stays open after any refusal.
#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

#include "reportconsole/data/ScheduleInfo.h"
#include "reportconsole/data/dialogs/ReportDialogBase.h"
#include "reportconsole/export/ReportScheduleController.h"

class CCheckComboBox;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

// What the dialog takes from the main frame.
struct ScheduleDialogContext {
  std::string users, fileServers, events, directories, fileNames, processes;
  int reportType = 0;
  std::vector<std::string> groupColumns;
  std::string programPath;    // the program the job starts
  std::string workingFolder;  // its start folder
};

class CDlgSchedular : public CReportBannerDialog {
  Q_OBJECT

 public:
  explicit CDlgSchedular(const ScheduleDialogContext& context, QWidget* parent = nullptr);

  void SetReportName(const std::string& name);
  void SetScheduleName(const std::string& name) { scheduleName_ = name; }
  void SetSchedule(const ST_SCHEDULE_INFO& schedule);

  // The entries OK hands to the controller.
  ReportScheduleEntries Entries() const;
  // Tests: another run-as account check.
  void SetAccountCheck(ReportScheduleController::AccountCheck check) { check_ = std::move(check); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  class GuiSchedulePrompter;
  void OnInitDialog();
  void LoadSchedule();
  void ShowFrequency(ScheduleFrequency frequency);
  void FillDuration(const QStringList& items);
  void OnMonthDayOrWeekday();
  void OnEmailReport();
  void OnSaveToDisk();
  void OnAddEmail();
  void OnRemoveEmail();
  void OnBrowse();
  void OnOK();
  ScheduleFrequency CheckedFrequency() const;

  ScheduleDialogContext context_;
  std::string reportName_;
  std::string scheduleName_;
  ST_SCHEDULE_INFO schedule_;
  bool initialised_ = false;
  ReportScheduleController::AccountCheck check_;

  QLineEdit* reportNameBox_;
  QLineEdit* scheduleNameBox_;
  QLineEdit* description_;
  QComboBox* format_;
  QCheckBox* isData_;
  QRadioButton* frequently_;
  QRadioButton* daily_;
  QRadioButton* weekly_;
  QRadioButton* monthly_;
  QRadioButton* oneTime_;
  QDateTimeEdit* startTime_;
  QLabel* startDateLabel_;
  QDateEdit* startDate_;
  QLabel* everyLabel_;
  QComboBox* every_;
  CCheckComboBox* weekdays_;
  QLabel* durationLabel_;
  QComboBox* duration_;
  QRadioButton* dayRadio_;
  QLineEdit* dayBox_;
  QSpinBox* daySpin_;
  QRadioButton* theRadio_;
  QComboBox* weekList_;
  QComboBox* weekdayList_;
  QLabel* ofLabel_;
  CCheckComboBox* months_;
  QLabel* fromLabel_;
  QDateEdit* fromDate_;
  QDateTimeEdit* fromTime_;
  QLabel* toLabel_;
  QDateEdit* toDate_;
  QDateTimeEdit* toTime_;
  QLineEdit* account_;
  QLineEdit* password_;
  QCheckBox* emailReport_;
  QTreeWidget* addresses_;
  QPushButton* add_;
  QPushButton* remove_;
  QLineEdit* subject_;
  QCheckBox* saveToDisk_;
  QLineEdit* folder_;
  QPushButton* browse_;
  QPushButton* ok_;
  QPushButton* cancel_;
};
