#pragma once
// The main frame's splitter: a pane never falls below its minimum. A pane
// short of space takes it from the others down to their minimums, a bar
// can't be dragged into a pane's minimum, and the splitter refuses to become
// smaller than the minimums together.
#include <QSplitter>

#include <vector>

struct SplitterTrack {
  int minSize = 0;
  int idealSize = 0;
  int currentSize = 0;
};

// Distributes `available` pixels over the tracks of one direction, `gap` between neighbours.
// Tracks may end up reaching past `available`; the window clips them.
void LayoutRowCol(std::vector<SplitterTrack>& tracks, int available, int gap);

// Where a bar right of column `column` may be dragged to: [lower, upper]; the upper limit wins when both clash.
int ClampColumnBar(const std::vector<SplitterTrack>& columns, int column, int x, int border, int barWidth,
                   int clientWidth);

// The smallest width of a splitter with these columns.
int MinimumSplitterWidth(const std::vector<SplitterTrack>& columns, int border, int barWidth);

class CMinSplitterWnd : public QSplitter {
  Q_OBJECT

 public:
  explicit CMinSplitterWnd(QWidget* parent = nullptr);

  // The column's ideal and minimum width (panes are added with addWidget first).
  void SetColumnInfo(int column, int ideal, int minimum);
  const std::vector<SplitterTrack>& Columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyMinimum();
  std::vector<SplitterTrack> columns_;
};
