#pragma once
// A print to a PDF file reads back as the text it shows. Qt's PDF writer
// names each glyph by the first character the font maps to it, so a reader
// of the file gets 日 as the Kangxi radical U+2F47 and "fi" as U+FB01. While
// a print runs, the text drawn through DrawPrintText is noted; once the
// painter has ended, the file's text maps are rewritten with the characters
// each glyph was drawn for (the report files' PDF writer does the same).
#include <QFont>
#include <QString>

#include <map>
#include <set>

class QPainter;
class QPaintDevice;
class QPointF;
class QPrinter;
class QRectF;
class QTextOption;

class PrintedPdfText {
 public:
  // Watches `printer` when it writes a PDF file; paper is left alone.
  explicit PrintedPdfText(QPrinter& printer);
  // Call after the painter on the printer has ended.
  ~PrintedPdfText();
  PrintedPdfText(const PrintedPdfText&) = delete;
  PrintedPdfText& operator=(const PrintedPdfText&) = delete;

 private:
  friend void NotePrintText(QPainter& painter, const QString& text);
  void Complete() const;

  const QPaintDevice* device_ = nullptr;
  QString path_;
  // Per font (its key), the font and the texts drawn with it.
  std::map<QString, std::pair<QFont, std::set<QString>>> texts_;
};

// QPainter::drawText, the text noted when a print to a PDF file watches the
// painter's device.
void DrawPrintText(QPainter& painter, const QRectF& rect, int flags, const QString& text);
void DrawPrintText(QPainter& painter, const QRectF& rect, const QString& text, const QTextOption& option);
void DrawPrintText(QPainter& painter, const QPointF& at, const QString& text);
