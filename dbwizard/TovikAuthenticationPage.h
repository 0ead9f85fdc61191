#pragma once
// Page 1: server, authentication and database for the tasks create,
// modify, shrink and truncate. Next checks the input, then (off the GUI
// thread) reaches the server or the database: a new database's server must
// take the login; an existing database must open, and for "Modify" be an
// audit database of this system, brought up to date after a Yes.
#include "dbwizard/ConnectionPageBase.h"

class CXEditPrompt;

inline constexpr const char* kDatabaseNamePrompt = "<Enter Database Name>";

class CTovikAuthenticationPage : public ConnectionPageBase {
  Q_OBJECT

 public:
  static constexpr int kMaxNameCharacters = 123;

  explicit CTovikAuthenticationPage(CTovikPropertySheetCommonHandler* sheet);
  void ResetPage() override;

 protected:
  void OnInitDialog() override;
  void OnSetActive() override;
  bool OnWizardNext() override;

 private:
  void OnDatabaseNameChanged(const QString& text);

  CXEditPrompt* name_;  // id1019
  bool cleaning_ = false;
};
