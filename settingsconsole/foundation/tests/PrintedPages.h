#pragma once
// A grid printed to a PDF file and read back page by page with
// `pdftotext -layout`, which keeps each text at its place on the line.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "settingsconsole/foundation/GridPrinting.h"

namespace printtest {

inline bool HavePdfToText() { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }

// The text of each page; empty when pdftotext fails.
inline QStringList PdfPages(const QString& pdf) {
  QProcess text;
  text.start("pdftotext", {"-layout", pdf, "-"});
  if (!text.waitForFinished(30000) || text.exitCode() != 0) return {};
  // Compatibility form: the ligatures the fonts draw become their letters again.
  QStringList pages =
      QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).split('\f');
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

inline bool PrintToPdf(const CTovikGridBase& grid, const QString& pdf) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  return PrintGridTo(grid, printer);
}

// The first line of `page` holding every text of `texts`, empty when none.
inline QString LineWith(const QString& page, const QStringList& texts) {
  for (const QString& line : page.split('\n')) {
    bool all = true;
    for (const QString& t : texts) all = all && line.contains(t);
    if (all) return line;
  }
  return {};
}

// Where each text starts on `line` (-1 when it is missing).
inline std::vector<int> Starts(const QString& line, const QStringList& texts) {
  std::vector<int> starts;
  for (const QString& t : texts) starts.push_back(static_cast<int>(line.indexOf(t)));
  return starts;
}

// Each text of a printed row starts where its column's header text starts.
inline void ExpectUnderHeader(const QString& page, const QStringList& headers, const QStringList& cells) {
  const QString head = LineWith(page, headers);
  const QString row = LineWith(page, cells);
  ASSERT_FALSE(head.isEmpty()) << page.toStdString();
  ASSERT_FALSE(row.isEmpty()) << cells.join(" | ").toStdString() << "\n" << page.toStdString();
  const std::vector<int> want = Starts(head, headers);
  const std::vector<int> got = Starts(row, cells);
  for (std::size_t i = 0; i < want.size(); ++i) {
    // pdftotext places texts on character cells, so one off is the same place.
    EXPECT_NEAR(got[i], want[i], 1) << cells[static_cast<int>(i)].toStdString() << "\n" << head.toStdString() << "\n"
                                    << row.toStdString();
  }
}

// The printed cells of the row whose first cell is `first`: each column's
// slice of the row's lines (a wrapped text goes on below it), joined by
// blanks; empty when the page has no header line or no such row.
inline QStringList CellTexts(const QString& page, const QStringList& headers, const QString& first) {
  const QStringList lines = page.split('\n');
  const QString head = LineWith(page, headers);
  if (head.isEmpty()) return {};
  std::vector<int> starts = Starts(head, headers);
  // The first cell may start after the cell's image.
  int at = -1;
  for (int i = 0; i < lines.size() && at < 0; ++i) {
    if (lines[i] != head && lines[i].mid(0, starts[1] - 1).trimmed() == first) at = i;
  }
  if (at < 0) return {};
  QStringList cells;
  for (std::size_t c = 0; c < starts.size(); ++c) {
    const int from = std::max(0, starts[c] - 1);
    const int to = c + 1 < starts.size() ? starts[c + 1] - 1 : 1 << 20;
    QStringList parts;
    for (int i = at; i < lines.size(); ++i) {
      // The next row (or the end of the grid) starts with a text in the first column.
      if (i > at && (lines[i].trimmed().isEmpty() || !lines[i].mid(0, starts[1] - 1).trimmed().isEmpty())) break;
      const QString part = lines[i].mid(from, to - from).trimmed();
      if (!part.isEmpty()) parts << part;
    }
    cells << parts.join(' ');
  }
  return cells;
}

}  // namespace printtest
