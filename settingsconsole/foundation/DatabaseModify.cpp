/*
 * Collects a server, a login and a database for one file server, gets the database ready for audit
 * events and stores the connection. Each slow step goes through RunOnWorker: widgets are read on
 * the GUI thread, the copied values go to a work function on the worker, and a done function shows
 * the result back on the GUI thread. OK passes through ValidateEntries, InfoFileWritable,
 * PrepareAuditDatabase and FinishOk in that order, and the connection is written only when the
 * database is ready. busy_ and abandoned_ are touched on the GUI thread alone, so they need no
 * lock. SetFileServer has to come before the first exec(), which loads the stored connection.
 */
#include "settingsconsole/foundation/DatabaseModify.h"

#include <unistd.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/SQLInfoEnumerator.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "dbwizard_widgets/TovikServersList.h"
#include "gui/DialogUnits.h"
#include "gui/MessageBoxHelper.h"
#include "platform/paths/Paths.h"
#include "settingsconsole/foundation/ConsoleShared.h"

namespace {
constexpr int kLoginTimeoutSeconds = 40;

std::string Std(const QString& text) { return text.toStdString(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

void Info(QWidget* parent, const QString& text) {
  ShowMessageBox(parent, text, QString(), MsgButtons::kOk, MsgIcon::kInformation);
}
void Error(QWidget* parent, const QString& text) {
  ShowMessageBox(parent, text, QString(), MsgButtons::kOk, MsgIcon::kError);
}

// Whether the connection file can take the section, checked before the
// database is changed so that a refused write changes nothing at all.
bool InfoFileWritable(std::string& error) {
  namespace fs = std::filesystem;
  // An existing path has to be a writable regular file. When there is none yet, the folder must be
  // writable so that the file can be created.
  const std::string path = AuditDbInfoFile::Path();
  const fs::path folder = fs::path(path).parent_path();
  (void)platform::paths::EnsureFolder(folder.string());
  // With an error_code the filesystem calls report a failure as false instead of throwing, so an
  // unreadable path ends in the message below.
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  const bool ok = exists ? (fs::is_regular_file(path, ec) && ::access(path.c_str(), W_OK) == 0)
                         : ::access(folder.c_str(), W_OK) == 0;
  if (!ok) error = "Unable to write " + path + ".";
  return ok;
}
}  // namespace

// The signal goes out before the list opens, so a directly connected slot runs first. A fill
// started by that slot arrives later through the event loop and does not hold up the opening.
void CDropDownCombo::showPopup() {
  emit dropDown();
  QComboBox::showPopup();
}

// Builds and connects the widgets but loads nothing. The stored connection comes in with
// OnInitDialog, when the file server's name has been set.
CDatabaseModify::CDatabaseModify(QWidget* parent) : QDialog(parent) {
  setObjectName("id608");
  setWindowTitle("SQL Server Information");
  // The font comes first because the dialog units, and so every position below, are worked out
  // from it.
  setFont(DialogFont());
  const DialogUnits du(font());
  resize(du.X(266), du.Y(198));
  programFolder_ = platform::paths::ExecutableFolder();
  if (!programFolder_.empty() && programFolder_.back() != '/') programFolder_ += '/';

  auto label = [&](const char* text, int x, int y, int w) {
    auto* l = new QLabel(text, this);
    du.Place(l, x, y, w, 8);
  };
  label("Server Name :", 21, 22, 58);
  label("Authentication", 21, 39, 60);
  label("Login Name :", 39, 85, 44);
  label("Password :", 39, 102, 44);
  label("Database Name :", 21, 135, 58);

  server_ = new CDropDownCombo(this);
  server_->setObjectName("id1451");
  server_->setEditable(true);
  server_->setInsertPolicy(QComboBox::NoInsert);
  server_->lineEdit()->setMaxLength(128);
  du.Place(server_, 81, 20, 116, 12);
  browse_ = new QPushButton("Browse", this);
  browse_->setObjectName("id1357");
  du.Place(browse_, 205, 19, 50, 14);
  windowsAuth_ = new QRadioButton("Windows Authentication", this);
  windowsAuth_->setObjectName("id1452");
  du.Place(windowsAuth_, 38, 54, 93, 10);
  sqlAuth_ = new QRadioButton("SQL Server Authentication(Recommended)", this);
  sqlAuth_->setObjectName("id1453");
  du.Place(sqlAuth_, 38, 68, 153, 10);
  login_ = new QLineEdit(this);
  login_->setObjectName("id1454");
  du.Place(login_, 84, 83, 125, 14);
  password_ = new QLineEdit(this);
  password_->setObjectName("id1455");
  password_->setEchoMode(QLineEdit::Password);
  du.Place(password_, 84, 101, 125, 14);
  database_ = new CDropDownCombo(this);
  database_->setObjectName("id1456");
  database_->setEditable(true);
  database_->setInsertPolicy(QComboBox::NoInsert);
  database_->lineEdit()->setMaxLength(123);
  // The same text serves as placeholder and, after a change of server, as real edit text. That is
  // why ValidateEntries compares against it.
  database_->lineEdit()->setPlaceholderText(kSelectDatabase);
  du.Place(database_, 81, 133, 125, 12);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  du.Place(line, 10, 169, 245, 1);
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("IDOK");
  ok_->setDefault(true);
  du.Place(ok_, 152, 177, 50, 14);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("IDCANCEL");
  du.Place(cancel_, 206, 177, 50, 14);
  // The substitute font runs wider than the one the layout was drawn for:
  // the radios keep their whole texts.
  for (QRadioButton* radio : {windowsAuth_, sqlAuth_})
    radio->resize(std::max(radio->width(), radio->sizeHint().width()), radio->height());

  connect(ok_, &QPushButton::clicked, this, &CDatabaseModify::OnBnClickedOk);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // clicked comes from the user's click and not from setChecked(), so code that sets a radio
  // button itself must also enable or disable the login fields.
  connect(windowsAuth_, &QRadioButton::clicked, this, &CDatabaseModify::OnBnClickedWindowsAuthentication);
  connect(sqlAuth_, &QRadioButton::clicked, this, &CDatabaseModify::OnBnClickedSqlAuthentication);
  connect(server_, &CDropDownCombo::dropDown, this, &CDatabaseModify::OnCbnDropdownServer);
  connect(database_, &CDropDownCombo::dropDown, this, &CDatabaseModify::OnCbnDropdownDatabase);
  connect(browse_, &QPushButton::clicked, this, &CDatabaseModify::OnBnClickedBrowse);
}

CDatabaseModify::~CDatabaseModify() {
  // The worker may wait for a question on this thread: serve its queued
  // calls (answered No) and its end, which also restores the cursor.
  abandoned_ = true;
  while (worker_.joinable() && busy_) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The queued call that clears busy_ is the worker's last step, so this join is short. It cannot
  // be left out: destroying a std::thread that is still joinable ends the program.
  if (worker_.joinable()) worker_.join();
}

void CDatabaseModify::reject() {
  if (busy_) return;  // the worker's check or list fill ends first
  QDialog::reject();
}

// The fields are filled before the dialog is shown. The accepted result comes from FinishOk alone.
int CDatabaseModify::exec() {
  OnInitDialog();
  return QDialog::exec();
}

void CDatabaseModify::OnInitDialog() {
  // A second exec() of the same object keeps what the user entered instead of loading the stored
  // values over it.
  if (initialised_) return;
  initialised_ = true;
  // These defaults stand when the file server has no stored connection, since LoadStoredConnection
  // then returns without touching a widget.
  windowsAuth_->setChecked(true);
  login_->setEnabled(false);
  password_->setEnabled(false);
  login_->setMaxLength(128);
  password_->setMaxLength(54);
  // Must come before LoadStoredConnection, which asks CurrentFileServer() for the section to read.
  SetCurrentFileServer(fileServer_);
  LoadStoredConnection();
}

void CDatabaseModify::LoadStoredConnection() {
  AuditDbConnection stored;
  if (!AuditDbInfoFile(Std(CurrentFileServer())).ReadConnection(stored)) return;
  server_->setEditText(Q(stored.server));
  database_->setEditText(Q(stored.database));
  // "0" means Windows authentication and any other value SQL Server authentication. FinishOk
  // writes the same two codes.
  const bool windows = stored.authentication == "0";
  windowsAuth_->setChecked(windows);
  sqlAuth_->setChecked(!windows);
  // A user or password stored beside Windows authentication is not shown.
  login_->setText(windows ? QString() : Q(stored.user));
  password_->setText(windows ? QString() : Q(stored.password));
  login_->setEnabled(!windows);
  password_->setEnabled(!windows);
}

// The login fields are only disabled and keep their text, so switching back to SQL Server
// authentication brings the typed login back.
void CDatabaseModify::OnBnClickedWindowsAuthentication() {
  login_->setEnabled(!windowsAuth_->isChecked());
  password_->setEnabled(!windowsAuth_->isChecked());
}

void CDatabaseModify::OnBnClickedSqlAuthentication() {
  login_->setEnabled(sqlAuth_->isChecked());
  password_->setEnabled(sqlAuth_->isChecked());
}

// The visible text decides. With "SRV1" selected and "SRV2" typed over it, the index may still
// point at "SRV1", but the texts differ and "SRV2" is returned.
QString CDatabaseModify::SelectedOrText(QComboBox* box) const {
  const int index = box->currentIndex();
  if (index >= 0 && box->itemText(index) == box->currentText()) return box->itemText(index);
  return box->currentText();
}

// Runs work on a new thread, then done on the GUI thread. work must not touch widgets, so callers
// copy what it needs beforehand. Callers also return early while busy_ is set, so two works never
// overlap.
void CDatabaseModify::RunOnWorker(std::function<void()> work, std::function<void()> done) {
  // The previous thread has finished its work but still counts as joinable, and assigning over a
  // joinable std::thread ends the program.
  if (worker_.joinable()) worker_.join();
  busy_ = true;
  setEnabled(false);
  // On the heap because it must outlive this function. The queued call deletes it on the GUI
  // thread when the work is over.
  auto* cursor = new CWaitCursor;
  worker_ = std::thread([this, work = std::move(work), done = std::move(done), cursor]() mutable {
    work();
    // Queued with the dialog as context, so the call runs in the dialog's thread, once its event
    // loop or the destructor's processEvents() gets to it.
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done), cursor] {
          delete cursor;
          setEnabled(true);
          // Cleared before done(), so that a message box shown there belongs to an enabled dialog
          // that is no longer busy.
          busy_ = false;
          if (abandoned_) return;  // the dialog is going: nothing more is shown or stored
          done();
          emit workDone();
        },
        Qt::QueuedConnection);
  });
}

// Replaces the items with the sorted names while keeping the text in the edit field, then selects
// the remembered entry again if it can be found.
void CDatabaseModify::Refill(QComboBox* box, const std::vector<std::string>& names, const QString& remembered) {
  const QString text = box->currentText();
  const bool hadItems = box->count() > 0;
  box->clear();
  QStringList sorted;
  for (const auto& name : names) sorted << Q(name);
  // Sorting also serves the prefix search below: "db1" comes before "db10", so a remembered "db1"
  // meets its exact match first when the list has one.
  sorted.sort(Qt::CaseInsensitive);
  box->addItems(sorted);
  // Adding to an empty combo box can select its first item. Index -1 undoes that but also clears
  // the edit text, so the saved text is put back afterwards.
  box->setCurrentIndex(-1);
  box->setEditText(text);
  if (hadItems && !remembered.isEmpty()) {
    for (int i = 0; i < box->count(); ++i) {
      if (box->itemText(i).startsWith(remembered, Qt::CaseInsensitive)) {
        box->setCurrentIndex(i);
        break;
      }
    }
  }
}

void CDatabaseModify::OnCbnDropdownServer() {
  if (busy_) return;
  const QString remembered = server_->count() > 0 && server_->currentIndex() >= 0 ? server_->currentText() : QString();
  // Shared by both functions below. The worker fills it and the GUI thread reads it only after the
  // work has returned, so no lock is needed.
  auto names = std::make_shared<std::vector<std::string>>();
  RunOnWorker(
      [names] {
        CSQLInfoEnumerator enumerator;
        // A failed enumeration shows no message; the names stay empty and the list is emptied.
        if (enumerator.EnumerateServers(kLoginTimeoutSeconds)) *names = enumerator.ServerList();
      },
      [this, names, remembered] {
        Refill(server_, *names, remembered);
        // Databases belong to a server, so after each server fill the prompt returns and a
        // database must be chosen again.
        database_->setEditText(kSelectDatabase);
      });
}

void CDatabaseModify::OnCbnDropdownDatabase() {
  if (busy_) return;
  const QString remembered =
      database_->count() > 0 && database_->currentIndex() >= 0 ? database_->currentText() : QString();
  // Everything the worker needs is read from the widgets here, on the GUI thread, and captured by
  // value.
  const std::string server = Std(SelectedOrText(server_));
  if (server.empty()) {
    database_->hidePopup();
    Info(this, "Please enter or select SQL Server name ");
    return;
  }
  const bool windows = windowsAuth_->isChecked();
  const std::string user = windows ? std::string() : Std(login_->text());
  const std::string password = windows ? std::string() : Std(password_->text());
  if (!windows && user.empty()) {
    database_->hidePopup();
    Info(this, "Please enter user name.");
    return;
  }
  auto names = std::make_shared<std::vector<std::string>>();
  auto error = std::make_shared<std::string>();
  RunOnWorker(
      [=] {
        CSQLInfoEnumerator enumerator;
        // The flag is 1 for Windows authentication here, while PrepareAuditDatabase passes 1 for
        // SQL Server authentication to its connections.
        if (enumerator.GetDatabaseList(server, user, password, windows ? 1 : 0, kLoginTimeoutSeconds, names.get()))
          return;
        // Second way to get the list, tried when the first fails. An error is reported only when
        // both fail.
        if (enumerator.EnumerateDatabases(server, user, password, windows ? 1 : 0, kLoginTimeoutSeconds)) {
          *names = enumerator.DatabaseList();
          return;
        }
        *error = enumerator.GetLastErrorText();
      },
      [this, names, error, remembered] {
        if (!error->empty()) {
          ShowMessageBox(this, Q(*error), QString(), MsgButtons::kOk, MsgIcon::kNone);
          return;
        }
        Refill(database_, *names, remembered);
      });
}

void CDatabaseModify::OnBnClickedBrowse() {
  CWaitCursor wait;
  ServersListResource resource;
  resource.noSelectionCaption = QString();
  CTovikServersList list(this, resource);
  list.SetCurrentServer(server_->currentText());
  list.exec();
  const QString chosen = list.GetSelectedServer();
  // An empty name means nothing was chosen, and all entries stay. Otherwise the old server's
  // databases are dropped with their list.
  if (!chosen.isEmpty()) {
    server_->setEditText(chosen);
    database_->clear();
    database_->setEditText(kSelectDatabase);
  }
}

// Stops at the first entry that fails and shows one message. Entries made of blanks count as
// empty, and the login is checked only for SQL Server authentication.
bool CDatabaseModify::ValidateEntries() {
  if (SelectedOrText(server_).trimmed().isEmpty()) {
    Info(this, "Please select or enter SQL Server name.");
    return false;
  }
  if (sqlAuth_->isChecked()) {
    if (login_->text().trimmed().isEmpty()) {
      Info(this, "Please enter user name.");
      return false;
    }
    if (password_->text().trimmed().isEmpty()) {
      Info(this, "Please enter password.");
      return false;
    }
  }
  const QString database = SelectedOrText(database_).trimmed();
  // The prompt text is ordinary edit text to the combo box, so it has to be refused by name.
  if (database.isEmpty() || database == kSelectDatabase) {
    Info(this, "Please select database.");
    return false;
  }
  return true;
}

// For the worker only: a blocking queued call made from the GUI thread would wait for itself
// forever. Because the caller is blocked until the answer is there, capturing its locals by
// reference is sound.
bool CDatabaseModify::AskYesNo(const QString& question) {
  bool yes = false;
  QMetaObject::invokeMethod(
      this,
      [&] {
        yes = !abandoned_ &&
              ShowMessageBox(this, question, kQuestionCaption, MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes;
      },
      Qt::BlockingQueuedConnection);
  return yes;
}

// Runs on the worker. It connects to the server first to see whether the database exists, then to
// the database itself to detect its schema and create or upgrade it.
bool CDatabaseModify::PrepareAuditDatabase(const Entries& e, std::string& error) {
  const int sqlAuth = e.sqlAuthentication ? 1 : 0;
  {
    CTovikSettingsIntermediate serverOnly;
    if (!serverOnly.ConnectServer(e.server, e.user, e.password, sqlAuth)) {
      error = serverOnly.GetLastErrorText();
      return false;
    }
    // The name goes in as a parameter: a quote in it is only a character.
    int rows = 0;
    {
      OdbcStatement query(serverOnly.RecordSet().Database());
      if (query.Execute("SELECT datname FROM pg_database WHERE datname = ?", {SqlParam::Text(e.database)})) {
        while (query.Fetch() == 1) ++rows;
      }
    }  // the statement goes before its connection
    serverOnly.Disconnect();
    if (rows == 0) {
      error = "Selected database does not exist. Please select valid database.";
      return false;
    }
  }

  CTovikSettingsIntermediate gateway;
  // Takes the authentication flag before user and password, whereas ConnectServer above takes it
  // last.
  if (!gateway.ConnectToDatabase(e.server, e.database, sqlAuth, e.user, e.password)) {
    error = gateway.GetLastErrorText();
    return false;
  }
  CTovikODBCRecordSet& db = gateway.RecordSet();
  const std::string script = SchemaScriptPath(programFolder_);
  // The up-to-date cases below leave this untouched and rely on a default-constructed Result
  // counting as success.
  platform::Result result;
  switch (AuditDatabaseSchema::Detect(db)) {
    case AuditSchemaState::Current:
    case AuditSchemaState::SecondVersion:
      break;
    case AuditSchemaState::FirstVersion:
      // A refusal returns false with error still empty, which FinishOk takes as a sign to show
      // nothing.
      if (!AskYesNo(kQuestionSecondVersion)) {
        gateway.Disconnect();
        return false;
      }
      result = AuditDatabaseSchema::UpgradeFirstVersion(db, script);
      break;
    case AuditSchemaState::WithoutTimeGap:
      if (!AskYesNo(kQuestionSecondVersion)) {
        gateway.Disconnect();
        return false;
      }
      result = AuditDatabaseSchema::AddTimeGapTable(db);
      break;
    // The script that creates the schema runs without a question; only upgrades ask.
    case AuditSchemaState::NotAuditDatabase:
      result = AuditDatabaseSchema::RunSchemaScript(db, script);
      break;
  }
  gateway.Disconnect();
  if (!result) {
    // A failure that brings no text of its own is reported as the missing script.
    error = result.error().empty() ? std::string(kMsgScriptMissing) : result.error();
    return false;
  }
  return true;
}

void CDatabaseModify::OnBnClickedOk() {
  if (busy_ || !ValidateEntries()) return;
  Entries e;
  e.server = Std(SelectedOrText(server_).trimmed());
  e.sqlAuthentication = sqlAuth_->isChecked();
  // Under Windows authentication user and password stay empty, so text left in the disabled fields
  // is neither used nor stored.
  if (e.sqlAuthentication) {
    e.user = Std(login_->text());
    e.password = Std(password_->text());
  }
  e.database = Std(SelectedOrText(database_));
  std::string writeError;
  if (!InfoFileWritable(writeError)) {
    Error(this, Q(writeError));
    return;
  }
  auto prepared = std::make_shared<bool>(false);
  auto error = std::make_shared<std::string>();
  RunOnWorker([this, e, prepared, error] { *prepared = PrepareAuditDatabase(e, *error); },
              [this, e, prepared, error] { FinishOk(*prepared, Q(*error), e); });
}

// Back on the GUI thread. Every failure leaves the dialog open with its entries, so the user can
// correct them and press OK again.
void CDatabaseModify::FinishOk(bool prepared, const QString& error, const Entries& e) {
  if (!prepared) {
    if (!error.isEmpty()) Error(this, error);
    return;
  }
  AuditDbInfoFile file(Std(fileServer_));
  // Filled by position, so the order must match the members of AuditDbConnection.
  const AuditDbConnection connection{e.server, e.database, e.user, e.password, e.sqlAuthentication ? "1" : "0"};
  if (!file.WriteAuditDbInfo(connection)) {
    Error(this, Q(file.GetErrorText()));
    return;
  }
  accept();
}
