/*
 * Lets the user choose the report database and has the parent window connect to it before the
 * dialog closes. LoadSettings has to be called before the first show, since OnInitDialog applies
 * the presets once. OnOK checks the entries into choice_ and sends the parent a message with a
 * pointer to the dialog. HandleConfigureDatabaseOk does the work for that message: it reconnects
 * on a worker thread, shows an error if there is one and returns the 1 that closes the dialog. The
 * time-outs go their own way through the connection properties dialog and are saved at once,
 * whether or not OK follows.
 */
#include "reportconsole/data/dialogs/TovikDatabaseSetting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/TovikDlgConnectionProp.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "gui/HelpPages.h"
#include "gui/UserMessage.h"
#include "mail/TovikBCGPButtonUrl.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/dialogs/DatabaseComboFill.h"
#include "reportconsole/data/dialogs/DatabaseListing.h"
#include "reportconsole/data/dialogs/DlgTovikServersList.h"
#include "reportconsole/data/dialogs/ReportDialogIds.h"

namespace {

constexpr int kHelpTopic = 117;
constexpr int kConnectionPropertiesCommand = 1025;

// Describes the time-out dialog as this console uses it. The defaults are text, 30 for the
// connection and 300 for queries, and apply when no stored time-outs can be read. The edit numbers
// 1055 and 1033 also occur in this file for user name and password, but here they belong to the
// separate dialog 313.
ConnectionPropResource ReportConnectionPropResource() {
  ConnectionPropResource resource;
  resource.dialogId = 313;
  resource.connectionEditId = 1055;
  resource.queryEditId = 1033;
  resource.connectionSpinId = 1089;
  resource.querySpinId = 1090;
  resource.resetButtonId = 1088;
  resource.defaultConnectionTimeout = QStringLiteral("30");
  resource.defaultQueryTimeout = QStringLiteral("300");
  return resource;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CTovikDatabaseSetting::CTovikDatabaseSetting(QWidget* parent)
    : CReportBannerDialog(parent, 350, QString::fromUtf8(kConfigureDatabaseCaption), 249, 200) {
  auto label = [&](const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    Place(l, x, y, w, 10);
  };
  auto* group = new QGroupBox(QString::fromUtf8(kConfigureDatabaseCaption), this);
  Place(group, 7, 4, 235, 150);
  label("Server : ", 16, 19, 48);
  server_ = new CXEditPrompt(this);
  server_->setObjectName("id1095");
  Place(server_, 66, 17, 146, 13);
  browse_ = new QPushButton(QStringLiteral("..."), this);
  browse_->setObjectName("id1029");
  browse_->setAutoDefault(false);
  Place(browse_, 216, 17, 20, 13);
  serverCombo_ = new QComboBox(this);
  serverCombo_->setObjectName("id1073");
  serverCombo_->setEditable(true);
  // The combo has the same rectangle as the server edit and starts hidden. OnOK and the database
  // list take the server from the edit, not from here.
  serverCombo_->hide();
  Place(serverCombo_, 66, 17, 146, 13);
  auto* logOn = new QGroupBox(QStringLiteral("Log on to the server"), this);
  Place(logOn, 14, 34, 221, 88);
  windowsAuth_ = new QRadioButton(QStringLiteral("Windows Authentication"), this);
  windowsAuth_->setObjectName("id1074");
  Place(windowsAuth_, 24, 47, 150, 10);
  sqlAuth_ = new QRadioButton(QStringLiteral("SQL Authentication"), this);
  sqlAuth_->setObjectName("id1075");
  Place(sqlAuth_, 24, 61, 150, 10);
  label("User Name : ", 34, 80, 52);
  user_ = new QLineEdit(this);
  user_->setObjectName("id1055");
  Place(user_, 90, 78, 136, 13);
  label("Password : ", 34, 99, 52);
  password_ = new QLineEdit(this);
  password_->setObjectName("id1033");
  password_->setEchoMode(QLineEdit::Password);
  Place(password_, 90, 97, 136, 13);
  label("Database : ", 16, 133, 48);
  database_ = new CTTComboBox(this, kReportComboDropDownEvent);
  database_->setObjectName("id1076");
  database_->setEditable(true);
  // A name confirmed with Enter is put in at its sorted place, which fits the sorting in
  // OnDatabaseDropDown.
  database_->setInsertPolicy(QComboBox::InsertAlphabetically);
  Place(database_, 66, 131, 146, 13);
  info_ = new QToolButton(this);
  info_->setObjectName("id1092");
  info_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  info_->setToolTip(QStringLiteral("Please select the database configured in settings cansole."));
  Place(info_, 216, 131, 13, 13);
  connectionLink_ = new CTovikBCGPButtonUrl(QStringLiteral("Change Connection Properties"), this);
  connectionLink_->setObjectName("id1025");
  // A click on the link reaches this dialog as kLinkCommandEvent, which event() answers by opening
  // the connection properties.
  connectionLink_->SetOwner(this, kConnectionPropertiesCommand);
  Place(connectionLink_, 12, 160, 120, 12);
  showAtStartup_ = new QCheckBox(QStringLiteral("Show at startup"), this);
  showAtStartup_->setObjectName("id1021");
  Place(showAtStartup_, 150, 161, 90, 10);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName("id1077");
  ok_->setDefault(true);
  Place(ok_, 82, 180, 50, 14);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName("IDCANCEL");
  cancel_->setAutoDefault(false);
  Place(cancel_, 137, 180, 50, 14);
  help_ = new QPushButton(QStringLiteral("Help"), this);
  help_->setObjectName("id1078");
  help_->setAutoDefault(false);
  Place(help_, 192, 180, 50, 14);
  // The boxes go beneath the controls in the stacking order, so that they neither cover the edits
  // nor take their clicks.
  group->lower();
  logOn->lower();

  // clicked is sent for the user's clicks and not for setChecked, so ApplyPresets can set the
  // buttons without OnWindowsAuthentication clearing the login it fills in.
  connect(windowsAuth_, &QRadioButton::clicked, this, &CTovikDatabaseSetting::OnWindowsAuthentication);
  connect(sqlAuth_, &QRadioButton::clicked, this, &CTovikDatabaseSetting::OnSqlAuthentication);
  connect(server_, &QLineEdit::textChanged, this, &CTovikDatabaseSetting::OnServerTextChange);
  connect(serverCombo_, &QComboBox::currentIndexChanged, this, &CTovikDatabaseSetting::OnServerComboSelChange);
  connect(serverCombo_, &QComboBox::editTextChanged, this, &CTovikDatabaseSetting::OnServerTextChange);
  connect(browse_, &QPushButton::clicked, this, &CTovikDatabaseSetting::OnBrowseServers);
  connect(info_, &QToolButton::clicked, this, &CTovikDatabaseSetting::OnDatabaseInfo);
  connect(ok_, &QPushButton::clicked, this, &CTovikDatabaseSetting::OnOK);
  connect(cancel_, &QPushButton::clicked, this, &CTovikDatabaseSetting::reject);
  connect(help_, &QPushButton::clicked, this, &CTovikDatabaseSetting::OnHelpButton);
  SetBanner(style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Please select the database to view report"));
}

void CTovikDatabaseSetting::LoadSettings(const std::vector<std::string>& settings) {
  // Presets from an earlier call are replaced as a whole. A list of fewer than six values leaves
  // hasPresets_ false, and the dialog opens with its defaults.
  hasPresets_ = PresetsFromSettings(settings, presets_);
}

void CTovikDatabaseSetting::showEvent(QShowEvent* event) {
  OnInitDialog();
  CReportBannerDialog::showEvent(event);
}

void CTovikDatabaseSetting::OnInitDialog() {
  // A dialog that is hidden and shown again keeps its entries instead of returning to the presets.
  if (initialised_) return;
  initialised_ = true;
  windowsAuth_->setChecked(true);
  user_->setEnabled(false);
  password_->setEnabled(false);
  database_->setEnabled(false);
  server_->SetPromptColor(QColor(192, 192, 192));
  server_->SetPromptText(QString::fromUtf8(kEnterSqlServerPrompt));
  // The prompt and the database text are put in only where a field is empty, so text set before
  // the first show stays.
  if (server_->text().isEmpty()) server_->ShowPromptText();
  if (database_->currentText().isEmpty()) database_->setEditText(QString::fromUtf8(kSelectDatabaseText));
  // Comes last because the presets overrule the defaults above. With an empty server name none of
  // them is applied, not even the start-up tick.
  if (hasPresets_ && !presets_.server.empty()) ApplyPresets();
}

void CTovikDatabaseSetting::ApplyPresets() {
  // The defaults disabled this combo; with a preset server it can be used at once.
  database_->setEnabled(true);
  server_->SetWindowText(Q(presets_.server));
  database_->setEditText(Q(presets_.database));
  // With Windows authentication the defaults already fit. For an SQL login named "reader" the
  // edits are enabled and the name filled in, while the password stays empty because the presets
  // never hold one, so the user types it.
  if (presets_.sqlAuthentication != 0) {
    user_->setEnabled(true);
    password_->setEnabled(true);
    sqlAuth_->setChecked(true);
    windowsAuth_->setChecked(false);
    user_->setText(Q(presets_.userName));
  }
  showAtStartup_->setChecked(presets_.showAtStartup != 0);
}

// Returning true marks the two custom events as handled; everything else goes on to the base
// class.
bool CTovikDatabaseSetting::event(QEvent* e) {
  if (e->type() == kReportComboDropDownEvent) {
    OnDatabaseDropDown();
    return true;
  }
  if (e->type() == kLinkCommandEvent) {
    OnChangeConnectionProperties();
    return true;
  }
  return CReportBannerDialog::event(e);
}

void CTovikDatabaseSetting::OnWindowsAuthentication() {
  // A login typed for SQL authentication is dropped, so that switching back later starts with
  // empty fields.
  user_->clear();
  password_->clear();
  user_->setEnabled(false);
  password_->setEnabled(false);
}

// The text is left alone, so a click on the choice that is already active does not lose a typed
// login.
void CTovikDatabaseSetting::OnSqlAuthentication() {
  user_->setEnabled(true);
  password_->setEnabled(true);
}

void CTovikDatabaseSetting::OnServerTextChange() {
  const QString text = server_->text();
  // The prompt leaves the combo's state as it is. When the user deletes a server name, the empty
  // text disables the combo, and the prompt shown afterwards keeps it disabled.
  if (text == QString::fromUtf8(kEnterSqlServerPrompt)) return;
  database_->setEnabled(!text.isEmpty());
}

void CTovikDatabaseSetting::OnServerComboSelChange() {
  database_->setEnabled(true);
  // The names in the list came from the server selected before, so both list and text start again.
  database_->clear();
  database_->setEditText(QString::fromUtf8(kSelectDatabaseText));
}

void CTovikDatabaseSetting::OnServerComboDropDown() {
  const QString text = serverCombo_->currentText();
  serverCombo_->clear();
  std::vector<std::string> names;
  std::string error;
  bool listed = false;
  RunBusy([&] { listed = ListDialogServers(names, error); });
  if (!listed) {
    Prompter().Show(error, kConfigureDatabaseCaption, DialogPrompter::Icon::kError);
    serverCombo_->hidePopup();
    return;
  }
  for (const std::string& name : names) serverCombo_->addItem(Q(name));
  serverCombo_->setEditText(text);
}

void CTovikDatabaseSetting::OnDatabaseDropDown() {
  DatabaseComboSource source;
  source.serverText = server_->text();
  source.windowsAuthentication = windowsAuth_->isChecked();
  source.userName = user_->text();
  source.password = password_->text();
  source.serverRequired = false;
  // When the list could not be filled, the sorting below is left out.
  if (!FillDatabaseCombo(this, database_, source)) return;
  // The list is sorted; the text stays.
  const QString text = database_->currentText();
  // Sorting moves the entries and the next line clears the edit field, hence the saved text. With
  // the entries Sales and Archive and the typed text "Sal", the list becomes Archive, Sales and
  // the field shows "Sal" again.
  database_->model()->sort(0);
  // No entry counts as selected, so picking any of them afterwards is a change of index.
  database_->setCurrentIndex(-1);
  database_->setEditText(text);
}

void CTovikDatabaseSetting::OnBrowseServers() {
  const QString chosen = PickReportServer(this, server_->text());
  // Nothing was picked, so the server and the database list stay as they are.
  if (chosen.isEmpty()) return;
  server_->SetWindowText(chosen);
  // The list belongs to the previous server; the user has to choose a database anew.
  database_->clear();
  database_->setEditText(QString::fromUtf8(kSelectDatabaseText));
}

void CTovikDatabaseSetting::OnDatabaseInfo() {
  // Replaces the tip set in the constructor. It is shown at once, just below the button, without
  // waiting for the mouse to rest there.
  info_->setToolTip(QString::fromUtf8(kDatabaseInfoTip));
  QToolTip::showText(info_->mapToGlobal(QPoint(0, info_->height())), info_->toolTip(), info_);
}

void CTovikDatabaseSetting::OnHelpButton() {
  // The topic number gives the page name, 117.html, which is looked up from the program's folder.
  // An empty result means there is no such page.
  const std::string page = FindHelpPage(platform::paths::ExecutableFolder(), std::to_string(kHelpTopic) + ".html");
  if (page.empty()) {
    Prompter().Show(kMsgRequiredComponentMissing, kConfigureDatabaseCaption, DialogPrompter::Icon::kInformation);
    return;
  }
  ShowHelpPage(this, QString::fromStdString(page), QString::fromUtf8(kConfigureDatabaseCaption));
}

int CTovikDatabaseSetting::OnChangeConnectionProperties() {
  CTovikDlgConnectionProp properties(this, ReportConnectionPropResource());
  std::string connection;
  std::string query;
  // If the stored values cannot be read, the dialog shows the defaults of its resource.
  if (ReadConnectionTimeouts(connection, query)) properties.SetTimeouts(Q(connection), Q(query));
  // Leaving with anything but OK changes neither the file nor the connection.
  if (properties.exec() != kIdOk) return 0;
  QString newConnection;
  QString newQuery;
  properties.GetTimeouts(newConnection, newQuery);
  std::string error;
  // FrameDatabase supplies the main window's access object. ApplyConnectionTimeouts accepts a null
  // pointer there and then only saves the values for the next connection.
  if (!ApplyConnectionTimeouts(FrameDatabase(), newConnection.toStdString(), newQuery.toStdString(), error)) {
    Prompter().Show(error, kConfigureDatabaseCaption, DialogPrompter::Icon::kError);
    return 0;
  }
  return 1;
}

void CTovikDatabaseSetting::OnOK() {
  // While the parent reconnects, RunBusy handles events inside this very call, so a second OK
  // could arrive before the first is finished.
  if (Busy()) return;
  DatabaseSettingEntries e;
  e.serverText = server_->text().toStdString();
  e.databaseText = database_->currentText().toStdString();
  e.windowsAuthentication = windowsAuth_->isChecked();
  e.userName = user_->text().toStdString();
  e.password = password_->text().toStdString();
  e.showAtStartup = showAtStartup_->isChecked();
  // The result goes into the member and not a local, because HandleConfigureDatabaseOk fetches it
  // through Choice(). After a failed check it holds defaults only.
  const std::string message = CheckDatabaseSetting(e, choice_);
  if (!message.empty()) {
    Prompter().Show(message, kConfigureDatabaseCaption, DialogPrompter::Icon::kInformation);
    return;
  }
  // The call waits for the answer, so the pointer to this dialog stays valid throughout. With any
  // answer but 1 the dialog stays open and the user can correct the entries; the error text has
  // been shown by the handler by then.
  if (SendUserMessage(parentWidget(), kReportSettingsMessage, kConfigureDatabaseOkId,
                      reinterpret_cast<std::intptr_t>(this)) == 1) {
    done(1);
  }
}

int HandleConfigureDatabaseOk(CTovikDatabaseSetting* dialog, DBManupulation& db) {
  std::string error;
  int result = 0;
  // The worker gets its own copy of the choice and does not read the dialog's member.
  const ReportDbChoice choice = dialog->Choice();
  // db is closed and opened again on the worker thread while the GUI thread still handles events,
  // so GUI code must not use db until RunBusy returns.
  dialog->RunBusy([&] { result = ApplyReportDbChoice(db, choice, error); });
  // Shown after RunBusy, when the dialog is enabled again and the wait cursor is gone.
  if (result != 1) dialog->Prompter().Show(error, kConfigureDatabaseCaption, DialogPrompter::Icon::kError);
  return result;
}
