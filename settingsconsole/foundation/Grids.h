#pragma once
// The console's list grids. Every list of a view or dialog is one of these:
// read-only cells, whole-row single selection, one font and colour theme, and
// a handful of notifications to the parent window (GridNotifyMessages, sent
// synchronously as gui/UserMessage.h events) in place of the view's own ones.
//
// Rows are addressed by their position in the grid's row list: data rows in
// the order they were added, whatever grouping and sorting show. Group header
// rows of the expandable grid are not in that list.
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class CGridRow;
class CTovikGridBase;

// The WM_USER+n notifications of the grids (and of the tree grid, the
// monitoring-time grid and the check-box list control), as n.
namespace GridNotifyMessages {
// A button cell changed its state; CButtonItem to its grid, then the grid to its notify window. wParam: new state.
inline constexpr int kButtonStateChanged = 18;
// A cell value changed; combo-box grids to their attached windows.
inline constexpr int kCellValueChanged = 19;
// Selection changed, Ctrl+A, or the monitoring-time grid's Include/Exclude choice.
inline constexpr int kSelectionChanged = 21;
// A flat grid's column header was clicked and its selection cleared.
inline constexpr int kHeaderClicked = 22;
// Right button released on an expandable grid with a current row (context menu).
inline constexpr int kContextMenu = 23;
// Enter or double-click on a flat grid's row.
inline constexpr int kOpenRow = 24;
// Selection changed in the flat grid with id 32845.
inline constexpr int kSecondGridSelectionChanged = 26;
// Any item of the check-box list control changed.
inline constexpr int kCheckListChanged = 109;
}  // namespace GridNotifyMessages

// Grid ids that change a grid's behaviour.
namespace GridIds {
inline constexpr int kFileServers = 524;        // expandable: no grouping, writes CurrentFileServer
inline constexpr int kSilentSelection = 32844;  // expandable: selection changes send nothing
inline constexpr int kRules = 15;               // flat: Enter and double-click ignore button columns 0-3
inline constexpr int kSecondPolicyGrid = 32845; // flat: selection reported with WM_USER+26
inline constexpr int kUsers = 239;              // flat: Ctrl+A without a current row selects all rows
}  // namespace GridIds

// One area of the colour theme; an invalid colour keeps the default (the palette's).
struct GridColorData {
  QColor background;
  QColor text;
  QColor gradient;  // the background fades into it
  int gradientAngle = 0;
  QColor border;
};

struct GridColors {
  GridColorData grid;
  GridColorData evenRows;
  GridColorData oddRows;
  GridColorData groups;
  GridColorData selectedGroups;
  GridColorData selectedRows;
  GridColorData header;
  GridColorData selectedHeader;
  GridColorData leftMargin;
};

// The console's grid theme (also the monitoring-time grid's).
GridColors ConsoleGridColors();
// "Tahoma" 13 pixels, medium weight (DejaVu Sans where Tahoma is missing).
QFont GridFont();

// Text of an agent status cell that is shown in dark red.
inline const QString kOldAgentText =
    "Installed (Old version of agent already installed on selected file server. Please uninstall and reinstall.)";

// A list of equally sized images, as cut from one picture strip.
class CImageStrip {
 public:
  CImageStrip() = default;
  explicit CImageStrip(QList<QPixmap> images) : images_(std::move(images)) {}
  // Cuts `strip` into images of `size` from the left; pixels of `transparent` become clear.
  static CImageStrip FromStrip(const QImage& strip, QSize size, const QColor& transparent);

  int GetCount() const { return static_cast<int>(images_.size()); }
  QSize GetImageSize() const { return images_.isEmpty() ? QSize() : images_.front().size(); }
  // A null pixmap when there is no such image.
  QPixmap Image(int index) const;

 private:
  QList<QPixmap> images_;
};

// A cell that is more than a text with an image: it draws itself, takes
// clicks and names its tool tip. Its row owns it.
class CGridItem {
 public:
  CGridItem();
  virtual ~CGridItem() = default;
  CGridItem(const CGridItem&) = delete;
  CGridItem& operator=(const CGridItem&) = delete;

  CGridRow* GetParentRow() const { return row_; }
  int GetColumn() const { return column_; }
  CTovikGridBase* GetOwnerList() const;
  std::uint64_t Serial() const { return serial_; }

  // Draws the value into the cell; the painter's pen holds the row's text colour.
  virtual void OnDrawValue(QPainter& painter, const QRect& rect) const;
  // Left button pressed (MouseButtonPress) or released on the cell; true when handled.
  virtual bool OnClickValue(QEvent::Type type, const QPoint& point);
  // True when the cell sets the cursor (the hand) itself.
  virtual bool OnSetCursor() const { return false; }
  virtual QString GetValueTooltip() const { return {}; }
  virtual QRect GetTooltipRect(const QRect& cell) const { return cell; }
  virtual bool IsDropDown() const { return false; }
  // Redraws the cell.
  void Redraw() const;

 private:
  friend class CGridRow;
  CGridRow* row_ = nullptr;
  int column_ = -1;
  std::uint64_t serial_;
};

// A drop-down cell: its value is the row's text in its column, chosen from its options.
class CGridComboItem : public CGridItem {
 public:
  explicit CGridComboItem(QStringList options) : options_(std::move(options)) {}
  const QStringList& GetOptions() const { return options_; }
  void OnDrawValue(QPainter& painter, const QRect& rect) const override;
  bool IsDropDown() const override { return true; }

 private:
  QStringList options_;
};

// A row: one text (and image) per cell, some cells replaced by CGridItems.
class CGridRow : public QTreeWidgetItem {
 public:
  explicit CGridRow(bool group = false);
  ~CGridRow() override;

  bool IsGroup() const { return group_; }
  int GetCellCount() const { return columnCount(); }
  // Puts `item` into the cell (null makes it a plain cell again); the old item is destroyed.
  void ReplaceItem(int column, std::unique_ptr<CGridItem> item);
  CGridItem* GetItem(int column) const;
  // A cell's value changed through the user: tells the grid.
  void OnItemChanged(int column);

  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  bool group_;
  std::map<int, std::unique_ptr<CGridItem>> items_;
};

// What the kit grid gives both grid families: columns, the row list, the
// theme painted row by row, header clicks that sort, cells that draw themselves.
class CTovikGridBase : public QTreeWidget {
  Q_OBJECT

 public:
  // The header features an owner may keep (EnableHeader).
  enum HeaderFeature { kHeaderMoveItems = 0x1, kHeaderSort = 0x2 };
  static constexpr int kGroupMargin = 16;

  explicit CTovikGridBase(QWidget* parent = nullptr);
  ~CTovikGridBase() override;

  int GetGridId() const { return gridId_; }
  int GetColumnCount() const { return columnCount(); }
  int GetRowCount() const { return static_cast<int>(rows_.size()); }
  CGridRow* GetRow(int index) const;
  int IndexOfRow(const CGridRow* row) const;
  // The current row when it is selected (a group header row too); null otherwise.
  CGridRow* GetCurSel() const;
  // Makes the row current and selected; null clears the selection.
  void SetCurSel(CGridRow* row);
  bool RemoveRow(int index);
  void RemoveAll();

  // Shows or hides the header and keeps `features` (kHeaderMoveItems, kHeaderSort).
  void EnableHeader(bool show, int features);
  int GetHeaderFeatures() const { return headerFeatures_; }
  int GetSortColumn() const { return sortColumn_; }
  bool IsSortAscending() const { return sortAscending_; }

  void SetImageList(const CImageStrip& images) { images_ = images; viewport()->update(); }
  const CImageStrip& GetImageList() const { return images_; }
  const GridColors& GetColorTheme() const { return colors_; }
  QRect GetCellRect(const CGridRow* row, int column) const;
  // The lines between the cells and under the data rows; on until switched off.
  void SetGridLines(bool show);
  bool HasGridLines() const { return gridLines_; }

  // A cell's value changed through the user. The kit's notification: itemChanged.
  virtual void OnItemChanged(CGridRow* row, int column);

 signals:
  void itemChanged(int row, int column);
  // The expandable grids' header click (the kit's notification to the owner).
  void columnClicked(int column);

 protected:
  void SetColorTheme(const GridColors& colors);
  void SetGridId(int id) { gridId_ = id; }
  // Appends `row` to the row list (the caller has put it into the tree).
  void AppendToRowList(CGridRow* row) { rows_.push_back(row); }
  void InsertIntoRowList(int at, CGridRow* row) { rows_.insert(rows_.begin() + at, row); }
  // Sets a cell's text and image (-1 keeps the image), with the old-agent colour rule.
  void WriteCell(CGridRow* row, int column, const QString& text, int image, bool colourOldAgent);
  void SetColumns(const QStringList& headers, const QList<int>& widths, bool append);
  // Hides the selection change from OnSelChanged while it lasts.
  struct SilentSelection {
    explicit SilentSelection(CTovikGridBase* grid) : grid_(grid), was_(grid->silent_) { grid->silent_ = true; }
    ~SilentSelection() { grid_->silent_ = was_; }
    CTovikGridBase* grid_;
    bool was_;
  };
  // Sorts again by the kept sort column, as the kit does when its layout is adjusted.
  void Resort();
  void ResetSort();
  // The first visible column's left part that group margins take.
  virtual int RowMargin(const CGridRow* row) const;
  int FirstVisibleColumn() const;
  // The part of a row the grid paints: rowRect's top and height, from the first
  // visible column's left edge to the last one's right edge; none when no column shows.
  std::optional<QRect> VisibleColumnsBand(const QRect& rowRect) const;
  virtual void OnSelChanged(bool select) = 0;
  // Runs when a header is clicked before any sorting.
  virtual void OnHeaderClick(int column) = 0;
  QString FirstCellText(const CGridRow* row) const { return row == nullptr ? QString() : row->text(0); }

  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  friend class CGridRow;
  void OnSectionClicked(int column);
  bool IsSelected(const QModelIndex& index) const;
  void ForgetRows(const QModelIndex& parent, int first, int last);
  void PaintGroupRow(QPainter& painter, const CGridRow* row, const QRect& band, bool selected) const;
  void PaintCells(QPainter& painter, const CGridRow* row, const QRect& band, bool selected) const;
  CGridItem* ItemAt(const QPoint& point, QRect* cell = nullptr) const;

  int gridId_ = 0;
  GridColors colors_;
  CImageStrip images_;
  std::vector<CGridRow*> rows_;
  int headerFeatures_ = kHeaderMoveItems | kHeaderSort;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
  bool silent_ = false;
  bool gridLines_ = true;
  quint64 lastPressTime_ = 0;
  std::uint64_t lastPressedItem_ = 0;
};

// The expandable grid: rows grouped under the text of their first column,
// which is hidden (except in the file-server grids, id 524).
class CTovikExpPlainGrid : public CTovikGridBase {
  Q_OBJECT

 public:
  explicit CTovikExpPlainGrid(QWidget* parent = nullptr);

  // Appends columnCount columns; false (nothing changed) when headers or widths are shorter.
  bool InitColumns(int gridId, int columnCount, const QStringList& headers, const QList<int>& widths);
  // False when texts is empty or longer than the columns.
  bool AddRow(const QStringList& texts);
  // As AddRow; image -1 for none. Selects the row when it is the first. False with fewer images than texts.
  bool AddRowWithImages(const QStringList& texts, const QList<int>& images);
  // Rewrites the first texts.size() cells; false (nothing changed) for a missing row, more texts
  // than cells or fewer images than texts.
  bool UpdateRow(int row, const QStringList& texts, const QList<int>& images);
  // Appends the texts of columns 0 to columnCount - 1; false (out unchanged) for a missing row
  // or a count past the row's cells.
  bool GetRowTexts(QStringList& out, int row, int columnCount) const;

  bool IsGrouped() const { return grouped_; }
  // Orders two rows by their first texts (code-unit order); the column is not used.
  virtual int CompareGroup(const CGridRow* row1, const CGridRow* row2, int column) const;
  virtual QString GetGroupName(const QString& value) const { return value; }
  // The group header row of a name, null when there is none.
  CGridRow* FindGroup(const QString& name) const;

 protected:
  void OnSelChanged(bool select) override;
  void OnHeaderClick(int column) override { emit columnClicked(column); }
  int RowMargin(const CGridRow* row) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CGridRow* GroupFor(const QString& name);
  void PlaceInTree(CGridRow* row);
  void DropEmptyGroup(QTreeWidgetItem* group);

  bool grouped_ = false;
};

// An expandable grid that tells its attached combo box (WM_USER+19) when a cell value changes.
class CTovikExpComboBoxGrid : public CTovikExpPlainGrid {
  Q_OBJECT

 public:
  using CTovikExpPlainGrid::CTovikExpPlainGrid;
  void OnItemChanged(CGridRow* row, int column) override;

  // Set by the owner; may stay null.
  QPointer<QObject> attachedComboBox;
};

// The flat grid: no grouping; base of the combo-box and iconic-button grids.
class CTovikNonExpPlainGrid : public CTovikGridBase {
  Q_OBJECT

 public:
  explicit CTovikNonExpPlainGrid(QWidget* parent = nullptr);

  // Replaces all columns (and rows) by one column per header and empties `widths`;
  // false (nothing changed) when widths is shorter than headers.
  bool InitColumns(int gridId, const QStringList& headers, QList<int>& widths);
  bool AddRow(const QStringList& texts);
  bool AddRowWithImages(const QStringList& texts, const QList<int>& images);
  // Appends the text of every column; false (out unchanged) when the row does not exist.
  bool GetRowTexts(QStringList& out, int row) const;
  // Clears every image of the row, then rewrites columns 2 and up from the same positions.
  bool UpdateRowFromColumn2(int row, const QList<int>& images, const QStringList& texts);
  // Rewrites the texts of columns 4 and up from the same positions.
  bool UpdateRowFromColumn4(const QStringList& texts, int row);

 protected:
  void OnSelChanged(bool select) override;
  void OnHeaderClick(int column) override;
  // Deselects every row, clears the current row and tells the parent (WM_USER+22).
  virtual void ResetSelectionAndNotify();
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool RewriteFrom(int firstColumn, int row, const QStringList& texts, const QList<int>* images);
};

// A flat grid whose cells can become drop-down lists.
class CTovikNonExpComboBoxGrid : public CTovikNonExpPlainGrid {
  Q_OBJECT

 public:
  using CTovikNonExpPlainGrid::CTovikNonExpPlainGrid;

  // Makes the cell a drop-down list of `options` (duplicates dropped) showing the first;
  // false for no options or a missing cell.
  bool SetComboItem(int row, int column, const QStringList& options);
  // The drop-down cell made last, null once it is gone.
  CGridComboItem* GetLastComboItem() const;
  void OnItemChanged(CGridRow* row, int column) override;

  // Set by the owner; each may stay null.
  QPointer<QObject> attachedWindow1;
  QPointer<QObject> attachedWindow2;

 private:
  std::uint64_t lastCombo_ = 0;
};
