#pragma once
// Page 6: the summary of the task and, on Finish, the task runner.
#include "dbwizard/WizardPageBase.h"

#include <string>

struct DeleteCheck;
struct ST_DATABASE_SETTINGS;
struct TaskOutcome;
class CRichEditCtrlFS;
class QLabel;
class QLineEdit;

class CTovikDBDetails : public WizardPageBase {
  Q_OBJECT

 public:
  explicit CTovikDBDetails(CTovikPropertySheetCommonHandler* sheet);

  // The details box: labels bold, values regular.
  void FillSummary();

 protected:
  void OnInitDialog() override;
  void OnSetActive() override;
  // Finish: runs the task off the GUI thread.
  bool OnWizardNext() override;

 private:
  void OnDeleteChecked(const DeleteCheck& check);
  void RunTask(const std::string& task, const ST_DATABASE_SETTINGS& settings);
  void OnTaskEnded(const TaskOutcome& outcome);
  void Label(const QString& text);
  void Value(const QString& text);

  QLineEdit* server_;          // id1016
  QLineEdit* database_;        // id1061
  CRichEditCtrlFS* details_;   // id1074
  QLabel* subtitle_;           // id1029
};
