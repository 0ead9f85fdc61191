#pragma once
// "Create Custom Report" (Add Report) and "Rename Report". Controls carry
// their old ids as object names ("id1035"...). Add Report confirms to the
// frame with RPM_DIALOG_CONFIRM (wParam 1036, the dialog a
// ReportDialogConfirmation with the trimmed name and description) before it
// closes; Rename Report only returns its values.
#include <QDialog>
#include <string>
#include <vector>

#include "reportconsole/shell/ReportPaneMessage.h"

class QLineEdit;
class QPushButton;

class CTovikDlgReportSave : public QDialog {
  Q_OBJECT

 public:
  // dispatcher: where OK confirms (RpmReceiver::Frame); may be null (no save).
  explicit CTovikDlgReportSave(ReportPaneDispatcher* dispatcher, QWidget* parent = nullptr);

  std::string ReportName() const { return name_; }
  std::string Description() const { return description_; }
  QLineEdit* NameEdit() const { return nameEdit_; }
  QLineEdit* DescriptionEdit() const { return descriptionEdit_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Escape does not close

 private:
  void OnNameChange();
  void OnSave();

  ReportPaneDispatcher* dispatcher_;
  QLineEdit* nameEdit_;
  QLineEdit* descriptionEdit_;
  QPushButton* okButton_;
  std::string name_;
  std::string description_;
  bool cleaning_ = false;
};

class CTovikReportRename : public QDialog {
  Q_OBJECT

 public:
  explicit CTovikReportRename(QWidget* parent = nullptr);

  // Before exec: the report's name (its description is read from the file)
  // and the names in use ("All Changes" among them).
  void SetReport(const std::string& currentName, const std::vector<std::string>& names);
  // After OK: the new name (trimmed) and description.
  std::string NewName() const { return newName_; }
  std::string NewDescription() const { return newDescription_; }
  QLineEdit* NameEdit() const { return nameEdit_; }
  QLineEdit* DescriptionEdit() const { return descriptionEdit_; }

 private:
  void OnRename();

  QLineEdit* nameEdit_;
  QLineEdit* descriptionEdit_;
  std::string currentName_;
  std::vector<std::string> names_;
  std::string newName_;
  std::string newDescription_;
};
