/*
 * Decodes a hex PDU front to back: service centre, first octet, destination, coding, validity
 * period, then user data with an optional header. DecodeSubmit checks each length before reading
 * what it covers and gives up at the first field that does not fit. The helpers turn the extracted
 * septets or UCS2 units into UTF-8, replacing what cannot be shown instead of failing.
 */
#include "peers/modem/SubmitPdu.h"

#include <vector>

namespace modempeer {

namespace {

// The GSM 7-bit default alphabet as UTF-8, by code (0x1B: the escape).
const char* const kGsm7[128] = {
    "@", "£", "$", "¥", "è", "é", "ù", "ì", "ò", "Ç", "\n", "Ø", "ø", "\r", "Å", "å",  //
    "Δ", "_", "Φ", "Γ", "Λ", "Ω", "Π", "Ψ", "Σ", "Θ", "Ξ", "",  "Æ", "æ", "ß", "É",    //
    " ", "!", "\"", "#", "¤", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",   //
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",    //
    "¡", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",    //
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "Ä", "Ö", "Ñ", "Ü", "§",    //
    "¿", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",    //
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "ä", "ö", "ñ", "ü", "à",    //
};

// Looks up the septet that follows an escape; null means that the pair has no character here.
const char* Gsm7Extension(uint8_t code) {
  switch (code) {
    case 0x0A: return "\f";
    case 0x14: return "^";
    case 0x28: return "{";
    case 0x29: return "}";
    case 0x2F: return "\\";
    case 0x3C: return "[";
    case 0x3D: return "~";
    case 0x3E: return "]";
    case 0x40: return "|";
    case 0x65: return "€";
    default: return nullptr;
  }
}

constexpr const char* kReplacement = "\xEF\xBF\xBD";

void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Joins surrogate pairs: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
// without its partner becomes the replacement character, and an odd last byte is ignored.
std::string Ucs2ToUtf8(const std::vector<uint8_t>& bytes, size_t from) {
  std::string out;
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    const uint32_t unit = uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const uint32_t low = uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        i += 2;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += kReplacement;
    } else {
      AppendUtf8(unit, out);
    }
  }
  return out;
}

// Values must be below 128, the size of the table. An escape uses up two septets, and an unknown
// or missing second one yields a single replacement character.
std::string Gsm7ToUtf8(const std::vector<uint8_t>& septets) {
  std::string out;
  for (size_t i = 0; i < septets.size(); ++i) {
    if (septets[i] != 0x1B) {
      out += kGsm7[septets[i]];
      continue;
    }
    const char* extension = i + 1 < septets.size() ? Gsm7Extension(septets[i + 1]) : nullptr;
    out += extension != nullptr ? extension : kReplacement;
    ++i;
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<SubmitPart> DecodeSubmit(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> b;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    b.push_back(uint8_t(high << 4 | low));
  }
  size_t at = 0;
  // Returns the offset where the next n octets start and moves past them. The position moves even
  // when they run beyond the end, so a caller must stop on an empty result.
  auto take = [&](size_t n) {
    const size_t from = at;
    at += n;
    return at <= b.size() ? std::optional<size_t>(from) : std::nullopt;
  };

  SubmitPart part;
  const auto smsc = take(1);
  // The first octet is the length of the service centre part; with 0 nothing more is skipped.
  if (!smsc || !take(b[*smsc])) return std::nullopt;
  const size_t tpduStart = at;
  const auto firstOctet = take(2);  // first octet, message reference
  if (!firstOctet) return std::nullopt;
  const uint8_t fo = b[*firstOctet];
  if ((fo & 0x03) != 0x01) return std::nullopt;  // not SMS-SUBMIT
  const bool hasHeader = (fo & 0x40) != 0;
  const int validityFormat = fo >> 3 & 0x03;

  const auto address = take(2);
  if (!address) return std::nullopt;
  const size_t digits = b[*address];
  const uint8_t type = b[*address + 1];
  // Two digits share an octet and an odd count is rounded up, so 11 digits take 6 octets.
  const auto digitOctets = take((digits + 1) / 2);
  if (!digitOctets) return std::nullopt;
  if ((type & 0x70) == 0x10) part.number = "+";
  for (size_t d = 0; d < digits; ++d) {
    const uint8_t octet = b[*digitOctets + d / 2];
    // The low half comes first: octet 0x21 reads as "12". With an odd count the last high half is
    // never looked at.
    const uint8_t nibble = d % 2 == 0 ? octet & 0x0F : octet >> 4;
    if (nibble > 0xB) return std::nullopt;
    part.number += nibble == 0xA ? '*' : nibble == 0xB ? '#' : char('0' + nibble);
  }

  const auto pidDcs = take(2);
  if (!pidDcs) return std::nullopt;
  const uint8_t dcs = b[*pidDcs + 1];
  if ((dcs & 0xC0) == 0x00) {
    // Bits 2 and 3 choose the alphabet: 0x08 gives 2, which is UCS2. The value 3 is refused.
    const int alphabet = dcs >> 2 & 0x03;
    if (alphabet == 3) return std::nullopt;
    part.coding = alphabet == 0 ? "GSM7" : alphabet == 1 ? "8BIT" : "UCS2";
  } else if ((dcs & 0xF0) == 0xF0) {
    part.coding = (dcs & 0x04) != 0 ? "8BIT" : "GSM7";
  } else {
    return std::nullopt;
  }
  // Format 0 has no validity field, format 2 has one octet, and the other two have seven.
  if (validityFormat != 0 && !take(validityFormat == 2 ? 1 : 7)) return std::nullopt;
  const auto udlAt = take(1);
  if (!udlAt) return std::nullopt;
  const size_t udl = b[*udlAt];
  const std::vector<uint8_t> ud(b.begin() + long(at), b.end());
  part.tpduOctets = int(b.size() - tpduStart);

  const bool gsm7 = part.coding == "GSM7";
  // The length counts septets for GSM7 and octets otherwise. Ten septets need (70 + 7) / 8 = 9
  // octets; the exact match also refuses cut-off or trailing data.
  if (gsm7 ? (udl > 160 || ud.size() != (udl * 7 + 7) / 8) : (udl > 140 || ud.size() != udl)) return std::nullopt;

  size_t headerOctets = 0;
  if (hasHeader) {
    if (ud.empty() || size_t(ud[0]) + 1 > ud.size()) return std::nullopt;
    // The header's first octet does not count itself, hence the 1.
    headerOctets = size_t(ud[0]) + 1;
    for (size_t i = 1; i + 1 < headerOctets;) {
      const uint8_t id = ud[i];
      const size_t length = ud[i + 1];
      if (i + 2 + length > headerOctets) return std::nullopt;
      const uint8_t* v = &ud[i + 2];
      // Both elements mark a part of a concatenated message; they differ in a one-octet or
      // two-octet reference, which shifts the count and sequence by n. Other elements are skipped
      // by their length.
      if ((id == 0x00 && length == 3) || (id == 0x08 && length == 4)) {
        const size_t n = id == 0x00 ? 1 : 2;
        part.reference = id == 0x00 ? v[0] : v[0] << 8 | v[1];
        part.parts = v[n];
        part.sequence = v[n + 1];
        if (part.parts == 0 || part.sequence == 0 || part.sequence > part.parts) return std::nullopt;
      }
      i += 2 + length;
    }
  }

  if (gsm7) {
    std::vector<uint8_t> septets;
    for (size_t k = 0; k < udl; ++k) {
      const size_t bit = k * 7;
      uint32_t v = ud[bit / 8] >> (bit % 8);
      // A septet that starts after bit 1 of an octet runs into the next one. For k = 1 the start
      // is bit 7, so one bit comes from the first octet and six from the second.
      if (bit % 8 > 1 && bit / 8 + 1 < ud.size()) v |= uint32_t(ud[bit / 8 + 1]) << (8 - bit % 8);
      septets.push_back(uint8_t(v & 0x7F));
    }
    // Text resumes on a septet boundary after the header: 6 octets are 48 bits, which round up to
    // 7 septets, so one fill bit is skipped. The rounding can pass the end of the data, hence the
    // check below.
    const size_t headerSeptets = (headerOctets * 8 + 6) / 7;
    if (headerSeptets > septets.size()) return std::nullopt;
    part.text = Gsm7ToUtf8(std::vector<uint8_t>(septets.begin() + long(headerSeptets), septets.end()));
  } else if (part.coding == "UCS2") {
    part.text = Ucs2ToUtf8(ud, headerOctets);
  } else {
    // 8-bit data is copied as it stands, without conversion.
    part.text.assign(ud.begin() + long(headerOctets), ud.end());
  }
  return part;
}

}  // namespace modempeer
