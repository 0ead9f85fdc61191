/*
 * Builds the connection controls and keeps them consistent while the user picks a server, an
 * authentication and a database. Button clicks arrive as signals, while the link and the opening
 * of the database list arrive as custom events in event(). Filling the list takes three steps: the
 * inputs are read from the widgets, the names are fetched through the sheet's RunBusy, and a
 * returned function puts the result into the widgets. The text in the database box is saved and
 * restored around each change to its items, since Qt changes it along with them.
 */
#include "dbwizard/ConnectionPageBase.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <vector>

#include "auditdb/SQLInfoEnumerator.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"
#include "dbwizard/WizardInputChecks.h"
#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/TovikServersList.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "mail/TovikBCGPButtonUrl.h"

namespace {

constexpr int kLinkId = 102;

QString Id(int id) { return QStringLiteral("id%1").arg(id); }

}  // namespace

// Neither authentication is selected here and no stored values are loaded; ResetConnectionControls
// does both. Each object name is "id" plus the control's number, so 102 becomes "id102".
ConnectionPageBase::ConnectionPageBase(CTovikPropertySheetCommonHandler* sheet, const ConnectionPageIds& ids)
    : WizardPageBase(sheet, ids.dialog, "Connect to Server", kConnectionInstruction), ids_(ids) {
  grid_ = new QGridLayout();
  Body()->addLayout(grid_);

  // nextRow_ moves on only with the last widget of a row. The rows are server 0, the two
  // authentications 1 and 2, login 3, password 4 and database 5, so NextGridRow() gives a derived
  // page 6.
  grid_->addWidget(new QLabel("Server:", this), nextRow_, 0);
  server_ = new CXEditPrompt(this);
  server_->setObjectName(Id(ids.server));
  server_->SetPromptText(kServerPrompt);
  grid_->addWidget(server_, nextRow_, 1);
  browse_ = new QPushButton("Browse", this);
  browse_->setObjectName(Id(ids.browse));
  grid_->addWidget(browse_, nextRow_++, 2);

  windowsAuth_ = new QRadioButton("Use Windows Authentication", this);
  windowsAuth_->setObjectName(Id(ids.windowsAuth));
  grid_->addWidget(windowsAuth_, nextRow_++, 0, 1, 3);
  sqlAuth_ = new QRadioButton("Use Microsoft SQL Server Authentication", this);
  sqlAuth_->setObjectName(Id(ids.sqlAuth));
  grid_->addWidget(sqlAuth_, nextRow_++, 0, 1, 3);

  auto* loginLabel = new QLabel("Login:", this);
  loginLabel->setContentsMargins(20, 0, 0, 0);
  grid_->addWidget(loginLabel, nextRow_, 0);
  login_ = new QLineEdit(this);
  login_->setObjectName(Id(ids.login));
  grid_->addWidget(login_, nextRow_++, 1);
  auto* passwordLabel = new QLabel("Password:", this);
  passwordLabel->setContentsMargins(20, 0, 0, 0);
  grid_->addWidget(passwordLabel, nextRow_, 0);
  password_ = new QLineEdit(this);
  password_->setObjectName(Id(ids.password));
  password_->setEchoMode(QLineEdit::Password);
  grid_->addWidget(password_, nextRow_++, 1);

  grid_->addWidget(new QLabel("Database:", this), nextRow_, 0);
  databases_ = new CTTComboBox(this);
  databases_->setObjectName("id1002");
  databases_->setEditable(true);
  // Enter in the box must not add the typed name as an item; the items come from the server's
  // list.
  databases_->setInsertPolicy(QComboBox::NoInsert);
  databases_->SetDropDownNotice(kComboDropDownEvent);
  grid_->addWidget(databases_, nextRow_++, 1);
  grid_->setColumnStretch(1, 1);

  // clicked is emitted for the user's clicks but not for setChecked, so code that changes the
  // selection must call the handler itself, as SelectWindowsAuthentication does.
  connect(windowsAuth_, &QRadioButton::clicked, this, &ConnectionPageBase::OnWindowsAuth);
  connect(sqlAuth_, &QRadioButton::clicked, this, &ConnectionPageBase::OnSqlAuth);
  connect(browse_, &QPushButton::clicked, this, &ConnectionPageBase::OnBrowse);
}

// A second call does nothing, so a page may call this each time it opens without getting two
// links.
void ConnectionPageBase::AddConnectionLink() {
  if (link_ != nullptr) return;
  Body()->addStretch(1);
  link_ = new CTovikBCGPButtonUrl("Change Connection Properties", this);
  link_->setObjectName(Id(kLinkId));
  link_->SetOwner(this, 0);
  link_->SetEnterNotifies(false);
  Body()->addWidget(link_, 0, Qt::AlignRight | Qt::AlignBottom);
}

bool ConnectionPageBase::event(QEvent* e) {
  // Returning true ends the handling of both custom events here; everything else must reach the
  // base class.
  if (e->type() == kLinkCommandEvent) {
    // Passed on to the sheet as it came.
    Sheet()->OnChangeConnectionProperties();
    return true;
  }
  if (e->type() == kComboDropDownEvent) {
    OnDatabaseListDropDown();
    return true;
  }
  return WizardPageBase::event(e);
}

// Anything but a checked Windows button counts as SQL authentication, also when neither button is
// checked.
int ConnectionPageBase::Authentication() const { return windowsAuth_->isChecked() ? 0 : 1; }

void ConnectionPageBase::SelectWindowsAuthentication() {
  windowsAuth_->setChecked(true);
  sqlAuth_->setChecked(false);
  OnWindowsAuth();
}

// Emptying the boxes as well as disabling them means that a return to SQL authentication starts
// without the earlier login and password.
void ConnectionPageBase::OnWindowsAuth() {
  login_->clear();
  password_->clear();
  login_->setEnabled(false);
  password_->setEnabled(false);
}

void ConnectionPageBase::OnSqlAuth() {
  windowsAuth_->setChecked(false);
  login_->setEnabled(true);
  password_->setEnabled(true);
}

// The placeholder is only edit text here, not an item, so the list itself stays empty.
void ConnectionPageBase::SetListToPlaceholder() {
  databases_->clear();
  databases_->setEditText(kSelectDatabaseItem);
}

bool ConnectionPageBase::ResetConnectionControls() {
  // The placeholder goes in first, so it remains when nothing is stored; a stored database name
  // then replaces it.
  SetListToPlaceholder();
  AuditDbConnection stored;
  const bool found = Sheet()->ReadConnection(stored);
  if (found) {
    server_->SetWindowText(Q(stored.server));
    databases_->setEditText(Q(stored.database));
  } else {
    server_->ShowPromptText();
  }
  SelectWindowsAuthentication();
  return found;
}

void ConnectionPageBase::OnBrowse() {
  setCursor(Qt::WaitCursor);
  CTovikServersList dialog(this);
  dialog.SetCurrentServer(server_->GetWindowText());
  dialog.exec();
  const QString chosen = dialog.GetSelectedServer();
  // An empty choice leaves the server and the database as they were. A new server discards the
  // listed names, which belonged to the previous one.
  if (!chosen.isEmpty()) {
    server_->SetWindowText(chosen);
    SetListToPlaceholder();
  }
  unsetCursor();
}

// The queued call runs from the event loop, after the current handler has returned.
void ConnectionPageBase::ClosePopupSoon() {
  // The notice comes before the list opens: close it once it is open.
  QMetaObject::invokeMethod(databases_, &QComboBox::hidePopup, Qt::QueuedConnection);
}

void ConnectionPageBase::OnDatabaseListDropDown() {
  // A drop-down during running work is ignored, so two listings can't overlap and the items stay
  // untouched.
  if (Sheet()->IsBusy()) return;
  // clear() also empties the edit text, so what the user typed is kept and put back.
  const QString remembered = databases_->currentText();
  databases_->clear();
  databases_->setEditText(remembered);

  const std::string server = S(server_->GetWindowText());
  // The flag is the reverse of Authentication(): 1 means Windows, 0 means SQL. With Windows the
  // login and password stay empty.
  const int windows = Authentication() == 0 ? 1 : 0;
  std::string login, password;
  if (windows == 0) {
    login = S(login_->text());
    password = S(password_->text());
    if (login.empty()) {
      ClosePopupSoon();
      databases_->addItem(QString());
      // The first item added to an empty combo box becomes current and overwrites the edit text,
      // so the text is set after addItem.
      databases_->setEditText(remembered);
      ShowError(kMsgEnterLoginName);
      return;
    }
  }
  if (server.empty()) {
    if (ids_.closeListWhenFilled) ClosePopupSoon();
    ShowInformation(ids_.serverMissing);
    databases_->addItem(kSelectDatabaseItem);
    return;
  }

  CTovikSettingsIntermediate* access = &Sheet()->GetAccess();
  const int timeout = WizardInputChecks::TimeoutSeconds(Sheet()->GetConnectionTimeout());
  // Everything the work needs from the widgets is captured by value beforehand, and the work
  // itself touches no widget. All changes to the page wait for the function it returns.
  Sheet()->RunBusy([this, access, server, windows, login, password, timeout]() -> std::function<void()> {
    std::vector<std::string> names;
    std::string error;
    bool listed = access->ListDatabases(server, windows, login, password, &names);
    // When the settings access can't list the databases, the server is asked directly. Names left
    // from the failed attempt are dropped first, and the error shown is that of the second
    // attempt.
    if (!listed) {
      names.clear();
      CSQLInfoEnumerator enumerator;
      listed = enumerator.GetDatabaseList(server, login, password, windows, timeout, &names);
      if (!listed) error = enumerator.GetLastErrorText();
    }
    // The result is copied because the locals of the work are gone by the time this function runs.
    return [this, listed, names, error] {
      if (!listed) {
        if (ids_.closeListWhenFilled) databases_->hidePopup();
        ShowError(Q(error));
        databases_->setEditText(kSelectDatabaseItem);
        databases_->addItem(kSelectDatabaseItem);
        return;
      }
      // Read again at this point, because adding the first name would otherwise replace the text
      // in the box.
      const QString text = databases_->currentText();
      for (const std::string& name : names) databases_->addItem(Q(name));
      databases_->setEditText(text);
      databases_->lineEdit()->selectAll();
      // The list could not open empty while the page waited: it opens now
      // with its items, without a new notice (on both pages, so the arrow
      // always shows the databases).
      databases_->hidePopup();
      databases_->QComboBox::showPopup();
    };
  });
}
