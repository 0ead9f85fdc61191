#pragma once
// "Delete Records" (dialog 345): all records, or those of a file server, a
// user and a period in any combination. After its confirmation it disables
// its buttons and hands itself to the main window (WM_USER+14, 1038, wParam
// 1, lParam = the dialog), which runs the deletion on a worker and calls
// DeletionEnded when it is over. The dialog does not close itself.
#include <string>
#include <vector>

#include "reportconsole/data/dialogs/DeleteRecordsController.h"
#include "reportconsole/data/dialogs/ReportDialogBase.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

inline constexpr int kDeleteRecordsMessageWParam = 1;

class CTovikDlgDeleteRecords : public CReportBannerDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgDeleteRecords(QWidget* parent = nullptr);

  // Filled by the caller before the dialog is shown.
  std::vector<std::string> m_fileServerNames;
  std::vector<std::string> m_userNames;

  // What OK decided; read by the main window.
  const DeleteRecordsChoice& Choice() const { return choice_; }
  int DeleteAllFlag() const { return choice_.deleteAll; }

  // The main window's worker ended: buttons and closing come back; the
  // dialog closes when the deletion succeeded and was not stopped.
  void DeletionEnded(bool closeDialog);
  bool Deleting() const { return deleting_; }

  void OnInitDialog();
  void OnOK();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void EnableSelected(bool enable);
  void OnDeleteAllRadio();
  void OnSelectedRadio();
  void OnHelp();

  QRadioButton* allRadio_;
  QCheckBox* allCheck_;
  QRadioButton* selectedRadio_;
  QCheckBox* byServer_;
  QComboBox* servers_;
  QCheckBox* byUser_;
  QComboBox* users_;
  QCheckBox* byTime_;
  QDateEdit* fromDate_;
  QDateEdit* toDate_;
  QTimeEdit* fromTime_;
  QTimeEdit* toTime_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* help_;
  DeleteRecordsChoice choice_;
  bool initialised_ = false;
  bool deleting_ = false;
};
