/*
 * Lets the user walk from file servers to their disks and folders and hands back one absolute
 * path. The tree is filled lazily: expanding an item makes OnItemExpanded ask the server for the
 * next level, and the level number kept in each item decides what is asked. Host() keeps one
 * connection object per server in hosts_, so the disk listing, a login and the folder listings
 * share it. A refused disk listing leads to a login, and loggedOn_ remembers which servers that
 * worked for. OK and reject() both go through DisconnectAll, which ends those sessions and drops
 * the connection objects.
 */
#include "reportconsole/views/gui/TovikDlgRemotePath.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "gui/MessageBoxHelper.h"
#include "platform/base/Result.h"
#include "reportconsole/data/ReportSettingDBManagement.h"
#include "reportconsole/shell/gui/ReportControls.h"
#include "remoteadmin/RemoteHost.h"

namespace {

// Data role of the level number. Folders below a disk continue the count, so a disk is 3, its
// folders 4, their subfolders 5.
constexpr int kLevelRole = Qt::UserRole;
// These two codes make EnumServerDrives offer a login; another failure is reported straight away.
constexpr int kAccessDenied = 5;
constexpr int kLogonFailure = 1326;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// No item counts as 0, below kLevelRoot, so a single "<=" test in the callers turns away a missing
// item together with the root.
int Level(const QTreeWidgetItem* item) { return item == nullptr ? 0 : item->data(0, kLevelRole).toInt(); }

// "Error: %d" and the system's text on the next line.
QString SystemErrorText(const platform::Result& result) {
  return QStringLiteral("Error: %1\r\n%2").arg(result.code()).arg(Q(result.error()));
}

}  // namespace

CTovikDlgRemotePath::CTovikDlgRemotePath(CDbSQLite* settingsDb, QWidget* parent, HostOpener opener)
    : CReportBannerDialog(parent, 323, QString::fromUtf8(kRemotePathCaption), 220, 200),
      settingsDb_(settingsDb),
      opener_(opener ? std::move(opener) : HostOpener([](const std::string& server) {
        return OpenRemoteHost(server);
      })) {
  SetBanner(style()->standardIcon(QStyle::SP_DriveNetIcon), QString::fromUtf8(kRemotePathCaption));
  auto* label = new QLabel(QStringLiteral("Select folder path from following file server(s):"), this);
  Place(label, 7, 4, 206, 10);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("id1030"));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setMouseTracking(true);  // hot tracking
  tree_->setExpandsOnDoubleClick(true);
  Place(tree_, 7, 16, 206, 160);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("id1034"));
  Place(ok_, 108, 181, 50, 14);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("id2"));
  Place(cancel_, 163, 181, 50, 14);
  ok_->setDefault(true);
  ok_->setAutoDefault(true);

  connect(tree_, &QTreeWidget::itemExpanded, this, &CTovikDlgRemotePath::OnItemExpanded);
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgRemotePath::OnOK);
  connect(cancel_, &QPushButton::clicked, this, &CTovikDlgRemotePath::reject);
  // Expanding the root in here can already reach OnItemExpanded, which returns at once for that
  // level.
  FillServerTree();
}

// Defined here because the map's unique_ptr needs the complete IRemoteHost type to delete it, and
// the header only declares it.
CTovikDlgRemotePath::~CTovikDlgRemotePath() = default;

// Without a settings database, or when the read fails, the tree holds just the root.
void CTovikDlgRemotePath::FillServerTree() {
  tree_->clear();
  auto* root = new QTreeWidgetItem(tree_, {QStringLiteral("File Servers")});
  root->setData(0, kLevelRole, kLevelRoot);
  root->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));
  CReportSettingDBManagement reader(settingsDb_);
  std::vector<std::string> hosts, domains;
  if (settingsDb_ != nullptr && reader.ReadHostNamesAndDomains(hosts, domains)) {
    for (const std::string& host : hosts) {
      auto* item = new QTreeWidgetItem(root, {Q(host)});
      item->setData(0, kLevelRole, kLevelServer);
      item->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
      // The server has no children yet, so without this policy it would show no expand button and
      // its disks could not be asked for.
      item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
  }
  root->setExpanded(true);
}

// Opens the server on first use and returns the same object afterwards. The reference stays good
// while other servers are added to the map, but not past DisconnectAll, which clears it.
IRemoteHost& CTovikDlgRemotePath::Host(const std::string& server) {
  std::unique_ptr<IRemoteHost>& host = hosts_[server];
  if (!host) host = opener_(server);
  return *host;
}

// "/" and "srv" give "/srv"; "/srv" and "data" give "/srv/data".
std::string CTovikDlgRemotePath::MakePathPart(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Climbs from a disk or folder to its server item; the root or a null item gives an empty string.
std::string CTovikDlgRemotePath::ServerOf(const QTreeWidgetItem* item) {
  while (item != nullptr && Level(item) != kLevelServer) item = item->parent();
  return item == nullptr ? std::string() : item->text(0).toStdString();
}

// Collects the texts from the item up to its disk, then joins them downwards. For the folder
// "data" in "srv" on the disk "/" the parts are "/", "srv", "data", and the path grows from "/" to
// "/srv" to "/srv/data".
std::string CTovikDlgRemotePath::PathOf(const QTreeWidgetItem* item) {
  std::vector<std::string> parts;
  for (; item != nullptr && Level(item) > kLevelServer; item = item->parent()) {
    parts.insert(parts.begin(), item->text(0).toStdString());
  }
  if (parts.empty()) return {};
  std::string path = parts.front();  // the disk's mount point
  for (size_t i = 1; i < parts.size(); ++i) path = MakePathPart(path, parts[i]);
  return path;
}

// Tries the listing with the present account first and asks for a login only if that is refused.
// The disks gather in a local list, so drives is left unchanged on failure.
bool CTovikDlgRemotePath::EnumServerDrives(const std::string& server, std::vector<std::string>& drives) {
  IRemoteHost& host = Host(server);
  std::vector<std::string> found;
  platform::Result result;
  // The lambda writes to result and found by reference and both are read on the next lines, so
  // RunBusy has to be done with it when it returns.
  RunBusy([&] { result = host.EnumDisks(found); });
  if (!result && (result.code() == kAccessDenied || result.code() == kLogonFailure)) {
    LoginDialogResource resource = reportconsole::ReportLoginResource();
    resource.dialogId = 392;
    CTovikDlgLogin login(this, resource);
    login.SetConnectingTo(Q(server));
    if (login.exec() != QDialog::Accepted) return false;
    std::string user = login.UserName().toStdString();
    std::string password = login.Password().toStdString();
    platform::Result connected;
    RunBusy([&] { connected = host.Connect(user, password); });
    // The password served this connection; it is kept nowhere.
    std::fill(password.begin(), password.end(), '\0');
    if (!connected) {
      ShowMessageBox(this, SystemErrorText(connected), QString::fromUtf8(kAddDirectoryCaption), MsgButtons::kOk,
                     MsgIcon::kError);
      return false;
    }
    // Noted before the second listing, so the session is ended by DisconnectAll even if that
    // listing fails.
    loggedOn_.push_back(server);
    found.clear();
    RunBusy([&] { result = host.EnumDisks(found); });
  }
  // Reached by a first failure of another kind and by a failure after the login; a second refusal
  // brings no second login within this call.
  if (!result) {
    ShowMessageBox(this, SystemErrorText(result), QString::fromUtf8(kAddDirectoryCaption), MsgButtons::kOk,
                   MsgIcon::kError);
    return false;
  }
  drives.insert(drives.end(), found.begin(), found.end());
  return true;
}

void CTovikDlgRemotePath::OnItemExpanded(QTreeWidgetItem* item) {
  const int level = Level(item);
  if (level <= kLevelRoot) return;
  // OnOK takes the current item, so opening a folder by its expand button also makes it the
  // candidate.
  tree_->setCurrentItem(item);
  if (item->text(0) == QStringLiteral("UNDEFINED")) {
    // Collapsed again so that the next click expands it and brings the message back.
    item->setExpanded(false);
    ShowMessageBox(this, QStringLiteral("Undefined host cannot be enumerated."), QString::fromUtf8(kRemotePathCaption),
                   MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  if (item->childCount() > 0) return;  // every item is listed once per opening
  const std::string server = ServerOf(item);
  if (level == kLevelServer) {
    std::vector<std::string> drives;
    if (!EnumServerDrives(server, drives)) {
      // The server keeps its expand button, so a later click tries again.
      item->setExpanded(false);
      return;
    }
    connectedServers_.push_back(server);
    for (const std::string& drive : drives) {
      auto* child = new QTreeWidgetItem(item, {Q(drive)});
      child->setData(0, kLevelRole, kLevelDrive);
      child->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
      child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // With no children the item would stay open over nothing; collapsed, it can be expanded and
    // asked again.
    if (drives.empty()) item->setExpanded(false);
    return;
  }
  const std::string folder = PathOf(item);
  IRemoteHost& host = Host(server);
  std::vector<AgentFolderEntry> entries;
  platform::Result listed;
  RunBusy([&] { listed = host.ListFolder(folder, entries); });
  std::vector<std::string> names;
  if (listed) {
    for (const AgentFolderEntry& entry : entries) {
      // "." and ".." would appear as subfolders and let the tree descend without end.
      if (entry.isFolder && entry.name != "." && entry.name != "..") names.push_back(entry.name);
    }
  }
  for (const std::string& name : names) {
    auto* child = new QTreeWidgetItem(item, {Q(name)});
    child->setData(0, kLevelRole, level + 1);
    child->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  // With nothing to show below it, the folder loses the expand button it was given in advance.
  if (names.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void CTovikDlgRemotePath::OnOK() {
  QTreeWidgetItem* item = tree_->currentItem();
  // The root and the servers have no path of their own; a disk is the highest level that can be
  // picked.
  if (item == nullptr || Level(item) <= kLevelServer) {
    ShowMessageBox(this, QStringLiteral("Please select some directory name."), QString::fromUtf8(kRemotePathCaption),
                   MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  pickedPath_ = PathOf(item);
  DisconnectAll();
  accept();
}

void CTovikDlgRemotePath::reject() {
  DisconnectAll();
  CReportBannerDialog::reject();
}

// Running it again is harmless, as both containers are empty after the first time.
void CTovikDlgRemotePath::DisconnectAll() {
  // Only the sessions this dialog logged on; a connection that was there
  // before stays as it was.
  for (const std::string& server : loggedOn_) {
    // Uses find, since the map's operator[] would add an empty entry for an unknown server.
    auto it = hosts_.find(server);
    if (it != hosts_.end() && it->second) it->second->CancelConnections();
  }
  loggedOn_.clear();
  hosts_.clear();
}
