#pragma once
// Page 5: the shrink method and percentage (shrink task only).
#include "dbwizard/WizardPageBase.h"

class QLineEdit;
class QRadioButton;

// What the shrink methods do here, in one line on the page.
inline constexpr const char* kShrinkNote =
    "Default and Empty File run VACUUM FULL, which locks the tables while it rewrites them; the "
    "percentage is not used.";

class CTovikPageShrink : public WizardPageBase {
  Q_OBJECT

 public:
  explicit CTovikPageShrink(CTovikPropertySheetCommonHandler* sheet);
  // The record's percentage back to "10", shown, and "Default" chosen.
  void ResetPage() override;
  void ShowSettings();

 protected:
  void OnInitDialog() override;
  void OnSetActive() override;
  bool OnWizardNext() override;

 private:
  void OnMethod();

  QRadioButton* default_;     // id1047
  QRadioButton* emptyFile_;   // id1048
  QRadioButton* noTruncate_;  // id1049
  QRadioButton* onlyTruncate_;  // id1050
  QLineEdit* percentage_;     // id1046
};
