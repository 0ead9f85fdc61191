/*
 * Collects the connection for the delete task and moves on only once the database has been opened
 * and recognised as an audit database. Next checks the input, stores it on the sheet and hands the
 * connection attempt to the sheet's worker thread. The page itself stays put until the worker's
 * result comes back, which either advances the wizard or shows an error.
 */
#include "dbwizard/TovikPage2DatabaseSettingDeleteDatabaseServer.h"

#include <QLineEdit>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "dbwizard/DatabaseSettings.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"
#include "dbwizard/WizardInputChecks.h"
#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/XEditPrompt.h"

namespace {
constexpr ConnectionPageIds kIds{136, 1016, 1028, 1023, 1024, 1025, 1026, kMsgSelectServerDelete, false};
}

CTovikPage2DatabaseSettingDeleteDatabaseServer::CTovikPage2DatabaseSettingDeleteDatabaseServer(
    CTovikPropertySheetCommonHandler* sheet)
    : ConnectionPageBase(sheet, kIds) {}

void CTovikPage2DatabaseSettingDeleteDatabaseServer::OnInitDialog() {
  AddConnectionLink();
  if (Sheet()->GetTaskName() == kTaskDelete) {
    ResetPage();
    MakeTitleBold();
  }
}

void CTovikPage2DatabaseSettingDeleteDatabaseServer::ResetPage() { ResetConnectionControls(); }

bool CTovikPage2DatabaseSettingDeleteDatabaseServer::OnWizardNext() {
  const std::string server = S(server_->GetWindowText());
  std::string database = S(databases_->currentText());
  const std::string login = S(login_->text());
  const std::string password = S(password_->text());
  const int authentication = Authentication();
  const std::string message = WizardInputChecks::CheckDeletePage(server, database, authentication, login);
  if (!message.empty()) {
    ShowInformation(Q(message));
    return false;
  }
  CTovikPropertySheetCommonHandler* sheet = Sheet();
  sheet->SetServer(server);
  sheet->SetDatabase(database);
  sheet->SetLogin(login);
  sheet->SetPassword(password);
  sheet->SetAuthentication(authentication);
  // A copy taken after the setters, so the worker uses the texts as the record cut them and reads
  // neither the widgets nor the shared record.
  const ST_DATABASE_SETTINGS s = sheet->GetSettings();
  CTovikSettingsIntermediate* access = &sheet->GetAccess();

  sheet->RunBusy([this, access, s]() -> std::function<void()> {
    std::string error;
    bool ok = access->ConnectToDatabase(s.server, s.database, s.authentication, s.login, s.password);
    if (!ok) {
      error = access->GetLastErrorText();
    } else {
      int tables = 0;
      ok = access->IsAuditDatabase(s.database, &tables);
      if (!ok) {
        error = access->GetLastErrorText();
        // A failed check that left no error text is reported as a database of the wrong kind.
        if (error.empty()) error = kMsgNotValidDatabase;
      }
      // Runs whether or not the check passed; the error text has been fetched by then.
      access->Disconnect();
    }
    return [this, ok, error] {
      if (!ok) {
        ShowError(Q(error));
        return;
      }
      Advance();
    };
  });
  // RunBusy returns before the work is done, so Next is refused here and Advance() moves the page
  // later.
  return false;
}
