#pragma once
// Shared fixture helpers of the grid tests: the application, a private
// settings folder, report rows of the second view and PDF reading.
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "gui/testing/NextModal.h"

namespace gridtest {

inline void UsePrivateSettings(const QTemporaryDir& dir) {
  guitest::App();
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

inline QStringList ReportHeadings() {
  return {"When Changed", "File Server", "Who Changed", "File Name", "Path",      "Rename Path",
          "What Changed", "Event Status", "Process Name", "Where",    "Where(IP)", "Security"};
}

// Record r of a page of report 0: server and user alternate so grouping
// makes a tree.
inline std::vector<std::string> ReportRow(int r) {
  const std::string n = std::to_string(r);
  return {"2026-12-0" + std::to_string(1 + r % 3) + " 10:00:" + n,
          r % 2 == 0 ? "FS-ALPHA" : "FS-BETA",
          r % 3 == 0 ? "DOM\\ann" : "DOM\\bob",
          "file" + n + ".txt",
          "\\\\srv\\share\\dir" + n,
          "",
          "File Modify",
          "Allowed",
          "winword.exe",
          "WS" + n,
          "10.0.0." + n,
          ""};
}

inline QString Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline int PdfPages(const QString& pdf) {
  for (const QString& line : Run("pdfinfo", {pdf}).split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

// Text of one page (1-based), or of all pages for page 0.
inline QString PdfText(const QString& pdf, int page = 0) {
  QStringList args{"-layout"};
  if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
  args << pdf << "-";
  return Run("pdftotext", args);
}

inline QString ScreenshotDir() { return QStringLiteral(VARNEL_SCREENSHOT_DIR); }

}  // namespace gridtest
