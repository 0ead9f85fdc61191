/*
 * Lays out report titles, headings and ruled tables as PDF pages through QPainter and QPdfWriter.
 * The layout methods lower currentY, the height above the page's bottom edge, and
 * BreakPageIfNeeded changes the page once it falls under bottomMargin. Text is painted at once,
 * while lines wait in pending_ until a fill or the end of the page. Long cells are counted and cut
 * by the same splitting code, so both must use the same widths. OpenFile comes first, then a title
 * page, then the content; CloseDocument or Abandon ends the document, and write errors show up
 * through Failed.
 */
#include "reportconsole/export/NucleusPdfParser.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGlyphRun>
#include <QGuiApplication>
#include <QIODevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

#include "reportconsole/export/PdfFontSet.h"
#include "reportconsole/export/PdfTextMap.h"
#include "reportconsole/export/ReportExporter.h"
#include "reportconsole/export/ReportOutputFile.h"

namespace {

// The order fixes the resource numbers: entry i is "/F" followed by i + 1, so Helvetica-Bold at
// index 5 is "/F6". SetFont turns the number back into an index.
constexpr const char* kStandardFonts[14] = {
    "Times-Roman",   "Helvetica",   "Courier",         "Symbol",         "Times-Bold",
    "Helvetica-Bold", "Courier-Bold", "ZapfDingbats",  "Times-Italic",   "Helvetica-Oblique",
    "Courier-Oblique", "Times-BoldItalic", "Helvetica-BoldOblique", "Courier-BoldOblique"};

// A table row of n cells is 760 units wide over 452 points.
constexpr double kUnitsPerPoint = 760.0 / 452.0;
// Widths are measured at this size whatever SetFont chose, so line splitting does not depend on
// the font in use.
constexpr double kMeasureSize = 8.0;
// Shared evenly by the cells of a row, rounded down: three cells get 253 units each.
constexpr int kTableRowUnits = 760;
// About 380 points (640 * 452 / 760), counted from the value column at x = 160.
constexpr int kValueLineUnits = 640;
// Absorbs rounding noise in the width sums: without it a text of exactly 253 units that comes out
// a hair above would be taken as 254 and split.
constexpr double kEpsilon = 1e-9;

// Turns UTF-8 into code points without ever failing: a byte that starts no complete sequence
// becomes U+FFFD and decoding resumes at the next byte. Example: C3 A9 gives (3 << 6) | 0x29 =
// U+00E9.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // Either no lead byte, or a sequence cut off by the end of the text; the check also keeps the
    // loop below from reading past the end.
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (n & 0x3F);
    }
    if (!valid) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so a valid character right after a broken sequence is still
      // decoded.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += 1 + extra;
  }
  return out;
}

// The reverse of DecodeUtf8, used to hand split pieces back as strings. The length follows the
// code point: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise four.
std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Hebrew, Arabic and the other right-to-left scripts.
bool IsRightToLeft(char32_t c) {
  // Block ranges rather than single letters, so digits and marks inside these blocks count as
  // right-to-left too.
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// Blanks and punctuation that take the direction of the letters around them.
bool IsNeutral(char32_t c) {
  return c == U' ' || c == U'-' || c == U'_' || c == U'.' || c == U',' || c == U':' || c == U';' || c == U'!' ||
         c == U'?' || c == U'\'' || c == U'"' || c == 0x060C || c == 0x061B || c == 0x061F || c == 0x05BE;
}

// The order in which the characters stand on the line: each stretch of
// right-to-left letters (with the blanks and punctuation between them) runs
// from right to left, as a reader lays it out; a reader of the file puts it
// back in the order of the text.
std::u32string VisualOrder(std::u32string text) {
  for (size_t i = 0; i < text.size();) {
    if (!IsRightToLeft(text[i])) {
      ++i;
      continue;
    }
    // `last` is the last right-to-left letter seen, `end` the scan position. Blanks or punctuation
    // after the last letter stay where they are, since they may belong to the left-to-right text
    // that follows; Latin letters and ASCII digits end the stretch.
    size_t end = i + 1, last = i;
    while (end < text.size() && (IsRightToLeft(text[end]) || IsNeutral(text[end]))) {
      if (IsRightToLeft(text[end])) last = end;
      ++end;
    }
    std::reverse(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    i = last + 1;
  }
  return text;
}

// Packs as 0xRRGGBB, the form ToColor unpacks: (202, 218, 227) gives 0xCADAE3. Values outside 0 to
// 255 are clamped first, as they would otherwise spill into the neighbouring channel.
unsigned PackColor(int red, int green, int blue) {
  auto clamp = [](int v) { return static_cast<unsigned>(std::clamp(v, 0, 255)); };
  return (clamp(red) << 16) | (clamp(green) << 8) | clamp(blue);
}

QColor ToColor(unsigned rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Collinear segments that touch or overlap become one: the ruled rows draw
// each column boundary once per line, which a reader cannot tell from one
// long line, and fewer strokes keep large reports fast.
void MergeSegments(std::vector<QLineF>& lines, bool vertical) {
  // Every segment is turned to run from the smaller to the larger coordinate; the sort and the
  // overlap test below rely on it.
  for (QLineF& l : lines) {
    if (vertical ? l.y1() > l.y2() : l.x1() > l.x2()) l = QLineF(l.p2(), l.p1());
  }
  // Sorting by track and then by start puts the candidates for a merge next to each other, so
  // comparing with the last merged segment is enough.
  std::sort(lines.begin(), lines.end(), [vertical](const QLineF& a, const QLineF& b) {
    const double ka = vertical ? a.x1() : a.y1();
    const double kb = vertical ? b.x1() : b.y1();
    if (ka != kb) return ka < kb;
    return (vertical ? a.y1() : a.x1()) < (vertical ? b.y1() : b.x1());
  });
  std::vector<QLineF> merged;
  for (const QLineF& l : lines) {
    if (!merged.empty()) {
      QLineF& last = merged.back();
      const bool sameTrack = vertical ? last.x1() == l.x1() : last.y1() == l.y1();
      const double lastEnd = vertical ? last.y2() : last.x2();
      const double start = vertical ? l.y1() : l.x1();
      if (sameTrack && start <= lastEnd) {
        // The larger end wins, because a segment may lie wholly inside the one before it. On one
        // track, 10 to 30 and 20 to 40 become 10 to 40.
        const double end = std::max(lastEnd, vertical ? l.y2() : l.x2());
        last = vertical ? QLineF(last.x1(), last.y1(), last.x1(), end) : QLineF(last.x1(), last.y1(), end, last.y1());
        continue;
      }
    }
    merged.push_back(l);
  }
  lines.swap(merged);
}

// Qt compresses every page through buffers of about a megabyte, which glibc
// hands back to the system after each page and takes again for the next:
// that churn cost 40% of a large export. While any document is open the
// heap keeps its free top; the defaults return with the last one.
class HeapTrimHold {
 public:
  // Counts the open documents under the mutex, because mallopt acts on the whole process: the
  // first holder raises the limits and the last Release puts them back. Each Acquire needs exactly
  // one Release.
  static void Acquire() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holders_++ == 0) {
      ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
      ::mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
      ::mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    }
  }
  static void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holders_ > 0 && --holders_ == 0) {
      ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
      ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
      ::mallopt(M_TOP_PAD, 128 * 1024);
      ::malloc_trim(0);
    }
  }

 private:
  static inline std::mutex mutex_;
  static inline int holders_ = 0;
};

}  // namespace

// QPdfWriter's sink: the report writers' buffered file, so a failed write is
// seen (QPdfWriter itself does not report one).
class CNucleusPdfParser::OutputDevice : public QIODevice {
 public:
  ReportOutputFile file;
  // While set, bytes are dropped but reported as written, so that QPainter can end an unwanted
  // document without touching the file.
  bool discard = false;
  // While set, bytes are kept in `tail` instead (the fonts and the
  // cross-reference table Qt writes when the document ends).
  bool capture = false;
  std::string tail;
  // Bytes that went to the file, not those discarded or captured; when capture starts it is
  // therefore the file offset of the tail.
  std::int64_t written = 0;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override {
    if (discard) return len;
    if (capture) {
      tail.append(data, static_cast<size_t>(len));
      return len;
    }
    // The -1 only tells Qt. The parser learns of the failure from the file's errno, through
    // Failed.
    if (!file.Write(std::string_view(data, static_cast<size_t>(len)))) return -1;
    written += len;
    return len;
  }
};

// Lines waiting for FlushLines, and the glyph buffers DrawText reuses from run to run instead of
// allocating them each time.
struct CNucleusPdfParser::Pending {
  std::vector<QLineF> lines;
  std::vector<quint32> glyphs;
  std::vector<QPointF> positions;
};

CNucleusPdfParser::CNucleusPdfParser() : pending_(std::make_unique<Pending>()) {}

// An unfinished document is ended with its output discarded. The painter goes before the writer it
// paints on, and the writer before the device it writes to.
CNucleusPdfParser::~CNucleusPdfParser() {
  if (painter_ && painter_->isActive()) {
    device_->discard = true;
    painter_->end();
  }
  painter_.reset();
  pdf_.reset();
  ReleaseHeap();
}

// The flag pairs each Acquire with one Release, so closing, abandoning and then destroying the
// parser does not lower the shared count twice.
void CNucleusPdfParser::ReleaseHeap() {
  if (holdsHeap_) HeapTrimHold::Release();
  holdsHeap_ = false;
}

// Checks the application object and the fonts before the file is opened, so that a missing one
// fails with ENOTSUP and creates no file. Every failure leaves an errno for LastErrno.
bool CNucleusPdfParser::OpenFile(const std::string& path) {
  openErrno_ = 0;
  if (!QGuiApplication::instance()) {
    openErrno_ = ENOTSUP;
    return false;
  }
  // May exist already: measuring text creates the font set as well.
  if (!fonts_) fonts_ = std::make_unique<PdfFontSet>();
  if (!fonts_->Ready()) {
    openErrno_ = ENOTSUP;
    return false;
  }
  auto device = std::make_unique<OutputDevice>();
  if (!device->file.Open(path)) {
    openErrno_ = device->file.LastErrno();
    return false;
  }
  device->open(QIODevice::WriteOnly);
  path_ = path;
  device_ = std::move(device);
  pdf_ = std::make_unique<QPdfWriter>(device_.get());
  pdf_->setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
  pdf_->setResolution(72);  // one device unit is one point
  pdf_->setCreator(QString::fromLatin1(kExportProductText));
  pdf_->setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Point),
                                  QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(pdf_.get())) {
    // Failed needs a value other than zero, so EIO stands in when the file has no error of its
    // own.
    openErrno_ = device_->file.LastErrno() ? device_->file.LastErrno() : EIO;
    painter_.reset();
    return false;
  }
  // Keeps thin rules and fills on crisp edges instead of blending them.
  painter_->setRenderHint(QPainter::Antialiasing, false);
  HeapTrimHold::Acquire();
  holdsHeap_ = true;
  pageOpen_ = false;
  pagesStarted_ = 0;
  return !Failed();
}

// The drawing calls return no result, so a write that failed on the way is found here.
bool CNucleusPdfParser::Failed() const { return openErrno_ != 0 || (device_ && device_->file.LastErrno() != 0); }

int CNucleusPdfParser::LastErrno() const {
  if (openErrno_) return openErrno_;
  return device_ ? device_->file.LastErrno() : 0;
}

// Ends the last page, lets Qt finish into the captured tail, completes the text maps there and
// only then writes the tail. Returns false when no document is open, so a second call fails.
bool CNucleusPdfParser::CloseDocument() {
  if (!painter_) return false;
  if (pageOpen_) EndPage();
  // Must be set before the painter ends, because ending it makes Qt write the fonts and the
  // cross-reference table.
  device_->capture = true;
  const std::int64_t tailStart = device_->written;
  painter_->end();
  painter_.reset();
  pdf_.reset();
  ReleaseHeap();
  device_->capture = false;
  // The text maps get the characters Qt's maps leave out (beyond U+FFFF).
  std::map<std::string, std::vector<char32_t>> fonts;
  for (const auto& [file, drawn] : drawn_) fonts[fonts_->PostScriptName(file)] = drawn;
  (void)CompletePdfTextMaps(device_->tail, tailStart, fonts);
  // The result is not tested here: a failed write leaves its errno in the file, and Failed checks
  // that below.
  device_->file.Write(device_->tail);
  device_->tail.clear();
  device_->close();
  const bool closed = device_->file.Close();
  return closed && !Failed();
}

// Output is discarded before the painter ends, so nothing more reaches a file that is about to be
// removed.
void CNucleusPdfParser::Abandon() {
  if (painter_) {
    device_->discard = true;
    if (painter_->isActive()) painter_->end();
    painter_.reset();
  }
  pdf_.reset();
  ReleaseHeap();
  if (device_) {
    // Only the regular file this writer made goes: never a device such as
    // /dev/full or a symbolic link it wrote through.
    device_->file.Remove();
  }
  path_.clear();
}

// ---- pages ----

void CNucleusPdfParser::NewPage() {
  if (!painter_) return;
  // QPainter's begin has already started the first page; calling newPage for it would leave an
  // empty sheet in front. pagesStarted_ is separate from pageCount, which the title page sets back
  // to 0.
  if (pagesStarted_ > 0) pdf_->newPage();
  ++pagesStarted_;
  ++pageCount;
  currentY = kPageHeight;
  // Like a fresh content stream: text is black until a colour is set.
  fill_ = 0;
  pageOpen_ = true;
}

// Adds the page number and the two grey lines at the top, which is why they come last in the
// page's content. It changes font, colour and currentY, so callers must set their own again after
// a page break. A page that is already closed is left alone.
void CNucleusPdfParser::EndPage() {
  if (!painter_ || !pageOpen_) return;
  // Waiting lines belong to this page and would otherwise be drawn on the next.
  FlushLines();
  SetFillColor(0, 0, 0);
  const std::string footer = "Page - " + std::to_string(pageCount);
  currentY = 40;
  SetFont(GetFontResource("Helvetica"), 8);
  DrawText(footer, 300, false);
  SetFillColor(193, 193, 193);
  currentY = 772;
  DrawText(std::string(kExportProductText) + " : " + makerAddress, 80, false);
  currentY = 752;
  DrawText("Report : " + reportName + " Creation Time : " + creationTime, 80, false);
  currentY = kPageHeight;
  pageOpen_ = false;
}

// A line exactly on bottomMargin still fits: with a margin of 80, 80 stays and 79 breaks. The new
// page begins the same distance below its top edge. True tells the caller that font and colour
// have been reset.
bool CNucleusPdfParser::BreakPageIfNeeded() {
  if (currentY >= bottomMargin) return false;
  EndPage();
  NewPage();
  currentY = kPageHeight - bottomMargin;
  return true;
}

// ---- drawing ----

std::string CNucleusPdfParser::GetFontResource(const std::string& fontName) {
  // An exact, case-sensitive match; other names fall back to "/F2", Helvetica.
  for (int i = 0; i < 14; ++i)
    if (fontName == kStandardFonts[i]) return "/F" + std::to_string(i + 1);
  return "/F2";
}

void CNucleusPdfParser::SetFont(const std::string& resource, int size) {
  int index = 2;
  // atoi gives 0 for anything that is not a number, and the range check below turns that into 2.
  if (resource.size() > 2 && resource.compare(0, 2, "/F") == 0) index = std::atoi(resource.c_str() + 2);
  if (index < 1 || index > 14) index = 2;
  // Every face is drawn as the sans serif; the weight follows the name.
  bold_ = std::string_view(kStandardFonts[index - 1]).find("Bold") != std::string_view::npos;
  fontSize_ = size > 0 ? size : 1;
}

void CNucleusPdfParser::SetFillColor(int red, int green, int blue) { fill_ = PackColor(red, green, blue); }

// Draws one line at x and currentY without moving either; x is the left edge even for
// right-to-left text. The characters are grouped into runs of the same face, because a glyph run
// can hold only one font. With `raise` the text sits one point higher.
void CNucleusPdfParser::DrawText(const std::string& text, int x, bool raise) {
  if (!painter_ || text.empty()) return;
  const std::u32string chars = VisualOrder(DecodeUtf8(text));
  // Qt counts y from the top of the page, currentY from the bottom.
  const double baseline = kPageHeight - (currentY + (raise ? 1 : 0));
  // Set on every call, because FlushLines leaves its own pen in the painter.
  painter_->setPen(ToColor(fill_));
  Pending& p = *pending_;
  double pen = x;
  size_t i = 0;
  while (i < chars.size()) {
    // The first character of a run has this face by definition, so the inner loop takes at least
    // one character and the outer loop moves on.
    const uint8_t face = fonts_->GlyphFor(chars[i], bold_).face;
    const int file = fonts_->FileOf(face, bold_);
    p.glyphs.clear();
    p.positions.clear();
    const double runStart = pen;
    for (; i < chars.size(); ++i) {
      const PdfFontSet::Glyph& g = fonts_->GlyphFor(chars[i], bold_);
      if (g.face != face) break;
      p.glyphs.push_back(g.index);
      // Positions are relative to the start of the run, whose place on the page is given when it
      // is drawn.
      p.positions.emplace_back(pen - runStart, 0.0);
      pen += g.advance * fontSize_;
      // The embedded font numbers its glyphs in the order of first use.
      if (g.index != 0 && seen_.insert((static_cast<std::uint64_t>(file) << 32) | g.index).second) {
        const char32_t c = chars[i];
        // Control characters are recorded as blanks. An entry must still be made for them, or the
        // later ones would no longer match the order of the embedded glyphs.
        drawn_[file].push_back(c < 0x20 || (c >= 0x7F && c < 0xA0) ? U' ' : c);
      }
    }
    const QRawFont& raw = fonts_->Face(face, bold_, fontSize_);
    if (!raw.isValid()) continue;
    QGlyphRun run;
    run.setRawFont(raw);
    // QGlyphRun does not copy these arrays, so the buffers must stay unchanged until the run has
    // been drawn.
    run.setRawData(p.glyphs.data(), p.positions.data(), static_cast<int>(p.glyphs.size()));
    painter_->drawGlyphRun(QPointF(runStart, baseline), run);
  }
}

// Only queues the line. The y values count from the top of the page, unlike currentY.
void CNucleusPdfParser::DrawLine(int x1, int y1, int x2, int y2) {
  if (!painter_) return;
  pending_->lines.emplace_back(x1, y1, x2, y2);
}

// Sorts the waiting lines by direction, merges vertical and horizontal ones and draws them all in
// one call. Slanted lines are kept as they are. Text painted since the lines were queued ends up
// beneath them.
void CNucleusPdfParser::FlushLines() {
  std::vector<QLineF>& lines = pending_->lines;
  if (lines.empty() || !painter_) return;
  std::vector<QLineF> vertical, horizontal, other;
  for (const QLineF& l : lines) {
    if (l.x1() == l.x2()) vertical.push_back(l);
    else if (l.y1() == l.y2()) horizontal.push_back(l);
    else other.push_back(l);
  }
  lines.clear();
  MergeSegments(vertical, true);
  MergeSegments(horizontal, false);
  other.insert(other.end(), vertical.begin(), vertical.end());
  other.insert(other.end(), horizontal.begin(), horizontal.end());
  // Width 0 is Qt's cosmetic pen, the thinnest line whatever the scale.
  painter_->setPen(QPen(QColor(205, 205, 205), 0));
  painter_->drawLines(other.data(), static_cast<int>(other.size()));
}

// The edges count from the top of the page. The colour stays as the fill colour, so text that
// follows needs its own SetFillColor.
void CNucleusPdfParser::FillRect(int left, int top, int right, int bottom, int red, int green, int blue) {
  if (!painter_) return;
  FlushLines();  // lines drawn before the rectangle stay under it
  fill_ = PackColor(red, green, blue);
  painter_->fillRect(QRectF(left, top, right - left, bottom - top), ToColor(fill_));
}

// ---- measurement and line splitting ----

double CNucleusPdfParser::Units(std::u32string_view text) {
  // Lets widths be measured before OpenFile has been called.
  if (!fonts_) fonts_ = std::make_unique<PdfFontSet>();
  return fonts_->TextWidth(text, kMeasureSize) * kUnitsPerPoint;
}

int CNucleusPdfParser::MeasureText(const std::string& text) {
  // Rounds up so that a text never counts as narrower than it is; subtracting kEpsilon keeps an
  // exact whole number from going up by one.
  return static_cast<int>(std::ceil(Units(DecodeUtf8(text)) - kEpsilon));
}

// The name has no effect, since Units measures in one fixed way.
void CNucleusPdfParser::SetMeasureFont(const std::string&) {}

// Cuts at characters, not at words, and returns at least one piece, an empty one for empty text.
// The pieces joined together give the whole text again.
std::vector<std::u32string> CNucleusPdfParser::SplitLines(const std::u32string& text, int width) {
  std::vector<std::u32string> lines;
  if (Units(text) <= width + kEpsilon) {
    lines.push_back(text);
    return lines;
  }
  std::u32string piece;
  double used = 0;
  for (char32_t c : text) {
    const double w = Units(std::u32string_view(&c, 1));
    // A character wider than the line still takes a line of its own, so
    // no text is ever left out.
    if (!piece.empty() && used + w > width + kEpsilon) {
      lines.push_back(std::move(piece));
      // The string was moved from and its content is unspecified until it is cleared.
      piece.clear();
      used = 0;
    }
    piece.push_back(c);
    used += w;
  }
  if (!piece.empty() || lines.empty()) lines.push_back(std::move(piece));
  return lines;
}

int CNucleusPdfParser::LinesNeeded(const std::u32string& text, int width) {
  return static_cast<int>(SplitLines(text, width).size());
}

// Gives the number of printed lines the tallest cell needs, at least 1. Cells share 760 units:
// with three cells and a widest text of 600 units, the estimate is (600 + 252) / 253 = 3, raised
// if the real split makes more.
int CNucleusPdfParser::CountRowLines(const std::vector<std::string>& cells) {
  if (cells.empty()) return 1;
  const int column = kTableRowUnits / static_cast<int>(cells.size());
  std::vector<std::u32string> decoded;
  decoded.reserve(cells.size());
  int widest = 0;
  for (const std::string& cell : cells) {
    decoded.push_back(DecodeUtf8(cell));
    widest = std::max(widest, static_cast<int>(std::ceil(Units(decoded.back()) - kEpsilon)));
  }
  if (widest <= column) return 1;
  // With more than 760 cells the share is 0, which must not be divided by.
  int lines = column > 0 ? (widest + column - 1) / column : 1;
  // Breaking at characters wastes the end of a line now and then: count the
  // lines the split really makes, so the last piece of a cell is written.
  for (const std::u32string& cell : decoded) lines = std::max(lines, LinesNeeded(cell, column));
  return lines;
}

std::string CNucleusPdfParser::GetTextLine(const std::string& text, int line, int width) {
  if (line < 0) return std::string();
  const std::vector<std::u32string> lines = SplitLines(DecodeUtf8(text), width);
  // A cell with fewer lines than its neighbours gives empty text for the rest, which DrawText
  // skips.
  return static_cast<size_t>(line) < lines.size() ? EncodeUtf8(lines[line]) : std::string();
}

void CNucleusPdfParser::SplitRowLine(int width, const std::vector<std::string>& cells, int line,
                                     std::vector<std::string>& out) {
  // -1 stands for an even share of the row. It must be the same division as in CountRowLines, or
  // the counted lines would not match the pieces and text could be lost.
  const int w = width == -1 ? (cells.empty() ? kTableRowUnits : kTableRowUnits / static_cast<int>(cells.size()))
                            : width;
  // Appends to `out`, so the caller passes an empty vector for each line.
  for (const std::string& cell : cells) out.push_back(GetTextLine(cell, line, w));
}

// ---- report layout ----

void CNucleusPdfParser::StartTitlePage(const std::string& title, const std::string& creation) {
  reportName = title;
  creationTime = creation;
  bottomMargin = 80;
  pageCount = 0;
  NewPage();
  SetFillColor(0, 0, 0);
  SetFont(GetFontResource("Helvetica-Bold"), 14);
  currentY -= 68;
  DrawText(title, 80, false);
  // A blue rule one point high, from 72 to 73 below the top edge; the title's baseline is at 68.
  FillRect(bottomMargin, bottomMargin - 8, kPageWidth - bottomMargin, bottomMargin - 7, 0, 0, 255);
  SetFillColor(0, 0, 0);
}

void CNucleusPdfParser::WritePdfReportHeader(const ST_REPORT_HEADER& header, const std::string& creation) {
  StartTitlePage(header.title, creation);
  currentY -= 34;
  WritePdfLabelValueBlock({header.description, header.generatedOn, header.generatedBy},
                          {"Description: ", "Generated on: ", "Generated by: "});
  currentY -= 17;
  SetFillColor(0, 0, 0);
  // Values and labels pair up by position: the empty first value belongs to "Filters: ", which
  // stands alone as a heading.
  WritePdfLabelValueBlock({"", header.timeSpan, header.fileServer, header.user, header.directory, header.fileName,
                           header.process, header.event},
                          {"Filters: ", "Time span: ", "File Server: ", "User: ", "Directory: ", "File Mask: ",
                           "Process: ", "Event: "});
}

void CNucleusPdfParser::WritePdfTitleHeader(const std::string& title, const std::string& description,
                                            const std::string& creation) {
  StartTitlePage(title, creation);
  currentY -= 34;
  SetFont(GetFontResource("Helvetica-Bold"), 10);
  DrawText("Description: ", 80, false);
  SetFont(GetFontResource("Helvetica"), 8);
  DrawText(description, 160, false);
  currentY -= 17;
}

void CNucleusPdfParser::WritePdfLabelValueBlock(const std::vector<std::string>& values,
                                                const std::vector<std::string>& labels) {
  for (size_t i = 0; i < labels.size(); ++i) {
    // The labels set the number of entries; a missing value is shown as empty.
    const std::string value = i < values.size() ? values[i] : std::string();
    BreakPageIfNeeded();
    SetFont(GetFontResource("Helvetica-Bold"), 10);
    DrawText(labels[i], 80, false);
    SetFont(GetFontResource("Helvetica"), 8);
    const std::u32string decoded = DecodeUtf8(value);
    const int width = static_cast<int>(std::ceil(Units(decoded) - kEpsilon));
    // Rounds up: 1300 units give (1300 + 639) / 640 = 3 lines, 640 give 1 and empty text 0, which
    // takes the single-line branch.
    int lines = (width + kValueLineUnits - 1) / kValueLineUnits;
    if (lines <= 1) {
      DrawText(value, 160, false);
    } else {
      const std::vector<std::u32string> pieces = SplitLines(decoded, kValueLineUnits);
      lines = std::max(lines, static_cast<int>(pieces.size()));
      for (int k = 0; k < lines; ++k) {
        // EndPage has set the footer's font, so the value's font is chosen again after a break.
        if (BreakPageIfNeeded()) SetFont(GetFontResource("Helvetica"), 8);
        if (static_cast<size_t>(k) < pieces.size()) DrawText(EncodeUtf8(pieces[k]), 160, false);
        currentY -= 10;
      }
    }
    currentY -= 17;
  }
}

void CNucleusPdfParser::WritePdfHeading(const std::string& text) {
  BreakPageIfNeeded();
  currentY -= 10;
  SetFont(GetFontResource("Helvetica-Bold"), 10);
  SetFillColor(3, 5, 69);
  // The blank first cell halves the width to 380 units. A longer heading is split and stands in
  // the right half of the page; a shorter one starts at x = 80.
  const std::vector<std::string> cells = {" ", text};
  if (CountRowLines(cells) > 1) WritePdfHeadingLines(cells);
  else DrawText(text, 80, false);
  currentY -= 17;
}

void CNucleusPdfParser::WritePdfGroupHeading(const std::string& heading, const std::string& value) {
  BreakPageIfNeeded();
  currentY -= 10;
  SetFont(GetFontResource("Helvetica-Bold"), 10);
  SetFillColor(3, 5, 69);
  const std::string text = heading + value;
  const std::vector<std::string> cells = {" ", text};
  if (CountRowLines(cells) > 1) WritePdfHeadingLines(cells);
  else DrawText(text, 80, false);
  currentY -= 15;
}

// Each line checks for a page break before it sets font and colour, since the break changes both.
void CNucleusPdfParser::WritePdfHeadingLines(const std::vector<std::string>& cells) {
  auto writeLine = [this](const std::vector<std::string>& line) {
    BreakPageIfNeeded();
    const int columns = std::max<int>(1, static_cast<int>(line.size()));
    const int columnWidth = (kPageWidth - 2 * bottomMargin) / columns;
    SetFont(GetFontResource("Helvetica-Bold"), 10);
    SetFillColor(3, 5, 69);
    for (size_t i = 0; i < line.size(); ++i)
      DrawText(line[i], bottomMargin + static_cast<int>(i) * columnWidth + 1, false);
    currentY -= 10;
  };
  const int n = CountRowLines(cells);
  if (n <= 1) {
    writeLine(cells);
    return;
  }
  for (int k = 0; k < n; ++k) {
    std::vector<std::string> pieces;
    SplitRowLine(-1, cells, k, pieces);
    writeLine(pieces);
  }
}

// A title row of several lines is drawn as stacked bands: the first with the flags 1, 0, 0, middle
// ones with 1, 0, 1 and the last with 0, 1, 0. A single line uses the caller's flags.
void CNucleusPdfParser::WritePdfTableHeader(const std::vector<std::string>& names, int continued, int lastPart,
                                            int middlePart) {
  auto writeLine = [this](const std::vector<std::string>& line, int cont, int last, int middle) {
    BreakPageIfNeeded();
    // Only a header of one line gets this extra gap above it.
    if (cont == 0 && last == 0) currentY -= 10;
    const int m = bottomMargin;
    const int t = kPageHeight - currentY;
    // Bands are 20 points high but follow each other after 17, so they overlap. Later bands start
    // one point lower; the smaller, lighter rectangle on top leaves a border of one point.
    FillRect(m, (last || middle) ? t + 1 : t, kPageWidth - m, t + 20, 202, 218, 227);
    FillRect(m + 1, t + 1, kPageWidth - 1 - m, t + 19, 228, 237, 241);
    const int columns = std::max<int>(1, static_cast<int>(line.size()));
    const int columnWidth = (kPageWidth - 2 * m) / columns;
    // Queued after both fills, so the column lines lie on top of them.
    for (int i = 1; i < columns; ++i) DrawLine(m + i * columnWidth, t, m + i * columnWidth, t + 20);
    SetFillColor(3, 5, 69);
    currentY -= 17;
    SetFont(GetFontResource("Helvetica-Bold"), 8);
    for (size_t i = 0; i < line.size(); ++i) DrawText(line[i], m + static_cast<int>(i) * columnWidth + 1, true);
    // Moves to the first row's baseline. That is 34 below the band's top, and a row's lines begin
    // 15 above its baseline, at 19, so they meet the band, which ends at 20.
    if (cont == 0) currentY -= 17;
  };
  BreakPageIfNeeded();
  const int n = CountRowLines(names);
  if (n <= 1) {
    writeLine(names, continued, lastPart, middlePart);
    return;
  }
  for (int k = 0; k < n; ++k) {
    std::vector<std::string> pieces;
    SplitRowLine(-1, names, k, pieces);
    if (k == n - 1) writeLine(pieces, 0, 1, 0);
    else if (k == 0) writeLine(pieces, 1, 0, 0);
    else writeLine(pieces, 1, 0, 1);
  }
}

// Draws one row over as many lines as its tallest cell needs. rowEnd other than 0 closes the row
// with a rule under its last line; 0 leaves it open below.
void CNucleusPdfParser::WritePdfTableRows(const std::vector<std::string>& cells, int rowEnd) {
  auto writeLine = [this](const std::vector<std::string>& line, int end) {
    const bool broke = BreakPageIfNeeded();
    const int m = bottomMargin;
    const int right = kPageWidth - m;
    const int t = kPageHeight - currentY;
    if (end) {
      // The rule above this line is on the previous page, so the row's last line draws one for
      // itself.
      if (broke) DrawLine(m, t - 15, right, t - 15);
      DrawLine(m, t + 5, right, t + 5);
    }
    // The side lines span 20 points while the next line is 10 or 15 lower, so they overlap and
    // MergeSegments joins them.
    DrawLine(m, t - 15, m, t + 5);
    DrawLine(right, t - 15, right, t + 5);
    const int columns = std::max<int>(1, static_cast<int>(line.size()));
    const int columnWidth = (kPageWidth - 2 * m) / columns;
    for (int i = 1; i < columns; ++i) DrawLine(m + i * columnWidth, t - 15, m + i * columnWidth, t + 5);
    SetFillColor(0, 0, 0);
    SetFont(GetFontResource("Helvetica"), 8);
    for (size_t i = 0; i < line.size(); ++i) DrawText(line[i], m + static_cast<int>(i) * columnWidth + 1, false);
    // A closed row of three lines takes 10 + 10 + 15 = 35 points.
    currentY -= end ? 15 : 10;
  };
  SetMeasureFont("Arial");
  const int n = CountRowLines(cells);
  if (n <= 1) {
    writeLine(cells, rowEnd);
    return;
  }
  for (int k = 0; k < n; ++k) {
    std::vector<std::string> pieces;
    SplitRowLine(-1, cells, k, pieces);
    // Lines before the last get 0, so no rule cuts through the row.
    writeLine(pieces, k == n - 1 ? rowEnd : 0);
  }
}
