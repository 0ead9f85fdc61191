/*
 * Turns mouse and space bar gestures on a check-box tree into changes of check state and
 * expansion, first reading a node's children when they are missing. A gesture raises loading_,
 * goes through LoadForClick to the loader its item data calls for, and ends in a callback that
 * lowers loading_ and applies the change. Loaders hand blocking reads to RunLoad, which works on a
 * thread with copied values and posts the result back through the event loop. Items can be removed
 * in between, so callbacks keep a persistent index and look the item up again.
 */
#include "settingsconsole/foundation/TovikTreeCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>

#include <chrono>
#include <thread>
#include <utility>

#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/TovikDlgLogin.h"
#include "gui/MessageBoxHelper.h"
#include "platform/text/Text.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/SelectComputerNetwork.h"
#include "remoteadmin/WinServiceControl.h"
#include "settingsconsole/foundation/ConsoleShared.h"

// The check box's place as the view's delegate draws it.
class TreeCheckBoxGeometry : public QStyledItemDelegate {
 public:
  // The option is taken by value because initStyleOption fills it in from the index. That function
  // is protected in QStyledItemDelegate, which is why a subclass is needed to ask for the check
  // box's place.
  QRect CheckBoxRect(QStyleOptionViewItem option, const QModelIndex& index, const QWidget* widget) const {
    initStyleOption(&option, index);
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
  }
};

namespace {

// Qt::UserRole itself holds the item data (see SetItemData), so the image numbers start one above
// it.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;

// The operation was cancelled by the user (WNet's ERROR_CANCELLED): shown as
// it is, not tried again.
constexpr int kErrCancelled = 1223;

// The console's "Login" dialog.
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

// "\\PC1" becomes "PC1"; a name made of backslashes alone becomes empty.
std::string WithoutLeadingBackslashes(const std::string& name) {
  size_t start = 0;
  while (start < name.size() && name[start] == '\\') ++start;
  return name.substr(start);
}

// A partly checked child does not count as unchecked. Without children the answer is false.
bool AnyChildUnchecked(const QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) {
    if (CTovikTreeCtrl::GetCheckImage(item->child(i)) == CTovikTreeCtrl::kUnchecked) return true;
  }
  return false;
}

// Without children the answer is true, so callers ask this of an item known to have at least one.
bool AllChildrenUnchecked(const QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) {
    if (CTovikTreeCtrl::GetCheckImage(item->child(i)) != CTovikTreeCtrl::kUnchecked) return false;
  }
  return true;
}

void Clear(QTreeWidgetItem* item) {
  CTovikTreeCtrl::SetCheckImage(item, CTovikTreeCtrl::kUnchecked);
  CTovikTreeCtrl::SetItemBold(item, false);
}

// Checking leaves the bold state as it is; clearing also removes it, at each level of the subtree.
void SetSubtree(QTreeWidgetItem* item, bool checked) {
  if (checked) {
    CTovikTreeCtrl::SetCheckImage(item, CTovikTreeCtrl::kChecked);
  } else {
    Clear(item);
  }
  for (int i = 0; i < item->childCount(); ++i) SetSubtree(item->child(i), checked);
}

// The space bar's own step through the three images.
int NextCheckImage(int image) { return image >= CTovikTreeCtrl::kPartlyChecked ? CTovikTreeCtrl::kUnchecked : image + 1; }

}  // namespace

CTovikTreeCtrl::CTovikTreeCtrl(QWidget* parent)
    : QTreeWidget(parent),
      directory_(std::make_unique<CTovikADManagement>()),
      checkGeometry_(std::make_unique<TreeCheckBoxGeometry>()) {
  // The hit tests measure against the cell of column 0, so the tree has this one column.
  setColumnCount(1);
  header()->hide();
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

CTovikTreeCtrl::~CTovikTreeCtrl() {
  // This must come before the wait: JoinReaders serves events, and a result delivered there would
  // still find a non-null QPointer, since that is cleared later by the base class destructors. The
  // expired alive_ makes the result drop itself.
  alive_.reset();
  JoinReaders(true);
}

void CTovikTreeCtrl::JoinReaders(bool all) {
  for (auto it = readers_.begin(); it != readers_.end();) {
    if (!it->ended->load()) {
      if (!all) {
        ++it;
        continue;
      }
      // The reader is polled every 10 ms rather than joined at once, so that queued events are
      // still served. Mouse and key events stay in the queue meanwhile.
      while (!it->ended->load()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    // The flag is the last thing a reader sets, so this join hardly waits. It cannot be left out:
    // destroying a std::thread that is still joinable ends the program.
    it->thread.join();
    it = readers_.erase(it);
  }
}

QTreeWidgetItem* CTovikTreeCtrl::InsertItemWithImage(QTreeWidgetItem* parent, int image, int selectedImage,
                                                     const QString& text, qintptr itemData) {
  if (parent == nullptr) return nullptr;
  if (selectedImage == -1) selectedImage = image;
  auto* item = new QTreeWidgetItem(QStringList(text));
  // Without ItemIsUserCheckable Qt does not toggle the box on its own, and without
  // ItemIsAutoTristate it does not pass a state on to children or derive it from them. Both are
  // left to this class.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setData(0, kImageRole, image);
  item->setData(0, kSelectedImageRole, selectedImage);
  SetItemData(item, itemData);
  // Gives the item its check state data, without which no box would be drawn.
  SetCheckImage(item, kUnchecked);
  // An index outside the image list gives an empty icon, so items can be inserted before the
  // images are set; they then stay without an image.
  const auto icon = [this](int index) { return index >= 0 && index < images_.size() ? images_[index] : QIcon(); };
  QIcon shown = icon(image);
  if (selectedImage != image && !shown.isNull()) {
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    QIcon both;
    // One icon carries both images: the view picks the pixmap for the Selected mode when the row
    // is selected.
    both.addPixmap(shown.pixmap(side), QIcon::Normal);
    both.addPixmap(icon(selectedImage).pixmap(side), QIcon::Selected);
    shown = both;
  }
  item->setIcon(0, shown);
  // Nodes whose children come with their first use can be opened before.
  if (itemData == kDomainNode || itemData == kComputerNode) {
    // A kComputersParentNode is left out: its expand button reads nothing, so it shows one only
    // when it has children.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  parent->addChild(item);
  return item;
}

int CTovikTreeCtrl::GetCheckImage(const QTreeWidgetItem* item) {
  switch (item->checkState(0)) {
    case Qt::Checked:
      return kChecked;
    case Qt::PartiallyChecked:
      return kPartlyChecked;
    default:
      return kUnchecked;
  }
}

void CTovikTreeCtrl::SetCheckImage(QTreeWidgetItem* item, int checkImage) {
  // A value other than the three images, such as 0, counts as unchecked.
  const Qt::CheckState state = checkImage == kChecked         ? Qt::Checked
                               : checkImage == kPartlyChecked ? Qt::PartiallyChecked
                                                              : Qt::Unchecked;
  // An item without check state data also reads as Qt::Unchecked, so comparing states alone would
  // skip the first write and leave the item without a box. Later writes of the same state are
  // skipped to spare change signals and repaints.
  if (item->data(0, Qt::CheckStateRole).isNull() || item->checkState(0) != state) item->setCheckState(0, state);
}

// Gives 0 when no data was set; 0 is none of the k...Node values, so such an item loads nothing.
qintptr CTovikTreeCtrl::GetItemData(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).value<qintptr>(); }

void CTovikTreeCtrl::SetItemData(QTreeWidgetItem* item, qintptr data) {
  item->setData(0, Qt::UserRole, QVariant::fromValue(data));
}

bool CTovikTreeCtrl::IsItemBold(const QTreeWidgetItem* item) { return item->font(0).bold(); }

void CTovikTreeCtrl::SetItemBold(QTreeWidgetItem* item, bool bold) {
  if (IsItemBold(item) == bold) return;
  QFont font = item->font(0);
  font.setBold(bold);
  item->setFont(0, font);
}

// Ancestors are worked out from the bottom up, as each depends on the child just updated. Take a
// root with one child that has two leaves: checking one leaf makes the child partly checked, and
// the root becomes checked, because a partly checked child is not an unchecked one.
void CTovikTreeCtrl::CheckSubtree(QTreeWidgetItem* item) {
  SetSubtree(item, true);
  for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) {
    SetCheckImage(up, AnyChildUnchecked(up) ? kPartlyChecked : kChecked);
  }
}

// Take a node with two checked leaves. Clearing the first leaves one of each kind, so the node
// becomes partly checked; clearing the second leaves none checked, so the node is cleared and
// loses its bold state, and the walk goes on to its parent.
void CTovikTreeCtrl::UncheckSubtree(QTreeWidgetItem* item) {
  SetSubtree(item, false);
  for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) {
    if (!AnyChildUnchecked(up)) {
      SetCheckImage(up, kChecked);
    } else if (AllChildrenUnchecked(up)) {
      Clear(up);
    } else {
      SetCheckImage(up, kPartlyChecked);
    }
  }
}

bool CTovikTreeCtrl::ShowsExpandButton(const QTreeWidgetItem* item) const {
  return item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

QRect CTovikTreeCtrl::CheckBoxRect(QTreeWidgetItem* item) const {
  const QModelIndex index = indexFromItem(item);
  if (!index.isValid()) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // The style places the check box inside this rectangle, so it has to be the item's cell in
  // viewport coordinates before the delegate is asked.
  option.rect = visualRect(index);
  return checkGeometry_->CheckBoxRect(option, index, this);
}

// The button takes the one indentation step left of the cell: with an indentation of 20 and a cell
// starting at x 40, it covers x 20 to 39.
QRect CTovikTreeCtrl::ExpandButtonRect(QTreeWidgetItem* item) const {
  const QRect cell = visualRect(indexFromItem(item));
  if (!cell.isValid()) return {};
  return QRect(cell.left() - indentation(), cell.top(), indentation(), cell.height());
}

CTovikTreeCtrl::HitPart CTovikTreeCtrl::HitTest(const QPoint& point, QTreeWidgetItem** item) const {
  if (item != nullptr) *item = nullptr;
  // indexAt gives the row's item anywhere across the first column, its
  // indentation included.
  QTreeWidgetItem* row = itemFromIndex(indexAt(point));
  if (row == nullptr) return HitPart::kNowhere;
  if (item != nullptr) *item = row;
  const QRect cell = visualRect(indexFromItem(row));
  if (point.x() >= cell.left()) {
    return CheckBoxRect(row).contains(point) ? HitPart::kCheckBox : HitPart::kItem;
  }
  if (ShowsExpandButton(row) && ExpandButtonRect(row).contains(point)) return HitPart::kExpandButton;
  // The point is in the indentation left of the button, or where the button would be if the item
  // had one. The item is taken back so that the caller does not act on it.
  if (item != nullptr) *item = nullptr;
  return HitPart::kNowhere;
}

// A persistent index turns invalid when its row is removed, so an item deleted during a load comes
// out as null here and not as a dangling pointer.
QTreeWidgetItem* CTovikTreeCtrl::ItemOf(const QPersistentModelIndex& index) const {
  return index.isValid() ? itemFromIndex(index) : nullptr;
}

// ---- mouse and keyboard ----

void CTovikTreeCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  // The tree selects, focuses and toggles by itself; the view's own press
  // handling does not run.
  event->accept();
  QTreeWidgetItem* item = nullptr;
  const HitPart part = HitTest(event->position().toPoint(), &item);
  // While a load runs a click does not even move the selection.
  if (part == HitPart::kNowhere || loading_) return;
  setCurrentItem(item);
  setFocus(Qt::MouseFocusReason);
  if (part == HitPart::kItem) return;
  OnCheckBoxOrButton(item, part == HitPart::kCheckBox);
}

// A double click arrives after the press of its second click, which did
// what a press does; on the item (not its check box or button) it also opens
// or closes the item as its expand button does, loading it first.
void CTovikTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  QTreeWidgetItem* item = nullptr;
  if (event->button() != Qt::LeftButton || loading_) return;
  // On the check box or the expand button the press has already done the toggle, and acting here
  // would undo it.
  if (HitTest(event->position().toPoint(), &item) != HitPart::kItem) return;
  OnCheckBoxOrButton(item, false);
}

void CTovikTreeCtrl::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space) {
    QTreeWidget::keyPressEvent(event);
    return;
  }
  // The tree's own step of the selected item's check box; the release does
  // the rest.
  event->accept();
  if (event->isAutoRepeat() || loading_) return;
  QTreeWidgetItem* item = currentItem();
  // With no current item the index is emptied, so that a release cannot match an item from an
  // earlier press.
  spaceItem_ = item != nullptr ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
  if (item == nullptr) return;
  spacePrevious_ = GetCheckImage(item);
  // The images step 1, 2, 3 and back to 1. The box changes at once; OnSpaceReleased settles the
  // final state.
  SetCheckImage(item, NextCheckImage(spacePrevious_));
}

void CTovikTreeCtrl::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space) {
    QTreeWidget::keyReleaseEvent(event);
    return;
  }
  event->accept();
  if (event->isAutoRepeat() || loading_) return;
  QTreeWidgetItem* item = currentItem();
  // Only the item whose box the press stepped.
  if (item == nullptr || ItemOf(spaceItem_) != item) return;
  // Forgotten before the load starts, so a further release without its own press does nothing.
  spaceItem_ = QPersistentModelIndex();
  OnSpaceReleased(item, spacePrevious_);
}

// The callback runs before LoadForClick returns when there is nothing to read, and otherwise later
// from the event loop. EndLoad comes first in it, because until then the tree ignores input.
void CTovikTreeCtrl::OnCheckBoxOrButton(QTreeWidgetItem* item, bool onCheckBox) {
  const QPersistentModelIndex index(indexFromItem(item));
  BeginLoad();
  LoadForClick(item, onCheckBox, [this, index, onCheckBox](bool loaded) {
    EndLoad();
    QTreeWidgetItem* node = ItemOf(index);
    if (!loaded || node == nullptr) return;
    if (!onCheckBox) {
      node->setExpanded(!node->isExpanded());
    } else if (GetCheckImage(node) == kUnchecked || AnyChildUnchecked(node)) {
      // Decided after the load, so new children count. A checked node that has only now been
      // filled has unchecked children: this click checks them, and the next one clears the whole
      // subtree.
      CheckSubtree(node);
    } else {
      UncheckSubtree(node);
    }
  });
}

// The press has already stepped the box, so this works from two values: the image before the press
// and the one the item has now.
void CTovikTreeCtrl::OnSpaceReleased(QTreeWidgetItem* item, int previous) {
  const QPersistentModelIndex index(indexFromItem(item));
  BeginLoad();
  LoadForClick(item, true, [this, index, previous](bool loaded) {
    EndLoad();
    QTreeWidgetItem* node = ItemOf(index);
    if (node == nullptr) return;
    if (!loaded) {
      // A computer that was not read keeps the box it had.
      SetCheckImage(node, previous);
      return;
    }
    QTreeWidgetItem* parent = node->parent();
    if (parent != nullptr) {
      // Only this item and its parent change; its children keep theirs.
      if (GetCheckImage(node) == kPartlyChecked) Clear(node);
      if (GetCheckImage(node) == kUnchecked) {
        if (AllChildrenUnchecked(parent)) {
          Clear(parent);
        } else {
          SetCheckImage(parent, kPartlyChecked);
        }
      } else {
        SetCheckImage(parent, AnyChildUnchecked(parent) ? kPartlyChecked : kChecked);
      }
      return;
    }
    // A first-level item that was unchecked before the press gets checked,
    // also when it has no children to tell.
    if (previous == kUnchecked || GetCheckImage(node) == kUnchecked || AnyChildUnchecked(node)) {
      // A first-level item takes its subtree along. Partly checked steps from 3 to 1 and so comes
      // here to be fully checked; checked steps from 2 to 3 and comes here only if a child is
      // unchecked, else it is cleared below.
      CheckSubtree(node);
    } else {
      UncheckSubtree(node);
    }
  });
}

// ---- loading ----

void CTovikTreeCtrl::BeginLoad() { loading_ = true; }

// Each gesture's callback has to come through here, on failure too, or the tree would go on
// ignoring clicks and the space bar.
void CTovikTreeCtrl::EndLoad() {
  loading_ = false;
  waitCursor_.reset();
}

// The work must not touch the tree or its items, as it runs off the GUI thread. Its result is
// posted to qApp, which outlives the tree, so the tree may go while the read still runs; the weak
// alive_ covers the time its destructor is running.
template <typename R>
void CTovikTreeCtrl::RunLoad(std::function<R()> work, std::function<void(R)> then) {
  JoinReaders(false);
  if (!waitCursor_) waitCursor_ = std::make_unique<CWaitCursor>();
  QPointer<CTovikTreeCtrl> guard(this);
  std::weak_ptr<int> alive = alive_;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread reader([work = std::move(work), then = std::move(then), guard, alive, ended]() mutable {
    R result = work();
    QMetaObject::invokeMethod(
        qApp,
        [guard, alive, then = std::move(then), result = std::move(result)]() mutable {
          if (!guard || alive.expired()) return;  // the tree went away meanwhile
          // The cursor goes before the continuation runs, since that may open the login dialog. A
          // further load sets a new one.
          guard->waitCursor_.reset();
          then(std::move(result));
        },
        Qt::QueuedConnection);
    // Set after the result has been posted, as the thread's last step; JoinReaders relies on that.
    ended->store(true);
  });
  readers_.push_back({std::move(reader), std::move(ended)});
}

// Calls the callback at once for an item that has nothing to read. Opening a kComputersParentNode
// by its button reads nothing either, while its check box needs the accounts of all its computers
// before they can be checked.
void CTovikTreeCtrl::LoadForClick(QTreeWidgetItem* item, bool onCheckBox, Done done) {
  switch (GetItemData(item)) {
    case kDomainNode:
      LoadDomain(item, std::move(done));
      return;
    case kComputerNode:
      LoadComputer(item, std::move(done));
      return;
    case kComputersParentNode:
      if (onCheckBox) {
        LoadEachComputer(QPersistentModelIndex(indexFromItem(item)), 0, std::move(done));
        return;
      }
      break;
    default:
      break;
  }
  done(true);
}

void CTovikTreeCtrl::AddChildren(QTreeWidgetItem* item, const std::vector<std::string>& names, int image) {
  for (const std::string& name : names) {
    // Item data 0 means that the added children load nothing themselves.
    InsertItemWithImage(item, image, image, QString::fromStdString(WithoutLeadingBackslashes(name)), 0);
  }
  // Read once: a node left without children loses its expand button.
  item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// The item's text is the domain name. Having children counts as loaded, so a domain that came back
// empty is read again when its box is next used.
void CTovikTreeCtrl::LoadDomain(QTreeWidgetItem* item, Done done) {
  if (item->childCount() > 0) {
    done(true);
    return;
  }
  const QPersistentModelIndex index(indexFromItem(item));
  const std::string domain = item->text(0).toStdString();
  RunLoad<std::vector<std::string>>(
      [domain] {
        // A domain whose computers cannot be read simply gets none.
        CSelectComputerNetwork network;
        std::vector<std::string> names;
        network.GetComputersInDomain(domain, names);
        return names;
      },
      [this, index, done](std::vector<std::string> names) {
        QTreeWidgetItem* node = ItemOf(index);
        if (node == nullptr) {
          done(false);
          return;
        }
        // Tested again because children may have been added while the read ran; the list would
        // then appear twice.
        if (node->childCount() == 0) AddChildren(node, names, kComputerImage);
        done(true);
      });
}

namespace {

// What a read brings back from the worker thread, passed by value so that the two threads share
// nothing.
struct AccountsRead {
  bool connected = true;  // the connection with the account given was made
  int status = 0;         // 0, or the failing code
  std::string error;      // the layer's text of the failure
  std::vector<std::string> users;
};

void ReadAccounts(const std::string& computer, AccountsRead& read) {
  // An object of its own for this call, not the tree's directory_, because this runs on a worker
  // thread. The error text is fetched before the object goes.
  CTovikADManagement accounts;
  read.status = accounts.EnumServerUsers(computer, read.users);
  if (read.status != 0) read.error = accounts.GetLastErrorText();
}

}  // namespace

// The first read is made without asking for an account. Any failure, whatever its code, leads to
// the login dialog, but not for a node that has been removed meanwhile.
void CTovikTreeCtrl::LoadComputer(QTreeWidgetItem* item, Done done) {
  if (item->childCount() > 0) {
    done(true);
    return;
  }
  const QPersistentModelIndex index(indexFromItem(item));
  const std::string computer = WithoutLeadingBackslashes(item->text(0).toStdString());
  RunLoad<AccountsRead>(
      [computer] {
        AccountsRead read;
        ReadAccounts(computer, read);
        return read;
      },
      [this, index, computer, done](AccountsRead read) {
        QTreeWidgetItem* node = ItemOf(index);
        if (node == nullptr) {
          done(false);
          return;
        }
        if (read.status != 0) {
          AskAndConnect(index, computer, done);
          return;
        }
        if (node->childCount() == 0) AddChildren(node, read.users, kUserImage);
        done(true);
      });
}

void CTovikTreeCtrl::AskAndConnect(const QPersistentModelIndex& index, const std::string& computer, Done done) {
  QPointer<CTovikTreeCtrl> self(this);
  QPointer<CTovikDlgLogin> login = new CTovikDlgLogin(this, ConsoleLoginResource());
  login->SetConnectingTo(QString::fromStdString(computer));
  const int answer = login->exec();
  // exec() runs an event loop in which the tree may be destroyed, and the dialog with it as its
  // child. The callback is not called then, because it holds a plain pointer to the tree.
  if (!self) return;
  if (login.isNull() || answer != kIdOk) {
    delete login.data();
    done(false);
    return;
  }
  const std::string user = login->UserName().toStdString();
  const std::string password = login->Password().toStdString();
  // The entries have been copied by now; the worker gets the copies and not the dialog.
  delete login.data();

  RunLoad<AccountsRead>(
      [computer, user, password] {
        AccountsRead read;
        std::unique_ptr<IRemoteHost> host = OpenRemoteHost(computer);
        platform::Result connected = host->Connect(user, password);
        // One more attempt is made at most, and none after a cancel: the second Connect comes only
        // once the existing connections have been dropped, and its result stands.
        if (!connected && connected.code() != kErrCancelled) {
          // An earlier connection to the host may stand in the way.
          host->CancelConnections();
          connected = host->Connect(user, password);
        }
        if (!connected) {
          read.connected = false;
          read.status = connected.code();
          read.error = connected.error();
          return read;
        }
        // The connection stays for later work on the host.
        ReadAccounts(computer, read);
        return read;
      },
      [this, index, done](AccountsRead read) {
        // Both are tested, as a connection that failed with code 0 would otherwise pass for
        // success. The dialog does not come back by itself; the node still has no children, so the
        // next click starts over with LoadComputer.
        if (read.status != 0 || !read.connected) {
          ShowLoadError(read.status, read.error);
          done(false);
          return;
        }
        QTreeWidgetItem* node = ItemOf(index);
        if (node == nullptr) {
          done(false);
          return;
        }
        if (node->childCount() == 0) AddChildren(node, read.users, kUserImage);
        done(true);
      });
}

// Goes through the children one after another, each load's callback starting the next, so there is
// one login dialog at a time. With three computers it runs for 0, 1 and 2 and reports success at
// 3. The child count is read afresh at each step, and a parent removed on the way ends the run
// with false.
void CTovikTreeCtrl::LoadEachComputer(const QPersistentModelIndex& parent, int next, Done done) {
  QTreeWidgetItem* node = ItemOf(parent);
  if (node == nullptr) {
    done(false);
    return;
  }
  if (next >= node->childCount()) {
    done(true);
    return;
  }
  // A computer that is refused does not stop the others.
  LoadComputer(node->child(next),
               [this, parent, next, done](bool) { LoadEachComputer(parent, next + 1, done); });
}

void CTovikTreeCtrl::ShowLoadError(int code, const std::string& layerText) {
  std::string text = SystemErrorText(static_cast<uint32_t>(code));
  // A code the table does not know (or none) is told by the layer's own text.
  if ((code == 0 || text == "???") && !layerText.empty()) text = platform::text::TrimWhite(layerText);
  waitCursor_.reset();
  // The text is filled in last, so a "%1" within it is not taken for a place to fill.
  ShowMessageBox(this, QStringLiteral("Error: %1 %2").arg(code).arg(QString::fromStdString(text)),
                 QStringLiteral("Add User"), MsgButtons::kOk, MsgIcon::kError);
}
