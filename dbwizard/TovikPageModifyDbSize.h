#pragma once
// Page 4: the size of the database being switched to, and an optional new
// total size.
#include "dbwizard/WizardPageBase.h"

class QCheckBox;
class QLineEdit;

class CTovikPageModifyDbSize : public WizardPageBase {
  Q_OBJECT

 public:
  explicit CTovikPageModifyDbSize(CTovikPropertySheetCommonHandler* sheet);
  void ResetPage() override;

 protected:
  void OnInitDialog() override;
  void OnSetActive() override;
  bool OnWizardNext() override;

 private:
  void OnIncrease(bool on);
  void OnNewSizeChanged(const QString& text);

  QLineEdit* currentSize_;  // id1040
  QCheckBox* increase_;     // id1042
  QLineEdit* newSize_;      // id1041
};
