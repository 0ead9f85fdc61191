/*
 * Converts between UTF-8, UTF-16 and UTF-16LE bytes, and trims and compares text by ASCII rules
 * that ignore the locale. Malformed input never fails a conversion: the bad part becomes U+FFFD
 * and decoding goes on after it. NarrowLowByte is the lossy exception, keeping just half of each
 * unit.
 */
#include "platform/text/Text.h"

namespace platform::text {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Picks the shortest form for the value, with six bits in each trailing byte: U+20AC becomes E2 82
// AC. Callers must pass no surrogates, which are not checked here.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  // Enough for any input, since no byte yields more than one unit.
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // Sequence length and the allowed range of the second byte (which rules
    // out overlong forms, surrogates and values above U+10FFFF).
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to the replacement
    // branch.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      // E0 followed by less than A0 would encode a value below U+0800; ED followed by more than 9F
      // would encode a surrogate.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= in.size()) { ok = false; break; }
      const auto c = static_cast<unsigned char>(in[j]);
      // The offending byte is not consumed and gets decoded afresh: E2 82 41 gives one U+FFFD and
      // then 'A'.
      if (c < lo || c > hi) { ok = false; break; }
      cp = (cp << 6) | (c & 0x3F);
      // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
      lo = 0x80;
      hi = 0xBF;
    }
    i = j;  // on failure: past the valid prefix, which becomes one U+FFFD
    if (!ok) {
      out += kReplacement;
    } else if (cp >= 0x10000) {
      // Splits the 20 bits left into two halves: U+1F600 leaves 0xF600, giving D83D and DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    // A high surrogate counts only with a low one right after it; either kind alone becomes U+FFFD
    // below.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string EncodeUtf16Le(std::u16string_view in) {
  std::string out;
  out.reserve(in.size() * 2);
  for (char16_t u : in) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::u16string DecodeUtf16Le(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2 + 1);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  // The loop stops short of an odd last byte, which becomes one U+FFFD.
  if (bytes.size() % 2) out += kReplacement;
  return out;
}

// Drops the high byte of each unit, so U+0141 comes out as 0x41, the same as 'A'.
std::string NarrowLowByte(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (char16_t u : utf16) out += static_cast<char>(u & 0xFF);
  return out;
}

// Decodes first, so the bytes C3 A9 (U+00E9) become the single byte E9.
std::string NarrowLowByte(std::string_view utf8) { return NarrowLowByte(Utf8ToUtf16(utf8)); }

std::string TrimWhite(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsWhite(text[b])) ++b;
  while (e > b && IsWhite(text[e - 1])) --e;
  // For text that is all white space b has reached e, and the result is empty.
  return std::string(text.substr(b, e - b));
}

// Only A to Z are folded; bytes from 0x80 up must match exactly.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCaseAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

}  // namespace platform::text
