#pragma once
// The console's two-column tree of check boxes: top-level rows (file servers,
// groups) hold child rows (servers, users). Ticking a row ticks its children,
// a parent shows whether all, none or some of its children are ticked, and an
// entry that stands under several parents is kept in step everywhere.
//
// A row's check state is the check image of its first cell, the values that
// callers read: 1 unticked, 2 ticked, 3 partly ticked.
#include <QList>
#include <QStringList>

#include "settingsconsole/foundation/Grids.h"

class CTovikTreeGrid : public CTovikGridBase {
  Q_OBJECT

 public:
  static constexpr int kUnticked = 1;
  static constexpr int kTicked = 2;
  static constexpr int kPartlyTicked = 3;

  // Where a row's check box lies, in pixels from the left of the first
  // column; a click inside (both ends included) toggles the row.
  static constexpr int kTopBoxLeft = 21;
  static constexpr int kTopBoxRight = 32;
  static constexpr int kChildBoxLeft = 40;
  static constexpr int kChildBoxRight = 50;

  explicit CTovikTreeGrid(QWidget* parent = nullptr);

  // Read-only, whole-row and multiple selection, a header that neither sorts
  // nor moves, the two columns from the first two headers and widths, the
  // check images and the grid font. False (nothing changed) with fewer than
  // two of either.
  bool InitColumns(const QStringList& headers, const QList<int>& widths);

  // A ticked top-level row that may hold children, one cell per text.
  CGridRow* AddParentRow(const QStringList& texts);
  // A ticked row appended as the last child of `parent`.
  CGridRow* AddChildRow(CGridRow* parent, const QStringList& texts);

  // The check image of the row's first cell (1, 2 or 3; 0 for no row).
  static int GetCheckImage(const QTreeWidgetItem* row);
  // Ticked or partly ticked.
  static bool IsTicked(const QTreeWidgetItem* row);

  // State of a parent from its direct children: 0 all unticked, 1 all
  // ticked, 2 mixed; -1 without children or when the first child is neither.
  static int GetChildrenState(const QTreeWidgetItem* parent);
  // Gives every child row whose first-cell text equals `entry` (ignoring
  // case) the state (partly ticked counts as ticked) and updates its parent.
  void SyncSameEntries(const QString& entry, int state);

  // Toggles a row as a click on its check box or Space does: a child row and
  // its parent, or a top-level row and all its children; the row's entries
  // under other parents follow.
  void ToggleRow(CGridRow* row);

 protected:
  int RowMargin(const CGridRow* row) const override;
  void OnSelChanged(bool) override {}
  void OnHeaderClick(int) override {}
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void SetCheckImage(CGridRow* row, int image);
  void UpdateParent(CGridRow* parent);
  QRect ExpandBox(const QRect& rowRect) const;
};
