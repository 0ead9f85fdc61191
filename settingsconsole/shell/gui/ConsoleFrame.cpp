/*
 * Keeps the one frame pointer the views share, null until set, and reads the stored name behind a
 * grid's selection.
 */
#include "settingsconsole/shell/gui/ConsoleFrame.h"

#include "settingsconsole/foundation/Grids.h"

namespace {
IConsoleFrame* g_frame = nullptr;
}

IConsoleFrame* ConsoleFrame() { return g_frame; }
void SetConsoleFrame(IConsoleFrame* frame) { g_frame = frame; }

QString SelectedRowName(const CTovikGridBase* grid) {
  const CGridRow* row = grid == nullptr ? nullptr : grid->GetCurSel();
  if (row == nullptr) return {};
  // A group header without children is read itself.
  const QTreeWidgetItem* named = row->IsGroup() && row->childCount() > 0 ? row->child(0) : row;
  return named->data(0, kRowNameRole).toString();
}
