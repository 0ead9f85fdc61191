#include "dbwizard_widgets/FolderSource.h"
#include "dbwizard_widgets/RemoteHostFolderSource.h"
#include "remoteadmin/RemoteHost.h"

std::unique_ptr<IFolderSource> MakeFolderSource(const std::string& machine) {
  if (machine.empty()) return std::make_unique<CLocalFolderSource>();
  // The host layer decides: this machine, unless its settings send it over
  // SSH, is read directly.
  std::unique_ptr<IRemoteHost> host = OpenRemoteHost(machine);
  if (host->IsLocal()) return std::make_unique<CLocalFolderSource>();
  return std::make_unique<CRemoteHostFolderSource>(std::move(host));
}
