#pragma once
// The console's directory dialogs behind the remote-administration hook
// (remoteadmin/DirectoryDialogHook.h): the object picker for the pickers of
// CTovikADManagement and the container dialog for the user-group dialog.
#include <memory>

#include "dbwizard_widgets/TovikDlgLogin.h"
#include "remoteadmin/DirectoryDialogHook.h"

class CSelectComputerNetwork;

// The console's "Login" dialog.
LoginDialogResource ConsoleLoginResource();

class CDirectoryDialogs : public IDirectoryDialogs {
 public:
  // `network` lists the domains; null: the dialogs keep one of their own.
  explicit CDirectoryDialogs(CSelectComputerNetwork* network = nullptr);
  ~CDirectoryDialogs() override;

  // `owner` is the opener's QWidget (may be null).
  bool PickObjects(const DirectoryPickerRequest& request, void* owner, DirectoryPickerResult& result) override;
  bool PickContainerUsers(void* owner, ContainerUsersResult& result) override;

 private:
  std::unique_ptr<CSelectComputerNetwork> ownNetwork_;
  CSelectComputerNetwork* network_;
};

// Sets the dialogs as the process's directory dialogs (program start-up).
void InstallDirectoryDialogs(CSelectComputerNetwork* network = nullptr);
