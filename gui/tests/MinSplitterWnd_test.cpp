/*
 * Checks how splitter columns share a width, first through the plain functions LayoutRowCol,
 * ClampColumnBar and MinimumSplitterWidth on SplitterTrack values, then through a shown
 * CMinSplitterWnd. The widget tests give each column its ideal and minimum before showing it, and
 * process events after a resize so that the sizes they read have settled. The expected sizes keep
 * each column at or above its minimum, whether the window is narrow or the bar is dragged.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "gui/MinSplitterWnd.h"
#include "gui/testing/NextModal.h"

namespace {

// Takes pairs in the order minimum, ideal; the current size starts at 0 and is filled in by
// LayoutRowCol.
std::vector<SplitterTrack> Tracks(std::initializer_list<std::pair<int, int>> minIdeal) {
  std::vector<SplitterTrack> tracks;
  for (const auto& [min, ideal] : minIdeal) tracks.push_back({min, ideal, 0});
  return tracks;
}

TEST(LayoutRowColTest, Table) {
  struct Case {
    std::vector<SplitterTrack> tracks;
    int available, gap;
    std::vector<int> want;
  };
  // The last column takes what is left if that reaches its minimum: 1000 - 225 - 1 = 774. In the
  // row of three 50s the last keeps its 50 and the middle one gives way: 220 - 100 - 50 - 2 * 2 =
  // 66.
  const Case cases[] = {
      {Tracks({{210, 225}, {600, 200}}), 1000, 1, {225, 774}},
      {Tracks({{210, 225}, {600, 200}}), 700, 1, {210, 600}},   // the second reaches past the edge
      {Tracks({{210, 225}, {600, 200}}), -5, 1, {210, 600}},    // negative counts as nothing
      {Tracks({{10, 5}, {0, 0}, {30, 0}}), 300, 4, {10, 0, 282}},  // ideal raised to the minimum; a zero column stays
      {Tracks({{50, 100}, {50, 100}, {50, 0}}), 220, 2, {100, 66, 50}},
      {Tracks({{0, 300}}), 250, 1, {250}},
  };
  for (const Case& c : cases) {
    // LayoutRowCol writes its result into the tracks, so it works on a copy of the const case.
    std::vector<SplitterTrack> tracks = c.tracks;
    LayoutRowCol(tracks, c.available, c.gap);
    std::vector<int> got;
    for (const SplitterTrack& t : tracks) got.push_back(t.currentSize);
    EXPECT_EQ(got, c.want) << c.available;
  }
}

TEST(LayoutRowColTest, DragLimitsAndMinimumWidth) {
  std::vector<SplitterTrack> columns = Tracks({{210, 225}, {600, 200}});
  LayoutRowCol(columns, 1000, 1);
  const int client = 1000;
  EXPECT_EQ(ClampColumnBar(columns, 0, 100, 1, 2, client), 210);
  EXPECT_EQ(ClampColumnBar(columns, 0, 300, 1, 2, client), 300);
  // The right column needs its 600 plus the 1 and 2 passed in, so the bar stops at 1000 - 603 =
  // 397.
  EXPECT_EQ(ClampColumnBar(columns, 0, 900, 1, 2, client), client - 603);
  EXPECT_EQ(ClampColumnBar(columns, 0, 100, 1, 2, 500), 500 - 603);  // too narrow: the upper limit wins
  EXPECT_EQ(MinimumSplitterWidth(columns, 1, 2), 814);
  EXPECT_EQ(MinimumSplitterWidth(Tracks({{210, 225}}), 1, 2), 212);
}

TEST(MinSplitterWndTest, KeepsMinimumsOnScreen) {
  guitest::App();
  CMinSplitterWnd splitter;
  splitter.setHandleWidth(2);
  splitter.addWidget(new QLabel("Navigation"));
  splitter.addWidget(new QLabel("View"));
  // The ideal comes before the minimum here, the reverse of Tracks. 210 + 600 and the 2-pixel
  // handle give the 812 expected below.
  splitter.SetColumnInfo(0, 225, 210);
  splitter.SetColumnInfo(1, 200, 600);
  EXPECT_EQ(splitter.minimumWidth(), 812);
  splitter.resize(1000, 300);
  splitter.show();
  QApplication::processEvents();
  EXPECT_EQ(splitter.sizes()[0], 225);
  EXPECT_GE(splitter.sizes()[1], 600);
  splitter.resize(500, 300);
  QApplication::processEvents();
  EXPECT_GE(splitter.width(), 812);
  EXPECT_GE(splitter.sizes()[0], 210);
  EXPECT_GE(splitter.sizes()[1], 600);
  guitest::SaveScreenshot(&splitter, VARNEL_SCREENSHOT_DIR, "min_splitter");
}

// Drags the bar as its handle does.
class DraggedSplitter : public CMinSplitterWnd {
 public:
  // moveSplitter is protected in QSplitter, hence the subclass. Handle 1 lies between the first
  // two widgets.
  void Drag(int x) { moveSplitter(x, 1); }
};

TEST(MinSplitterWndTest, TheBarStopsAtEitherMinimum) {
  guitest::App();
  DraggedSplitter splitter;
  splitter.setHandleWidth(2);
  splitter.addWidget(new QLabel("Navigation"));
  splitter.addWidget(new QLabel("View"));
  splitter.SetColumnInfo(0, 225, 210);
  splitter.SetColumnInfo(1, 200, 600);
  splitter.resize(1000, 300);
  splitter.show();
  QApplication::processEvents();
  splitter.Drag(100);
  EXPECT_EQ(splitter.sizes()[0], 210);
  splitter.Drag(990);
  EXPECT_EQ(splitter.sizes()[1], 600);
  EXPECT_EQ(splitter.sizes()[0], 1000 - 600 - 2);
  // The dragged width is the one the next layout keeps.
  splitter.Drag(300);
  // If the drag were forgotten, this layout would put column 0 back at its ideal of 225.
  splitter.resize(1100, 300);
  QApplication::processEvents();
  EXPECT_EQ(splitter.sizes()[0], 300);
}

}  // namespace
