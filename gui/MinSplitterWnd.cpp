/*
 * Shares a splitter's width among its columns so that each keeps its minimum. SetColumnInfo stores
 * the wishes in columns_, a dragged bar updates them, and each resize runs LayoutRowCol over them
 * and hands the result to QSplitter. The free functions work on plain numbers and need no widget.
 */
#include "gui/MinSplitterWnd.h"

#include <QResizeEvent>

#include <algorithm>
#include <climits>

void LayoutRowCol(std::vector<SplitterTrack>& tracks, int available, int gap) {
  const int count = static_cast<int>(tracks.size());
  if (count == 0) return;
  int remaining = std::max(available, 0);
  for (int i = 0; i < count - 1; ++i) {
    tracks[i].idealSize = std::max(tracks[i].idealSize, tracks[i].minSize);
    tracks[i].currentSize = tracks[i].idealSize;
  }
  // Being huge, it can also give to a short middle track at no cost; on its own turn it gets what
  // is left, or takes from the others.
  tracks[count - 1].currentSize = INT_MAX;  // the last takes the rest

  for (int i = 0; i < count; ++i) {
    SplitterTrack& track = tracks[i];
    if (remaining == 0 || (remaining < track.minSize && i != 0)) {
      // Short of space: take it from the others, last first, down to their minimums.
      int shortfall = track.minSize - remaining;
      track.currentSize = remaining;
      for (int j = count - 1; j >= 0 && shortfall > 0; --j) {
        if (j == i) continue;
        SplitterTrack& other = tracks[j];
        if (other.currentSize <= other.minSize) continue;
        const int give = std::min(other.currentSize - other.minSize, shortfall);
        // The ideal shrinks too, so the loss outlasts this layout. With 200 available, gap 4, a
        // first track of ideal 150 and minimum 100 and a last of minimum 80: 46 are left for the
        // last, the first gives 34, and the result is 116 + 4 + 80.
        other.idealSize -= give;
        other.currentSize -= give;
        track.currentSize += give;
        shortfall -= give;
      }
      remaining = 0;
    } else if (track.currentSize == 0) {
      // a hidden track stays hidden
    } else if (remaining < track.currentSize) {
      track.currentSize = remaining;
      remaining = 0;
    } else {
      remaining -= track.currentSize;
    }
    if (i == count - 1) continue;
    if (remaining > gap) {
      remaining -= gap;
    } else {
      track.currentSize += remaining;
      if (track.currentSize > gap - 2) track.currentSize += 2 - gap;
      remaining = 0;
    }
  }
  // Catches a first track cut below its minimum above.
  for (SplitterTrack& track : tracks) track.currentSize = std::max(track.currentSize, track.minSize);
}

int ClampColumnBar(const std::vector<SplitterTrack>& columns, int column, int x, int border, int barWidth,
                   int clientWidth) {
  const int count = static_cast<int>(columns.size());
  int lower = 0;
  if (column == 0) {
    lower = columns[0].minSize;
  } else {
    // A column already at its minimum can't shrink, so the columns up to it count at their current
    // sizes.
    const bool atMinimum = columns[column].currentSize == columns[column].minSize;
    for (int i = 0; i <= column; ++i) lower += atMinimum ? columns[i].currentSize : columns[i].minSize;
    lower += barWidth * column;
  }
  // Minimums 100 and 80, border 2, bar 4, client width 300: the first bar may go from 100 to 298 -
  // 80 - 4 = 214.
  int upper = clientWidth - border;
  for (int i = column + 1; i < count; ++i) upper -= columns[i].minSize;
  upper -= barWidth * std::max(0, count - column - 2);
  upper -= 2 * (barWidth / 2);
  return std::min(std::max(x, lower), upper);
}

int MinimumSplitterWidth(const std::vector<SplitterTrack>& columns, int border, int barWidth) {
  int width = 2 * border;
  for (const SplitterTrack& column : columns) width += column.minSize;
  if (!columns.empty()) width += barWidth * (static_cast<int>(columns.size()) - 1);
  return width;
}

CMinSplitterWnd::CMinSplitterWnd(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setChildrenCollapsible(false);
  // A dragged bar sets the ideal widths the next layout starts from.
  connect(this, &QSplitter::splitterMoved, this, [this] {
    const QList<int> widths = sizes();
    for (int i = 0; i < widths.size() && i < static_cast<int>(columns_.size()); ++i) columns_[i].idealSize = widths[i];
  });
}

void CMinSplitterWnd::SetColumnInfo(int column, int ideal, int minimum) {
  if (column < 0) return;
  // Skipped columns get all-zero tracks.
  if (static_cast<int>(columns_.size()) <= column) columns_.resize(column + 1);
  columns_[column].idealSize = ideal;
  columns_[column].minSize = minimum;
  if (column < count()) widget(column)->setMinimumWidth(minimum);
  ApplyMinimum();
}

void CMinSplitterWnd::ApplyMinimum() {
  const int border = contentsMargins().left();
  setMinimumWidth(MinimumSplitterWidth(columns_, border, handleWidth()));
}

void CMinSplitterWnd::resizeEvent(QResizeEvent* event) {
  // Until every pane has its column info, QSplitter's own layout applies.
  if (!columns_.empty() && static_cast<int>(columns_.size()) == count()) {
    const int border = contentsMargins().left();
    LayoutRowCol(columns_, event->size().width() - 2 * border, handleWidth());
    QList<int> widths;
    for (const SplitterTrack& column : columns_) widths.append(column.currentSize);
    setSizes(widths);
  }
  QSplitter::resizeEvent(event);
}
