#pragma once
// The faces the PDF writer draws with and the widths its line splitting
// measures. Helvetica is drawn as Liberation Sans (the same metrics); a
// character that face lacks is drawn with the first face that has it:
// DejaVu Sans, Noto Sans, Noto Sans Arabic, Noto Sans Hebrew, Noto Sans CJK
// and Symbola (emoji and other symbols, also outside the 16-bit range);
// then any other installed face that has it, looked for once per character.
// All are embedded with a ToUnicode map, so a reader extracts what was
// drawn.
// Glyphs and widths are looked up once per character and face, then served
// from a table: a large report measures and draws millions of characters.
#include <QRawFont>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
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
  // blank; a character no face has, and a lone surrogate, as U+FFFD.
  const Glyph& GlyphFor(char32_t codePoint, bool bold);

  // Width of the text in points at the given size (regular weight).
  double TextWidth(std::u32string_view text, double size);

  // The face to draw a glyph run with, at a size in points.
  const QRawFont& Face(uint8_t face, bool bold, int size);

  // The font file a face of a weight is drawn from: a face without a bold
  // file of its own draws both weights from one file, which the PDF writer
  // then embeds once.
  int FileOf(uint8_t face, bool bold) const { return fileOf_[bold ? 1 : 0][face]; }
  // The PostScript name of the file's face (its "name" table), as the PDF
  // names the embedded font.
  const std::string& PostScriptName(int file) const { return postScriptNames_[file]; }

  static constexpr int kFixedFaces = 7;
  static constexpr int kMaxFaces = 64;

 private:
  struct Weight {
    std::vector<QRawFont> unit;  // per face, for lookups, at a large size
    std::vector<Glyph> table;    // one per 16-bit code point
    std::vector<uint8_t> known;
    std::unordered_map<char32_t, Glyph> beyond;  // code points above U+FFFF
    std::deque<std::pair<int, std::vector<QRawFont>>> sized;  // per size; stable references
  };
  Glyph Lookup(Weight& weight, char32_t codePoint);
  bool AddFace(const QString& family);
  // Another installed face that has the character; false when none has.
  bool AddFallbackFace(char32_t codePoint);

  std::vector<QString> families_;  // per face
  std::array<Weight, 2> weights_;  // regular, bold
  std::array<std::vector<int>, 2> fileOf_;
  std::vector<std::string> postScriptNames_;
  std::vector<QString> candidates_;  // installed families not tried yet
  bool candidatesListed_ = false;
};
