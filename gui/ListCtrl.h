#pragma once
// A report-style list control: rows of texts under column headers, with the
// row, column and check calls its callers were written against. Rows are
// top-level items of a QTreeWidget; a row's check box lives in column 0.
#include <QTreeWidget>

class CListCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  // Extended styles the callers switch on.
  static constexpr int kGridLines = 0x1;
  static constexpr int kCheckBoxes = 0x4;
  static constexpr int kFullRowSelect = 0x20;

  explicit CListCtrl(QWidget* parent = nullptr);

  void SetExtendedStyle(int styles);
  int GetExtendedStyle() const { return styles_; }

  // Inserts a column at `column` (before the later ones); width in pixels.
  int InsertColumn(int column, const QString& heading, Qt::Alignment alignment = Qt::AlignLeft, int width = 100);
  // Inserts a row at `row` (appends when out of range); answers its index.
  int InsertItem(int row, const QString& text, int image = -1);
  bool SetItemText(int row, int column, const QString& text);
  QString GetItemText(int row, int column) const;
  bool DeleteItem(int row);
  void DeleteAllItems();
  int GetItemCount() const { return topLevelItemCount(); }
  void SetImageList(const QList<QIcon>& images) { images_ = images; }

  // Row check boxes (check-box style on).
  bool GetCheck(int row) const;
  bool SetCheck(int row, bool check);

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int styles_ = 0;
  QList<QIcon> images_;
};
