#pragma once
// The folder picker's view of another host: its disks, folders and new
// folders through the remote-host interface; access denied or a refused
// account asks the picker for an account, which Logon hands to Connect.
#include <memory>

#include "dbwizard_widgets/FolderSource.h"
#include "remoteadmin/RemoteHost.h"

class CRemoteHostFolderSource : public IFolderSource {
 public:
  explicit CRemoteHostFolderSource(std::unique_ptr<IRemoteHost> host);

  FolderReply EnumDisks(std::vector<std::string>& mountPoints) override;
  void ListFolders(const std::string& folder, std::vector<std::string>& names) override;
  FolderReply MakeFolder(const std::string& path) override;
  FolderReply Logon(const std::string& user, const std::string& password) override;

 private:
  std::unique_ptr<IRemoteHost> host_;
};
