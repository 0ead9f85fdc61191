/*
 * Appends a rule's texts as a grid row, then sets its button pictures.
 */
#include "settingsconsole/shell/gui/RuleGridRow.h"

#include <QStringList>

#include "settingsconsole/foundation/IconicButtonGrid.h"

void AddRuleGridRow(CTovikNonExpIconicBtnGrid& grid, const console::GridRow& row) {
  QStringList texts;
  for (const std::string& cell : row.cells) texts << QString::fromStdString(cell);
  grid.AddRow(texts);
  const int index = grid.GetRowCount() - 1;
  // Stops at four button columns, or earlier when the row brings fewer images.
  for (int c = 0; c < 4 && c < static_cast<int>(row.images.size()); ++c) {
    grid.SetButtonItem(c, index, row.images[c], &grid.GetButtonImages());
  }
}
