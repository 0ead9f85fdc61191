#include "reportconsole/shell/grids/PrintedPdfText.h"

#include <QFile>
#include <QGlyphRun>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>
#include <QSaveFile>
#include <QTextLayout>
#include <QTextOption>

#include <string>
#include <string_view>
#include <tuple>

#include "reportconsole/export/PdfTextMap.h"

namespace {

// The prints under way, by the device they paint on (the GUI thread's only).
std::map<const QPaintDevice*, PrintedPdfText*>& Watches() {
  static std::map<const QPaintDevice*, PrintedPdfText*> watches;
  return watches;
}

struct DrawnGlyphs {
  std::map<std::string, QRawFont> faces;                          // by PostScript name
  std::map<std::string, std::map<quint32, std::u32string>> text;  // face, glyph: characters
};

// Shapes `text` as the painter does and notes, for each glyph, the
// characters of its cluster (two for a ligature); a glyph drawn earlier
// keeps what it was drawn for first.
void NoteGlyphs(const QString& text, const QFont& font, DrawnGlyphs& drawn, std::map<QString, std::string>& names) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  // One glyph drawn at one place: the characters whose clusters hold it.
  std::map<std::tuple<std::string, quint32, qreal, qreal>, std::u32string> placed;
  std::vector<std::tuple<std::string, quint32, qreal, qreal>> order;
  for (int i = 0; i < text.size();) {
    const int n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    const char32_t c = n == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
    // Line breaks and other controls are not drawn; their glyph, if the font
    // has one, must not take over a blank's.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029) {
      i += n;
      continue;
    }
    for (const QGlyphRun& run : layout.glyphRuns(i, n)) {
      const QRawFont raw = run.rawFont();
      const QString faceKey = raw.familyName() + QChar('\t') + raw.styleName();
      auto name = names.find(faceKey);
      if (name == names.end()) name = names.emplace(faceKey, PdfPostScriptName(raw)).first;
      if (name->second.empty()) continue;
      drawn.faces.emplace(name->second, raw);
      const QList<quint32> glyphs = run.glyphIndexes();
      const QList<QPointF> positions = run.positions();
      for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
        const auto key = std::make_tuple(name->second, glyphs[g], positions[g].x(), positions[g].y());
        auto [at, added] = placed.emplace(key, std::u32string());
        if (added) order.push_back(key);
        at->second.push_back(c);
      }
    }
    i += n;
  }
  for (const auto& key : order) drawn.text[std::get<0>(key)].emplace(std::get<1>(key), placed[key]);
}

}  // namespace

PrintedPdfText::PrintedPdfText(QPrinter& printer) {
  if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return;
  device_ = &printer;
  path_ = printer.outputFileName();
  Watches()[device_] = this;
}

PrintedPdfText::~PrintedPdfText() {
  if (device_ == nullptr) return;
  Watches().erase(device_);
  Complete();
}

void NotePrintText(QPainter& painter, const QString& text) {
  const auto watch = Watches().find(painter.device());
  if (watch == Watches().end() || text.isEmpty()) return;
  const QFont font = painter.font();
  auto& entry = watch->second->texts_[font.key()];
  entry.first = font;
  entry.second.insert(text);
}

void PrintedPdfText::Complete() const {
  if (texts_.empty()) return;
  DrawnGlyphs drawn;
  std::map<QString, std::string> names;
  for (const auto& [key, entry] : texts_) {
    for (const QString& text : entry.second) NoteGlyphs(text, entry.first, drawn, names);
  }
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  file.close();
  std::string pdf(bytes.constData(), static_cast<size_t>(bytes.size()));
  // Qt's entry names a character of the glyph: the glyph is the one the
  // font maps that character to, and gets what it was drawn for.
  const bool rewritten = RewritePdfTextMaps(pdf, 0, [&drawn](const std::string& name, PdfTextEntries& entries) {
    const auto face = drawn.faces.find(name);
    const auto glyphs = drawn.text.find(name);
    if (face == drawn.faces.end() || glyphs == drawn.text.end()) return false;
    bool changed = false;
    for (auto& [code, text] : entries) {
      if (text.size() != 1 || text[0] == 0) continue;
      const QList<quint32> glyph = face->second.glyphIndexesForString(QString::fromUcs4(text.data(), 1));
      if (glyph.size() != 1) continue;
      const auto shown = glyphs->second.find(glyph[0]);
      if (shown == glyphs->second.end() || shown->second == text) continue;
      text = shown->second;
      changed = true;
    }
    return changed;
  });
  if (!rewritten || std::string_view(pdf) == std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))
    return;
  // Beside it and renamed over it: a failed write leaves Qt's file whole.
  QSaveFile out(path_);
  const qint64 size = static_cast<qint64>(pdf.size());
  if (out.open(QIODevice::WriteOnly) && out.write(pdf.data(), size) == size) out.commit();
}

void DrawPrintText(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
  NotePrintText(painter, text);
  painter.drawText(rect, flags, text);
}

void DrawPrintText(QPainter& painter, const QRectF& rect, const QString& text, const QTextOption& option) {
  NotePrintText(painter, text);
  painter.drawText(rect, text, option);
}

void DrawPrintText(QPainter& painter, const QPointF& at, const QString& text) {
  NotePrintText(painter, text);
  painter.drawText(at, text);
}
