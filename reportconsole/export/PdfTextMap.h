#pragma once
// Completes the text maps (ToUnicode CMaps) of the fonts Qt's PDF writer
// embeds. Qt maps a glyph back to the first 16-bit code point the font gives
// it, so a glyph of a character beyond U+FFFF (emoji) has no entry, a glyph
// that several characters share (日 and the Kangxi radical ⽇) reads as the
// first of them, and a ligature (fi) reads as its presentation form (U+FB01).
// Whoever drew the text knows better: this rewrites the maps at the end of
// the file, where Qt writes the fonts, with the entries it is given, and
// moves the cross-reference table's offsets after them. The report files'
// writer and the print to a PDF file both go through it.
#include <QRawFont>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A face's entries: code (glyph of the embedded subset, 1 the first drawn)
// to the text a reader extracts for it.
using PdfTextEntries = std::map<unsigned, std::u32string>;
// Given an embedded face's PostScript name (without its subset tag) and Qt's
// entries, changes them and answers true to have the face's map rewritten.
using PdfTextMapFix = std::function<bool(const std::string& postScriptName, PdfTextEntries& entries)>;

// `tail`: the bytes Qt wrote from absolute offset `tailStart` to the end,
// holding the fonts, the cross-reference table and the trailer (a whole file
// with `tailStart` 0 will do). False, `tail` unchanged, when the tail does
// not read as expected.
bool RewritePdfTextMaps(std::string& tail, std::int64_t tailStart, const PdfTextMapFix& fix);

// `fonts`: per PostScript name, the characters drawn in the order their
// glyphs were first used (the embedded font's glyph 1, 2, ...). A font whose
// existing entries mostly disagree with that order is left as it is.
bool CompletePdfTextMaps(std::string& tail, std::int64_t tailStart,
                         const std::map<std::string, std::vector<char32_t>>& fonts);

// A face's PostScript name as the PDF writer names it: name 6 of its "name"
// table, Windows (UTF-16BE) first, else Macintosh.
std::string PdfPostScriptName(const QRawFont& font);
