/*
 * Collects the server, log-on and database name for an audit database, makes sure that the
 * database is usable and records the connection for the wizard's file servers. The two drop-downs
 * fill themselves by querying SQL Server when they are opened, and they keep what was entered
 * where they can. On Next the input is checked and copied to the sheet. The later steps read it
 * back from there, so the check has to come first. Any step that fails keeps the page open, and
 * going back from Windows hosts drops the connections to the first of them.
 */
#include "settingsconsole/agents/gui/DatabasePage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QUrl>

#include "auditdb/SQLInfoEnumerator.h"
#include "auditdb/SchemaScript.h"
#include "dbwizard_widgets/TovikServersList.h"
#include "gui/MessageBoxHelper.h"
#include "remoteadmin/TovikADManagement.h"
#include "settingsconsole/agents/AgentServerChoice.h"
#include "settingsconsole/agents/AuditDatabaseSetup.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/DatabaseModify.h"
#include "settingsconsole/shell/HostAccess.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string Std(const QString& text) { return text.toStdString(); }

constexpr int kLoginTimeoutSeconds = 40;

// Shows the wait cursor for the length of a scope. Qt keeps override cursors on a stack, so every
// set needs exactly one restore; a copy would restore twice, which is why copying is deleted.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

QString SelectedOrText(QComboBox* box) {
  const int index = box->currentIndex();
  if (index >= 0 && box->itemText(index) == box->currentText()) return box->itemText(index);
  return box->currentText();
}

// Replaces the list but keeps the user's text. A remembered name found in the new list is
// selected; one that is missing, say "SRV1" in a list of "SRV2" and "SRV3", goes back as free text
// with no selection.
void Refill(QComboBox* box, const std::vector<std::string>& names, const QString& remembered) {
  box->clear();
  for (const std::string& name : names) box->addItem(Q(name));
  const int index = remembered.isEmpty() ? -1 : box->findText(remembered);
  box->setCurrentIndex(index);
  // Has to follow setCurrentIndex, because selecting index -1 empties the edit field.
  if (index < 0) box->setEditText(remembered);
}

}  // namespace

CDatabasePage::CDatabasePage(CProSheetAgentInstall& sheet) : CAgentWizardPage(sheet) {
  setTitle(kAuditDbPageCaption);
  // Default place of the schema script; SetProgramFolder can replace it before Next is pressed.
  programFolder_ = GetModuleFolderWithSlash();
  auto* grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(new QLabel("Server Name :", this), row, 0);
  server_ = new CDropDownCombo(this);
  server_->setObjectName("id1451");
  server_->setEditable(true);
  server_->lineEdit()->setMaxLength(128);
  grid->addWidget(server_, row, 1);
  browse_ = new QPushButton("Browse", this);
  browse_->setObjectName("id1357");
  grid->addWidget(browse_, row++, 2);

  grid->addWidget(new QLabel("Authentication :", this), row, 0);
  windowsAuth_ = new QRadioButton("Windows Authentication", this);
  windowsAuth_->setObjectName("id1452");
  grid->addWidget(windowsAuth_, row++, 1);
  sqlAuth_ = new QRadioButton("SQL Server Authentication(Recommended)", this);
  sqlAuth_->setObjectName("id1453");
  grid->addWidget(sqlAuth_, row++, 1);
  grid->addWidget(new QLabel("Login Name :", this), row, 0);
  login_ = new QLineEdit(this);
  login_->setObjectName("id1454");
  login_->setMaxLength(128);
  grid->addWidget(login_, row++, 1);
  grid->addWidget(new QLabel("Password :", this), row, 0);
  password_ = new QLineEdit(this);
  password_->setObjectName("id1455");
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(54);
  grid->addWidget(password_, row++, 1);

  grid->addWidget(new QLabel("Database Option :", this), row, 0);
  create_ = new QRadioButton("Create Database", this);
  create_->setObjectName("id1459");
  grid->addWidget(create_, row, 1);
  newName_ = new QLineEdit(kDefaultAuditDbName, this);
  newName_->setObjectName("id1461");
  newName_->setMaxLength(123);
  grid->addWidget(newName_, row++, 2);
  select_ = new QRadioButton("Select Database", this);
  select_->setObjectName("id1460");
  grid->addWidget(select_, row, 1);
  database_ = new CDropDownCombo(this);
  database_->setObjectName("id1456");
  database_->setEditable(true);
  database_->lineEdit()->setMaxLength(123);
  grid->addWidget(database_, row++, 2);

  grid->addWidget(new QLabel("NOTE: ", this), row, 0);
  grid->addWidget(
      new QLabel("If you do not have SQL Server installed then click this link to download SQL Express edition.", this),
      row++, 1, 1, 2);
  download_ = new QPushButton(kDownloadLink, this);
  download_->setObjectName("id1458");
  download_->setFlat(true);
  download_->setCursor(Qt::PointingHandCursor);
  grid->addWidget(download_, row++, 1, 1, 2);
  changeConnection_ = new QPushButton("Change connection property", this);
  changeConnection_->setObjectName("id1457");
  changeConnection_->hide();

  // Two independent option pairs.
  auto* authButtons = new QButtonGroup(this);
  authButtons->addButton(windowsAuth_);
  authButtons->addButton(sqlAuth_);
  auto* dbButtons = new QButtonGroup(this);
  dbButtons->addButton(create_);
  dbButtons->addButton(select_);

  windowsAuth_->setChecked(true);
  create_->setChecked(true);
  // The buttons are connected through clicked, which setChecked does not emit, so the fields of
  // the options that are not chosen are disabled here by hand.
  login_->setEnabled(false);
  password_->setEnabled(false);
  database_->setEnabled(false);
  database_->setEditText(kSelectDatabasePrompt);

  connect(windowsAuth_, &QRadioButton::clicked, this, &CDatabasePage::OnWindowsAuthentication);
  connect(sqlAuth_, &QRadioButton::clicked, this, &CDatabasePage::OnSqlAuthentication);
  connect(create_, &QRadioButton::clicked, this, &CDatabasePage::OnCreateDatabase);
  connect(select_, &QRadioButton::clicked, this, &CDatabasePage::OnSelectDatabase);
  connect(server_, &CDropDownCombo::dropDown, this, &CDatabasePage::OnServerDropDown);
  connect(database_, &CDropDownCombo::dropDown, this, &CDatabasePage::OnDatabaseDropDown);
  connect(browse_, &QPushButton::clicked, this, &CDatabasePage::OnBrowseServer);
  connect(download_, &QPushButton::clicked, this, &CDatabasePage::OnLinkClicked);
}

void CDatabasePage::OnSetActive() {
  sheet_.SetWizButtons(CProSheetAgentInstall::kWizBack | CProSheetAgentInstall::kWizNext);
}

void CDatabasePage::OnWindowsAuthentication() {
  // Log-on fields belong to SQL authentication only. Their text is kept while they are disabled,
  // so switching back shows it again.
  const bool sql = !windowsAuth_->isChecked();
  login_->setEnabled(sql);
  password_->setEnabled(sql);
}

void CDatabasePage::OnSqlAuthentication() {
  login_->setEnabled(sqlAuth_->isChecked());
  password_->setEnabled(sqlAuth_->isChecked());
}

void CDatabasePage::OnCreateDatabase() {
  newName_->setEnabled(create_->isChecked());
  database_->setEnabled(!create_->isChecked());
}

void CDatabasePage::OnSelectDatabase() {
  database_->setEnabled(select_->isChecked());
  newName_->setEnabled(!select_->isChecked());
}

// Runs as the list opens and looks the servers up anew each time. The current text is read before
// Refill clears the box, so a typed server name survives even when the lookup does not find it.
void CDatabasePage::OnServerDropDown() {
  const QString remembered = server_->count() > 0 && server_->currentIndex() >= 0 ? server_->currentText() : QString();
  std::vector<std::string> names;
  {
    WaitCursor wait;
    CSQLInfoEnumerator enumerator;
    enumerator.BrowseConnect("", CSQLInfoEnumerator::kKeyServers, names, 0, kLoginTimeoutSeconds);
  }
  Refill(server_, names, remembered.isEmpty() ? server_->currentText() : remembered);
  // The prompt comes back even if the server stays the same, so an earlier database choice is no
  // longer shown.
  database_->setEditText(kSelectDatabasePrompt);
}

void CDatabasePage::OnDatabaseDropDown() {
  // Must be read before the clear below, which would lose it.
  const QString remembered =
      database_->count() > 0 && database_->currentIndex() >= 0 ? database_->currentText() : QString();
  database_->clear();
  // Without a server name there is nothing to query, so the list stays empty and the user is told
  // why.
  const std::string server = Std(SelectedOrText(server_).trimmed());
  if (server.empty()) {
    ShowMessageBox(this, "Please enter or select SQL Server name.", kAuditDbPageCaption, MsgButtons::kOk,
                   MsgIcon::kInformation);
    return;
  }
  std::string user, password;
  // 1 asks for Windows authentication and leaves user and password empty; 0 sends the typed
  // log-on. A user name is then required, while an empty password is passed on as it is.
  const int integrated = sqlAuth_->isChecked() ? 0 : 1;
  if (integrated == 0) {
    user = Std(login_->text());
    password = Std(password_->text());
    if (user.empty()) {
      ShowMessageBox(this, kMsgEnterUser, kAuditDbPageCaption, MsgButtons::kOk, MsgIcon::kInformation);
      return;
    }
  }
  std::vector<std::string> names;
  CSQLInfoEnumerator enumerator;
  bool ok;
  {
    WaitCursor wait;
    // The result outlives the block so that the normal cursor is back before an error box appears.
    ok = enumerator.GetDatabaseList(server, user, password, integrated, kLoginTimeoutSeconds, &names);
  }
  if (!ok) {
    const QString error = Q(enumerator.GetLastErrorText());
    if (!error.isEmpty()) ShowMessageBox(this, error, kAuditDbPageCaption, MsgButtons::kOk, MsgIcon::kError);
  }
  // Reached after a failed query too, so the remembered database name returns to the box instead
  // of being lost with the old list.
  Refill(database_, names, remembered);
}

void CDatabasePage::OnBrowseServer() {
  QString chosen;
  {
    CTovikServersList dialog(this);
    dialog.SetCurrentServer(server_->currentText());
    // The selection is read while the dialog still exists; the block ends its life before the page
    // is changed.
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.GetSelectedServer();
  }
  // Empty after Cancel or when nothing was selected. The server and database fields then stay as
  // they were.
  if (chosen.isEmpty()) return;
  server_->setEditText(chosen);
  database_->clear();
  database_->setEditText(kSelectDatabasePrompt);
}

void CDatabasePage::OnLinkClicked() { QDesktopServices::openUrl(QUrl(kDownloadLink)); }

// Gathers the fields and lets ValidateAuditDbInput judge them. An empty message means accepted,
// and only then is the sheet changed, so refused input leaves the earlier values there.
bool CDatabasePage::ValidateInput() {
  AuditDbPageInput input;
  input.serverText = Std(SelectedOrText(server_));
  input.sqlAuth = sqlAuth_->isChecked();
  input.login = Std(login_->text());
  input.password = Std(password_->text());
  input.selectExisting = select_->isChecked();
  input.selectedDatabase = Std(SelectedOrText(database_));
  input.newDatabase = Std(newName_->text());
  AuditDbChoice choice;
  const std::string message = ValidateAuditDbInput(input, choice);
  if (!message.empty()) {
    ShowMessageBox(this, Q(message), kAuditDbPageCaption, MsgButtons::kOk, MsgIcon::kInformation);
    return false;
  }
  sheet_.SetDbServer(choice.server);
  sheet_.SetDbUser(choice.user);
  sheet_.SetDbPassword(choice.password);
  sheet_.SetDbName(choice.database);
  sheet_.m_bDbSqlAuth = choice.sqlAuth ? 1 : 0;
  return true;
}

// Works from the values ValidateInput left in the sheet; only the choice between creating and
// selecting is read from the page again. The windows flag is set as the opposite of the SQL flag.
bool CDatabasePage::CreateOrCheckDatabase() {
  AuditDbChoice choice;
  choice.server = sheet_.GetDbServer();
  choice.sqlAuth = sheet_.m_bDbSqlAuth != 0;
  choice.user = sheet_.GetDbUser();
  choice.password = sheet_.GetDbPassword();
  choice.database = sheet_.GetDbName();
  choice.createNew = !select_->isChecked();
  sheet_.m_bDbWindowsAuth = choice.sqlAuth ? 0 : 1;
  auto ask = [this](const std::string& question) {
    return ShowMessageBox(this, Q(question), kAuditDbPageCaption, MsgButtons::kYesNo, MsgIcon::kQuestion) ==
           MsgAnswer::kYes;
  };
  std::string error;
  bool ok = false;
  try {
    // Declared inside the try block, so an exception restores the cursor before the handler runs
    // and before the error box is shown.
    WaitCursor wait;
    ok = CreateOrCheckAuditDatabase(choice, SchemaScriptPath(programFolder_), ask, error);
  } catch (const std::exception& e) {
    error = e.what();
    ok = false;
  }
  // A failure without text keeps the page with no message. Long texts are cut to 1024 characters
  // for the box.
  if (!ok && !error.empty()) {
    ShowMessageBox(this, Q(error).left(1024), kAuditDbPageCaption, MsgButtons::kOk, MsgIcon::kError);
  }
  return ok;
}

// Runs the steps of Next in a fixed order: check the input, see that the connection file can be
// written, create or check the database, then write the file. The first failure returns false and
// the wizard stays on this page.
bool CDatabasePage::validatePage() {
  if (!ValidateInput()) return false;
  // The connection file must take the sections before the database changes.
  std::string error;
  if (!WriteAuditDbInfoPossible(error)) {
    ShowMessageBox(this, Q(error), kAuditDbPageCaption, MsgButtons::kOk, MsgIcon::kError);
    return false;
  }
  if (!CreateOrCheckDatabase()) return false;
  AuditDbChoice choice;
  choice.server = sheet_.GetDbServer();
  choice.sqlAuth = sheet_.m_bDbSqlAuth != 0;
  choice.user = sheet_.GetDbUser();
  choice.password = sheet_.GetDbPassword();
  choice.database = sheet_.GetDbName();
  // By now the database may already have been created, and a failure here does not undo that.
  // Pressing Next again runs the whole sequence from the start.
  if (!WriteAuditDbInfoForHosts(sheet_.m_arrHosts, choice, error)) {
    ShowMessageBox(this, Q(error), kAuditDbPageCaption, MsgButtons::kOk, MsgIcon::kError);
    return false;
  }
  // With hosts A and B, B becomes the current file server. An empty list leaves the current one
  // alone.
  if (!sheet_.m_arrHosts.empty()) SetCurrentFileServer(Q(sheet_.m_arrHosts.back()));
  return true;
}

bool CDatabasePage::OnQueryCancel() {
  return ShowMessageBox(this, kMsgCancelWizard, kAuditDbPageCaption, MsgButtons::kYesNo, MsgIcon::kQuestion) ==
         MsgAnswer::kYes;
}

void CDatabasePage::OnWizardBack() {
  // Only Windows hosts have connections to drop here, and the empty test protects the front() call
  // below.
  if (sheet_.m_nHostType != kHostTypeWindows || sheet_.m_arrHosts.empty()) return;
  WaitCursor wait;
  const std::string host = sheet_.m_arrHosts.front();
  CTovikADManagement directory;
  const std::string resolved = directory.ResolveHostName(host);
  CancelHostConnections(host);
  // Connections may be held under either name. If "fs1" resolves to "fs1.corp", both are
  // cancelled; if the name does not resolve or is the same, one call is enough.
  if (!resolved.empty() && resolved != host) CancelHostConnections(resolved);
  // Lets the dropped connections go before the add page connects again.
  QThread::msleep(5000);
}
