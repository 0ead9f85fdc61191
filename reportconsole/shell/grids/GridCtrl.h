#pragma once
// CGridCtrl: the grid of the first and third result views. A QTableView over
// its own model whose first rows are fixed (the column headings); cells
// carry text, item data, font, colours, spans and row heights. Adds a text
// search that wraps once, the report header of the cover page, and printing
// in which one layout routine both counts and prints the pages: the cover
// page (header, FILTERS, review block), then every row exactly once.
#include <QColor>
#include <QFont>
#include <QTableView>

#include <vector>

#include "reportconsole/shell/ReportHeader.h"

class QPainter;
class QPrinter;
class QStandardItemModel;

// Item data of a group caption cell: it prints across the rest of the row.
inline constexpr int GroupCaptionMark = 444;

class CGridCtrl : public QTableView {
  Q_OBJECT
 public:
  explicit CGridCtrl(QWidget* parent = nullptr);

  void SetRowCount(int rows);
  void SetColumnCount(int columns);
  int GetRowCount() const;
  int GetColumnCount() const;
  void SetFixedRowCount(int rows);
  int GetFixedRowCount() const { return fixedRows_; }
  void SetItemText(int row, int column, const QString& text);
  QString GetItemText(int row, int column) const;
  void SetItemData(int row, int column, int data);
  int GetItemData(int row, int column) const;
  void SetItemFont(int row, int column, const QFont& font);
  void SetItemFgColour(int row, int column, const QColor& colour);
  void SetItemBkColour(int row, int column, const QColor& colour);
  void SetRowHeight(int row, int height);
  void SetColumnWidth(int column, int width);
  void MergeCells(int row, int column, int rowSpan, int columnSpan);
  // A picture file drawn in the cell at width x height; a path that names
  // no readable picture draws none.
  void SetItemPicture(int row, int column, const QString& path, int width, int height);

  // Searches on from the last hit; wraps to the top once; "Item not found."
  // after a full pass found nothing.
  void FindText(const QString& text);
  int FindRow() const { return findRow_; }
  int FindColumn() const { return findColumn_; }

  void SetReportHeader(const ST_REPORT_HEADER& header) { reportHeader_ = header; }
  const ST_REPORT_HEADER& ReportHeader() const { return reportHeader_; }
  // 1: the report layout of the first view; anything else prints as laid
  // out on screen.
  void SetPrintLayout(int layout) { printLayout_ = layout; }
  int PrintLayout() const { return printLayout_; }

  // Pages: the cover page, then the row pages.
  int PrintPageCount(QPrinter& printer) const;
  bool PrintTo(QPrinter& printer) const;
  // QPrintPreviewDialog over parent; returns when it closes.
  void PrintPreview(QWidget* parent);

  QStandardItemModel* Model() const { return model_; }

 private:
  struct Layout {
    std::vector<int> columns;  // printed columns, in order
    std::vector<int> widths;   // their widths
    std::vector<int> heights;  // print height of every data row
    std::vector<int> firsts;   // first data row of each row page
    int fixedHeight = 0;
    int rowArea = 0;
    double scale = 1.0;  // rows print at this scale, across pageWidth
    int pageWidth = 0;
  };
  Layout LayOut() const;
  int ColumnPrintWidth(int column) const;
  int LongestText(int row) const;
  // The font a cell prints in; the height its text needs outside the report
  // layout, on the columns of the layout, measured with `measure`.
  QFont PrintCellFont(int row, int column, bool fixed) const;
  int PrintTextHeight(const Layout& layout, int row, QPainter& measure) const;
  void PrintCover(QPainter& painter) const;
  void PrintFilterBlock(QPainter& painter, const QRect& rect) const;
  void PrintRows(QPainter& painter, const Layout& layout, int page) const;
  void PrintHeaderFooter(QPainter& painter, int page, int pages) const;

  QStandardItemModel* model_;
  int fixedRows_ = 1;
  int findRow_ = -1;
  int findColumn_ = -1;
  QString lastFind_;
  int printLayout_ = 0;
  int printWideColumnWidth_ = 0;
  ST_REPORT_HEADER reportHeader_;
};
