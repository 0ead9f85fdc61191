/*
 * Prints a grid as a table on as many pages as it needs, with the column headers repeated on each.
 * PrintGridWithDialog lets the user set up the printer and hands it to PrintGridTo, which fixes
 * the columns and fonts once in LayOut, then measures and draws row by row. Measuring and drawing
 * are separate functions that must use the same fonts, padding and image space, or text would be
 * cut off.
 */
#include "settingsconsole/foundation/GridPrinting.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextOption>

#include <algorithm>
#include <vector>

#include "settingsconsole/foundation/Grids.h"

namespace {

// Grid widths are screen pixels at the usual 96 per inch.
constexpr double kScreenDpi = 96.0;
// Floor for text shrunk with a wide grid. Text held at this size wraps more, and its rows grow
// taller.
constexpr double kMinPointSize = 6.0;
// In screen pixels; LayOut scales it to the printer.
constexpr int kCellPadding = 3;
const QColor kLineColour(150, 150, 150);
const QColor kHeaderFill(225, 229, 236);
const QColor kGroupFill(240, 242, 246);

// The logical index reads the grid's data; left and width are printer pixels.
struct PrintColumn {
  int logical;
  int left;
  int width;
};

// Measurements shared by all pages. line stays 0 until PrintGridTo has an active painter to
// measure the font with, and Right() needs at least one column.
struct PrintLayout {
  QRect page;
  int pad = 0;
  int line = 0;
  QFont font;
  QFont bold;
  std::vector<PrintColumn> columns;
  int Right() const { return columns.back().left + columns.back().width; }
};

// Used for both measuring and drawing, so both break lines alike. A word wider than its cell is
// broken anywhere.
QTextOption CellOption() {
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

// Rows as the grid shows them, a group row before its own rows.
void CollectRows(const QTreeWidgetItem* item, std::vector<const CGridRow*>& rows) {
  // A hidden group takes its rows with it. Expansion is not looked at, so the rows of a collapsed
  // group are collected too.
  if (item->isHidden()) return;
  rows.push_back(static_cast<const CGridRow*>(item));
  for (int i = 0; i < item->childCount(); ++i) CollectRows(item->child(i), rows);
}

PrintLayout LayOut(const CTovikGridBase& grid, QPrinter& printer) {
  PrintLayout layout;
  // Only the size is kept, since the painter's origin is already the corner of the printable area.
  layout.page = QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  const double scale = printer.resolution() / kScreenDpi;
  const QHeaderView* header = grid.header();
  std::vector<int> shown;
  int total = 0;
  for (int v = 0; v < header->count(); ++v) {
    // Walks the columns in visual order, so columns the user has moved print as they stand on
    // screen.
    const int c = header->logicalIndex(v);
    if (grid.isColumnHidden(c) || header->sectionSize(c) <= 0) continue;
    shown.push_back(c);
    total += header->sectionSize(c);
  }
  // Without columns PrintGridTo gives up, and the division by total below is never reached with
  // zero.
  if (shown.empty()) return layout;
  // A grid wider than the page is narrowed as a whole, its text with it.
  const double fit = std::min(1.0, layout.page.width() / (total * scale));
  int left = 0;
  // At 600 dpi the scale is 6.25. Columns of 1600 pixels in total need 10000, so on a page 5000
  // wide fit is 0.5 and a 200 pixel column becomes 625.
  for (int c : shown) {
    const int width = std::max(1, static_cast<int>(header->sectionSize(c) * scale * fit));
    layout.columns.push_back({c, left, width});
    left += width;
  }
  layout.font = grid.font();
  // A font set in pixels has no point size and is converted: 12 pixels give 12 * 72 / 96 = 9
  // points.
  const double points = layout.font.pointSizeF() > 0 ? layout.font.pointSizeF()
                                                     : layout.font.pixelSize() * 72.0 / kScreenDpi;
  layout.font.setPointSizeF(std::max(kMinPointSize, points * fit));
  layout.bold = layout.font;
  layout.bold.setBold(true);
  layout.pad = std::max(1, static_cast<int>(kCellPadding * scale * fit));
  return layout;
}

// Measures with the painter's current font, so the caller sets it first. The huge height leaves
// only the width as a limit.
int TextHeight(QPainter& painter, const QString& text, int width) {
  if (text.isEmpty()) return 0;
  return static_cast<int>(painter.boundingRect(QRectF(0, 0, std::max(width, 1), 1e7), text, CellOption()).height());
}

int RowHeight(QPainter& painter, const PrintLayout& layout, const CGridRow& row) {
  int height = layout.line;
  if (row.IsGroup()) {
    painter.setFont(layout.bold);
    return std::max(height, TextHeight(painter, row.text(0), layout.Right() - 2 * layout.pad)) + 2 * layout.pad;
  }
  painter.setFont(layout.font);
  for (const PrintColumn& column : layout.columns) {
    int width = column.width - 2 * layout.pad;
    // An image takes a square one line high plus padding from the text, just as DrawRow places it.
    if (!row.data(column.logical, Qt::DecorationRole).value<QPixmap>().isNull()) width -= layout.line + layout.pad;
    height = std::max(height, TextHeight(painter, row.text(column.logical), width));
  }
  return height + 2 * layout.pad;
}

// Measured once, as the header is the same on every page.
int HeaderHeight(QPainter& painter, const PrintLayout& layout, const CTovikGridBase& grid) {
  painter.setFont(layout.bold);
  int height = layout.line;
  for (const PrintColumn& column : layout.columns) {
    height = std::max(height, TextHeight(painter, grid.headerItem()->text(column.logical), column.width - 2 * layout.pad));
  }
  return height + 2 * layout.pad;
}

void DrawHeader(QPainter& painter, const PrintLayout& layout, const CTovikGridBase& grid, int height) {
  painter.setFont(layout.bold);
  for (const PrintColumn& column : layout.columns) {
    const QRect cell(column.left, 0, column.width, height);
    painter.fillRect(cell, kHeaderFill);
    painter.setPen(kLineColour);
    painter.drawRect(cell);
    painter.setPen(Qt::black);
    painter.drawText(cell.adjusted(layout.pad, layout.pad, -layout.pad, -layout.pad),
                     grid.headerItem()->text(column.logical), CellOption());
  }
}

void DrawRow(QPainter& painter, const PrintLayout& layout, const CGridRow& row, int top, int height) {
  if (row.IsGroup()) {
    const QRect band(0, top, layout.Right(), height);
    painter.fillRect(band, kGroupFill);
    painter.setPen(kLineColour);
    painter.drawRect(band);
    painter.setPen(Qt::black);
    painter.setFont(layout.bold);
    painter.drawText(band.adjusted(layout.pad, layout.pad, -layout.pad, -layout.pad), row.text(0), CellOption());
    return;
  }
  painter.setFont(layout.font);
  for (const PrintColumn& column : layout.columns) {
    const QRect cell(column.left, top, column.width, height);
    painter.setPen(kLineColour);
    painter.drawRect(cell);
    QRect text = cell.adjusted(layout.pad, layout.pad, -layout.pad, -layout.pad);
    const QPixmap image = row.data(column.logical, Qt::DecorationRole).value<QPixmap>();
    if (!image.isNull()) {
      // The image is scaled to the square, whatever its own size.
      painter.drawPixmap(QRect(text.left(), text.top(), layout.line, layout.line), image);
      text.setLeft(text.left() + layout.line + layout.pad);
    }
    // A colour set on the cell wins over black.
    const QVariant own = row.data(column.logical, Qt::ForegroundRole);
    painter.setPen(own.isValid() ? own.value<QBrush>().color() : QColor(Qt::black));
    painter.drawText(text, row.text(column.logical), CellOption());
  }
}

}  // namespace

bool PrintGridTo(const CTovikGridBase& grid, QPrinter& printer) {
  PrintLayout layout = LayOut(grid, printer);
  if (layout.columns.empty()) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  painter.setFont(layout.font);
  // Measured only after begin(), so the metrics are those of the printer and not of the screen.
  layout.line = painter.fontMetrics().height();
  std::vector<const CGridRow*> rows;
  for (int i = 0; i < grid.topLevelItemCount(); ++i) CollectRows(grid.topLevelItem(i), rows);

  const int headerHeight = HeaderHeight(painter, layout, grid);
  DrawHeader(painter, layout, grid, headerHeight);
  int y = headerHeight;
  // False only until the first row is drawn, so a very tall first row does not leave a page with
  // nothing but the header.
  bool rowOnPage = false;
  for (const CGridRow* row : rows) {
    const int height = RowHeight(painter, layout, *row);
    // A row taller than a page still gets a page of its own.
    if (rowOnPage && y + height > layout.page.height()) {
      if (!printer.newPage()) {
        painter.end();
        return false;
      }
      DrawHeader(painter, layout, grid, headerHeight);
      // On a page 1000 high with a header of 100, a row of 200 at 850 would end at 1050, so it
      // moves to the next page and starts at 100.
      y = headerHeight;
    }
    DrawRow(painter, layout, *row, y, height);
    y += height;
    rowOnPage = true;
  }
  return painter.end();
}

// False stands for a missing grid, a cancelled dialog and a failed print alike.
bool PrintGridWithDialog(QWidget* owner, const CTovikGridBase* grid) {
  if (grid == nullptr) return false;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, owner);
  if (dialog.exec() != QDialog::Accepted) return false;
  return PrintGridTo(*grid, printer);
}
