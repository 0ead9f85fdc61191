#pragma once
// Widget-free rules of the result grids: report column indexes, the print
// wrapping of cell texts and the one page layout that both counts and prints
// a grid's pages.
#include <string>
#include <vector>

// Fixed index of a report column heading (case-blind); -1 for any other.
int GetReportColumnIndex(const std::string& heading);
// The heading of a fixed index; empty outside 0..10.
std::string ReportColumnHeading(int index);

// Inserts "\n" after every step characters, at most times - 1 breaks
// counted in the text as it grows; none where only one character follows.
std::string WrapTextForPrint(const std::string& text, int step, int times);

// Print height of a report-layout row: the larger of its grid height and
// 19 for a longest text up to 12 characters, else 16 per 12 characters.
int ReportPrintRowHeight(int gridHeight, int longestText);

// Pages of rows: each entry is the first row of a page; every row is on
// exactly one page, a row taller than a page stands alone on its page.
std::vector<int> LayoutPrintPages(const std::vector<int>& rowHeights, int pageHeight);

// Where a picture of size (width, height) is drawn in a target rectangle
// (left, top, width, height): scaled down to the target's width keeping its
// proportions, then to its height, and centred.
struct PictureRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};
PictureRect FitPictureRect(int pictureWidth, int pictureHeight, const PictureRect& target);
