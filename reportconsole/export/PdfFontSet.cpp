/*
 * Maps each code point to a face, a glyph and an advance, and loads the faces at the sizes they
 * are drawn in. The constructor registers the fixed faces. GlyphFor answers from a table per
 * weight and on a miss asks Lookup, then AddFallbackFace, and last settles for U+FFFD. A glyph's
 * face number indexes families_, fileOf_ and the face lists of both weights, so AddFace has to
 * grow them all together.
 */
#include "reportconsole/export/PdfFontSet.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>

#include "reportconsole/export/PdfTextMap.h"

namespace {

// The order is the search order: Lookup takes the first face that has the character, so moving an
// entry changes both the drawn glyphs and the measured widths.
constexpr const char* kFaceFamilies[PdfFontSet::kFixedFaces] = {
    "Liberation Sans", "DejaVu Sans",      "Noto Sans", "Noto Sans Arabic",
    "Noto Sans Hebrew", "Noto Sans CJK SC", "Symbola"};
// Advances are read at this size and divided by it: 556 becomes 0.556 per point, which TextWidth
// at size 8 turns into 4.448.
constexpr double kLookupSize = 1000.0;
constexpr char32_t kReplacement = 0xFFFD;

QRawFont LoadFace(const QString& family, bool bold, double pixelSize) {
  QFont font(family);
  font.setPixelSize(static_cast<int>(pixelSize));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  // No ligatures or other shaping: a reader gets back the characters drawn.
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferNoShaping | QFont::NoFontMerging));
  // Unhinted advances grow in proportion to the size, so widths measured at the lookup size also
  // hold for small text.
  font.setHintingPreference(QFont::PreferNoHinting);
  QRawFont raw = QRawFont::fromFont(font);
  // fromFont falls back to any face; only the face asked for will do.
  if (raw.isValid() && raw.familyName() != family) return QRawFont();
  return raw;
}

}  // namespace

PdfFontSet::PdfFontSet() {
  // Without an application object the tables stay empty, which GlyphFor tests for, and Ready
  // returns false.
  if (!QGuiApplication::instance()) return;
  for (Weight& weight : weights_) {
    weight.table.resize(0x10000);
    weight.known.assign(0x10000, 0);
  }
  for (const char* family : kFaceFamilies) AddFace(QString::fromLatin1(family));
}

// A family that fails to load still takes a slot, with invalid faces that Lookup skips, so the
// indexes stay aligned. The limit of 64 faces also keeps the index within Glyph's uint8_t.
bool PdfFontSet::AddFace(const QString& family) {
  if (families_.size() >= kMaxFaces) return false;
  const QRawFont regular = LoadFace(family, false, kLookupSize);
  const QRawFont bold = LoadFace(family, true, kLookupSize);
  families_.push_back(family);
  weights_[0].unit.push_back(regular);
  weights_[1].unit.push_back(bold);
  for (Weight& weight : weights_) {
    for (auto& [size, faces] : weight.sized) faces.emplace_back();  // loaded when first drawn
  }
  fileOf_[0].push_back(static_cast<int>(postScriptNames_.size()));
  postScriptNames_.push_back(PdfPostScriptName(regular));
  const std::string boldName = PdfPostScriptName(bold);
  // Both weights share a file number when the bold face is missing or carries the regular one's
  // name; otherwise a regular file 3 is followed by a bold file 4.
  if (!bold.isValid() || boldName == postScriptNames_.back()) {
    fileOf_[1].push_back(fileOf_[0].back());
  } else {
    fileOf_[1].push_back(static_cast<int>(postScriptNames_.size()));
    postScriptNames_.push_back(boldName);
  }
  return regular.isValid() || bold.isValid();
}

// Candidates that lack this character stay listed for later ones; the one that has it leaves the
// list and becomes a face for good.
bool PdfFontSet::AddFallbackFace(char32_t codePoint) {
  if (!candidatesListed_) {
    candidatesListed_ = true;
    for (const QString& family : QFontDatabase::families()) {
      if (std::find(families_.begin(), families_.end(), family) == families_.end()) candidates_.push_back(family);
    }
    // Sans serif faces first, as the report's text is.
    std::stable_sort(candidates_.begin(), candidates_.end(), [](const QString& a, const QString& b) {
      const auto rank = [](const QString& f) {
        return f.contains(QLatin1String("Sans")) && !f.contains(QLatin1String("Mono")) ? 0 : 1;
      };
      return rank(a) < rank(b);
    });
  }
  for (auto it = candidates_.begin(); it != candidates_.end(); ++it) {
    const QRawFont probe = LoadFace(*it, false, kLookupSize);
    if (!probe.isValid() || !probe.supportsCharacter(static_cast<uint>(codePoint))) continue;
    // Copied first, because the erase destroys the string the iterator points to.
    const QString family = *it;
    candidates_.erase(it);
    return AddFace(family);
  }
  return false;
}

PdfFontSet::~PdfFontSet() = default;

bool PdfFontSet::Ready() const {
  for (const Weight& weight : weights_) {
    bool any = false;
    for (const QRawFont& face : weight.unit) any = any || face.isValid();
    if (!any) return false;
  }
  return true;
}

PdfFontSet::Glyph PdfFontSet::Lookup(Weight& weight, char32_t codePoint) {
  // The character as UTF-16: one unit, or a surrogate pair.
  QChar units[2];
  int length = 1;
  if (codePoint > 0xFFFF) {
    // U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00.
    units[0] = QChar(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
    units[1] = QChar(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    length = 2;
  } else {
    units[0] = QChar(static_cast<char16_t>(codePoint));
  }
  for (size_t f = 0; f < weight.unit.size(); ++f) {
    const QRawFont& face = weight.unit[f];
    if (!face.isValid() || !face.supportsCharacter(static_cast<uint>(codePoint))) continue;
    quint32 indexes[2] = {0, 0};
    int count = 2;
    // Exactly one glyph must come back, also for a surrogate pair, and glyph 0 is the font's
    // missing-character shape, so either failure moves on to the next face.
    if (!face.glyphIndexesForChars(units, length, indexes, &count) || count != 1 || indexes[0] == 0) continue;
    QPointF advance;
    face.advancesForGlyphIndexes(indexes, &advance, 1, QRawFont::UseDesignMetrics);
    return Glyph{static_cast<uint8_t>(f), indexes[0], static_cast<float>(advance.x() / kLookupSize)};
  }
  return Glyph{0, 0, 0};
}

// The returned reference stays valid: the table keeps its size after construction, and growth of
// the map does not move its elements.
const PdfFontSet::Glyph& PdfFontSet::GlyphFor(char32_t codePoint, bool bold) {
  Weight& weight = weights_[bold ? 1 : 0];
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) codePoint = U' ';
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000)) codePoint = kReplacement;
  if (weight.table.empty()) {
    static const Glyph kNone;
    return kNone;
  }
  if (codePoint > 0xFFFF) {
    auto found = weight.beyond.find(codePoint);
    if (found == weight.beyond.end()) {
      Glyph glyph = Lookup(weight, codePoint);
      // Lookup runs again because the new face was probed in regular weight only and may have no
      // valid bold.
      if (glyph.index == 0 && AddFallbackFace(codePoint)) glyph = Lookup(weight, codePoint);
      if (glyph.index == 0) glyph = GlyphFor(kReplacement, bold);
      found = weight.beyond.emplace(codePoint, glyph).first;
    }
    return found->second;
  }
  if (!weight.known[codePoint]) {
    Glyph glyph = Lookup(weight, codePoint);
    // U+FFFD is kept out of the fallback steps, since replacing it with itself would recurse
    // without end.
    if (glyph.index == 0 && codePoint != kReplacement && AddFallbackFace(codePoint)) glyph = Lookup(weight, codePoint);
    if (glyph.index == 0 && codePoint != kReplacement) glyph = GlyphFor(kReplacement, bold);
    weight.table[codePoint] = glyph;
    weight.known[codePoint] = 1;
  }
  return weight.table[codePoint];
}

// Measuring goes through GlyphFor, so it can add fallback faces as a side effect.
double PdfFontSet::TextWidth(std::u32string_view text, double size) {
  double width = 0;
  for (char32_t c : text) width += GlyphFor(c, false).advance;
  return width * size;
}

const QRawFont& PdfFontSet::Face(uint8_t face, bool bold, int size) {
  Weight& weight = weights_[bold ? 1 : 0];
  std::vector<QRawFont>* faces = nullptr;
  for (auto& [s, loaded] : weight.sized)
    if (s == size) faces = &loaded;
  if (faces == nullptr) {
    weight.sized.emplace_back(size, std::vector<QRawFont>(families_.size()));
    faces = &weight.sized.back().second;
  }
  QRawFont& raw = (*faces)[face];
  // Loaded on first use for this size; a face that is invalid at the lookup size is not tried
  // again here.
  if (!raw.isValid() && weight.unit[face].isValid()) raw = LoadFace(families_[face], bold, size);
  return raw;
}
