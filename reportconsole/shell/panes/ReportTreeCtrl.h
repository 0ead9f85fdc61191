#pragma once
// The report console's tree control: the catalogue's tree and the filter
// picker's check-box tree. A left click on an item's check box, icon or
// label selects it, propagates the check (check boxes) and tells the owner
// (1057 with the item's data); a right click on a custom report (data 1 or
// 2) asks the owner for its menu (1060) and changes nothing else. Clicks on
// the expand button or beside the label tell nobody. Qt paints the tree
// double-buffered already, so the flicker-free base of the original tree is
// not needed. Its own namespace keeps it apart from the settings console's
// picker tree of the same name.
#include <QTreeWidget>

#include <cstdint>
#include <functional>

namespace reportpanes {

// State images of check boxes.
inline constexpr int kStateUnchecked = 1;
inline constexpr int kStateChecked = 2;

class CTovikTreeCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CTovikTreeCtrl(QWidget* parent = nullptr);

  // Where 1057 and 1060 go (message, wParam); nothing without one.
  void SetOwnerMessages(std::function<intptr_t(int message, intptr_t wParam)> send) { send_ = std::move(send); }

  static int ItemData(const QTreeWidgetItem* item);
  static void SetItemData(QTreeWidgetItem* item, int data);
  // 1 unchecked, 2 checked; 0 for items without a check box.
  static int StateImage(const QTreeWidgetItem* item);
  // The propagation of a click on item's check box, before the click
  // toggles the item itself: an unchecked item checks its subtree and its
  // ancestors; a checked one unchecks its subtree, then each ancestor left
  // without a checked child, up to the first that still has one.
  static void PropagateCheck(QTreeWidgetItem* item);

  enum class Hit { kNothing, kItem, kCheckBox };
  Hit HitTest(const QPoint& viewportPoint, QTreeWidgetItem** item) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<intptr_t(int, intptr_t)> send_;
};

}  // namespace reportpanes
