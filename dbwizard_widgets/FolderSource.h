#pragma once
// Where the folder picker reads a machine's disks and folders and makes new
// folders: this machine's file system, or another host through the
// remote-host interface. Called off the GUI thread, one call at a time.
// Paths are absolute; disks are mount points.
#include <memory>
#include <string>
#include <vector>

struct FolderReply {
  bool ok = true;
  bool logonRefused = false;  // the host wants an account first
  std::string error;          // the system's text of a failure

  static FolderReply Ok() { return {}; }
  static FolderReply Fail(std::string text, bool logon = false) { return {false, logon, std::move(text)}; }
};

class IFolderSource {
 public:
  virtual ~IFolderSource() = default;

  virtual FolderReply EnumDisks(std::vector<std::string>& mountPoints) = 0;
  // The sub-folders of a folder (bare names, in the order read); a folder
  // that cannot be read has none.
  virtual void ListFolders(const std::string& folder, std::vector<std::string>& names) = 0;
  // Creates one folder whose parent exists.
  virtual FolderReply MakeFolder(const std::string& path) = 0;
  // Logs on to the host after it refused (a local source has nothing to do).
  virtual FolderReply Logon(const std::string& user, const std::string& password) = 0;
};

// This machine: the mount points of its block devices (the root first) and
// its folders, read directly.
class CLocalFolderSource : public IFolderSource {
 public:
  FolderReply EnumDisks(std::vector<std::string>& mountPoints) override;
  void ListFolders(const std::string& folder, std::vector<std::string>& names) override;
  FolderReply MakeFolder(const std::string& path) override;
  FolderReply Logon(const std::string&, const std::string&) override { return FolderReply::Ok(); }

  // The mount points of block devices in a mountinfo text, root first, each
  // once, folders only when checkFolders is set.
  static std::vector<std::string> DiskMountPoints(const std::string& mountinfo, bool checkFolders = true);
};

// A new folder's last piece: not empty, ".", "..", and without "/" or NUL,
// so it names one folder inside the selected one.
bool IsValidNewFolderName(const std::string& name);

// The source for a machine name: this machine's file system when the name
// is this host (or empty) and no setting sends it over SSH, else the host
// through the remote-host interface.
std::unique_ptr<IFolderSource> MakeFolderSource(const std::string& machine);
