/*
 * Turns a telephone number and a UTF-16 text into hex SMS-SUBMIT PDUs. ChooseCoding comes first;
 * EncodeSubmit then writes the address, cuts the text into pieces that must stay whole, lets Split
 * group them and builds one PDU for each group. GSM text is packed seven bits to a character,
 * while UCS-2 is copied as octets. Whether the text fits one message decides the part limit, the
 * first octet and the presence of a header. No state is kept between calls, so the caller supplies
 * the reference.
 */
#include "server/SmsPdu.h"

#include <array>
#include <cstdint>

namespace sms {

namespace {

// The GSM 7-bit default alphabet by code; code 0x1B is the escape to the
// extension table, not a character.
constexpr std::array<char16_t, 128> kBasic = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',  // 0x00
    u'\u00F2', u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',  // 0x08
    u'\u0394', u'_',      u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',  // 0x10
    u'\u03A3', u'\u0398', u'\u039E', u'\x1B',   u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',  // 0x18
    u' ',      u'!',      u'"',      u'#',      u'\u00A4', u'%',      u'&',      u'\'',      // 0x20
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',       // 0x28
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',       // 0x30
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',       // 0x38
    u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',       // 0x40
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',       // 0x48
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',       // 0x50
    u'X',      u'Y',      u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',  // 0x58
    u'\u00BF', u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',       // 0x60
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',       // 0x68
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',       // 0x70
    u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',  // 0x78
};

// A character sent as the escape followed by code, which costs two septets: "{" goes out as 0x1B
// 0x28.
struct Extension {
  char16_t character;
  uint8_t code;
};
constexpr std::array<Extension, 10> kExtension = {{{u'\f', 0x0A},
                                                   {u'^', 0x14},
                                                   {u'{', 0x28},
                                                   {u'}', 0x29},
                                                   {u'\\', 0x2F},
                                                   {u'[', 0x3C},
                                                   {u'~', 0x3D},
                                                   {u']', 0x3E},
                                                   {u'|', 0x40},
                                                   {u'\u20AC', 0x65}}};

constexpr uint8_t kEscape = 0x1B;

// The septets of c (one or two), appended to out; false when the alphabet
// has no such character.
bool AppendGsm7(char16_t c, std::vector<uint8_t>& out) {
  for (size_t code = 0; code < kBasic.size(); ++code) {
    // The table position is the code, so "A" at 0x41 gives 0x41. The escape's own slot is skipped:
    // a bare escape in the text would change the meaning of the septet after it.
    if (code != kEscape && kBasic[code] == c) {
      out.push_back(uint8_t(code));
      return true;
    }
  }
  for (const Extension& e : kExtension) {
    if (e.character == c) {
      out.push_back(kEscape);
      out.push_back(e.code);
      return true;
    }
  }
  // out is untouched here, so the caller can append a substitute.
  return false;
}

// The first half of a UTF-16 pair, such as 0xD83D in D83D DE00.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// A character's septets or UTF-16 units, so that no part splits one.
using Piece = std::vector<uint8_t>;

// Groups pieces into parts of at most `limit` units each.
std::vector<std::vector<uint8_t>> Split(const std::vector<Piece>& pieces, size_t unitSize, size_t limit) {
  // Starts with one empty part, so an empty text still yields one message.
  std::vector<std::vector<uint8_t>> parts(1);
  for (const Piece& piece : pieces) {
    // Sizes are in vector elements: septets, or octets that unitSize 2 turns into UTF-16 units. A
    // part of 152 septets that meets "{" would reach 154, over 153, so the pair opens the next
    // part and the first stays at 152.
    if ((parts.back().size() + piece.size()) / unitSize > limit) {
      // The header holds the part count and part number in one octet each, so 255 is the most it
      // can express; the rest of the text is dropped.
      if (parts.size() == kMaxParts) break;
      parts.emplace_back();
    }
    parts.back().insert(parts.back().end(), piece.begin(), piece.end());
  }
  return parts;
}

// Septets packed little-end first after the header octets, which are
// followed by fill bits up to the next septet boundary.
std::string PackSeptets(const std::vector<uint8_t>& header, const std::vector<uint8_t>& septets, int& udl) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  // Adds width bits above those still waiting and emits full octets. At most 7 bits wait between
  // calls, so 32 bits suffice. The septets 0x68 and 0x69 ("hi") combine to 0x34E8 and leave as E8
  // 34.
  auto put = [&](uint32_t value, int width) {
    bits |= value << count;
    count += width;
    while (count >= 8) {
      out.push_back(char(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  for (uint8_t octet : header) put(octet, 8);
  // A 6-octet header is 48 bits, and 48 % 7 is 6, so one fill bit brings it to 49 bits, or 7
  // septets. Without a header the outer % 7 turns 7 into 0.
  const int fill = int((7 - header.size() * 8 % 7) % 7);
  put(0, fill);
  for (uint8_t septet : septets) put(septet, 7);
  if (count > 0) out.push_back(char(bits & 0xFF));
  // The length counts septets, not octets, and includes header and fill: 7 + 153 gives 160 for a
  // full part.
  udl = int((header.size() * 8 + size_t(fill)) / 7 + septets.size());
  return out;
}

// TP-DA: digit count, type of number, digits as swapped semi-octets.
bool EncodeAddress(std::string_view number, std::string& out) {
  // The plus sign is not sent as a digit; it survives only in the type octet below.
  const bool international = !number.empty() && number.front() == '+';
  if (international) number.remove_prefix(1);
  if (number.empty() || number.size() > 20) return false;
  std::vector<uint8_t> nibbles;
  for (char c : number) {
    if (c >= '0' && c <= '9') {
      nibbles.push_back(uint8_t(c - '0'));
    } else if (c == '*') {
      nibbles.push_back(0xA);
    } else if (c == '#') {
      nibbles.push_back(0xB);
    } else {
      return false;
    }
  }
  // Nothing is written to out until the whole number has been checked. The count leaves out the
  // padding nibble added below: "+12345" becomes 05 91 21 43 F5.
  out.push_back(char(number.size()));
  out.push_back(char(international ? 0x91 : 0x81));
  if (nibbles.size() % 2 != 0) nibbles.push_back(0xF);
  for (size_t i = 0; i < nibbles.size(); i += 2) out.push_back(char(nibbles[i] | nibbles[i + 1] << 4));
  return true;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char b : bytes) {
    // The cast matters where char is signed: an octet of 0x80 or more would otherwise give a
    // negative index.
    out.push_back(kDigits[uint8_t(b) >> 4]);
    out.push_back(kDigits[uint8_t(b) & 0xF]);
  }
  return out;
}

}  // namespace

int Gsm7Septets(char16_t c) {
  std::vector<uint8_t> septets;
  return AppendGsm7(c, septets) ? int(septets.size()) : 0;
}

Coding ChooseCoding(std::u16string_view text) {
  bool ascii = true;
  bool gsm7 = true;
  size_t septets = 0;
  for (char16_t c : text) {
    const int n = Gsm7Septets(c);
    if (c >= 0x80) ascii = false;
    if (n == 0) gsm7 = false;
    // A character without a GSM code counts as 1, so a short ASCII text with a backtick still goes
    // as kText; only when too long does it become kUcs2.
    septets += n == 0 ? 1 : size_t(n);
  }
  // 160 letters "a" stay in text mode; 159 of them and a "{" need 161 septets and go as kGsm7 in
  // two parts.
  if (ascii && septets <= kGsm7Septets) return Coding::kText;
  return gsm7 ? Coding::kGsm7 : Coding::kUcs2;
}

std::vector<SubmitPdu> EncodeSubmit(std::string_view number, std::u16string_view text, Coding coding,
                                    uint8_t reference) {
  std::string address;
  if (coding == Coding::kText || !EncodeAddress(number, address)) return {};

  const bool ucs2 = coding == Coding::kUcs2;
  std::vector<Piece> pieces;
  size_t units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    Piece piece;
    if (ucs2) {
      // A high surrogate takes the following unit into its piece, so Split cannot separate the
      // two; at the end of the text it stands alone.
      const size_t end = IsHighSurrogate(text[i]) && i + 1 < text.size() ? i + 2 : i + 1;
      for (; i < end; ++i) {
        // UCS-2 travels high octet first.
        piece.push_back(uint8_t(text[i] >> 8));
        piece.push_back(uint8_t(text[i] & 0xFF));
      }
      // The inner loop ends one past the piece and the outer loop adds one again.
      --i;
    } else if (!AppendGsm7(text[i], piece)) {
      AppendGsm7(u'?', piece);  // not reached through ChooseCoding
    }
    units += piece.size();
    pieces.push_back(std::move(piece));
  }
  const size_t unitSize = ucs2 ? 2 : 1;
  // For UCS-2 units counts octets, hence the division. 70 units fit one message, while 71 become
  // parts of 67 and 4.
  const bool single = units / unitSize <= (ucs2 ? kUcs2Units : kGsm7Septets);
  const std::vector<std::vector<uint8_t>> parts =
      Split(pieces, unitSize, single ? SIZE_MAX : ucs2 ? kUcs2PartUnits : kGsm7PartSeptets);

  std::vector<SubmitPdu> out;
  for (size_t n = 0; n < parts.size(); ++n) {
    // Concatenation header: 8-bit reference, part count, part number.
    std::vector<uint8_t> header;
    // 0x05 is the number of header octets that follow, 0x00 the kind of element and 0x03 the
    // length of its data. Part numbers start at 1.
    if (!single) header = {0x05, 0x00, 0x03, reference, uint8_t(parts.size()), uint8_t(n + 1)};
    std::string tpdu;
    tpdu.push_back(char(single ? 0x01 : 0x41));  // SMS-SUBMIT, user data header when in parts
    tpdu.push_back(0x00);                        // message reference: the modem sets it
    tpdu += address;
    tpdu.push_back(0x00);  // protocol identifier
    // Data coding: 0x08 is UCS-2, 0x00 the default 7-bit alphabet.
    tpdu.push_back(char(ucs2 ? 0x08 : 0x00));
    if (ucs2) {
      // Here the length is in octets, unlike the septet count of the other branch: a full part
      // gives 6 + 134 = 140.
      tpdu.push_back(char(header.size() + parts[n].size()));
      tpdu.append(header.begin(), header.end());
      tpdu.append(parts[n].begin(), parts[n].end());
    } else {
      int udl = 0;
      const std::string packed = PackSeptets(header, parts[n], udl);
      tpdu.push_back(char(udl));
      tpdu += packed;
    }
    out.push_back({"00" + Hex(tpdu), int(tpdu.size())});
  }
  return out;
}

}  // namespace sms
