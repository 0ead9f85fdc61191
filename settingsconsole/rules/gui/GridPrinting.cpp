/*
 * Prints a grid as plain text lines on the printer chosen in a dialog. One helper joins the
 * visible cells for header and rows alike, and a running baseline decides when a new page starts.
 */
#include "settingsconsole/rules/gui/GridPrinting.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "settingsconsole/foundation/Grids.h"

bool PrintGridWithDialog(QWidget* owner, CTovikGridBase* grid) {
  if (grid == nullptr) return false;
  QPrinter printer;
  QPrintDialog dialog(&printer, owner);
  if (dialog.exec() != QDialog::Accepted) return false;
  QPainter painter(&printer);
  const int line = painter.fontMetrics().height() + 4;
  // Takes the text source as a function of the column, so a hidden column drops out of header and
  // rows together.
  auto shown = [grid](auto text) {
    QStringList cells;
    for (int c = 0; c < grid->GetColumnCount(); ++c) {
      if (!grid->isColumnHidden(c)) cells << text(c);
    }
    return cells.join("    ");
  };
  int y = line;
  painter.drawText(0, y, shown([grid](int c) { return grid->headerItem()->text(c); }));
  for (int r = 0; r < grid->GetRowCount(); ++r) {
    y += line;
    if (y > printer.height()) {
      printer.newPage();
      y = line;
    }
    const CGridRow* row = grid->GetRow(r);
    painter.drawText(0, y, shown([row](int c) { return row->text(c); }));
  }
  return true;
}
