/*
 * Translates between column headings and their fixed indexes, and works out how cell texts, rows
 * and pictures fit on a printed page. The functions keep no state and depend only on the values
 * passed in. A heading's index is its place in kHeadings, so changing the order there changes
 * every index.
 */
#include "reportconsole/shell/ReportGridRules.h"

#include <QString>

#include <array>

namespace {

constexpr std::array<const char*, 11> kHeadings = {"When Changed", "File Server", "Who Changed", "File Name",
                                                   "Path",         "Rename Path", "What Changed", "Event Status",
                                                   "Process Name", "Where",       "Where(IP)"};

}  // namespace

int GetReportColumnIndex(const std::string& heading) {
  const QString wanted = QString::fromStdString(heading);
  for (std::size_t i = 0; i < kHeadings.size(); ++i)
    if (wanted.compare(QLatin1String(kHeadings[i]), Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

std::string ReportColumnHeading(int index) {
  if (index < 0 || index >= static_cast<int>(kHeadings.size())) return {};
  return kHeadings[static_cast<std::size_t>(index)];
}

std::string WrapTextForPrint(const std::string& text, int step, int times) {
  if (times <= 1 || step <= 0) return text;
  std::string out = text;
  for (int i = 1; i <= times; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(step) + (i >= 2 ? 1U : 0U);
    if (out.size() > at + 1) out = out.substr(0, at) + '\n' + out.substr(at);
  }
  return out;
}

int ReportPrintRowHeight(int gridHeight, int longestText) {
  int estimate = 19;
  // The division rounds up: 13 characters count as 2 lines and give 32, 25 count as 3 and give 48.
  if (longestText > 12) estimate = 16 * ((longestText + 11) / 12);
  return estimate > gridHeight ? estimate : gridHeight;
}

std::vector<int> LayoutPrintPages(const std::vector<int>& rowHeights, int pageHeight) {
  std::vector<int> firsts;
  int used = 0;
  for (std::size_t row = 0; row < rowHeights.size(); ++row) {
    const int h = rowHeights[row];
    // With heights 40, 50 and 30 on a page of 100, the third row would reach 120 and starts a new
    // page, so the result is 0 and 2. No rows give no pages.
    if (firsts.empty() || (used > 0 && used + h > pageHeight)) {
      firsts.push_back(static_cast<int>(row));
      used = 0;
    }
    used += h;
  }
  return firsts;
}

PictureRect FitPictureRect(int pictureWidth, int pictureHeight, const PictureRect& target) {
  // The products are formed in long long so that large pictures do not overflow. A 400 by 300
  // picture in a 200 by 100 target becomes 200 by 150, then 133 by 100; a smaller picture is not
  // enlarged.
  long long w = pictureWidth, h = pictureHeight;
  if (w > target.width && w > 0) {
    h = h * target.width / w;
    w = target.width;
  }
  if (h > target.height && h > 0) {
    w = w * target.height / h;
    h = target.height;
  }
  PictureRect out;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.left = target.left + (target.width - out.width) / 2;
  out.top = target.top + (target.height - out.height) / 2;
  return out;
}
