#pragma once
// Completes the text maps (ToUnicode CMaps) of the fonts QPdfWriter embeds.
// Qt maps a glyph back to the first 16-bit code point the font gives it, so
// a glyph of a character beyond U+FFFF (emoji) has no entry, and a glyph
// that several characters share (日 and the Kangxi radical ⽇) reads as the
// first of them. The writer knows which character it drew with each glyph:
// this rewrites the maps at the end of the file, where Qt writes the fonts,
// with an entry for every glyph, and moves the cross-reference table's
// offsets after them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// `tail`: the bytes Qt wrote from absolute offset `tailStart` to the end,
// holding the fonts, the cross-reference table and the trailer. `fonts`:
// per PostScript name, the characters drawn in the order their glyphs were
// first used (the embedded font's glyph 1, 2, ...). A font whose existing
// entries mostly disagree with that order is left as it is. False, `tail`
// unchanged, when the tail does not read as expected.
bool CompletePdfTextMaps(std::string& tail, std::int64_t tailStart,
                         const std::map<std::string, std::vector<char32_t>>& fonts);
