#pragma once
// "Import Data" (dialog 393): brings archived records of whole days back
// into the report database. The administrator names the server and archive
// database, the login and the days; the import runs on a worker thread
// (ImportDataController) while the dialog waits.
#include "reportconsole/data/dialogs/ReportDialogBase.h"
#include "reportconsole/data/dialogs/ReportServerLogOn.h"

class CTTComboBox;
class CXEditPrompt;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CImportDbDlg : public CReportBannerDialog {
  Q_OBJECT

 public:
  explicit CImportDbDlg(QWidget* parent = nullptr);

  void OnInitDialog();
  void OnCbnDropdownDatabase();
  void OnBnClickedImport();
  void OnBnClickedBrowse();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  CReportServerLogOn logOn_;
  QDateEdit* from_;
  QDateEdit* to_;
  QPushButton* import_;
  QPushButton* cancel_;
  bool initialised_ = false;
};
