#include "reportconsole/export/PdfTextMap.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>

namespace {

struct Edit {
  size_t at = 0;       // start of the replaced bytes in the old tail
  size_t length = 0;   // replaced bytes
  std::string text;    // their replacement
};

std::string Hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

std::string Utf16Hex(char32_t c) {
  if (c <= 0xFFFF) return Hex4(c);
  const char32_t v = c - 0x10000;
  return Hex4(0xD800 + (v >> 10)) + Hex4(0xDC00 + (v & 0x3FF));
}

// Reads "<hex>" at text[i]; advances past it.
bool ReadHex(const std::string& text, size_t& i, std::string& out) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r')) ++i;
  if (i >= text.size() || text[i] != '<') return false;
  const size_t end = text.find('>', i);
  if (end == std::string::npos) return false;
  out = text.substr(i + 1, end - i - 1);
  i = end + 1;
  return true;
}

char32_t FromUtf16Hex(const std::string& hex) {
  if (hex.size() == 4) return static_cast<char32_t>(std::stoul(hex, nullptr, 16));
  if (hex.size() == 8) {
    const unsigned hi = std::stoul(hex.substr(0, 4), nullptr, 16), lo = std::stoul(hex.substr(4), nullptr, 16);
    return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
  }
  return 0;
}

// The code ranges Qt's map gives, with what each code maps to.
bool ReadMap(const std::string& cmap, std::map<unsigned, char32_t>& mapped) {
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
        const char32_t base = FromUtf16Hex(d);
        for (unsigned code = first; code <= last; ++code) mapped[code] = base + (code - first);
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
      size_t start = out.rfind('\n', at);
      start = start == std::string::npos ? 0 : start + 1;
      size_t stop = out.find(end, at);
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
    if (at == 0 || tail[at - 1] == '\n') return at;
    ++at;
  }
  return std::string::npos;
}

bool Complete(std::string& tail, std::int64_t tailStart, const std::map<std::string, std::vector<char32_t>>& fonts) {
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
    if (base == std::string::npos || toUnicode == std::string::npos) continue;
    std::string name = object.substr(base + 11, object.find_first_of(" \n/>", base + 11) - base - 11);
    if (const size_t plus = name.find('+'); plus == 6) name = name.substr(7);  // a subset tag
    const auto font = fonts.find(name);
    if (font == fonts.end()) continue;
    const std::string number = object.substr(toUnicode + 11, object.find(' ', toUnicode + 11) - toUnicode - 11);
    if (!done.insert(number).second) continue;

    const size_t mapObject = FindObject(tail, number);
    if (mapObject == std::string::npos) return false;
    const std::string lengthKey = "<< /Length ";
    const size_t lengthAt = tail.find(lengthKey, mapObject);
    const size_t streamAt = tail.find(">>\nstream\n", mapObject);
    if (lengthAt == std::string::npos || streamAt == std::string::npos || lengthAt > streamAt) return false;
    const size_t dataAt = streamAt + 10;
    const size_t length = std::stoul(tail.substr(lengthAt + lengthKey.size(), streamAt - lengthAt - lengthKey.size()));
    if (dataAt + length > tail.size()) return false;
    const std::string cmap = tail.substr(dataAt, length);
    const size_t endcmap = cmap.find("endcmap");
    std::map<unsigned, char32_t> mapped;
    if (endcmap == std::string::npos || !ReadMap(cmap, mapped)) return false;

    // Glyph g of the subset is the g-th glyph first drawn; glyph 0 is none.
    // Qt names a glyph by the first character the font gives it, which for
    // a glyph shared by several characters (日 and the radical ⽇) may not be
    // the one drawn: the drawn one wins, unless most of Qt's entries
    // disagree with the order, which then is not the font's.
    const std::vector<char32_t>& drawn = font->second;
    size_t agree = 0, disagree = 0, missing = 0;
    for (size_t k = 0; k < drawn.size(); ++k) {
      const auto known = mapped.find(static_cast<unsigned>(k + 1));
      if (known == mapped.end() || known->second == 0) ++missing;
      else if (known->second == drawn[k]) ++agree;
      else ++disagree;
    }
    if (disagree > agree || (missing == 0 && disagree == 0)) continue;
    for (size_t k = 0; k < drawn.size(); ++k) mapped[static_cast<unsigned>(k + 1)] = drawn[k];
    std::vector<std::pair<unsigned, char32_t>> entriesOf;
    for (const auto& [code, c] : mapped)
      if (c != 0) entriesOf.emplace_back(code, c);
    std::string entries;
    for (size_t k = 0; k < entriesOf.size(); k += 100) {
      const size_t n = std::min<size_t>(100, entriesOf.size() - k);
      entries += std::to_string(n) + " beginbfchar\n";
      for (size_t j = k; j < k + n; ++j)
        entries += "<" + Hex4(entriesOf[j].first) + "> <" + Utf16Hex(entriesOf[j].second) + ">\n";
      entries += "endbfchar\n";
    }
    // Qt's own blocks give way to the complete list.
    std::string newMap = WithoutMappingBlocks(cmap.substr(0, endcmap)) + entries + cmap.substr(endcmap);
    Edit edit;
    edit.at = lengthAt;
    edit.length = dataAt + length - lengthAt;
    edit.text = lengthKey + std::to_string(newMap.size()) + " >>\nstream\n" + newMap;
    edits.push_back(std::move(edit));
  }
  if (edits.empty()) return true;
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });

  // The cross-reference table and startxref, read before the edits.
  const size_t xref = tail.rfind("\nxref\n");
  const size_t startxref = tail.rfind("\nstartxref\n");
  if (xref == std::string::npos || startxref == std::string::npos || startxref < xref) return false;
  for (const Edit& e : edits)
    if (e.at + e.length > xref) return false;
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

}  // namespace

bool CompletePdfTextMaps(std::string& tail, std::int64_t tailStart,
                         const std::map<std::string, std::vector<char32_t>>& fonts) {
  // A number that does not read as one leaves the file as Qt wrote it.
  try {
    return Complete(tail, tailStart, fonts);
  } catch (const std::exception&) {
    return false;
  }
}
