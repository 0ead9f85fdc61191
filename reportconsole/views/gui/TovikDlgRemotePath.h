#pragma once
// "Select Remote Path": picks a folder on one of the audited file servers
// for the directories filter. The tree lists "File Servers", the servers of
// the settings database, each server's disks (its mount points) and their
// folders, each level read when it is first opened. This machine is read
// from its file system, other hosts through the remote-host layer; a host
// that refuses the current account gets one from the "Login" dialog, used
// for that host's connection only and never kept. The picked path is the
// host's absolute path. Closing by OK or Cancel ends the connections this
// dialog made, and only those. Escape does not close it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reportconsole/data/dialogs/ReportDialogBase.h"

class CDbSQLite;
class IRemoteHost;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

class CTovikDlgRemotePath : public CReportBannerDialog {
  Q_OBJECT

 public:
  // How a server is reached; tests put a stand-in here.
  using HostOpener = std::function<std::unique_ptr<IRemoteHost>(const std::string& server)>;

  // Tree levels, kept in each item.
  static constexpr int kLevelRoot = 1;
  static constexpr int kLevelServer = 2;
  static constexpr int kLevelDrive = 3;

  explicit CTovikDlgRemotePath(CDbSQLite* settingsDb, QWidget* parent = nullptr, HostOpener opener = {});
  ~CTovikDlgRemotePath() override;

  // Valid after OK: the absolute path of the picked disk or folder.
  const std::string& PickedPath() const { return pickedPath_; }
  // Servers whose disks were listed during this opening, in order.
  const std::vector<std::string>& ConnectedServers() const { return connectedServers_; }
  QTreeWidget* Tree() const { return tree_; }

  // Appends the server's disks; false after a cancelled login (no message)
  // or a failure (shown with the caption "Add Directory").
  bool EnumServerDrives(const std::string& server, std::vector<std::string>& drives);
  // folder + "/" + name, without doubling the "/" of a root.
  static std::string MakePathPart(const std::string& folder, const std::string& name);

 protected:
  // Cancel, the close button: the connections made here end first.
  void reject() override;

 private:
  void FillServerTree();
  void OnItemExpanded(QTreeWidgetItem* item);
  void OnOK();
  void DisconnectAll();
  IRemoteHost& Host(const std::string& server);
  // The server of an item below the root and the absolute path of its disk
  // or folder (empty for a server).
  static std::string ServerOf(const QTreeWidgetItem* item);
  static std::string PathOf(const QTreeWidgetItem* item);

  CDbSQLite* settingsDb_;
  HostOpener opener_;
  std::map<std::string, std::unique_ptr<IRemoteHost>> hosts_;
  std::vector<std::string> connectedServers_;
  std::vector<std::string> loggedOn_;  // servers this dialog logged on to
  std::string pickedPath_;
  QTreeWidget* tree_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

inline constexpr const char* kRemotePathCaption = "Select Remote Path";
inline constexpr const char* kAddDirectoryCaption = "Add Directory";
