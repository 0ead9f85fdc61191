#include "reportconsole/export/PdfFontSet.h"

#include <QFont>
#include <QGuiApplication>

namespace {

constexpr const char* kFaceFamilies[PdfFontSet::kFaces] = {"Liberation Sans", "DejaVu Sans"};
constexpr double kLookupSize = 1000.0;
constexpr char32_t kReplacement = 0xFFFD;

QRawFont LoadFace(int face, bool bold, double pixelSize) {
  QFont font(QString::fromLatin1(kFaceFamilies[face]));
  font.setPixelSize(static_cast<int>(pixelSize));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  // No ligatures or other shaping: a reader gets back the characters drawn.
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferNoShaping | QFont::NoFontMerging));
  font.setHintingPreference(QFont::PreferNoHinting);
  QRawFont raw = QRawFont::fromFont(font);
  // fromFont falls back to any face; only the face asked for will do.
  if (raw.isValid() && raw.familyName() != QLatin1String(kFaceFamilies[face])) return QRawFont();
  return raw;
}

}  // namespace

PdfFontSet::PdfFontSet() {
  if (!QGuiApplication::instance()) return;
  for (int w = 0; w < 2; ++w) {
    for (int f = 0; f < kFaces; ++f) weights_[w].unit[f] = LoadFace(f, w == 1, kLookupSize);
    weights_[w].table.resize(0x10000);
    weights_[w].known.assign(0x10000, 0);
  }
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
  for (int f = 0; f < kFaces; ++f) {
    const QRawFont& face = weight.unit[f];
    if (!face.isValid() || !face.supportsCharacter(static_cast<uint>(codePoint))) continue;
    const QChar ch(static_cast<char16_t>(codePoint));
    quint32 index = 0;
    int count = 1;
    if (!face.glyphIndexesForChars(&ch, 1, &index, &count) || count != 1 || index == 0) continue;
    QPointF advance;
    face.advancesForGlyphIndexes(&index, &advance, 1, QRawFont::UseDesignMetrics);
    return Glyph{static_cast<uint8_t>(f), index, static_cast<float>(advance.x() / kLookupSize)};
  }
  return Glyph{0, 0, 0};
}

const PdfFontSet::Glyph& PdfFontSet::GlyphFor(char32_t codePoint, bool bold) {
  Weight& weight = weights_[bold ? 1 : 0];
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) codePoint = U' ';
  if (codePoint > 0xFFFF || (codePoint >= 0xD800 && codePoint < 0xE000)) codePoint = kReplacement;
  if (weight.table.empty()) {
    static const Glyph kNone;
    return kNone;
  }
  if (!weight.known[codePoint]) {
    Glyph glyph = Lookup(weight, codePoint);
    if (glyph.index == 0 && codePoint != kReplacement) glyph = GlyphFor(kReplacement, bold);
    weight.table[codePoint] = glyph;
    weight.known[codePoint] = 1;
  }
  return weight.table[codePoint];
}

double PdfFontSet::TextWidth(std::u32string_view text, double size) {
  double width = 0;
  for (char32_t c : text) width += GlyphFor(c, false).advance;
  return width * size;
}

const QRawFont& PdfFontSet::Face(uint8_t face, bool bold, int size) {
  Weight& weight = weights_[bold ? 1 : 0];
  for (auto& [s, faces] : weight.sized)
    if (s == size) return faces[face];
  std::array<QRawFont, kFaces> faces;
  for (int f = 0; f < kFaces; ++f) faces[f] = LoadFace(f, bold, size);
  weight.sized.emplace_back(size, faces);
  return weight.sized.back().second[face];
}
