#pragma once
// Page 2: server, authentication and database for the delete task. Next
// checks the input, then (off the GUI thread) that the database opens and is
// an audit database of this system.
#include "dbwizard/ConnectionPageBase.h"

class CTovikPage2DatabaseSettingDeleteDatabaseServer : public ConnectionPageBase {
  Q_OBJECT

 public:
  explicit CTovikPage2DatabaseSettingDeleteDatabaseServer(CTovikPropertySheetCommonHandler* sheet);
  void ResetPage() override;

 protected:
  void OnInitDialog() override;
  bool OnWizardNext() override;
};
