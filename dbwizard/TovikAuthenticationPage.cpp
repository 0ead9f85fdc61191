/*
 * Checks the connection input in two stages. Next first tests the text on the spot and stores it
 * in the sheet; a RunBusy job then reaches the server or the database with a copy of the settings.
 * The job leaves the error message and the page change to a function it returns. The name box and
 * the database list stand in for each other, depending on whether the task is create.
 */
#include "dbwizard/TovikAuthenticationPage.h"

#include <QColor>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>

#include "gui/MessageBoxHelper.h"
#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "dbwizard/DatabaseSettings.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"
#include "dbwizard/WizardInputChecks.h"
#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/XEditPrompt.h"

namespace {

constexpr ConnectionPageIds kIds{130, 1018, 1020, 1003, 1004, 1005, 1006, kMsgSelectServer, true};
const QColor kPromptColour(192, 192, 192);

// What the connection check in the background found.
struct ConnectionCheck {
  bool ok = false;
  std::string error;
  // The failure came from an upgrade the administrator agreed to: shown
  // with the program's caption, as the framework's own box did.
  bool upgradeFailed = false;
  int sizeMB = 0;
};

}  // namespace

CTovikAuthenticationPage::CTovikAuthenticationPage(CTovikPropertySheetCommonHandler* sheet)
    : ConnectionPageBase(sheet, kIds) {
  name_ = new CXEditPrompt(this);
  name_->setObjectName("id1019");
  name_->SetPromptText(kDatabaseNamePrompt);
  // The name box and the list share the database row; one of them shows.
  Grid()->addWidget(name_, NextGridRow() - 1, 1);
  name_->hide();
  connect(name_, &QLineEdit::textChanged, this, &CTovikAuthenticationPage::OnDatabaseNameChanged);
}

void CTovikAuthenticationPage::OnInitDialog() {
  AddConnectionLink();
  name_->setMaxLength(kMaxNameCharacters);
  SelectWindowsAuthentication();
  ResetPage();
  MakeTitleBold();
  server_->SetPromptColor(kPromptColour);
  name_->SetPromptColor(kPromptColour);
}

void CTovikAuthenticationPage::ResetPage() {
  if (!ResetConnectionControls()) name_->ShowPromptText();
  name_->SetWindowText(QString());
}

// Decided on each activation, because the task is read from the sheet and may have changed since
// the page was last shown.
void CTovikAuthenticationPage::OnSetActive() {
  const bool create = Sheet()->GetTaskName() == kTaskCreate;
  databases_->setVisible(!create);
  name_->setVisible(create);
}

void CTovikAuthenticationPage::OnDatabaseNameChanged(const QString& text) {
  if (cleaning_) return;
  bool forbidden = false;
  const QString cleaned = Q(WizardInputChecks::CleanDatabaseName(S(text), &forbidden));
  if (cleaned == text) return;
  // setText emits textChanged, which calls this method again; the flag makes that inner call
  // return at once. It is cleared before the message box, so later typing is cleaned again.
  cleaning_ = true;
  name_->setText(cleaned);
  cleaning_ = false;
  if (forbidden) ShowInformation(kMsgForbiddenCharacters);
  name_->setCursorPosition(cleaned.size());
}

bool CTovikAuthenticationPage::OnWizardNext() {
  const std::string task = Sheet()->GetTaskName();
  const int authentication = Authentication();
  const std::string server = S(server_->GetWindowText());
  const std::string login = S(login_->text());
  const std::string password = S(password_->text());
  std::string database = task == kTaskCreate ? S(name_->GetWindowText()) : S(databases_->currentText());

  const std::string message =
      WizardInputChecks::CheckConnectionPage(task, server, database, authentication, login);
  if (!message.empty()) {
    ShowInformation(Q(message));
    return false;
  }
  CTovikPropertySheetCommonHandler* sheet = Sheet();
  // Stored after the text check but before the connection is tried, so the sheet keeps these
  // values even when the server refuses them.
  sheet->SetServer(server);
  sheet->SetDatabase(database);
  sheet->SetLogin(login);
  sheet->SetPassword(password);
  sheet->SetAuthentication(authentication);
  // Copied after the setters, so the job has the new values and does not depend on the sheet's
  // record while it runs.
  const ST_DATABASE_SETTINGS s = sheet->GetSettings();
  const std::string script = sheet->SchemaScriptPath();
  CTovikSettingsIntermediate* access = &sheet->GetAccess();

  sheet->RunBusy([this, sheet, access, task, s, script]() -> std::function<void()> {
    ConnectionCheck check;
    if (task == kTaskCreate) {
      // The new database does not exist yet, so reaching the server with this login is the whole
      // test, and the connection is closed again.
      check.ok = access->ConnectServer(s.server, s.login, s.password, s.authentication);
      if (check.ok) {
        access->Disconnect();
      } else {
        check.error = access->GetLastErrorText();
      }
    } else {
      bool agreed = false;
      auto ask = [sheet, &agreed](const std::string& question) {
        agreed = sheet->AskYesNoFromWorker(question);
        return agreed;
      };
      check.ok = AuditDatabaseSchema::CheckSelectedDatabase(*access, task, s.server, s.database,
                                                            s.authentication, s.login, s.password, script,
                                                            ask, check.error);
      // Set before the size query: when an agreed upgrade succeeds and the size query then fails,
      // the flag stays false and the error gets the wizard's caption. A No leaves agreed false,
      // with the same caption.
      check.upgradeFailed = !check.ok && agreed;
      if (check.ok && task == kTaskModify) {
        ST_DATABASE_TASK job;
        job.server = s.server;
        job.database = s.database;
        job.sqlAuth = s.authentication;
        job.user = s.login;
        job.password = s.password;
        check.ok = access->GetDatabaseSize(job, &check.sizeMB);
        if (!check.ok) check.error = access->GetLastErrorText();
      }
    }
    return [this, check, task] {
      if (!check.ok) {
        // A No to an upgrade question leaves nothing to say.
        if (!check.error.empty()) {
          ShowMessageBox(this, Q(check.error), check.upgradeFailed ? kProgramCaption : kWizardCaption,
                         MsgButtons::kOk, MsgIcon::kError);
        }
        return;
      }
      // Set before Advance, so that the pages after this one find the size; the summary page shows
      // it.
      if (task == kTaskModify) Sheet()->SetCurrentDatabaseSize(check.sizeMB);
      Advance();
    };
  });
  // The page stays until the job's returned function calls Advance.
  return false;
}
