/*
 * Fills the settings tree from the console's item table and turns left clicks and certain key
 * releases into message 11 to the frame, with the item's view id as wParam. Each item keeps its
 * view id under Qt::UserRole, and that number ties the tree to the views. The other way round,
 * message 16 from the frame selects the item of a view that is already shown. That path sends no
 * message 11, so tree and frame do not set each other off in a loop.
 */
#include "settingsconsole/shell/gui/LeftTreeView.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <vector>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/shell/ConsoleCommands.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/ConsoleImages.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

int ViewIdOf(const QTreeWidgetItem* item) { return item == nullptr ? -1 : item->data(0, Qt::UserRole).toInt(); }

void ShowViewOf(QTreeWidgetItem* item) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 11, ViewIdOf(item), 0);
}

// Asks the store on each call, so a server added a moment ago counts at the next click. No frame,
// a failed read and an empty list all count as having none.
bool HasFileServers() {
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return false;
  StringArray names, domains;
  return console::ConfiguredFileServers(frame->Store(), names, domains) && !names.empty();
}

}  // namespace

CTovikSettingsTree::CTovikSettingsTree(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("id1");
  setHeaderHidden(true);
  setFrameShape(QFrame::NoFrame);
  setRootIsDecorated(true);
}

void CTovikSettingsTree::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (item == nullptr || event->button() != Qt::LeftButton) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  // Returning before the base class sees the press leaves the selection where it was, on the item
  // of the view still shown.
  if (console::TreeItemNeedsFileServers(ViewIdOf(item)) && !HasFileServers()) {
    ShowMessageBox(this, console::kAddFileServers, QString(), MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  // The item becomes current before the message goes out, because the frame reads the selected
  // view id while it handles message 11 to set its command states.
  setCurrentItem(item);
  ShowViewOf(item);
  QTreeWidget::mousePressEvent(event);
}

// Works on release because the tree moves its current item on the press: by now currentItem() is
// the item the arrow key led to.
void CTovikSettingsTree::keyReleaseEvent(QKeyEvent* event) {
  console::TreeKey key = console::TreeKey::Other;
  char letter = 0;
  switch (event->key()) {
    case Qt::Key_Left: key = console::TreeKey::Left; break;
    case Qt::Key_Up: key = console::TreeKey::Up; break;
    case Qt::Key_Right: key = console::TreeKey::Right; break;
    case Qt::Key_Down: key = console::TreeKey::Down; break;
    case Qt::Key_F5: key = console::TreeKey::F5; break;
    default:
      if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
        key = console::TreeKey::Letter;
        // Qt key codes for letters run in order without case, so Key_C lies 2 above Key_A and
        // gives 'C', with or without Shift.
        letter = static_cast<char>('A' + (event->key() - Qt::Key_A));
      }
      break;
  }
  if (console::TreeKeyReshowsView(key, letter) && currentItem() != nullptr) {
    ShowViewOf(currentItem());
    setFocus();
  }
  QTreeWidget::keyReleaseEvent(event);
}

CTovikLeftTreeView::CTovikLeftTreeView(QWidget* parent) : QWidget(parent) {
  setObjectName("CTovikLeftTreeView");
  header_ = new CBGGPExButton(QString(), this);
  header_->setObjectName("id1357");
  tree_ = new CTovikSettingsTree(this);
  QFont font("Tahoma");
  font.setPixelSize(13);
  font.setWeight(QFont::Medium);
  tree_->setFont(font);
  FillTree();
}

void CTovikLeftTreeView::FillTree() {
  tree_->clear();
  std::vector<QTreeWidgetItem*> items;
  for (const console::TreeItemInfo& info : console::TreeItems()) {
    // A parent is an index into the items made so far, so the table must list each parent before
    // its children. A negative index makes a top-level item.
    QTreeWidgetItem* item = info.parent < 0 ? new QTreeWidgetItem(tree_)
                                            : new QTreeWidgetItem(items[static_cast<std::size_t>(info.parent)]);
    item->setText(0, QString::fromUtf8(info.text.data(), static_cast<int>(info.text.size())));
    item->setData(0, Qt::UserRole, info.viewId);
    item->setIcon(0, ConsoleIcon(info.image));
    items.push_back(item);
  }
  std::size_t i = 0;
  for (const console::TreeItemInfo& info : console::TreeItems()) {
    if (info.expanded) items[i]->setExpanded(true);
    ++i;
  }
  if (!items.empty()) tree_->setCurrentItem(items.front());
}

void CTovikLeftTreeView::SelectItemByViewId(int viewId) {
  // The item that shows the view (the root shows Agent Configuration, File
  // Servers its own view), so Back and Next leave the tree on the view shown.
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
    if (ViewIdOf(*it) == viewId) {
      tree_->setCurrentItem(*it);
      return;
    }
  }
  // No item carries the id itself, so the table may name an item that stands for the view. With
  // neither, the selection stays as it is.
  const std::optional<int> index = console::TreeItemForViewId(viewId);
  if (!index) return;
  // Items in table order: the root, then its children (and theirs) in insertion order.
  int n = 0;
  QTreeWidgetItemIterator it(tree_);
  for (; *it != nullptr; ++it, ++n) {
    // The iterator visits each item's children before its next sibling, so the count equals the
    // table index only while the table is written in that same order.
    if (n == *index) {
      tree_->setCurrentItem(*it);
      return;
    }
  }
}

int CTovikLeftTreeView::SelectedViewId() const { return ViewIdOf(tree_->currentItem()); }

bool CTovikLeftTreeView::event(QEvent* event) {
  if (CUserMessageEvent* message = AsUserMessage(event); message != nullptr && message->message() == 16) {
    SelectItemByViewId(static_cast<int>(message->wParam()));
    message->setResult(1);
    return true;
  }
  return QWidget::event(event);
}

void CTovikLeftTreeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The header reaches 2 pixels past the pane on both sides: at width 200 it runs from -2 to 202.
  // The tree starts one pixel below its 20.
  header_->setGeometry(-2, 0, width() + 4, 20);
  tree_->setGeometry(0, 21, width(), height() - 21);
}
