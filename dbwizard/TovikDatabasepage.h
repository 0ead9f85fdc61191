#pragma once
// Page 0: the database task. Each task button sets the sheet's task name,
// shows the task's description and puts the later pages back to their
// start state.
#include "dbwizard/WizardPageBase.h"

class QLabel;
class QRadioButton;

// Where the page's link leads: the database server's install page.
inline constexpr const char* kDatabaseServerDownloadUrl = "https://www.postgresql.org/download/";

class CTovikDatabasepage : public WizardPageBase {
  Q_OBJECT

 public:
  explicit CTovikDatabasepage(CTovikPropertySheetCommonHandler* sheet);

 protected:
  void OnInitDialog() override;
  bool OnWizardNext() override;

 private:
  void OnTaskButton(QRadioButton* button);
  std::string SelectedTask() const;

  QRadioButton* create_;    // id1009
  QRadioButton* modify_;    // id1010
  QRadioButton* delete_;    // id1011
  QRadioButton* shrink_;    // id1044
  QRadioButton* truncate_;  // id1045
  QLabel* description_;     // id1052
  QLabel* link_;            // id1458
};
