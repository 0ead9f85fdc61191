/*
 * Runs the console's modal directory dialogs for callers that know only the IDirectoryDialogs
 * interface, and copies what the person chose into plain result structures. PickObjects shows the
 * object picker, builds a directory path for each chosen row and then goes back to the directory
 * on a worker for the users' logon names. PickContainerUsers reads its answer straight from the
 * container dialog. Both dialogs work on the one network object that CDirectoryDialogs holds.
 */
#include "remoteadmin/gui/DirectoryDialogs.h"

#include <QPointer>
#include <QWidget>

#include "platform/directory/DirectoryConnection.h"
#include "platform/directory/DirectoryNames.h"
#include "remoteadmin/DirectoryPickerSearch.h"
#include "remoteadmin/SelectComputerNetwork.h"
#include "remoteadmin/gui/AddOuContainerUsers.h"
#include "remoteadmin/gui/ObjPickerDlg.h"
#include "remoteadmin/gui/WorkerCall.h"

LoginDialogResource ConsoleLoginResource() {
  LoginDialogResource resource;
  resource.dialogId = 392;
  resource.targetId = 1444;
  resource.userEditId = 1339;
  resource.passwordEditId = 1340;
  resource.okButtonId = 1341;
  resource.emptyUserText = QStringLiteral("Please provide user name.");
  resource.emptyUserCaption = QStringLiteral("Login");
  return resource;
}

// A network passed in is only borrowed and must outlive this object. ownNetwork_ is filled just
// for null, so network_ points to an object either way.
CDirectoryDialogs::CDirectoryDialogs(CSelectComputerNetwork* network) : network_(network) {
  if (network_ == nullptr) {
    ownNetwork_ = std::make_unique<CSelectComputerNetwork>();
    network_ = ownNetwork_.get();
  }
}

// Defined here because the header only forward-declares CSelectComputerNetwork, and unique_ptr
// needs the complete type to delete it.
CDirectoryDialogs::~CDirectoryDialogs() = default;

bool CDirectoryDialogs::PickObjects(const DirectoryPickerRequest& request, void* owner,
                                    DirectoryPickerResult& result) {
  CObjPickerDlg dialog(static_cast<QWidget*>(owner), network_);
  dialog.SetSearch(request.classes, request.filter);
  dialog.multipleSelection = request.multipleSelection;
  dialog.commonNameSearch = true;
  // On cancel the caller's result stays as it was; it is reset only after OK.
  if (dialog.exec() != QDialog::Accepted) return false;

  result = DirectoryPickerResult{};
  result.domain = dialog.GetDomainName().toStdString();
  // Unlooked-up, the server is the domain's configured one.
  result.server = dialog.ServerLookedUp() ? dialog.GetLdapServer().toStdString() : std::string();
  result.bindAccount = dialog.GetBindAccount().toStdString();
  result.bindPassword = dialog.GetBindPassword().toStdString();
  std::string configured = result.server;
  if (configured.empty()) GetDomainControllerName(result.domain, configured);
  const std::string pathServer = AdsPathServer(configured);
  // The dialog's names, distinguishedNames, classes and kinds run in parallel, so one index
  // describes one row in all four.
  for (std::size_t i = 0; i < dialog.names.size(); ++i) {
    result.rows.push_back({dialog.names[i], platform::directory::MakeAdsPath(pathServer, dialog.distinguishedNames[i]),
                           dialog.classes[i], std::string()});
  }

  // Users are named by their logon name where the directory has one.
  const platform::directory::DirectoryLogin login{result.domain, result.server, result.bindAccount,
                                                  result.bindPassword};
  // One slot per row, left empty for anything but a user, so the answers keep the row index: user,
  // group, user gives {dn0, "", dn2}.
  std::vector<std::string> userDns(result.rows.size());
  bool anyUser = false;
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    if (dialog.kinds[i] == kObjectKindUser) {
      userDns[i] = dialog.distinguishedNames[i];
      anyUser = true;
    }
  }
  if (anyUser) {
    const std::vector<std::string> upns = RunOnWorker<std::vector<std::string>>([login, userDns] {
      std::vector<std::string> out(userDns.size());
      std::unique_ptr<platform::directory::DirectoryConnection> connection;
      // A failed connection still returns a vector of full size with empty names, which the loop
      // after the worker call relies on when it indexes upns by row.
      if (!platform::directory::DirectoryConnection::Open(login, connection)) return out;
      for (std::size_t i = 0; i < userDns.size(); ++i) {
        if (userDns[i].empty()) continue;
        platform::directory::DirectoryEntry entry;
        if (connection->ReadEntry(userDns[i], {"userPrincipalName"}, entry)) {
          out[i] = entry.First("userPrincipalName");
        }
      }
      return out;
    });
    for (std::size_t i = 0; i < result.rows.size(); ++i) result.rows[i].userPrincipalName = upns[i];
  }
  return true;
}

bool CDirectoryDialogs::PickContainerUsers(void* owner, ContainerUsersResult& result) {
  CAddOuContainerUsers dialog(static_cast<QWidget*>(owner), network_);
  const int answer = dialog.exec();
  // Unlike PickObjects, this writes the result on cancel too: the users become an empty list.
  result.users = answer == QDialog::Accepted ? dialog.usersFound : std::vector<std::string>();
  result.domain = dialog.domainAtOk.toStdString();
  return answer == QDialog::Accepted;
}

void InstallDirectoryDialogs(CSelectComputerNetwork* network) {
  SetDirectoryDialogs(std::make_shared<CDirectoryDialogs>(network));
}
