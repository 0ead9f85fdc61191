#pragma once
// "Archive Data" (dialog 391): the archive database (server, login, an
// existing archive database or the name of a new one) and the archive
// options, then "Archive now", a named "Schedule archive", or both. OK runs
// ArchiveDataController on a worker thread while the dialog waits; its
// questions and messages come back to this dialog.
#include "reportconsole/data/ScheduleInfo.h"
#include "reportconsole/data/dialogs/ArchiveDataController.h"
#include "reportconsole/data/dialogs/ReportDialogBase.h"
#include "reportconsole/data/dialogs/ReportServerLogOn.h"

class CCheckComboBox;
class CTTComboBox;
class CXEditPrompt;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

class CArchiveDataDlg : public CReportBannerDialog {
  Q_OBJECT

 public:
  explicit CArchiveDataDlg(QWidget* parent = nullptr);

  void OnInitDialog();
  void OnBnClickedOk();
  void OnCbnDropdownDatabase();
  void OnCbnSelchangeScheduleName();
  void EnableScheduleControls(bool enable);
  void ShowSchedule();
  void CopySchedule(const ST_SCHEDULE_INFO& source);
  void ShowMonthlyControls(bool show);
  void OnBnClickedBrowse();

  // The entries OK hands to the controller (tests read them too).
  ArchiveDataEntries Entries() const;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OnFrequency();
  void OnMonthDayOrWeekday();

  QCheckBox* archiveNow_;
  QCheckBox* scheduleArchive_;
  QComboBox* scheduleName_;
  QRadioButton* daily_;
  QRadioButton* weekly_;
  QRadioButton* monthly_;
  QRadioButton* oneTime_;
  QLabel* startTimeLabel_;
  QTimeEdit* startTime_;
  QLabel* startDateLabel_;
  QDateEdit* startDate_;
  QLabel* everyLabel_;
  CCheckComboBox* weekdays_;
  QRadioButton* monthDay_;
  QLineEdit* dayEdit_;
  QSpinBox* daySpin_;
  QRadioButton* monthThe_;
  QComboBox* week_;
  QComboBox* weekday_;
  QLabel* monthsLabel_;
  CCheckComboBox* months_;
  QGroupBox* runAs_;
  QLabel* accountLabel_;
  QLineEdit* account_;
  QLabel* runAsPasswordLabel_;
  QLineEdit* runAsPassword_;
  QLineEdit* olderThan_;
  QComboBox* unit_;
  QCheckBox* deleteOld_;
  QLineEdit* deleteDays_;
  CReportServerLogOn logOn_;
  QPushButton* ok_;
  QPushButton* cancel_;

  ST_SCHEDULE_INFO schedule_;
  bool initialised_ = false;
};
