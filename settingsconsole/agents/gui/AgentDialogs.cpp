/*
 * Holds four dialogs of the settings console: the agents' port, the service's log-on account, the
 * credentials row for a file server, and a file server's properties. Each one mostly moves values
 * between its controls and the code that decides: agentport for the port, servicelogon for the
 * account and the row. The properties dialog runs its own checks and then hands itself to the main
 * frame, which settles whether it may close. The credentials dialog opens the log-on dialog from
 * its link. A dialog whose step fails stays open, so the input can be corrected.
 */
#include "settingsconsole/agents/gui/AgentDialogs.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/ServerSideFiles.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/IcmpEcho.h"
#include "remoteadmin/TovikADManagement.h"
#include "settingsconsole/agents/HostProperties.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/DatabaseModify.h"
#include "settingsconsole/shell/ConsoleStartup.h"
#include "settingsconsole/shell/DbErrorWatch.h"
#include "settingsconsole/shell/HostAccess.h"
#include "settingsconsole/shell/ServerService.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

QLineEdit* Edit(QWidget* parent, int id, bool password = false, bool readOnly = false) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString("id%1").arg(id));
  if (password) edit->setEchoMode(QLineEdit::Password);
  edit->setReadOnly(readOnly);
  return edit;
}

QPushButton* Button(QWidget* parent, const QString& text, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // In a QDialog push buttons are auto-default, so Enter could press whichever one has the focus.
  // With this off, Enter goes to the button that a dialog marks as its default.
  button->setAutoDefault(false);
  return button;
}

void Say(QWidget* parent, const std::string& text, const QString& caption, MsgIcon icon = MsgIcon::kNone) {
  ShowMessageBox(parent, QString::fromStdString(text), caption, MsgButtons::kOk, icon);
}

}  // namespace

// ------------------------------------------------------------ Communication Port

CTovikDlgAgentPortSetting::CTovikDlgAgentPortSetting(QWidget* parent) : QDialog(parent) {
  setObjectName("CTovikDlgAgentPortSetting");
  setWindowTitle(agentport::kCaption);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Port Number :", this), 0, 0);
  port_ = Edit(this, 1419);
  // The validator lets digits and an empty field through but sets no upper limit. The text is
  // normalized when the field loses the focus, and ApplyAgentPort judges it on OK.
  port_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), port_));
  port_->installEventFilter(this);
  layout->addWidget(port_, 0, 1);
  auto* ok = Button(this, "OK", "IDOK");
  ok->setDefault(true);
  auto* cancel = Button(this, "Cancel", "IDCANCEL");
  layout->addWidget(ok, 1, 0);
  layout->addWidget(cancel, 1, 1);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgAgentPortSetting::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  std::string port = agentport::kDefaultPort;
  std::string stored;
  // The default stays in place both when the port cannot be read and when the stored text is
  // empty.
  if (agentport::ReadAgentCommunicationPort(stored) && !stored.empty()) port = stored;
  port_->setText(QString::fromStdString(port));

  // ApplyAgentPort reaches the console, the service and the firewall through these functions
  // alone, so replacing one changes what OK does without touching the rest.
  steps.showUpdateNotice = [] {
    if (IConsoleFrame* frame = ConsoleFrame()) frame->ShowAgentUpdateNotice(true, false);
  };
  // The stop request returns before the service stopped; the start waits for
  // the stop, or it would find the service still running and do nothing.
  steps.stopServer = [] {
    if (!StopServerService()) return false;
    return StopServiceAndWait(kServerServiceName) == 0;
  };
  steps.startServer = [] { return StartServiceAndWait(kServerServiceName) == 0; };
  steps.openFirewallPort = [](const std::string& name, long port) { OpenFirewallPort(name, port); };
  steps.message = [this](const std::string& text, bool error) {
    Say(this, text, agentport::kCaption, error ? MsgIcon::kError : MsgIcon::kInformation);
  };
}

bool CTovikDlgAgentPortSetting::eventFilter(QObject* watched, QEvent* event) {
  if (watched == port_ && event->type() == QEvent::FocusOut) {
    port_->setText(QString::fromStdString(agentport::NormalizePortText(port_->text().toStdString())));
  }
  // The event is passed on after the text is rewritten. Returning true would keep the focus change
  // from the edit itself.
  return QDialog::eventFilter(watched, event);
}

void CTovikDlgAgentPortSetting::OnOK() {
  CWaitCursor wait;
  // Any result other than Done leaves the dialog open with the text as entered.
  if (agentport::ApplyAgentPort(port_->text().toStdString(), steps) == agentport::PortApplyResult::Done) accept();
}

// ------------------------------------------------------------ Service Log On As

CSvcLogOnDlg::CSvcLogOnDlg(QWidget* parent) : CBannerDialog(parent) {
  setObjectName("CSvcLogOnDlg");
  setWindowTitle("Service Log On As");
  checks = servicelogon::DefaultChecks();
  // Placed by hand: the banner moves the controls down when it attaches.
  localSystem_ = new QRadioButton("Local System Account", this);
  localSystem_->setObjectName("id1525");
  // Without auto-exclusion both buttons can be off, which is the state left when the service's
  // account cannot be read. It also means that a click on a checked button would clear it, so the
  // click handlers set both buttons themselves.
  localSystem_->setAutoExclusive(false);
  localSystem_->setGeometry(12, 10, 300, 22);
  thisUser_ = new QRadioButton("This User:", this);
  thisUser_->setObjectName("id1526");
  thisUser_->setAutoExclusive(false);
  thisUser_->setGeometry(12, 36, 300, 22);
  (new QLabel("User Name:", this))->setGeometry(30, 66, 90, 22);
  user_ = Edit(this, 1510);
  user_->setGeometry(120, 66, 200, 24);
  browse_ = Button(this, "Browse", "id1357");
  browse_->setGeometry(326, 66, 70, 24);
  (new QLabel("Password:", this))->setGeometry(30, 96, 90, 22);
  password_ = Edit(this, 1404, true);
  password_->setGeometry(120, 96, 200, 24);
  auto* note = new QLabel("It is recommended to use admin user\u2019s credentials.", this);
  note->setGeometry(12, 128, 390, 20);
  auto* format = new QLabel(
      "Note: Enter User Name in \"Domain\\UserName\" format for domain users and \"Computer Name\\UserName or "
      ".\\UserName\" for local users.",
      this);
  format->setWordWrap(true);
  format->setGeometry(12, 150, 390, 40);
  auto* ok = Button(this, "OK", "IDOK");
  ok->setDefault(true);
  ok->setGeometry(236, 198, 80, 26);
  auto* cancel = Button(this, "Cancel", "IDCANCEL");
  cancel->setGeometry(322, 198, 80, 26);
  resize(414, 234);
  connect(browse_, &QPushButton::clicked, this, &CSvcLogOnDlg::OnBrowse);
  connect(localSystem_, &QRadioButton::clicked, this, &CSvcLogOnDlg::OnLocalSystem);
  connect(thisUser_, &QRadioButton::clicked, this, &CSvcLogOnDlg::OnThisUser);
  connect(ok, &QPushButton::clicked, this, &CSvcLogOnDlg::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ownerDialog_ = this;
  // This has to follow the placing of the last control: one added later would not be moved down
  // and would end up under the banner.
  InitBanner(&banner_, this);
  SetBannerText("Enter the credentials to run the service.");

  std::string account;
  // An empty account and LocalSystem in any case select the first button, while CORP\svc selects
  // the second and fills in the name. The password cannot be read back, so it starts empty and has
  // to be typed again, as CheckAccountInput refuses an empty one. If the read fails, neither
  // button is checked.
  if (servicelogon::ReadServiceAccount(account)) {
    if (!account.empty() && QString::fromStdString(account).compare("LocalSystem", Qt::CaseInsensitive) != 0) {
      OnThisUser();
      user_->setText(QString::fromStdString(account));
      password_->clear();
    } else {
      OnLocalSystem();
    }
  }
}

void CSvcLogOnDlg::OnLocalSystem() {
  // The entries are dropped, not just greyed out, so switching back to the other button starts
  // with empty fields.
  user_->clear();
  password_->clear();
  user_->setEnabled(false);
  password_->setEnabled(false);
  browse_->setEnabled(false);
  localSystem_->setChecked(true);
  thisUser_->setChecked(false);
}

// Leaves the texts alone, so the constructor can call it and fill in the account afterwards.
void CSvcLogOnDlg::OnThisUser() {
  user_->setEnabled(true);
  password_->setEnabled(true);
  browse_->setEnabled(true);
  localSystem_->setChecked(false);
  thisUser_->setChecked(true);
}

void CSvcLogOnDlg::OnBrowse() {
  CTovikADManagement directory;
  std::vector<std::string> names, paths;
  directory.BrowseUser(names, paths, this);
  for (size_t i = 0; i < names.size(); ++i) {
    // Each name overwrites the one before, so the last one picked stays in the field. The bound
    // test is needed because the list of paths may be shorter than the list of names.
    user_->setText(QString::fromStdString(servicelogon::BrowsedAccount(names[i], i < paths.size() ? paths[i] : "")));
  }
}

void CSvcLogOnDlg::OnOK() {
  servicelogon::LogOnOutcome outcome;
  {
    CWaitCursor wait;
    if (localSystem_->isChecked()) {
      outcome = servicelogon::ApplyLocalSystem();
    } else if (thisUser_->isChecked()) {
      outcome = servicelogon::ApplyThisUser(user_->text().toStdString(), password_->text().toStdString(), checks);
    } else {
      return;  // the service's account could not be read: nothing to apply
    }
  }
  // Message and close are independent. When the account was changed but the service did not start,
  // the user first sees both texts in one box and the dialog closes after it.
  if (!outcome.message.empty()) Say(this, outcome.message, windowTitle());
  if (outcome.close) accept();
}

// ------------------------------------------------------------ Database/ Service Credentials

namespace {
constexpr const char* kAgentSystemText =
    "Selected file server is install on selected agent system. Please uninistall from selected agent system.";
constexpr const char* kStoppedText =
    "Auditing for selected file server is stopped. Please add the file server to start auditing or to remove the "
    "agent.";
}  // namespace

CServiceConfgDlg::CServiceConfgDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CServiceConfgDlg");
  setWindowTitle("Database/ Service Credentials");
  auto* layout = new QVBoxLayout(this);
  auto* linkRow = new QHBoxLayout;
  linkRow->addWidget(new QLabel("Click on the link to change: ", this));
  auto* link = Button(this, "Service Logon Rights", "id1524");
  link->setFlat(true);
  link->setToolTip("Set service logon right.");
  linkRow->addWidget(link);
  layout->addLayout(linkRow);
  layout->addWidget(new QLabel("Select file server and click on Edit to change database credentials:", this));
  list_ = new QListWidget(this);
  list_->setObjectName("id1423");
  layout->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  auto* edit = Button(this, "Edit", "IDOK");
  edit->setDefault(true);
  auto* cancel = Button(this, "Cancel", "IDCANCEL");
  buttons->addWidget(edit);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(edit, &QPushButton::clicked, this, &CServiceConfgDlg::OnEdit);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(link, &QPushButton::clicked, this, &CServiceConfgDlg::OnLinkClicked);

  StringArray names, domains;
  // Without a frame the list of names stays empty, and no record can then count as a known server.
  if (IConsoleFrame* frame = ConsoleFrame()) frame->Store().GetHostNamesAndDomains(names, domains);
  DbErrorState state;
  // The row comes from the recorded database error. When that cannot be read the list stays empty,
  // and OnEdit does not get past its selection test.
  if (ReadDbErrorState(DbErrorStatePath(), state)) {
    row_ = servicelogon::ChooseServiceConfigRow(state.host, state.address, names);
    list_->addItem(QString::fromStdString(row_.text));
  }
}

void CServiceConfgDlg::OnEdit() {
  // An item can be the current one without being selected, so both are tested.
  if (list_->currentItem() == nullptr || !list_->currentItem()->isSelected()) {
    Say(this, "Pelase select file server in list.", windowTitle());
    return;
  }
  if (row_.agentSystemForm) {
    Say(this, kAgentSystemText, windowTitle());
    return;
  }
  const QString server = list_->currentItem()->text();
  if (!row_.knownServer) {
    Say(this, kStoppedText, windowTitle());
  } else if (!server.isEmpty()) {
    CDatabaseModify modify(this);
    modify.SetFileServer(server);
    // Cancelling the database dialog returns to the list and leaves the update notice as it is.
    if (modify.exec() != QDialog::Accepted) return;
  }
  if (IConsoleFrame* frame = ConsoleFrame()) frame->ShowAgentUpdateNotice(false, false);
  accept();
}

// Goes by row_, not by the selection: the list has at most one entry, so the link works without a
// click on it.
void CServiceConfgDlg::OnLinkClicked() {
  if (row_.agentSystemForm) {
    Say(this, kAgentSystemText, windowTitle());
  } else if (row_.knownServer) {
    CSvcLogOnDlg logOn(this);
    logOn.exec();
  } else {
    Say(this, kStoppedText, windowTitle());
  }
}

// ------------------------------------------------------------ File Server Properties

namespace {
constexpr const char* kPropertiesCaption = "File Server Properties";
}

CTovikDlgAgentMgtHostProperty::CTovikDlgAgentMgtHostProperty(QWidget* parent) : QDialog(parent) {
  setObjectName("CTovikDlgAgentMgtHostProperty");
  setWindowTitle(kPropertiesCaption);
  auto* layout = new QGridLayout(this);
  auto* top = new QLabel("Specify the credentials which will be used to logon to the following file server.", this);
  top->setWordWrap(true);
  layout->addWidget(top, 0, 0, 1, 3);
  server_ = Edit(this, 1405, false, true);
  domain_ = Edit(this, 1406, false, true);
  agentStatus_ = Edit(this, 1407, false, true);
  auditStatus_ = Edit(this, 1408, false, true);
  int row = 1;
  // The first entry spells out std::pair so that the type of the list can be deduced; the bare
  // braces after it are converted to that type.
  for (auto [label, edit] : {std::pair{"File Server: ", server_}, {"Domain/Workgroup: ", domain_},
                             {"Agent Status: ", agentStatus_}, {"Audit Status: ", auditStatus_}}) {
    layout->addWidget(new QLabel(label, this), row, 0);
    layout->addWidget(edit, row++, 1, 1, 2);
  }
  typeLabel_ = new QLabel("Connection Type:", this);
  typeLabel_->setObjectName("id1515");
  async_ = new QRadioButton("Async", this);
  async_->setObjectName("id1506");
  // The connection type and the choice of credentials are two pairs of buttons under one parent.
  // Auto-exclusion would join all four into one group, and choosing Sync would clear the
  // credentials button. The click handlers below keep each pair exclusive instead.
  async_->setAutoExclusive(false);
  sync_ = new QRadioButton("Sync", this);
  sync_->setObjectName("id1513");
  sync_->setAutoExclusive(false);
  sync_->setToolTip(
      "Asynchronous option cannot capture security details, you can capture these details \nby synchronous mode but "
      "this option have a negative impact on performance.");
  layout->addWidget(typeLabel_, row, 0);
  layout->addWidget(async_, row, 1);
  layout->addWidget(sync_, row++, 2);
  current_ = new QRadioButton("Use the current logon credentials.", this);
  current_->setObjectName("id1439");
  current_->setAutoExclusive(false);
  specified_ = new QRadioButton("Use the logon credentials specified below:", this);
  specified_->setObjectName("id1440");
  specified_->setAutoExclusive(false);
  layout->addWidget(current_, row++, 0, 1, 3);
  layout->addWidget(specified_, row++, 0, 1, 3);
  user_ = Edit(this, 1402);
  password_ = Edit(this, 1403, true);
  confirm_ = Edit(this, 1419, true);
  for (auto [label, edit] :
       {std::pair{"User Name: ", user_}, {"Password:", password_}, {"Confirm Password:", confirm_}}) {
    layout->addWidget(new QLabel(label, this), row, 0);
    layout->addWidget(edit, row++, 1, 1, 2);
  }
  ok_ = Button(this, "OK", "id1357");
  ok_->setDefault(true);
  auto* cancel = Button(this, "Cancel", "IDCANCEL");
  layout->addWidget(ok_, row, 1);
  layout->addWidget(cancel, row, 2);
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgAgentMgtHostProperty::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(current_, &QRadioButton::clicked, this, [this] {
    // The button is set again because a click on one that was already checked has just cleared it.
    current_->setChecked(true);
    specified_->setChecked(false);
    EnableCredentials(false);
  });
  connect(specified_, &QRadioButton::clicked, this, [this] {
    specified_->setChecked(true);
    current_->setChecked(false);
    EnableCredentials(true);
  });
  connect(async_, &QRadioButton::clicked, this, [this] {
    async_->setChecked(true);
    sync_->setChecked(false);
  });
  connect(sync_, &QRadioButton::clicked, this, [this] {
    sync_->setChecked(true);
    async_->setChecked(false);
  });
}

void CTovikDlgAgentMgtHostProperty::EnableCredentials(bool on) {
  for (QLineEdit* edit : {user_, password_, confirm_}) edit->setEnabled(on);
}

// Values of another dialog's type are ignored, but the controls are filled again from values_ in
// either case, which drops unsaved edits.
void CTovikDlgAgentMgtHostProperty::SetValues(const console::DialogValues& values) {
  if (const auto* host = std::get_if<console::HostPropertyDialogValues>(&values)) values_ = *host;
  FillControls();
}

console::DialogValues CTovikDlgAgentMgtHostProperty::GetValues() const {
  // Starts from the stored values, so the server, domain and status texts pass through unchanged.
  // Current credentials are returned as an empty user and password; FillControls reads an empty
  // user on a host of type 0 as that same choice. The connection type is 1 only for a filer set to
  // Sync.
  console::HostPropertyDialogValues values = values_;
  values.user = specified_->isChecked() ? user_->text().toStdString() : std::string();
  values.password = specified_->isChecked() ? password_->text().toStdString() : std::string();
  values.connectionType = hostType_ == 1 && sync_->isChecked() ? 1 : 0;
  return values;
}

void CTovikDlgAgentMgtHostProperty::FillControls() {
  server_->setText(QString::fromStdString(values_.server));
  domain_->setText(QString::fromStdString(values_.domain));
  agentStatus_->setText(QString::fromStdString(values_.agentStatus));
  auditStatus_->setText(QString::fromStdString(values_.auditStatus));
  user_->setText(QString::fromStdString(values_.user));
  password_->setText(QString::fromStdString(values_.password));
  confirm_->setText(QString::fromStdString(values_.password));
  IConsoleFrame* frame = ConsoleFrame();
  // The type is looked up once here and then used by GetValues and OnOK, so values must be set
  // before either is called. Without a frame it is -1, which OnOK tests like a host that is not a
  // filer.
  hostType_ = frame != nullptr ? frame->GetHostType(QString::fromStdString(values_.server)) : -1;
  const bool filer = hostType_ == 1;
  for (QWidget* w : std::initializer_list<QWidget*>{typeLabel_, async_, sync_}) w->setVisible(filer);
  if (filer) {
    current_->setEnabled(false);
    sync_->setChecked(values_.connectionType != 0);
    async_->setChecked(values_.connectionType == 0);
  }
  // Current credentials are preselected only for type 0 with no stored user. A filer without a
  // user therefore opens on the second button with empty fields, because its first button is
  // disabled.
  const bool useCurrent = hostType_ == 0 && values_.user.empty();
  current_->setChecked(useCurrent);
  specified_->setChecked(!useCurrent);
  EnableCredentials(!useCurrent);
}

// Goes from cheap to slow: the entered text, a ping, a test log-on, and last the frame, which gets
// the dialog itself. The first three apply to specified credentials only; with the current ones
// the dialog goes straight to the frame. The password is compared with its repetition but may be
// empty.
void CTovikDlgAgentMgtHostProperty::OnOK() {
  std::string user, password;
  if (specified_->isChecked()) {
    user = user_->text().toStdString();
    password = password_->text().toStdString();
    if (user.empty()) {
      Say(this, "Please enter user name.", kPropertiesCaption, MsgIcon::kInformation);
      return;
    }
    // A filer account must name the filer too: FILER1\admin passes and admin alone is refused.
    // Other hosts get no such test.
    if (hostType_ == 1 && user.find('\\') == std::string::npos) {
      Say(this, "Please use \"NetApp Filer Name\\User Name\" format.", kPropertiesCaption, MsgIcon::kInformation);
      return;
    }
    if (password != confirm_->text().toStdString()) {
      Say(this, "Password and Confirm Password are not same.", kPropertiesCaption, MsgIcon::kInformation);
      return;
    }
  }
  // Keeps a second click from starting the tests again while one is running. Each return between
  // here and the message to the frame has to enable the button again, or the dialog could not be
  // confirmed any more.
  ok_->setEnabled(false);
  if (specified_->isChecked()) {
    const std::string target = hostproperties::LogonTestTarget(values_.server);
    bool answered = false;
    {
      CWaitCursor wait;
      CIcmpEcho echo;
      answered = echo.Ping(target.c_str());
    }
    // A missing answer is not final, since a host may drop ICMP echo and still accept a log-on.
    // Yes goes on to the real test; any other answer returns to the dialog.
    if (!answered && ShowMessageBox(this, hostproperties::kUnavailableQuestion, kPropertiesCaption,
                                    MsgButtons::kYesNo, MsgIcon::kWarning) != MsgAnswer::kYes) {
      ok_->setEnabled(true);
      return;
    }
  }
  if (specified_->isChecked() && hostType_ == 1) {
    // A filer's account is tested with one ONTAPI call, as the agent will use it.
    CAgentManagement engine{AgentManagementTimings{}};
    engine.m_filerName = hostproperties::LogonTestTarget(values_.server);
    engine.m_filerUser = user;
    engine.m_filerPassword = password;
    bool logged = false;
    {
      CWaitCursor wait;
      logged = engine.TestFilerLogon();
    }
    if (!logged) {
      Say(this, engine.m_resultText, kPropertiesCaption, MsgIcon::kError);
      ok_->setEnabled(true);
      return;
    }
  }
  // For hosts that are not filers the account is proved by a write to the admin share, so it needs
  // write rights there and not just a valid password. On failure the text in error is shown as it
  // came back.
  if (specified_->isChecked() && hostType_ != 1) {
    std::string error;
    bool written = false;
    {
      CWaitCursor wait;
      written = TestAdminShareWrite(hostproperties::LogonTestTarget(values_.server), user, password, error);
    }
    if (!written) {
      Say(this, error, kPropertiesCaption, MsgIcon::kError);
      ok_->setEnabled(true);
      return;
    }
  }
  ok_->setEnabled(true);
  IConsoleFrame* frame = ConsoleFrame();
  // The cast to ISettingsDialog comes first because that base may lie at another address than the
  // dialog, and the integer carries no type to correct it later. The call gives its answer at
  // once, so the pointer is valid while it is used. Only the answer 1 closes the dialog; without a
  // frame, or with another answer, it stays open with its entries.
  if (frame != nullptr && SendUserMessage(frame->Window(), 20, 1357, reinterpret_cast<std::intptr_t>(
                                                                         static_cast<console::ISettingsDialog*>(this))) == 1) {
    accept();
  }
}
