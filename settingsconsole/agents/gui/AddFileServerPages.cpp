/*
 * Builds the wizard page that asks for one file server and an account, and decides on Next whether
 * the wizard may go on. The base class does nearly all the work for both kinds of server; its
 * filer flag settles which controls exist and what the domain field holds. Servers picked from the
 * directory or from the add dialogs end in ApplyPickedComputer, which only fills the edits.
 * validatePage then reads the edits, lets addserver::DecideNext judge them and copies an accepted
 * decision into the sheet and the page's four lists.
 */
#include "settingsconsole/agents/gui/AddFileServerPages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>

#include "gui/MessageBoxHelper.h"
#include "remoteadmin/DirectoryDialogHook.h"
#include "settingsconsole/agents/AgentServerChoice.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/lists/gui/FileServerEntryDialogs.h"

namespace {

// Shared by all pages and not owned here: the object must live as long as it is set. While it is
// null, validatePage uses the default network.
const addserver::Network* g_testNetwork = nullptr;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QLineEdit* Edit(QWidget* parent, const char* id, int limit) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(id);
  edit->setMaxLength(limit);
  return edit;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // A std::string must not be built from a null pointer, which getenv returns for a variable that
  // is not set.
  return value != nullptr ? value : "";
}

}  // namespace

void CAddFileServerPageBase::SetNetworkForTests(const addserver::Network* net) { g_testNetwork = net; }

CAddFileServerPageBase::CAddFileServerPageBase(CProSheetAgentInstall& sheet, bool filer)
    : CAgentWizardPage(sheet), filer_(filer) {
  setTitle(addserver::kCaption);
  auto* layout = new QGridLayout(this);
  auto* serverLabel = new QLabel("File Server Name/IP: ", this);
  serverLabel->setObjectName("id1507");
  server_ = Edit(this, "id1419", 100);
  pick_ = new QPushButton("Add", this);
  pick_->setObjectName("id1357");
  pick_->setIcon(QIcon::fromTheme("system-search"));
  auto* domainLabel = new QLabel("Domain/Workgroup: ", this);
  domainLabel->setObjectName("id1517");
  domain_ = Edit(this, "id1420", 100);
  auto* userLabel = new QLabel("User Name:", this);
  userLabel->setObjectName("id1508");
  user_ = Edit(this, "id1510", 50);
  auto* passwordLabel = new QLabel("Password:", this);
  passwordLabel->setObjectName("id1509");
  password_ = Edit(this, "id1404", 30);
  password_->setEchoMode(QLineEdit::Password);
  note_ = new QLabel(filer ? addserver::kFilerNote : addserver::kWindowsNote, this);
  note_->setObjectName("id1428");
  auto* group = new QGroupBox(" Add File Server ", this);
  group->setObjectName("id1511");
  // The box is never put into the layout, so it is hidden; shown, it would lie over the other
  // controls.
  group->hide();

  int row = 0;
  layout->addWidget(serverLabel, row, 0);
  layout->addWidget(server_, row, 1);
  layout->addWidget(pick_, row++, 2);
  layout->addWidget(domainLabel, row, 0);
  layout->addWidget(domain_, row++, 1);
  if (filer) {
    // A filer has no domain to name.
    domain_->setText("N/A");
    domain_->setEnabled(false);
    domainLabel->hide();
    domain_->hide();
  } else {
    layout->addWidget(new QLabel("Authentication:", this), row++, 0);
    // The two radio buttons are made on the Windows page only. On a filer page their pointers stay
    // null, which is why validatePage tests followingUser_ before using it.
    currentUser_ = new QRadioButton(Q(addserver::CurrentUserCaption(Env("USERDOMAIN"), Env("USERNAME"))), this);
    currentUser_->setObjectName("id1525");
    followingUser_ = new QRadioButton("The &following user:", this);
    followingUser_->setObjectName("id1526");
    layout->addWidget(currentUser_, row++, 0, 1, 3);
    layout->addWidget(followingUser_, row++, 0, 1, 3);
  }
  layout->addWidget(userLabel, row, 0);
  layout->addWidget(user_, row++, 1);
  layout->addWidget(passwordLabel, row, 0);
  layout->addWidget(password_, row++, 1);
  layout->addWidget(note_, row++, 0, 1, 3);
  layout->setRowStretch(row, 1);
  // The server comes from the directory or from the file-server dialogs,
  // which are told the page's kind of server (a filer has no domain).
  auto* sources = new QMenu(pick_);
  sources->setObjectName("AddFileServerSources");
  connect(sources->addAction("Add from AD"), &QAction::triggered, this, &CAddFileServerPageBase::OnPickFromDirectory);
  connect(sources->addAction("Add Manually"), &QAction::triggered, this, [this] {
    CTovikDlgLMHGANAddManually dialog(this);
    dialog.mode = ServerKind();
    if (dialog.exec() == QDialog::Accepted) ApplyFirstServer(dialog.names, dialog.domains);
  });
  connect(sources->addAction("Add IP Range"), &QAction::triggered, this, [this] {
    CTovikDlgLMHGANAddIpRange dialog(this);
    // The range has one domain for all its addresses, so that domain is repeated to give a list as
    // long as the addresses, as ApplyFirstServer expects pairs.
    dialog.mode = ServerKind();
    if (dialog.exec() == QDialog::Accepted)
      ApplyFirstServer(dialog.addresses, StringArray(dialog.addresses.size(), dialog.GetDomainName()));
  });
  connect(sources->addAction("Scan and Add"), &QAction::triggered, this, [this] {
    CTovikLMHGANScanAdd dialog(this);
    if (dialog.exec() == QDialog::Accepted) ApplyFirstServer(dialog.names, dialog.domains);
  });
  connect(sources->addAction("Import from File"), &QAction::triggered, this, [this] {
    CTovikLMHGANImportFile dialog(this);
    // The dialog's answer is not looked at here. The names decide: with none, ApplyFirstServer
    // returns and the edits keep their text.
    dialog.exec();
    ApplyFirstServer(dialog.names, dialog.domains);
  });
  pick_->setMenu(sources);
}

int CAddFileServerPageBase::ServerKind() const { return filer_ ? kFilerMode : 0; }

void CAddFileServerPageBase::ApplyFirstServer(const StringArray& names, const StringArray& domains) {
  // The page adds one server at a time: the first one returned.
  if (names.empty()) return;
  ApplyPickedComputer(names.front(), domains.empty() ? std::string() : domains.front());
}

// Buttons and title follow the sheet's current operation, which validatePage replaces with the one
// from the decision. Operations 119 to 121 get no Back button, and 120 and 121 also retitle the
// sheet.
void CAddFileServerPageBase::OnSetActive() {
  const int op = sheet_.m_nOperation;
  sheet_.SetWizButtons(op == 119 || op == 120 || op == 121 ? CProSheetAgentInstall::kWizNext
                                                             : CProSheetAgentInstall::kWizBack |
                                                                   CProSheetAgentInstall::kWizNext);
  if (op == 120 || op == 121) {
    sheet_.m_strTitle = op == 120 ? "Uninstall Agent" : "Install Agent";
    sheet_.setWindowTitle(sheet_.m_strTitle);
  }
}

bool CAddFileServerPageBase::OnQueryCancel() {
  return ShowMessageBox(this, kMsgCancelWizard, addserver::kCaption, MsgButtons::kYesNo, MsgIcon::kQuestion) ==
         MsgAnswer::kYes;
}

void CAddFileServerPageBase::OnPickFromDirectory() {
  std::shared_ptr<IDirectoryDialogs> dialogs = GetDirectoryDialogs();
  if (!dialogs) return;
  DirectoryPickerRequest request;
  request.classes = {"computer"};
  request.filter = "(|(objectClass=computer))";
  DirectoryPickerResult result;
  if (!dialogs->PickObjects(request, this, result) || result.rows.empty()) return;
  CWaitCursor wait;
  // The case is changed in a QString because it also handles letters outside ASCII; corp.local
  // becomes CORP.LOCAL.
  ApplyPickedComputer(result.rows.front().name, QString::fromStdString(result.domain).toUpper().toStdString());
}

void CAddFileServerPageBase::ApplyPickedComputer(const std::string& name, const std::string& domain) {
  server_->setText(Q(name));
  domain_->setText(filer_ ? QString("N/A") : Q(domain));
}

// Returning false keeps the wizard on this page. The edits are passed on untrimmed, together with
// the sheet's host type and operation, and the lists from the last accepted Next go along too.
bool CAddFileServerPageBase::validatePage() {
  addserver::Input in;
  in.server = server_->text().toStdString();
  in.domain = domain_->text().toStdString();
  in.filer = filer_;
  in.followingUser = followingUser_ != nullptr && followingUser_->isChecked();
  in.user = user_->text().toStdString();
  in.password = password_->text().toStdString();
  in.hostType = sheet_.m_nHostType;
  in.operation = sheet_.m_nOperation;
  addserver::Decision d;
  {
    CWaitCursor wait;
    const addserver::Network net = g_testNetwork != nullptr ? *g_testNetwork : addserver::DefaultNetwork();
    d = addserver::DecideNext(in, m_arrFsNames, m_arrFsDomains, sheet_.Store(), net);
  }
  // This comes before the test of accepted, so the sheet's lists can change even when the page
  // then refuses to go on.
  if (d.sheetListsReplaced) {
    sheet_.m_arrHosts = {d.server};
    sheet_.m_arrDomains = {d.domain};
  }
  if (!d.accepted) {
    ShowMessageBox(this, Q(d.message), windowTitle().isEmpty() ? QString(addserver::kCaption) : windowTitle(),
                   MsgButtons::kOk, d.errorIcon ? MsgIcon::kError : MsgIcon::kInformation);
    return false;
  }
  sheet_.m_nOperation = d.operation;
  // The lists are replaced, not extended, so going back and pressing Next again leaves one server.
  // Index 0 of all four belongs to that same server, and GetServerLists hands them out in
  // parallel.
  m_arrFsNames = {d.server};
  m_arrFsDomains = {d.domain};
  m_arrFsUsers = {d.user};
  m_arrFsPasswords = {d.password};
  return true;
}

void CAddFileServerPageBase::GetServerLists(std::vector<std::string>& servers, std::vector<std::string>& domains,
                                            std::vector<std::string>& users,
                                            std::vector<std::string>& passwords) const {
  servers = m_arrFsNames;
  domains = m_arrFsDomains;
  users = m_arrFsUsers;
  passwords = m_arrFsPasswords;
}

CAddFileServerPage::CAddFileServerPage(CProSheetAgentInstall& sheet) : CAddFileServerPageBase(sheet, true) {
  setWindowTitle(addserver::kCaption);
}

CAddWinFileServerPage::CAddWinFileServerPage(CProSheetAgentInstall& sheet) : CAddFileServerPageBase(sheet, false) {
  setWindowTitle(addserver::kCaption);
  connect(currentUser_, &QRadioButton::clicked, this, &CAddWinFileServerPage::OnCurrentUser);
  connect(followingUser_, &QRadioButton::clicked, this, &CAddWinFileServerPage::OnFollowingUser);
  // Sets the starting state by a direct call, since setChecked does not emit clicked and would not
  // reach the handler.
  OnCurrentUser();
}

// Greys out the account fields but keeps their text, so it is there again if the user switches
// back. validatePage still passes that text on; its followingUser value tells the two cases apart.
void CAddWinFileServerPage::OnCurrentUser() {
  currentUser_->setChecked(true);
  followingUser_->setChecked(false);
  user_->setEnabled(false);
  password_->setEnabled(false);
}

void CAddWinFileServerPage::OnFollowingUser() {
  currentUser_->setChecked(false);
  followingUser_->setChecked(true);
  user_->setEnabled(true);
  password_->setEnabled(true);
}
