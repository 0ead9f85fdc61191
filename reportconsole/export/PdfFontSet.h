#pragma once
// The faces the PDF writer draws with and the widths its line splitting
// measures. Helvetica is drawn as Liberation Sans (the same metrics) and a
// character that face lacks as DejaVu Sans; both are embedded with a
// ToUnicode map, so a reader extracts what was drawn. Glyphs and widths are
// looked up once per character and face, then served from a table: a large
// report measures and draws millions of characters.
#include <QRawFont>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

class PdfFontSet {
 public:
  // One glyph as drawn: the face it comes from (index into the faces of its
  // weight), its glyph id and its advance for a font size of one point.
  struct Glyph {
    uint8_t face = 0;
    uint32_t index = 0;
    float advance = 0;
  };

  PdfFontSet();
  ~PdfFontSet();
  PdfFontSet(const PdfFontSet&) = delete;
  PdfFontSet& operator=(const PdfFontSet&) = delete;

  // False when no face could be loaded (no font system in this process).
  bool Ready() const;

  // The glyph a code point is drawn with. Control characters draw as a
  // blank; a character outside the 16-bit range, or one neither face has,
  // as U+FFFD: the embedded fonts' text maps cover that range only, and a
  // character drawn without a mapping could not be extracted.
  const Glyph& GlyphFor(char32_t codePoint, bool bold);

  // Width of the text in points at the given size (regular weight).
  double TextWidth(std::u32string_view text, double size);

  // The face to draw a glyph run with, at a size in points.
  const QRawFont& Face(uint8_t face, bool bold, int size);

  static constexpr int kFaces = 2;  // Liberation Sans, DejaVu Sans

 private:
  struct Weight {
    std::array<QRawFont, kFaces> unit;  // for lookups, at a large size
    std::vector<Glyph> table;            // one per 16-bit code point
    std::vector<uint8_t> known;
    std::deque<std::pair<int, std::array<QRawFont, kFaces>>> sized;  // stable references
  };
  Glyph Lookup(Weight& weight, char32_t codePoint);

  std::array<Weight, 2> weights_;  // regular, bold
};
