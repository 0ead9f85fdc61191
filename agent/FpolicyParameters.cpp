/*
 * Turns the filer settings into the values the agent registers with: cut names, the protocol
 * version and the operation mask. PrepareFpolicyParameters drives the rest: it refuses empty
 * settings, shortens the names by UTF-16 units, compares the release with 7.3 and ORs the bits of
 * the listed words. Nothing is shared between calls, and the caller's structure is written only
 * when every step has succeeded.
 */
#include "agent/FpolicyParameters.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "agent/FilerSettings.h"
#include "agent/FpolicyLog.h"
#include "platform/text/Text.h"

namespace {

struct WordBits {
  const char* word;
  uint32_t bits;
};

// Words that cover files and folders carry both bits: "create" is 0x2 | 0x80 = 0x82, "delete" is
// 0x10 | 0x20 = 0x30.
constexpr WordBits kWords[] = {
    {"open", 0x1},       {"create", 0x82},   {"rename", 0x44},   {"delete", 0x30},  {"setattr", 0x200},
    {"read", 0x2000},    {"write", 0x4000},  {"all73", 0x7FFF},  {"all72", 0x7FFF}, {"all71", 0x7FFF},
    {"all70", 0x7FFF},   {"all65", 0x7F},    {"all64", 0x7},     {"badmask", 0x200000},
};

// The leading dotted numbers; empty when the text starts with no digit.
std::vector<unsigned long> VersionParts(std::string_view text) {
  std::vector<unsigned long> parts;
  size_t i = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    unsigned long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Digits past the ninth significant one are read but dropped, so the value stays below
      // 1000000000 and cannot overflow.
      if (value < 100000000UL) value = value * 10 + static_cast<unsigned long>(text[i] - '0');
      ++i;
    }
    parts.push_back(value);
    // A dot counts only with a digit after it: "8.1.2P3" gives 8, 1, 2 and "8." gives just 8.
    if (i + 1 < text.size() && text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
    } else {
      break;
    }
  }
  return parts;
}

}  // namespace

std::optional<uint32_t> OperationWordBits(std::string_view word) {
  for (const WordBits& w : kWords) {
    if (platform::text::EqualsNoCaseAscii(word, w.word)) return w.bits;
  }
  return std::nullopt;
}

int CompareVersionTexts(std::string_view a, std::string_view b) {
  std::vector<unsigned long> pa = VersionParts(a);
  std::vector<unsigned long> pb = VersionParts(b);
  if (pa.empty()) pa = {1};
  if (pb.empty()) pb = {1};
  const size_t n = std::max(pa.size(), pb.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned long x = i < pa.size() ? pa[i] : 0;
    const unsigned long y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// If the last unit kept would be the first half of a surrogate pair, the result is one unit
// shorter: 14 instead of 15.
std::string CutToUtf16Units(const std::string& text, size_t units) {
  const std::u16string wide = platform::text::Utf8ToUtf16(text);
  if (wide.size() <= units) return text;
  size_t cut = units;
  // A surrogate pair is not split.
  if (cut > 0 && wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) --cut;
  return platform::text::Utf16ToUtf8(std::u16string_view(wide).substr(0, cut));
}

std::string FilerUncName(const std::string& filerName) { return "\\\\" + CutToUtf16Units(filerName, 15); }

int PrepareFpolicyParameters(const FilerSettings& settings, FpolicyParameters* parameters) {
  if (settings.filerName.empty() || settings.operations.empty() || settings.pipeName.empty() ||
      settings.policyName.empty() || settings.version.empty()) {
    LogFpolicy("Any Required Parameters in NULL Please Check your Input \n");
    return -1;
  }
  FpolicyParameters p;
  p.filerUncName = FilerUncName(settings.filerName);
  p.policyName = CutToUtf16Units(settings.policyName, 199);
  if (CompareVersionTexts(settings.version, "7.3") >= 0) {
    // The prefix takes 9 of the 51 units, so at most 42 units of the policy name remain.
    p.callbackPipeName = CutToUtf16Units("ntapfprq_" + p.policyName, 51);
    p.version2 = true;
  }
  uint32_t mask = 0;
  size_t start = 0;
  const std::string& ops = settings.operations;
  // With start equal to the size, one last empty word is read and skipped, so doubled or trailing
  // commas do no harm. "open,write" gives 0x1 | 0x4000 = 0x4001, and 0x3004001 with the bits added
  // at the end.
  while (start <= ops.size()) {
    size_t comma = ops.find(',', start);
    if (comma == std::string::npos) comma = ops.size();
    const std::string word = ops.substr(start, comma - start);
    if (!word.empty()) {
      std::optional<uint32_t> bits = OperationWordBits(word);
      if (!bits) {
        LogFpolicy("Unknown operation mask: %s\n", word.c_str());
        return -4;
      }
      mask |= *bits;
    }
    start = comma + 1;
  }
  p.operationMask = mask | FpolicyOperation::kAlwaysAdded;
  *parameters = std::move(p);
  return 0;
}
