/*
 * Asks for the server that will run the agent for a NetApp filer and proves that it can be used
 * before the wizard moves on. Next checks the input, validates the server and log-on, tests
 * writing to the admin share and, if ticked, changes the server's settings. Only after all of that
 * are the values stored in the sheet, so a refusal leaves the previous agent server in place. The
 * remote work goes through a shared set of replaceable functions. For other host types the page
 * just clears the agent fields and lets the wizard pass.
 */
#include "settingsconsole/agents/gui/NetAgentPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>

#include "common/StringListNoCase.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"
#include "remoteadmin/TovikADManagement.h"
#include "settingsconsole/agents/gui/AgentStatusPage.h"
#include "settingsconsole/agents/AgentServerChoice.h"
#include "settingsconsole/agents/AgentSystemServices.h"
#include "settingsconsole/shell/HostAccess.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

namespace {

constexpr const char* kCaption = "NetApp Agent Information";
constexpr const char* kConnectionTip =
    "Asynchronous option cannot capture security details, you can capture these details \nby synchronous mode but "
    "this option have a negative impact on performance.";
constexpr const char* kSettingsTip =
    "Following settings need to be changed on agent system to connect with the NetApp filer:-\n1. Network access: Do "
    "not allow anonymous enumeration of SAM accounts and shares:- Disable\n2. Network access: Let Everyone "
    "permissions apply to anonymous users:- Enable\n3. Network access: Restrict anonymous access to Named Pipes and "
    "Shares:- Disable\n4. Network access: Shares that can be accessed anonymously:- add NTAPVSRQ.";

std::string Text(const QLineEdit* edit) { return platform::text::TrimWhite(edit->text().toStdString()); }

// Turns "\\srv" into "srv" by skipping the leading backslashes only; a text made up of nothing
// else becomes empty.
std::string WithoutBackslashes(const std::string& unc) {
  size_t i = 0;
  while (i < unc.size() && unc[i] == '\\') ++i;
  return unc.substr(i);
}

struct CWaitCursorScope {
  CWaitCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CWaitCursorScope() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Builds the set on first use and returns a reference to the one static object, so a function
// replaced by a caller applies to every page from then on.
CNetAgentPage::Services& CNetAgentPage::DefaultServices() {
  static Services services = [] {
    Services s;
    s.validateAgentServer = [](std::string& error, const std::string& host, const std::string& domain,
                               const std::string& user, const std::string& password) {
      return ValidateAgentServer(error, nullptr, host, domain, user, password);
    };
    s.testAdminShareWrite = [](const std::string& host, const std::string& user, const std::string& password,
                               std::string& error) { return TestAdminShareWrite(host, user, password, error); };
    s.agentSystemServices = [] { return std::make_unique<CAgentSystemServices>(); };
    s.openHost = [](const std::string& host) { return OpenRemoteHost(host); };
    s.resolveHostName = [](const std::string& name) { return CTovikADManagement().ResolveHostName(name); };
    return s;
  }();
  return services;
}

CNetAgentPage::CNetAgentPage(CProSheetAgentInstall& sheet) : CAgentWizardPage(sheet) {
  setObjectName("CNetAgentPage");
  setWindowTitle(kCaption);
  auto* grid = new QGridLayout(this);
  auto* intro = new QLabel("This agent server will collect changes from the NetApp filer.", this);
  intro->setObjectName("id1512");
  grid->addWidget(intro, 0, 0, 1, 3);
  grid->addWidget(new QLabel("Server Name/IP: ", this), 1, 0);
  server_ = new QLineEdit(this);
  server_->setObjectName("id1419");
  grid->addWidget(server_, 1, 1, 1, 2);
  grid->addWidget(new QLabel("User Name:", this), 2, 0);
  user_ = new QLineEdit(this);
  user_->setObjectName("id1510");
  grid->addWidget(user_, 2, 1, 1, 2);
  grid->addWidget(new QLabel("Password:", this), 3, 0);
  password_ = new QLineEdit(this);
  password_->setObjectName("id1404");
  password_->setEchoMode(QLineEdit::Password);
  grid->addWidget(password_, 3, 1, 1, 2);
  grid->addWidget(new QLabel("Connection Type:", this), 4, 0);
  async_ = new QRadioButton("Asynchronous", this);
  async_->setObjectName("id1506");
  sync_ = new QRadioButton("Synchronous", this);
  sync_->setObjectName("id1513");
  grid->addWidget(async_, 4, 1);
  grid->addWidget(sync_, 4, 2);
  auto* connectionHelp = new QToolButton(this);
  connectionHelp->setObjectName("id1435");
  connectionHelp->setAutoRaise(true);
  connectionHelp->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  connectionHelp->setToolTip(kConnectionTip);
  grid->addWidget(connectionHelp, 4, 3);
  auto* note = new QLabel(QString::fromUtf8("Note: * Use \u201CDomain\\UserName\u201D format for User Name.\n* Agent "
                                            "Server system is used to install file server agent."),
                          this);
  note->setObjectName("id1428");
  grid->addWidget(note, 5, 0, 1, 3);
  autoChange_ = new QCheckBox("Automatically change required agent server settings", this);
  autoChange_->setObjectName("id1526");
  grid->addWidget(autoChange_, 6, 0, 1, 3);
  auto* settingsHelp = new QToolButton(this);
  settingsHelp->setObjectName("id1436");
  settingsHelp->setAutoRaise(true);
  settingsHelp->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  settingsHelp->setToolTip(kSettingsTip);
  grid->addWidget(settingsHelp, 6, 3);
  connect(connectionHelp, &QToolButton::clicked, this, &CNetAgentPage::OnHelpButton);
  connect(settingsHelp, &QToolButton::clicked, this, &CNetAgentPage::OnHelpButton);
}

void CNetAgentPage::initializePage() {
  // QWizard calls this each time the page is entered with Next. The flag limits the defaults to
  // the first time, so the user's choices survive going back and forth.
  if (initialised_) return;
  initialised_ = true;
  server_->setMaxLength(100);
  user_->setMaxLength(100);
  password_->setMaxLength(50);
  async_->setChecked(true);
  autoChange_->setChecked(true);
}

void CNetAgentPage::OnSetActive() { sheet_.SetWizButtons(CProSheetAgentInstall::kWizBack | CProSheetAgentInstall::kWizNext); }

void CNetAgentPage::OnHelpButton() {
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  // The page passes its own address as the last argument of the message. Without a frame there is
  // no receiver and the button does nothing.
  SendUserMessage(frame->Window(), CProSheetAgentInstall::kHelpMessage, kHelpTopic, reinterpret_cast<std::intptr_t>(this));
}

bool CNetAgentPage::OnQueryCancel() {
  return ShowMessageBox(this, kMsgCancelWizard, kCaption, MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes;
}

bool CNetAgentPage::validatePage() { return OnWizardNext(); }

// Common way out for a refused Next: shows the text if there is one, lets Next work again and
// returns false. A refusal that left m_bBusy set would make every later Next fail without a
// message.
bool CNetAgentPage::Keep(const std::string& text, bool error) {
  if (!text.empty()) {
    ShowMessageBox(this, QString::fromStdString(text), kCaption, MsgButtons::kOk,
                   error ? MsgIcon::kError : MsgIcon::kInformation);
  }
  m_bBusy = 0;
  return false;
}

bool CNetAgentPage::OnWizardNext() {
  // Clears what an earlier pass with a filer may have stored, so no agent server or log-on is
  // carried along for a host type that has none.
  if (sheet_.m_nHostType != kHostTypeFiler) {
    sheet_.m_strAgentServer.clear();
    sheet_.m_strAgentUser.clear();
    sheet_.m_strAgentPassword.clear();
    return true;
  }
  // The message boxes below run their own event loop, so Next can arrive again while the first
  // call is still at work. The second call is refused quietly.
  if (m_bBusy != 0) return false;
  CWaitCursorScope wait;
  m_bBusy = 1;
  Services& services = DefaultServices();
  const std::string agent = Text(server_);
  const std::string user = Text(user_);
  const std::string password = Text(password_);
  const std::string refusal = CheckAgentPageInput(agent, user);
  if (!refusal.empty()) return Keep(refusal, false);
  // "CORP\admin" gives "CORP". Without a backslash, find returns npos and the whole user text is
  // taken as the domain.
  const std::string domain = user.substr(0, user.find('\\'));

  std::string error;
  if (!services.validateAgentServer(error, agent, domain, user, password)) {
    // A refusal without its own text still keeps the page.
    return Keep(error.empty() ? kAgentServerCheckFailed : error, true);
  }
  error.clear();
  // The error is cleared first so that text from the previous check cannot show up here. An empty
  // error still keeps the page, only without a message.
  if (!services.testAdminShareWrite(agent, user, password, error)) return Keep(error, true);

  const std::string unc = AgentServerUnc(agent);
  if (autoChange_->isChecked()) {
    m_strAgentServerUnc = unc;
    std::unique_ptr<CAgentSystemServices> system = services.agentSystemServices();
    system->m_strAgentServerUnc = unc;
    // The host is opened by its bare name, while the services object above gets the UNC form.
    std::unique_ptr<IRemoteHost> host = services.openHost(WithoutBackslashes(unc));
    // These callbacks let the settings sequence report errors and ask its questions with this page
    // as the parent window.
    LocalSettingsUi ui;
    ui.error = [this](const std::string& text) {
      ShowMessageBox(this, QString::fromStdString(text), kCaption, MsgButtons::kOk, MsgIcon::kError);
    };
    ui.ask = [this](const std::string& text) {
      return ShowMessageBox(this, QString::fromStdString(text), kCaption, MsgButtons::kYesNo, MsgIcon::kQuestion) ==
             MsgAnswer::kYes;
    };
    ui.askLogonRight = [this](const std::string& text, const std::string& caption) {
      return ShowMessageBox(this, QString::fromStdString(text), QString::fromStdString(caption), MsgButtons::kYesNo,
                            MsgIcon::kQuestion) == MsgAnswer::kYes;
    };
    const bool prepared = RunLocalSettingsSequence(*system, *host, user, password, kCaption, ui, services.timings);
    // Copied before the services object goes out of scope, after success as well as failure.
    m_strLastError = system->m_strLastError;
    // The sequence has ui.error for its own messages, so Keep gets an empty text and shows no
    // second box.
    if (!prepared) return Keep("", true);
  }

  // Saved before the sheet's fields are overwritten further down; the comparison below needs the
  // old server name.
  m_strPrevAgentServer = sheet_.m_strAgentServer;
  m_strPrevAgentUser = sheet_.m_strAgentUser;
  m_strPrevAgentPassword = sheet_.m_strAgentPassword;
  // Null when the status page is missing or of another type, which then counts as not installed. A
  // filerAgentInstalled function, if one is set, takes the place of this page.
  const auto* status = dynamic_cast<const CTovikPageAgentInstallStatus*>(sheet_.m_pageStatus);
  const bool installed = services.filerAgentInstalled ? services.filerAgentInstalled()
                                                      : status != nullptr && status->FilerAgentInstalled();
  // Refuses a different agent server once the agent of a moved filer is installed. If the previous
  // one was "AG1", then "ag1" passes, and so does an address that resolves to "AG1"; "AG2" is
  // refused. The name is resolved last, only when the plain comparison fails.
  if (installed && sheet_.m_nOperation == kOpInstallMovedFiler && !m_strPrevAgentServer.empty() &&
      !EqualsNoCase(m_strPrevAgentServer, agent) &&
      !EqualsNoCase(m_strPrevAgentServer, services.resolveHostName(agent))) {
    return Keep("Agent already successfully installed on " + m_strPrevAgentServer + ".Please uninstall then install.",
                false);
  }
  // From here on nothing can refuse, so the sheet gets all its values together. The connection
  // type is 0 for asynchronous and 1 for synchronous.
  sheet_.m_strAgentServer = agent;
  sheet_.m_strAgentUser = user;
  sheet_.m_strAgentPassword = password;
  sheet_.m_nConnectionType = async_->isChecked() ? 0 : 1;

  // What the filer's folder holds is copied where the agent runs as root.
  for (const std::string& filer : sheet_.m_arrHosts) (void)platform::paths::EnsureProgramFolder(FilerWorkingFolder(filer));
  m_bBusy = 0;
  return true;
}

void RegisterNetAgentPage() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The factory builds a new page for the sheet passed to it, so each wizard run has its own page
  // state, while the services stay shared.
  CProSheetAgentInstall::SetPageFactory(AgentWizardPage::kNetAgent,
                                        [](CProSheetAgentInstall& sheet) { return new CNetAgentPage(sheet); });
}
