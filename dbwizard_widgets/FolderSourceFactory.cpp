#include "dbwizard_widgets/FolderSource.h"
#include "remoteadmin/RemoteHost.h"

namespace {

// A host this build cannot reach: nothing to list, nothing to make.
class CUnreachableFolderSource : public IFolderSource {
 public:
  FolderReply EnumDisks(std::vector<std::string>&) override { return Fail(); }
  void ListFolders(const std::string&, std::vector<std::string>&) override {}
  FolderReply MakeFolder(const std::string&) override { return Fail(); }
  FolderReply Logon(const std::string&, const std::string&) override { return Fail(); }

 private:
  static FolderReply Fail() { return FolderReply::Fail("The network path was not found."); }
};

}  // namespace

std::unique_ptr<IFolderSource> MakeFolderSource(const std::string& machine) {
  if (machine.empty() || IsThisHost(machine)) return std::make_unique<CLocalFolderSource>();
  return std::make_unique<CUnreachableFolderSource>();
}
