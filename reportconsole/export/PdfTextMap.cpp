/*
 * Patches the ToUnicode maps of embedded fonts inside the last bytes of a PDF and keeps the file's
 * offsets right. CompletePdfTextMaps turns the drawn characters into a callback; Rewrite finds the
 * Type0 fonts, parses the map behind each, lets the callback change the entries and notes the new
 * stream as an Edit. The edits are applied together at the end, followed by a corrected
 * cross-reference table and startxref. The caller's buffer is swapped as the last step, so a
 * failure on the way leaves it as it was.
 */
#include "reportconsole/export/PdfTextMap.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>

namespace {

// Positions refer to the tail before any change, so edits can be gathered in font order and
// applied later in one pass.
struct Edit {
  size_t at = 0;       // start of the replaced bytes in the old tail
  size_t length = 0;   // replaced bytes
  std::string text;    // their replacement
};

// The mask keeps the result at four digits, the width of one UTF-16 unit or glyph code: 0x41 gives
// "0041".
std::string Hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

// A character beyond U+FFFF becomes a surrogate pair. For U+1F600, v is 0xF600: the upper bits
// 0x3D give D83D and the lower ten bits 0x200 give DE00.
std::string Utf16Hex(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) {
    if (c <= 0xFFFF) {
      out += Hex4(c);
    } else {
      const char32_t v = c - 0x10000;
      out += Hex4(0xD800 + (v >> 10)) + Hex4(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

// Reads "<hex>" at text[i]; advances past it.
bool ReadHex(const std::string& text, size_t& i, std::string& out) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r')) ++i;
  // A false here is also how the loop in ReadMap ends: after the last range the next text is a
  // word, not "<".
  if (i >= text.size() || text[i] != '<') return false;
  const size_t end = text.find('>', i);
  if (end == std::string::npos) return false;
  out = text.substr(i + 1, end - i - 1);
  i = end + 1;
  return true;
}

// A UTF-16 hex string ("0066", "D83DDE00", "00660069") as its characters.
std::u32string FromUtf16Hex(const std::string& hex) {
  std::u32string out;
  // Works in whole units of four digits; a shorter rest at the end is dropped.
  for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
    const unsigned unit = std::stoul(hex.substr(i, 4), nullptr, 16);
    // A high surrogate takes the next unit with it, and the extra step of 4 keeps that unit from
    // being read again as a character.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 8 <= hex.size()) {
      const unsigned lo = std::stoul(hex.substr(i + 4, 4), nullptr, 16);
      out.push_back(0x10000 + ((unit - 0xD800) << 10) + (lo - 0xDC00));
      i += 4;
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

// The code ranges Qt's map gives, with what each code maps to.
bool ReadMap(const std::string& cmap, PdfTextEntries& mapped) {
  // Entries come in two forms, a list with one string per code or one string for the whole range.
  // A block without its end word, or a destination that does not parse, fails the whole map rather
  // than giving half of it.
  size_t at = 0;
  while ((at = cmap.find("beginbfrange", at)) != std::string::npos) {
    at += 12;
    const size_t end = cmap.find("endbfrange", at);
    if (end == std::string::npos) return false;
    size_t i = at;
    std::string a, b;
    while (i < end && ReadHex(cmap, i, a) && ReadHex(cmap, i, b)) {
      const unsigned first = std::stoul(a, nullptr, 16), last = std::stoul(b, nullptr, 16);
      while (i < end && cmap[i] == ' ') ++i;
      if (i < end && cmap[i] == '[') {
        ++i;
        std::string d;
        // List form: "<0001> <0003> [<0041> <0042> <0043>]" gives 1 A, 2 B and 3 C, so the list
        // needs a string for every code of the range.
        for (unsigned code = first; code <= last; ++code) {
          if (!ReadHex(cmap, i, d)) return false;
          mapped[code] = FromUtf16Hex(d);
        }
        const size_t close = cmap.find(']', i);
        if (close == std::string::npos) return false;
        i = close + 1;
      } else {
        std::string d;
        if (!ReadHex(cmap, i, d)) return false;
        const std::u32string base = FromUtf16Hex(d);
        for (unsigned code = first; code <= last; ++code) {
          std::u32string text = base;
          // Single form: the last character rises with the code, so "<0005> <0007> <0041>" gives 5
          // A, 6 B and 7 C. An empty destination has no character to raise and stays empty.
          if (!text.empty()) text.back() += code - first;
          mapped[code] = text;
        }
      }
      while (i < end && (cmap[i] == ' ' || cmap[i] == '\n' || cmap[i] == '\r')) ++i;
      if (i >= end) break;
    }
    at = end;
  }
  return true;
}

// The text without its "n beginbfrange ... endbfrange" and "n beginbfchar
// ... endbfchar" blocks.
std::string WithoutMappingBlocks(const std::string& text) {
  std::string out = text;
  for (const char* kind : {"bfrange", "bfchar"}) {
    const std::string begin = std::string("begin") + kind, end = std::string("end") + kind;
    size_t at;
    while ((at = out.find(begin)) != std::string::npos) {
      // Erasing from the start of the line takes the count in front of the begin word too; left
      // behind, it would be a stray number in the map.
      size_t start = out.rfind('\n', at);
      start = start == std::string::npos ? 0 : start + 1;
      size_t stop = out.find(end, at);
      // Without an end word nothing can be erased, and searching on would find the same begin word
      // for ever.
      if (stop == std::string::npos) break;
      stop += end.size();
      while (stop < out.size() && (out[stop] == '\n' || out[stop] == '\r')) ++stop;
      out.erase(start, stop - start);
    }
  }
  return out;
}

// The object "N 0 obj" that starts a line of the tail.
size_t FindObject(const std::string& tail, const std::string& number) {
  const std::string head = number + " 0 obj\n";
  size_t at = 0;
  while ((at = tail.find(head, at)) != std::string::npos) {
    // The line start matters: "5 0 obj" is also found inside "15 0 obj".
    if (at == 0 || tail[at - 1] == '\n') return at;
    ++at;
  }
  return std::string::npos;
}

bool Rewrite(std::string& tail, std::int64_t tailStart, const PdfTextMapFix& fix) {
  std::vector<Edit> edits;
  std::set<std::string> done;
  size_t at = 0;
  while ((at = tail.find("/Subtype /Type0", at)) != std::string::npos) {
    const size_t objectEnd = tail.find("endobj", at);
    const size_t objectStart = tail.rfind(" 0 obj", at);
    if (objectEnd == std::string::npos || objectStart == std::string::npos) return false;
    const std::string object = tail.substr(objectStart, objectEnd - objectStart);
    at = objectEnd;
    const size_t base = object.find("/BaseFont /");
    const size_t toUnicode = object.find("/ToUnicode ");
    // A Type0 font without a name or a map is passed over; it does not fail the file.
    if (base == std::string::npos || toUnicode == std::string::npos) continue;
    std::string name = object.substr(base + 11, object.find_first_of(" \n/>", base + 11) - base - 11);
    if (const size_t plus = name.find('+'); plus == 6) name = name.substr(7);  // a subset tag
    const std::string number = object.substr(toUnicode + 11, object.find(' ', toUnicode + 11) - toUnicode - 11);
    // Fonts may share one map object. A second edit of the same bytes would overlap the first, so
    // a number is handled once.
    if (!done.insert(number).second) continue;

    const size_t mapObject = FindObject(tail, number);
    if (mapObject == std::string::npos) return false;
    const std::string lengthKey = "<< /Length ";
    const size_t lengthAt = tail.find(lengthKey, mapObject);
    const size_t streamAt = tail.find(">>\nstream\n", mapObject);
    // Both searches run on past the object, so a length found after the stream start belongs to
    // some other object.
    if (lengthAt == std::string::npos || streamAt == std::string::npos || lengthAt > streamAt) return false;
    const size_t dataAt = streamAt + 10;
    const size_t length = std::stoul(tail.substr(lengthAt + lengthKey.size(), streamAt - lengthAt - lengthKey.size()));
    if (dataAt + length > tail.size()) return false;
    const std::string cmap = tail.substr(dataAt, length);
    // The new entries go in just before "endcmap", so a stream in which that word cannot be found
    // is refused.
    const size_t endcmap = cmap.find("endcmap");
    PdfTextEntries mapped;
    if (endcmap == std::string::npos || !ReadMap(cmap, mapped)) return false;
    if (!fix(name, mapped)) continue;
    std::vector<std::pair<unsigned, std::u32string>> entriesOf;
    for (const auto& [code, text] : mapped)
      if (!text.empty() && text != std::u32string(1, U'\0')) entriesOf.emplace_back(code, text);
    std::string entries;
    // A CMap block holds at most 100 entries: 250 entries become blocks of 100, 100 and 50.
    for (size_t k = 0; k < entriesOf.size(); k += 100) {
      const size_t n = std::min<size_t>(100, entriesOf.size() - k);
      entries += std::to_string(n) + " beginbfchar\n";
      for (size_t j = k; j < k + n; ++j)
        entries += "<" + Hex4(entriesOf[j].first) + "> <" + Utf16Hex(entriesOf[j].second) + ">\n";
      entries += "endbfchar\n";
    }
    // Qt's own blocks give way to the complete list.
    std::string newMap = WithoutMappingBlocks(cmap.substr(0, endcmap)) + entries + cmap.substr(endcmap);
    // The edit starts at the length key, not at the data, because the stream's length changes with
    // its content.
    Edit edit;
    edit.at = lengthAt;
    edit.length = dataAt + length - lengthAt;
    edit.text = lengthKey + std::to_string(newMap.size()) + " >>\nstream\n" + newMap;
    edits.push_back(std::move(edit));
  }
  if (edits.empty()) return true;
  // Fonts need not come in the order of their map objects, but the copying below runs forward from
  // edit to edit.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });

  // The cross-reference table and startxref, read before the edits.
  const size_t xref = tail.rfind("\nxref\n");
  const size_t startxref = tail.rfind("\nstartxref\n");
  if (xref == std::string::npos || startxref == std::string::npos || startxref < xref) return false;
  // The text up to the table is copied with the edits, and the table is replaced separately, so no
  // edit may reach into it.
  for (const Edit& e : edits)
    if (e.at + e.length > xref) return false;
  // An offset moves by the growth of the edits that start before it. With tailStart 1000 and an
  // edit at 200 that turns 50 bytes into 80, offset 1300 becomes 1330 and 1100 stays. A map object
  // starts before its own edit and so is not moved by it.
  const auto moved = [&](std::int64_t absolute) {
    if (absolute < tailStart) return absolute;
    std::int64_t shift = 0;
    for (const Edit& e : edits)
      if (static_cast<std::int64_t>(e.at) + tailStart < absolute)
        shift += static_cast<std::int64_t>(e.text.size()) - static_cast<std::int64_t>(e.length);
    return absolute + shift;
  };

  std::string table = tail.substr(xref + 1, startxref + 1 - (xref + 1));  // "xref\n...trailer...>>\n"
  size_t line = table.find('\n') + 1;                                     // after "xref"
  while (line < table.size() && table.compare(line, 7, "trailer") != 0) {
    const size_t end = table.find('\n', line);
    if (end == std::string::npos) return false;
    // An entry in use is ten digits, a space, five digits, a space and "n", which puts the "n" at
    // index 17. Subsection lines and free entries fail the test and stay. Writing ten digits back
    // keeps the entry's fixed width.
    if (end - line >= 18 && table[line + 17] == 'n') {
      const std::int64_t offset = std::stoll(table.substr(line, 10));
      char b[16];
      std::snprintf(b, sizeof b, "%010lld", static_cast<long long>(moved(offset)));
      table.replace(line, 10, b);
    }
    line = end + 1;
  }
  const std::int64_t oldXref = tailStart + static_cast<std::int64_t>(xref + 1);
  const std::string newStart = "startxref\n" + std::to_string(moved(oldXref)) + " \n%%EOF\n";

  std::string out;
  out.reserve(tail.size() + 4096);
  size_t from = 0;
  for (const Edit& e : edits) {
    out.append(tail, from, e.at - from);
    out += e.text;
    from = e.at + e.length;
  }
  out.append(tail, from, xref + 1 - from);
  out += table;
  out += newStart;
  tail.swap(out);
  return true;
}

// The casts to unsigned keep a byte of 0x80 or more from turning negative: 01 FF reads as 511.
uint16_t Be16(const QByteArray& t, int at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(t[at]) << 8) | static_cast<uint8_t>(t[at + 1]));
}

}  // namespace

bool RewritePdfTextMaps(std::string& tail, std::int64_t tailStart, const PdfTextMapFix& fix) {
  // A number that does not read as one leaves the file as Qt wrote it.
  try {
    return Rewrite(tail, tailStart, fix);
  } catch (const std::exception&) {
    return false;
  }
}

bool CompletePdfTextMaps(std::string& tail, std::int64_t tailStart,
                         const std::map<std::string, std::vector<char32_t>>& fonts) {
  return RewritePdfTextMaps(tail, tailStart, [&fonts](const std::string& name, PdfTextEntries& mapped) {
    const auto font = fonts.find(name);
    if (font == fonts.end()) return false;
    // Glyph g of the subset is the g-th glyph first drawn; glyph 0 is none.
    // The drawn character wins over Qt's, unless most of Qt's entries
    // disagree with the order, which then is not the font's.
    const std::vector<char32_t>& drawn = font->second;
    size_t agree = 0, disagree = 0, missing = 0;
    for (size_t k = 0; k < drawn.size(); ++k) {
      const auto known = mapped.find(static_cast<unsigned>(k + 1));
      if (known == mapped.end() || known->second.empty() || known->second[0] == 0) ++missing;
      else if (known->second == std::u32string(1, drawn[k])) ++agree;
      else ++disagree;
    }
    // With f, i and an emoji drawn and Qt knowing the first two, two agree and one is missing, so
    // the map is rewritten. If every entry agrees there is nothing to gain and the stream stays. A
    // tie between agreeing and disagreeing still counts for the drawn order.
    if (disagree > agree || (missing == 0 && disagree == 0)) return false;
    for (size_t k = 0; k < drawn.size(); ++k) mapped[static_cast<unsigned>(k + 1)] = std::u32string(1, drawn[k]);
    return true;
  });
}

std::string PdfPostScriptName(const QRawFont& font) {
  const QByteArray t = font.fontTable("name");
  // The header takes six bytes: the record count at 2 and the start of the strings at 4. Records
  // of twelve bytes follow.
  if (t.size() < 6) return std::string();
  const int count = Be16(t, 2);
  const int strings = Be16(t, 4);
  std::string mac;
  for (int i = 0; i < count; ++i) {
    const int r = 6 + i * 12;
    if (r + 12 > t.size()) break;
    const int platform = Be16(t, r), nameId = Be16(t, r + 6), length = Be16(t, r + 8), offset = Be16(t, r + 10);
    // A string that would run past the table is skipped, and a later record may still give the
    // name.
    if (nameId != 6 || strings + offset + length > t.size()) continue;
    const char* text = t.constData() + strings + offset;
    if (platform == 3 || platform == 0) {
      std::string name;
      // Keeps the low byte of each big-endian unit, 00 41 giving "A", which is enough for the
      // ASCII of PostScript names.
      for (int k = 0; k + 1 < length; k += 2) name += text[k + 1];
      return name;
    }
    // Kept aside, since a two-byte record further on still takes precedence.
    if (platform == 1 && mac.empty()) mac.assign(text, static_cast<size_t>(length));
  }
  return mac;
}
