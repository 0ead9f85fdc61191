#pragma once
// Page 3: the sizes of a new database and, optionally, the folders its
// files are recorded in (picked on the database server's machine).
#include "dbwizard/WizardPageBase.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

inline constexpr const char* kMsgBrowseFailed = "Failed to browse for directory.";

class CTovikDBSizeCreatePage : public WizardPageBase {
  Q_OBJECT

 public:
  explicit CTovikDBSizeCreatePage(CTovikPropertySheetCommonHandler* sheet);
  void ResetPage() override;

 protected:
  void OnInitDialog() override;
  void OnSetActive() override;
  bool OnWizardNext() override;

 private:
  void OnCustomPaths(bool on);
  void OnSizeChanged(QLineEdit* box);
  // Asks the server for its machine, then runs the folder picker there.
  void OnBrowse(QLineEdit* target);

  QLineEdit* dataSize_;      // id1033
  QLineEdit* logSize_;       // id1032
  QCheckBox* customPaths_;   // id1034
  QLineEdit* dataPath_;      // id1035
  QLineEdit* logPath_;       // id1036
  QPushButton* browseData_;  // id1037
  QPushButton* browseLog_;   // id1038
};
