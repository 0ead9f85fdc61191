/*
 * Lets the user pick or create a folder in a tree whose contents come from an IFolderSource.
 * Expanding an item with no children starts a read through RunRead: the source is called on
 * reader_, and the result is queued back to the GUI thread, which adds the items. While busy_ is
 * set, the tree, OK and Add are disabled, so one read runs at a time. Closing or destroying the
 * dialog first drops the alive_ token, then waits for the thread, so late results are ignored. The
 * server name and source must be set before the first showing.
 */
#include "dbwizard_widgets/TovikDlgSelectPath.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "gui/MessageBoxHelper.h"
#include "dbwizard_widgets/DialogIds.h"

namespace {

// Both values sit in column 0 of an item: its depth under this role, its absolute path under the
// next. The machine item has a depth but no path.
constexpr int kLevelRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;

// Windows' own text for a name that cannot be a folder name.
const QString kInvalidNameError =
    QStringLiteral("Error: 123 The filename, directory name, or volume label syntax is incorrect.");

// "/srv" and "data" give "/srv/data"; "/" and "data" give "/data", where a plain join would give
// "//data".
QString ChildPath(const QString& parent, const QString& name) {
  return parent.endsWith('/') ? parent + name : parent + '/' + name;
}

}  // namespace

CTovikDlgSelectPath::CTovikDlgSelectPath(QWidget* parent, const SelectPathResource& resource)
    : QDialog(parent), resource_(resource) {
  setObjectName(ControlName(resource_.dialogId));
  setWindowTitle(QStringLiteral("Select Path"));

  serverEdit_ = new QLineEdit(this);
  serverEdit_->setObjectName(ControlName(resource_.serverEditId));
  serverEdit_->setReadOnly(true);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(ControlName(resource_.treeId));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  newFolder_ = new QLineEdit(this);
  newFolder_->setObjectName(ControlName(resource_.newFolderEditId));
  add_ = new QPushButton(QStringLiteral("Add New Folder"), this);
  add_->setObjectName(ControlName(resource_.addButtonId));
  add_->setAutoDefault(false);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("IDOK"));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("IDCANCEL"));
  cancel->setAutoDefault(false);

  auto* server = new QHBoxLayout;
  server->addWidget(new QLabel(QStringLiteral("Server Name :"), this));
  server->addWidget(serverEdit_, 1);
  auto* folder = new QHBoxLayout;
  folder->addWidget(new QLabel(QStringLiteral("New Folder Name :"), this));
  folder->addWidget(newFolder_, 1);
  folder->addWidget(add_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(server);
  layout->addWidget(new QLabel(QStringLiteral("Select path"), this));
  layout->addWidget(tree_, 1);
  layout->addLayout(folder);
  layout->addLayout(buttons);
  resize(380, 420);

  connect(tree_, &QTreeWidget::itemExpanded, this, &CTovikDlgSelectPath::OnItemExpanded);
  connect(tree_, &QTreeWidget::itemCollapsed, this, &CTovikDlgSelectPath::OnItemCollapsed);
  // SetBusy applies the same rule when a read ends, so the two must stay in step.
  connect(newFolder_, &QLineEdit::textChanged, this, [this](const QString& text) { add_->setEnabled(!text.isEmpty()); });
  connect(add_, &QPushButton::clicked, this, &CTovikDlgSelectPath::OnAddNewFolder);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &CTovikDlgSelectPath::reject);
}

// An item without a stored level yields 0, which is below all the levels in use.
int CTovikDlgSelectPath::Level(const QTreeWidgetItem* item) { return item->data(0, kLevelRole).toInt(); }

QString CTovikDlgSelectPath::ItemPath(const QTreeWidgetItem* item) { return item->data(0, kPathRole).toString(); }

// The tree is set up on the first showing only; a later showing keeps the items already read.
void CTovikDlgSelectPath::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

void CTovikDlgSelectPath::OnInitDialog() {
  serverEdit_->setText(server_);
  add_->setEnabled(false);
  // A source set by the caller wins. As this runs once, a server name set afterwards changes
  // neither the source nor the machine item.
  if (!source_) source_ = MakeFolderSource(server_.toStdString());
  tree_->clear();
  tree_->setFocus();
  auto* machine = new QTreeWidgetItem(tree_, QStringList(server_));
  machine->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
  machine->setData(0, kLevelRole, kLevelMachine);
  // Shows the expand arrow although there are no children yet. Without it the item could not be
  // opened, and opening it is what starts the read.
  machine->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

// Qt keeps override cursors on a stack, so each call with true needs exactly one with false, or
// the wait cursor stays or another caller's is removed. Callers check busy_ or pair the calls
// through RunRead.
void CTovikDlgSelectPath::SetBusy(bool busy) {
  busy_ = busy;
  tree_->setEnabled(!busy);
  ok_->setEnabled(!busy);
  add_->setEnabled(!busy && !newFolder_->text().isEmpty());
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// Must be called on the GUI thread while not busy. The worker calls only `work` and posts the
// rest, so `done` may touch widgets.
template <typename R>
void CTovikDlgSelectPath::RunRead(std::function<R(IFolderSource&)> work, std::function<void(R)> done) {
  // A result handler may start the next read: the previous thread has handed
  // its result over and is ending.
  if (reader_.joinable()) reader_.join();
  SetBusy(true);
  QPointer<CTovikDlgSelectPath> guard(this);
  // Two separate checks: guard turns null when the dialog is destroyed, and alive expires as soon
  // as it closes, even if the object lives on to be shown again.
  std::weak_ptr<int> alive = alive_;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  readerEnded_ = ended;
  // Everything is captured by value. The shared source therefore stays alive for the thread even
  // if SetFolderSource replaces the dialog's own pointer.
  reader_ = std::thread([source = source_, work = std::move(work), done = std::move(done), guard, alive,
                         ended]() mutable {
    R result = work(*source);
    QMetaObject::invokeMethod(
        qApp,
        [guard, alive, done = std::move(done), result = std::move(result)]() mutable {
          if (!guard || alive.expired()) return;  // the dialog closed meanwhile
          // Cleared before `done`, because `done` may start another read that sets busy again; the
          // other order would clear the state of that second read.
          guard->SetBusy(false);
          done(std::move(result));
        },
        Qt::QueuedConnection);
    // Set last, after the result is queued, so once JoinReader sees it the join has next to
    // nothing left to wait for.
    ended->store(true);
  });
}

// Polls the flag every 10 ms and serves events in between. A plain join would hang both threads if
// the read were waiting for an answer from the GUI thread. Returns at once when no thread was
// started or it has been joined.
void CTovikDlgSelectPath::JoinReader() {
  if (!reader_.joinable()) return;
  // The read may wait for the GUI thread (a host-key question or a message
  // shown for it), so events are served until it ends; input waits.
  while (readerEnded_ && !readerEnded_->load()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader_.join();
}

// The token goes first, since JoinReader serves events and could otherwise deliver a result into a
// closing dialog.
void CTovikDlgSelectPath::done(int result) {
  alive_.reset();
  JoinReader();
  // A dropped result returns before its own SetBusy(false), so the wait cursor and disabled
  // controls are undone here.
  if (busy_) SetBusy(false);
  // A fresh token lets reads work if the dialog is shown again; the dropped result still holds the
  // expired one.
  alive_ = std::make_shared<int>(0);
  QDialog::done(result);
}

// Same order as in done, for a dialog destroyed without being closed; with no read running it does
// nothing.
CTovikDlgSelectPath::~CTovikDlgSelectPath() {
  alive_.reset();
  JoinReader();
  if (busy_) SetBusy(false);
}

// The machine and disks, levels 2 and 3, keep the icons they were created with.
void CTovikDlgSelectPath::SetFolderIcon(QTreeWidgetItem* item, bool open) {
  if (Level(item) >= kLevelFolder) item->setIcon(0, style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
}

void CTovikDlgSelectPath::OnItemExpanded(QTreeWidgetItem* item) {
  // Makes the opened item current, so OK and Add New Folder act on it.
  tree_->setCurrentItem(item);
  SetFolderIcon(item, true);
  // No children means not read yet, so closing and reopening a filled folder does not read it
  // again.
  if (item->childCount() == 0 && !busy_) FillChildItems(item);
}

void CTovikDlgSelectPath::OnItemCollapsed(QTreeWidgetItem* item) { SetFolderIcon(item, false); }

// Appends children and never removes old ones, so the item must be empty on entry. `item` is held
// as a plain pointer across the read; the disabled tree keeps the user from changing it meanwhile.
// `then` runs after the children are in and before readFinished.
void CTovikDlgSelectPath::FillChildItems(QTreeWidgetItem* item, std::function<void()> then) {
  if (Level(item) == kLevelMachine) {
    FillDisks(item, std::string(), std::string(), false, std::move(then));
    return;
  }
  const std::string path = ItemPath(item).toStdString();
  QPointer<QTreeWidget> tree(tree_);
  RunRead<std::vector<std::string>>(
      [path](IFolderSource& source) {
        std::vector<std::string> names;
        source.ListFolders(path, names);
        return names;
      },
      [this, item, then = std::move(then)](std::vector<std::string> names) {
        // Children of a disk (3) get 4, the first folder level; their own children get 5, and so
        // on.
        const int level = Level(item) + 1;
        for (const std::string& name : names) {
          const QString text = QString::fromStdString(name);
          auto* child = new QTreeWidgetItem(item, QStringList(text));
          child->setData(0, kLevelRole, level);
          child->setData(0, kPathRole, ChildPath(ItemPath(item), text));
          child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
          SetFolderIcon(child, false);
        }
        // An empty or unreadable folder loses its expand button.
        if (names.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        if (then) then();
        emit readFinished();
      });
}

// Runs at most twice. The first pass, with logon false, lists the disks directly; if the host
// refuses for want of an account, the login dialog is shown and a second pass logs on first. A
// refusal in that second pass is shown as an error instead of asking again.
void CTovikDlgSelectPath::FillDisks(QTreeWidgetItem* machine, const std::string& user, const std::string& password,
                                    bool logon, std::function<void()> then) {
  struct Disks {
    FolderReply reply;
    std::vector<std::string> mountPoints;
  };
  RunRead<Disks>(
      [user, password, logon](IFolderSource& source) {
        Disks disks;
        if (logon) {
          disks.reply = source.Logon(user, password);
          // A failed logon is returned as the reply, with no mount points, and the disks are not
          // asked for.
          if (!disks.reply.ok) return disks;
        }
        disks.reply = source.EnumDisks(disks.mountPoints);
        return disks;
      },
      [this, machine, logon, then = std::move(then)](Disks disks) {
        if (!disks.reply.ok && disks.reply.logonRefused && !logon) {
          CTovikDlgLogin login(this, resource_.login);
          login.SetConnectingTo(server_);
          if (login.exec() != kIdOk) {  // cancelled: no disks, no message
            // Collapsed and still without children, the machine item starts a new read when it is
            // expanded again.
            machine->setExpanded(false);
            emit readFinished();
            return;
          }
          // No readFinished here: the second pass emits it, so one request gives one signal.
          FillDisks(machine, login.UserName().toStdString(), login.Password().toStdString(), true, then);
          return;
        }
        if (disks.reply.ok) {
          for (const std::string& point : disks.mountPoints) {
            auto* disk = new QTreeWidgetItem(machine, QStringList(QString::fromStdString(point)));
            disk->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
            disk->setData(0, kLevelRole, kLevelDisk);
            disk->setData(0, kPathRole, QString::fromStdString(point));
            disk->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
          }
        } else {
          machine->setExpanded(false);  // can be tried again
          ShowError(QString::fromStdString(disks.reply.error));
        }
        if (then) then();
        emit readFinished();
      });
}

void CTovikDlgSelectPath::ShowError(const QString& text) {
  if (!text.isEmpty()) ShowMessageBox(this, text, resource_.messageCaption, MsgButtons::kOk, MsgIcon::kError);
}

// Accepts level 4 and deeper. With the disk "/" selected (level 3) the message appears and the
// dialog stays; with "/srv" under it (level 4) the path is taken. No selection, or a read in
// progress, is ignored silently.
void CTovikDlgSelectPath::OnOK() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (item == nullptr || busy_) return;
  if (Level(item) < kLevelFolder) {
    ShowMessageBox(this, QStringLiteral("Please select some directory path."), resource_.messageCaption,
                   MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  // Written only here, so Cancel leaves the path of an earlier OK in place.
  selected_ = ItemPath(item);
  done(kIdOk);
}

void CTovikDlgSelectPath::reject() { done(kIdCancel); }

// Unlike OnOK, a disk is accepted as the parent; only the machine item is refused, as it has no
// path to create in.
void CTovikDlgSelectPath::OnAddNewFolder() {
  const QString name = newFolder_->text();
  QTreeWidgetItem* item = tree_->currentItem();
  if (item == nullptr || busy_) return;
  if (Level(item) == kLevelMachine) {
    ShowMessageBox(this, QStringLiteral("Please select some directory path."), resource_.addOnMachineCaption,
                   MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  const QString failure = QStringLiteral("Cannot create folder in the specified directory due to \n");
  // One folder inside the selected one, nothing anywhere else.
  if (!IsValidNewFolderName(name.toStdString())) {
    // Refused before any read starts, with a fixed text in place of a reply from the source.
    ShowError(failure + kInvalidNameError);
    return;
  }
  const std::string path = ChildPath(ItemPath(item), name).toStdString();
  // On failure the tree and the typed name stay as they are, so the name can be corrected and
  // tried again.
  RunRead<FolderReply>([path](IFolderSource& source) { return source.MakeFolder(path); },
                       [this, item, name, failure](FolderReply reply) {
                         if (!reply.ok) {
                           ShowError(failure + QString::fromStdString(reply.error));
                           emit readFinished();
                           return;
                         }
                         // Read the folder again and select the new one.
                         qDeleteAll(item->takeChildren());
                         // Closed while it is empty; the callback below opens it once the names
                         // are in.
                         item->setExpanded(false);
                         // An earlier read that found no folders may have removed the arrow, and
                         // now there is one to show.
                         item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                         newFolder_->clear();
                         FillChildItems(item, [this, item, name] {
                           QSignalBlocker block(tree_);  // expanding must not read it once more
                           item->setExpanded(true);
                           // With the tree's signals blocked OnItemExpanded does not run, so the
                           // open icon is set by hand.
                           SetFolderIcon(item, true);
                           for (int i = 0; i < item->childCount(); ++i) {
                             // If the new listing lacks the name, the current item stays as it is.
                             if (item->child(i)->text(0) == name) tree_->setCurrentItem(item->child(i));
                           }
                         });
                       });
}
