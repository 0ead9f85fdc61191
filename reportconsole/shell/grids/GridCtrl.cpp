/*
 * A table view over its own item model that can search, print and preview itself. Setters write
 * text, fonts, colours, numbers and pictures into model items, creating them on demand; the
 * leading fixed rows act as headings. For printing, LayOut chooses columns, widths, scale and row
 * heights and splits the rows into pages; PrintTo then draws a cover as page 1 and the rows from
 * page 2 on, in logical page units mapped to the paper. Measuring and drawing walk the columns by
 * the same rules, so a change to one must be made to the other.
 */
#include "reportconsole/shell/grids/GridCtrl.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardItemModel>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "gui/MessageBoxHelper.h"
#include "reportconsole/shell/ReportGridRules.h"
#include "reportconsole/shell/grids/PrintedPdfText.h"

namespace {

// Logical print units of a page.
constexpr int kPageWidth = 943;
// Of these 1147 units, header, gap and footer leave 1147 - 30 - 10 - 30 = 1077 for the heading
// rows and data rows of a page at scale 1.
constexpr int kPageHeight = 1147;
constexpr int kHeaderHeight = 30;
constexpr int kFooterHeight = 30;
constexpr int kGap = 10;
// Kept on the item beside its text. The print code compares the number under the first role with
// GroupCaptionMark to find caption cells.
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kPicturePathRole = Qt::UserRole + 2;
constexpr int kPictureSizeRole = Qt::UserRole + 3;

// Draws a cell's picture after the kit's drawing: loaded at the cell's size,
// fitted into the cell moved 20 up and 75 left and enlarged by that size.
class PictureCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws the normal cell first, so a missing or unreadable picture leaves an ordinary cell. The
  // file is read again at each paint. A 100 by 50 picture in a 120 by 60 cell at (200, 40) is
  // fitted into a 220 by 110 area at (125, 20).
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const QString path = index.data(kPicturePathRole).toString();
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    QImage picture(path);
    if (picture.isNull()) return;
    const QSize size = index.data(kPictureSizeRole).toSize();
    if (size.isValid()) picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect cell = option.rect.translated(-75, -20).adjusted(0, 0, picture.width(), picture.height());
    const PictureRect fitted =
        FitPictureRect(picture.width(), picture.height(), {cell.left(), cell.top(), cell.width(), cell.height()});
    painter->drawImage(QRect(fitted.left, fitted.top, fitted.width, fitted.height), picture);
  }
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// height: the cell height of the font, as the printer font is asked for.
QFont PrintFont(int height, int weight) {
  QFont font(QStringLiteral("DejaVu Sans"));
  // Four fifths of the cell height become the pixel size, rounded down: 14 gives 11 and 11 gives
  // 8. The lower bound of 1 is there because Qt rejects a pixel size of zero.
  font.setPixelSize(std::max(height * 4 / 5, 1));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

}  // namespace

CGridCtrl::CGridCtrl(QWidget* parent) : QTableView(parent), model_(new QStandardItemModel(this)) {
  setObjectName(QStringLiteral("MFCGridCtrl"));
  setModel(model_);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One delegate can serve the whole grid, since a cell without a picture path is painted as
  // usual. The view does not own its delegate; the parent passed here does.
  setItemDelegate(new PictureCellDelegate(this));
  setStyleSheet(QStringLiteral("QTableView::item:selected { background: rgb(182,202,234); color: palette(highlighted-text); }"));
}

void CGridCtrl::SetRowCount(int rows) { model_->setRowCount(std::max(rows, 0)); }
void CGridCtrl::SetColumnCount(int columns) { model_->setColumnCount(std::max(columns, 0)); }
int CGridCtrl::GetRowCount() const { return model_->rowCount(); }
int CGridCtrl::GetColumnCount() const { return model_->columnCount(); }

// Colours the cells that already have an item; cells created later are coloured by SetItemText, so
// the count may be set before or after the texts. It may exceed the row count, which is why loops
// over fixed rows use the smaller of the two.
void CGridCtrl::SetFixedRowCount(int rows) {
  fixedRows_ = std::max(rows, 0);
  for (int r = 0; r < std::min(fixedRows_, GetRowCount()); ++r)
    for (int c = 0; c < GetColumnCount(); ++c)
      if (auto* item = model_->item(r, c)) item->setBackground(QColor(241, 242, 245));
}

namespace {
// Returns null outside the grid, which makes the setters ignore such cells. Without the check
// setItem would enlarge the model. Inside the grid a missing item is created and handed to the
// model, which owns it.
QStandardItem* ItemAt(QStandardItemModel* model, int row, int column) {
  if (row < 0 || column < 0 || row >= model->rowCount() || column >= model->columnCount()) return nullptr;
  QStandardItem* item = model->item(row, column);
  if (item == nullptr) {
    item = new QStandardItem;
    model->setItem(row, column, item);
  }
  return item;
}
}  // namespace

void CGridCtrl::SetItemText(int row, int column, const QString& text) {
  if (auto* item = ItemAt(model_, row, column)) {
    item->setText(text);
    // Writing text puts the heading colour back, so a different background for a fixed cell must
    // be set after its text.
    if (row < fixedRows_) item->setBackground(QColor(241, 242, 245));
  }
}

QString CGridCtrl::GetItemText(int row, int column) const {
  const QStandardItem* item = model_->item(row, column);
  return item == nullptr ? QString() : item->text();
}

void CGridCtrl::SetItemData(int row, int column, int data) {
  if (auto* item = ItemAt(model_, row, column)) item->setData(data, kDataRole);
}

// A cell without data gives 0, the same as a stored 0.
int CGridCtrl::GetItemData(int row, int column) const {
  const QStandardItem* item = model_->item(row, column);
  return item == nullptr ? 0 : item->data(kDataRole).toInt();
}

void CGridCtrl::SetItemFont(int row, int column, const QFont& font) {
  if (auto* item = ItemAt(model_, row, column)) item->setFont(font);
}
void CGridCtrl::SetItemFgColour(int row, int column, const QColor& colour) {
  if (auto* item = ItemAt(model_, row, column)) item->setForeground(colour);
}
void CGridCtrl::SetItemBkColour(int row, int column, const QColor& colour) {
  if (auto* item = ItemAt(model_, row, column)) item->setBackground(colour);
}
void CGridCtrl::SetRowHeight(int row, int height) { setRowHeight(row, height); }
void CGridCtrl::SetColumnWidth(int column, int width) {
  // A width of zero or less hides the column, and LayOut leaves hidden columns out of the print.
  if (width <= 0) {
    setColumnHidden(column, true);
  } else {
    setColumnHidden(column, false);
    setColumnWidth(column, width);
  }
}
// Only stores the path and the size; PictureCellDelegate draws from them. An empty path takes the
// picture away. The print code draws backgrounds and text but no pictures.
void CGridCtrl::SetItemPicture(int row, int column, const QString& path, int width, int height) {
  if (auto* item = ItemAt(model_, row, column)) {
    item->setData(path, kPicturePathRole);
    item->setData(QSize(width, height), kPictureSizeRole);
  }
}

// The span holds for the view alone: printing and FindText still treat the cells one by one.
void CGridCtrl::MergeCells(int row, int column, int rowSpan, int columnSpan) { setSpan(row, column, rowSpan, columnSpan); }

// Each call moves to the next cell containing the text, ignoring case and skipping fixed rows. The
// last hit is remembered between calls: after one at row 3, column 2 the search resumes at row 3,
// column 3, and later rows start at column 0. Empty text is contained in any cell, so it simply
// steps from cell to cell.
void CGridCtrl::FindText(const QString& text) {
  const QString wanted = text.toLower();
  // Different text starts from the top; the same text in another case counts as the same search.
  if (wanted != lastFind_) {
    findRow_ = 0;
    findColumn_ = 0;
  }
  lastFind_ = wanted;
  // The first pass goes on after the last hit; without a hit it starts once more at the top.
  for (int pass = 0; pass < 2; ++pass) {
    const int fromRow = std::max(findRow_, 0);
    for (int r = std::max(fromRow, fixedRows_); r < GetRowCount(); ++r) {
      // The column offset applies only to the row of the last hit. With one fixed row, a fresh
      // search from (0, 0) begins at row 1, where column 0 is included.
      for (int c = (r == fromRow ? findColumn_ + 1 : 0); c < GetColumnCount(); ++c) {
        QString cell = GetItemText(r, c);
        // Line feeds are dropped so that a word broken over two lines of a cell is still found.
        cell.remove(QLatin1Char('\n'));
        if (!cell.toLower().contains(wanted)) continue;
        findRow_ = r;
        findColumn_ = c;
        const QModelIndex index = model_->index(r, c);
        scrollTo(index);
        setCurrentIndex(index);
        return;
      }
    }
    // This pass already began at the top, so a second one would look at the same cells again.
    if (findRow_ == 0 && findColumn_ == 0) break;
    findRow_ = 0;
    findColumn_ = 0;
  }
  // Reset before the message, so that repeating the search begins at the top.
  findRow_ = 0;
  findColumn_ = 0;
  ShowMessageBox(this, QStringLiteral("Item not found."), QString(), MsgButtons::kOk, MsgIcon::kNone);
}

// The report layout uses fixed widths by column number. With all of columns 0 to 9 visible and the
// wide ones at 95 the sum is 895, which fits the 943 units of the page. Any other layout takes the
// widths from the screen.
int CGridCtrl::ColumnPrintWidth(int column) const {
  if (printLayout_ != 1) return columnWidth(column);
  switch (column) {
    case 0: case 1: case 7: case 8: case 9: return 90;
    case 2: case 3: case 4: return printWideColumnWidth_;
    case 5: return 100;
    default: return 60;
  }
}

// Counts hidden columns too, so a long text there can also raise the row estimate of the report
// layout.
int CGridCtrl::LongestText(int row) const {
  int longest = 0;
  for (int c = 0; c < GetColumnCount(); ++c) longest = std::max(longest, static_cast<int>(GetItemText(row, c).size()));
  return longest;
}

// A cell with a font of its own keeps its family and style but prints at 11 pixels. The others use
// the print font, whose height of 11 comes out at 8 pixels, bold in fixed rows.
QFont CGridCtrl::PrintCellFont(int row, int column, bool fixed) const {
  const QStandardItem* item = model_->item(row, column);
  if (item != nullptr && item->font() != QFont()) {
    QFont f = item->font();
    f.setPixelSize(11);
    return f;
  }
  return PrintFont(11, fixed ? 700 : 400);
}

namespace {

// Outside the report layout a cell prints every line it holds, a line too
// wide for the column broken at a word or, failing that, anywhere.
QTextOption WrappedCellOption() {
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

}  // namespace

// Height the row needs when each text is wrapped into its column; used outside the report layout.
// It must follow the column walk of PrintRows: the same stop at the page edge, the same end at a
// caption and the same inset of 2 on each side. A column 100 wide thus wraps at 96, and a text
// 33.2 high needs 34 + 4 = 38.
int CGridCtrl::PrintTextHeight(const Layout& layout, int row, QPainter& measure) const {
  int height = 0;
  int x = 0;
  for (std::size_t i = 0; i < layout.columns.size(); ++i) {
    const int c = layout.columns[i];
    const int right = x + layout.widths[i];
    if (right > layout.pageWidth) break;
    // A caption prints on one shortened line across the page, so neither it nor the cells after it
    // add height.
    if (GetItemData(row, c) == GroupCaptionMark) break;
    const QString text = GetItemText(row, c);
    if (!text.isEmpty()) {
      measure.setFont(PrintCellFont(row, c, false));
      // The very tall box lets the text wrap as far as it likes, so the result is its full height.
      const QRectF need = measure.boundingRect(QRectF(0, 0, std::max(right - x - 4, 1), 1 << 20), text,
                                               WrappedCellOption());
      height = std::max(height, static_cast<int>(std::ceil(need.height())) + 4);
    }
    x = right;
  }
  return height;
}

// Everything the pages need, worked out in one go. It reads the grid's current widths, heights and
// texts, so a result is out of date once any of them changes.
CGridCtrl::Layout CGridCtrl::LayOut() const {
  auto* self = const_cast<CGridCtrl*>(this);
  // The wide columns' width must be set before ColumnPrintWidth is called below, which reads it;
  // the cast allows that from a const method.
  self->printWideColumnWidth_ = 95;
  Layout layout;
  for (int c = 0; c < GetColumnCount(); ++c) {
    if (isColumnHidden(c) || columnWidth(c) <= 0) continue;
    layout.columns.push_back(c);
    layout.widths.push_back(ColumnPrintWidth(c));
  }
  // Columns wider than the page together share its width: none is dropped.
  // The report layout narrows its columns; any other prints the grid as it
  // is, only smaller, so that text the view fitted to a column fits there.
  long long total = 0;
  for (int w : layout.widths) total += w;
  if (total > kPageWidth && printLayout_ == 1) {
    // With a total of 1886, a column of 90 becomes 90 * 943 / 1886 = 45. Rounding down keeps the
    // sum within the page, so PrintRows does not drop the last column at the edge; the wide type
    // keeps the product from overflowing.
    for (int& w : layout.widths) w = static_cast<int>(static_cast<long long>(w) * kPageWidth / total);
  } else if (total > kPageWidth) {
    layout.scale = static_cast<double>(kPageWidth) / static_cast<double>(total);
  }
  // The page width in unscaled grid units, because PrintRows scales the painter. A total of 1886
  // gives scale 0.5 and a page width of 1886.
  layout.pageWidth = static_cast<int>(kPageWidth / layout.scale);
  // The heading rows are repeated on each page of rows, so their height is taken from the space
  // for data.
  for (int r = 0; r < std::min(fixedRows_, GetRowCount()); ++r) layout.fixedHeight += rowHeight(r);
  // One row height estimate for counting and printing alike.
  QImage scratch(1, 1, QImage::Format_ARGB32);
  QPainter measure(&scratch);
  for (int r = fixedRows_; r < GetRowCount(); ++r)
    layout.heights.push_back(printLayout_ == 1 ? ReportPrintRowHeight(rowHeight(r), LongestText(r))
                                               : std::max(rowHeight(r), PrintTextHeight(layout, r, measure)));
  // Also in unscaled units: at scale 0.5 the 1077 units hold 2154, and heading rows of 24 leave
  // 2130 for data rows.
  layout.rowArea =
      static_cast<int>((kPageHeight - kHeaderHeight - kGap - kFooterHeight) / layout.scale) - layout.fixedHeight;
  // One entry for each page of rows: the index of its first row, counted from the first row that
  // is not fixed.
  layout.firsts = LayoutPrintPages(layout.heights, layout.rowArea);
  return layout;
}

// The extra page is the cover. Each call does the complete layout again, measuring rows included,
// so avoid calling it in a loop.
int CGridCtrl::PrintPageCount(QPrinter&) const { return 1 + static_cast<int>(LayOut().firsts.size()); }

void CGridCtrl::PrintHeaderFooter(QPainter& painter, int page, int pages) const {
  painter.save();
  painter.setFont(PrintFont(14, 700));
  QString title;
  // Takes the nearest title, beginning with the grid itself and going up through its parents; with
  // none the heading stays blank.
  for (const QWidget* w = this; w != nullptr; w = w->parentWidget())
    if (!w->windowTitle().isEmpty()) {
      title = w->windowTitle();
      break;
    }
  DrawPrintText(painter, QRect(0, 0, kPageWidth, kHeaderHeight - 6), Qt::AlignHCenter | Qt::AlignVCenter, title);
  painter.drawLine(0, kHeaderHeight - 4, kPageWidth, kHeaderHeight - 4);
  const int top = kPageHeight - kFooterHeight;
  painter.drawLine(0, top + 4, kPageWidth, top + 4);
  const QRect footer(0, top + 6, kPageWidth, kFooterHeight - 6);
  DrawPrintText(painter, footer, Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("Page %1 of %2").arg(page).arg(pages));
  DrawPrintText(painter, footer, Qt::AlignRight | Qt::AlignVCenter,
                QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
  painter.restore();
}

void CGridCtrl::PrintCover(QPainter& painter) const {
  painter.save();
  int fixedHeight = 0;
  for (int r = 0; r < std::min(fixedRows_, GetRowCount()); ++r) fixedHeight += rowHeight(r);
  painter.translate(0, kHeaderHeight + kGap + fixedHeight);
  const int left = 0;
  const QFont label = PrintFont(15, 600);
  const QFont value = PrintFont(14, 400);
  painter.setFont(label);
  // The shift above is subtracted again, so the review lines start at 972 on the page however high
  // the fixed rows are. The other cover lines do move down with them.
  int y = kPageHeight - 175 - kHeaderHeight - kGap - fixedHeight;
  for (const char* text : {"Reviewed by:", "Reviewed date:", "Signature:"}) {
    DrawPrintText(painter, QRect(left + 20, y, 300, 20), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(text));
    y += 22;
  }
  // These labels stand at 0, 22, 44 and 66. The values below repeat these numbers, so a change of
  // the step must be made in both places.
  y = 0;
  for (const char* text : {"Report title:", "Description:", "Generated on:", "Generated by:"}) {
    DrawPrintText(painter, QRect(left + 20, y, 115, 20), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(text));
    y += 22;
  }
  // After four labels y is 88, so this is 113, and the filter values begin 30 lower at 143.
  const int filtersTop = y - 22 + 25 + 22;
  DrawPrintText(painter, QRect(left + 20, filtersTop, 200, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("FILTERS"));

  painter.setFont(value);
  const QFontMetrics metrics = painter.fontMetrics();
  const int valueWidth = kPageWidth - (left + 135);
  DrawPrintText(painter, QRect(left + 135, 0, valueWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(Q(reportHeader_.title), Qt::ElideRight, valueWidth));
  // The description keeps to its one line of 20 units.
  painter.save();
  painter.setClipRect(QRect(left + 135, 22, valueWidth, 20));
  DrawPrintText(painter, QRect(left + 135, 22, valueWidth, 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                Q(reportHeader_.description));
  painter.restore();
  DrawPrintText(painter, QRect(left + 135, 44, valueWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                Q(reportHeader_.generatedOn));
  DrawPrintText(painter, QRect(left + 135, 66, valueWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                Q(reportHeader_.generatedBy));
  PrintFilterBlock(painter, QRect(left + 35, filtersTop + 30, kPageWidth - left - 55, 20));
  painter.restore();
}

// Prints the time span and then six labelled values, each starting 5 below the end of the one
// before. A short value is 20 high, so the lines then stand 25 apart. A long one may wrap, up to a
// limit that moves down by 25 with each line, which keeps room for the lines still to come.
void CGridCtrl::PrintFilterBlock(QPainter& painter, const QRect& rect) const {
  // Values stop above the review block.
  int limit = kPageHeight - 350;
  // Measured before the font is set below; this fits because PrintCover has already chosen the
  // same font. Change both together.
  const QFontMetrics metrics = painter.fontMetrics();
  const int valueLeft = rect.left() + 75 + 20;
  const int valueWidth = rect.right() - valueLeft;
  int top = rect.top();
  painter.setFont(PrintFont(14, 400));
  DrawPrintText(painter, QRect(rect.left(), top, 90, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("Date/Time:"));
  DrawPrintText(painter, QRect(valueLeft, top, valueWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(Q(reportHeader_.timeSpan), Qt::ElideRight, valueWidth));
  int bottom = top + 20;
  const std::pair<const char*, const std::string*> lines[] = {
      {"File Server:", &reportHeader_.fileServer}, {"User:", &reportHeader_.user},
      {"Directory:", &reportHeader_.directory},    {"File Name:", &reportHeader_.fileName},
      {"Process:", &reportHeader_.process},        {"Event:", &reportHeader_.event},
  };
  for (const auto& [label, text] : lines) {
    top = bottom + 5;
    const QString value = Q(*text);
    DrawPrintText(painter, QRect(rect.left(), top, 90, 20), Qt::AlignLeft | Qt::AlignVCenter,
                  QString::fromLatin1(label));
    // The choice goes by the number of characters, not by the measured width: up to 105 the value
    // is drawn on one line.
    if (value.size() <= 105) {
      DrawPrintText(painter, QRect(valueLeft, top, valueWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, value);
      bottom = top + 20;
    } else {
      const QRect need = metrics.boundingRect(QRect(valueLeft, top, valueWidth, 1 << 20), Qt::TextWordWrap | Qt::TextWrapAnywhere, value);
      bottom = std::max(need.bottom(), top + 20);
      // A value reaching past the limit is cut 25 above it: starting at 168 with a limit of 797,
      // one that needs to reach 900 ends at 772. If less than 20 would remain, it becomes a single
      // shortened line instead.
      if (bottom > limit) {
        bottom = limit - 25;
        if (bottom - top < 20) {
          bottom = top + 25;
          DrawPrintText(painter, QRect(valueLeft, top, valueWidth, 25), Qt::AlignLeft | Qt::AlignVCenter,
                        metrics.elidedText(value, Qt::ElideRight, valueWidth));
          // The continue skips the increase at the end of the loop, so it is made here; either way
          // the limit grows once for each value.
          limit += 25;
          continue;
        }
      }
      painter.save();
      // Clipping keeps a value that was cut from running into the next line.
      painter.setClipRect(QRect(valueLeft, top, valueWidth, bottom - top));
      DrawPrintText(painter, QRect(valueLeft, top, valueWidth, bottom - top),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, value);
      painter.restore();
    }
    limit += 25;
  }
}

// Prints the heading rows and then the data rows of one page. Page 1 is the cover, so page must be
// between 2 and the number of entries in layout.firsts plus 1.
void CGridCtrl::PrintRows(QPainter& painter, const Layout& layout, int page) const {
  painter.save();
  painter.translate(0, kHeaderHeight + kGap);
  // The shift comes first and stays in page units; from here on widths and heights are in the
  // units of the layout.
  painter.scale(layout.scale, layout.scale);
  const int pageRight = layout.pageWidth;
  auto printRow = [&](int row, int y, int height, bool fixed) {
    int x = 0;
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
      const int c = layout.columns[i];
      int right = x + layout.widths[i];
      if (right > pageRight) break;
      const bool caption = GetItemData(row, c) == GroupCaptionMark;
      // A caption runs from its own column to 50 short of the right edge, over the columns after
      // it, which are therefore not printed.
      if (caption) right = pageRight - 50;
      const QRect cell(x, y, right - x, height);
      const QStandardItem* item = model_->item(row, c);
      if (item != nullptr && item->background().style() != Qt::NoBrush) painter.fillRect(cell, item->background());
      painter.drawRect(cell);
      QString text = GetItemText(row, c);
      int flags = Qt::AlignLeft | Qt::AlignTop;
      painter.setFont(PrintCellFont(row, c, fixed));
      if (printLayout_ == 1 && !fixed && !caption) {
        // In the report layout the first column wraps at words. Other texts longer than 10 are
        // broken by WrapTextForPrint, which gets 10 and the number of tens, rounded up and at most
        // 26: 35 characters give 4.
        if (c == 0) flags |= Qt::TextWordWrap;
        else if (text.size() > 10)
          text = QString::fromStdString(
              WrapTextForPrint(text.toStdString(), 10, std::min(static_cast<int>((text.size() + 9) / 10), 26)));
      } else if (printLayout_ != 1 && !fixed && !caption) {
        // The row is as high as its tallest cell: every line is printed.
        DrawPrintText(painter, QRectF(cell.adjusted(2, 2, -2, -2)), text, WrappedCellOption());
        x = right;
        continue;
      } else if (printLayout_ != 1) {
        // Heading and caption rows keep to one line here; the 4 matches the inset of 2 on both
        // sides.
        text = painter.fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 4);
      }
      DrawPrintText(painter, cell.adjusted(2, 2, -2, -2), flags, text);
      x = right;
      if (caption) break;
    }
  };
  int y = 0;
  for (int r = 0; r < std::min(fixedRows_, GetRowCount()); ++r) {
    printRow(r, y, rowHeight(r), true);
    y += rowHeight(r);
  }
  // Page 2 uses entry 0. With firsts of 0, 40 and 75 and 90 data rows, page 3 prints rows 40 to
  // 74, and page 4, having no next entry, runs to row 89.
  const std::size_t index = static_cast<std::size_t>(page - 2);
  const int first = layout.firsts[index];
  const int end = index + 1 < layout.firsts.size() ? layout.firsts[index + 1] : static_cast<int>(layout.heights.size());
  for (int d = first; d < end; ++d) {
    const int h = layout.heights[static_cast<std::size_t>(d)];
    // Data rows are counted without the fixed ones, so their number is added back to reach the row
    // in the grid.
    printRow(d + fixedRows_, y, h, false);
    y += h;
  }
  painter.restore();
}

// Lays the grid out once and uses that result for the page total and for all pages, so "Page x of
// y" agrees with what is printed. Returns false when painting on the printer cannot begin.
bool CGridCtrl::PrintTo(QPrinter& printer) const {
  const Layout layout = LayOut();
  const int pages = 1 + static_cast<int>(layout.firsts.size());
  const PrintedPdfText printedText(printer);  // outlives the painter
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRect target = painter.viewport();
  for (int page = 1; page <= pages; ++page) {
    // A printer starts with its first page open, so a new one is asked for only between pages;
    // otherwise a blank page would come first.
    if (page > 1) printer.newPage();
    // The logical page whatever the paper.
    painter.setViewport(target);
    painter.setWindow(0, 0, kPageWidth, kPageHeight);
    painter.setPen(Qt::black);
    PrintHeaderFooter(painter, page, pages);
    if (page == 1) PrintCover(painter);
    else PrintRows(painter, layout, page);
  }
  painter.end();
  return true;
}

// The preview asks for its pages through the signal, again whenever its settings change, and each
// request lays the grid out afresh. exec() returns only when the preview closes, so the printer on
// the stack lives long enough.
void CGridCtrl::PrintPreview(QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, parent);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
  preview.exec();
}
