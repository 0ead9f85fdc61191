/*
 * Turns user-supplied text into the pieces of a mail message: recipients, subject, body line ends,
 * date, message id and attachment headers. The functions are independent of each other and return
 * new strings; the one state kept between calls is the counter and the random generator in
 * MakeMessageId. Header values that cannot stand as plain ASCII pass through Base64 or percent
 * encoding, and SequenceLength keeps the cuts between UTF-8 characters. Checking an address and
 * cleaning a subject are separate steps that the encoders do not perform themselves.
 */
#include "mail/MessageText.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>

namespace mail {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsAlnumAscii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Encodes three bytes as four characters and pads the rest: "Man" gives "TWFu", "Ma" gives "TWE="
// and "M" gives "TQ==".
std::string Base64(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts matter: a plain char may be signed, and a byte above 0x7F would then
    // spread ones over the upper bits.
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Length of the UTF-8 sequence that starts with this byte; stray bytes count
// as one so broken text still moves forward.
size_t SequenceLength(std::string_view text, size_t at) {
  const uint8_t lead = uint8_t(text[at]);
  size_t n = 1;
  if (lead >= 0xF0 && lead <= 0xF4) n = 4;
  else if (lead >= 0xE0) n = 3;
  else if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  // A sequence cut off by the end of the text counts as single bytes, so callers can add the
  // result without running past the end.
  if (at + n > text.size()) return 1;
  for (size_t k = 1; k < n; ++k) {
    // Continuation bytes have the form 10xxxxxx.
    if ((uint8_t(text[at + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// Empty entries between commas are kept, and just an empty last one is dropped: "a, ,b," gives
// "a", "" and "b". CheckAddress reports such an empty entry.
std::vector<std::string> SplitRecipients(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) break;
    out.push_back(TrimBlanks(text.substr(0, comma)));
    text.remove_prefix(comma + 1);
  }
  std::string rest = TrimBlanks(text);
  if (!rest.empty()) out.push_back(std::move(rest));
  return out;
}

// Returns the reason for refusal, or an empty string if none of these checks objects. It does not
// test for an "@" or a domain. Line breaks could start a new header or command line, and angle
// brackets delimit addresses in mail syntax.
std::string CheckAddress(std::string_view address) {
  if (address.empty()) return "the address is empty";
  for (char c : address) {
    if (c == '\r' || c == '\n' || c == '\0') return "the address contains a line break";
    if (c == '<' || c == '>') return "the address contains an angle bracket";
  }
  return {};
}

// Each CR and LF becomes its own space, so the length stays the same and CRLF leaves two spaces.
std::string CleanSubject(std::string_view subject) {
  std::string out(subject);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// Returns short printable ASCII unchanged and turns other text into UTF-8 encoded words on folded
// lines. Readers drop the white space between adjacent encoded words, so the pieces join without a
// gap.
std::string EncodeHeaderText(std::string_view text) {
  // "Subject: " plus the text must stay well inside the 998-byte line limit;
  // "=?" in plain text would be read as the start of an encoded word.
  bool plain = text.size() <= 900 && text.find("=?") == std::string_view::npos;
  for (char c : text) {
    // Tabs and line breaks fall under this test too, so they end up inside the Base64 and not raw
    // in the header.
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(text);

  // "=?UTF-8?B?" + base64 + "?=" is 12 characters around the payload; 45
  // bytes of text give 60 base64 characters, 72 in all.
  constexpr size_t kMaxChunk = 45;
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size()) {
      const size_t n = SequenceLength(text, end);
      // Stops before a character that would not fit, as each encoded word must decode by itself. A
      // character has at most 4 bytes, so every chunk takes at least one and the outer loop
      // advances.
      if (end + n - at > kMaxChunk) break;
      end += n;
    }
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(text.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

// Gives each line end the form CRLF, whether it was CR, LF or CRLF.
std::string ToCrlf(std::string_view text) {
  std::string out;
  // Leaves room for one added CR per 32 bytes; with more line ends the string simply grows.
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // Skips the LF of a CRLF pair, which would otherwise count as a second line end.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Expects the output of ToCrlf: a CR or LF outside a CRLF pair fails the control character test.
// Lines may hold 998 bytes, not counting the CRLF.
bool IsSevenBitText(std::string_view crlfText) {
  size_t lineLength = 0;
  for (size_t i = 0; i < crlfText.size(); ++i) {
    const uint8_t c = uint8_t(crlfText[i]);
    if (c == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') {
      ++i;
      lineLength = 0;
      continue;
    }
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    if (++lineLength > 998) return false;
  }
  return true;
}

// Writes local time with its offset from UTC. The English names come from tables, so the program's
// locale does not change them.
std::string FormatMailDate(std::time_t when) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&when, &local);
  // tm_gmtoff is in seconds. For -12600 this gives -210 minutes; the sign is noted, and 210 / 60
  // and 210 % 60 print as -0330.
  long offset = local.tm_gmtoff / 60;
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, sign, offset / 60, offset % 60);
  return buffer;
}

// Joins a random number, the time and a counter before the sender's domain. Without an "@", with
// nothing after it, or with a character other than ASCII letters, digits, dot and hyphen there,
// "localhost" stands in.
std::string MakeMessageId(std::string_view sender) {
  std::string domain = "localhost";
  const size_t at = sender.rfind('@');
  if (at != std::string_view::npos && at + 1 < sender.size()) {
    std::string_view candidate = sender.substr(at + 1);
    bool ok = true;
    for (char c : candidate) {
      if (!IsAlnumAscii(c) && c != '.' && c != '-') ok = false;
    }
    if (ok) domain = std::string(candidate);
  }
  // The counter is shared by all threads and therefore atomic; the generator is not made for
  // sharing, so each thread has its own.
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%016llx.%llx.%x", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(std::time(nullptr)), counter.fetch_add(1));
  return "<" + std::string(buffer) + "@" + domain + ">";
}

// Keeps what follows the last slash and replaces ASCII control characters: "/tmp/a\tb.txt" with a
// real tab becomes "a_b.txt". Bytes above 0x7F stay for the header functions to encode.
std::string AttachmentName(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name) {
    if (uint8_t(c) < 0x20 || c == 0x7F) c = '_';
  }
  return name;
}

std::string AttachmentType(std::string_view name) {
  const size_t dot = name.rfind('.');
  std::string ext;
  if (dot != std::string_view::npos) {
    // Lower-cases ASCII letters alone, so "REPORT.PDF" matches "pdf". Without a dot the extension
    // stays empty and matches no entry.
    for (char c : name.substr(dot + 1)) ext += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  struct Entry {
    const char* ext;
    const char* type;
  };
  static const Entry kTypes[] = {
      {"txt", "text/plain"},       {"csv", "text/csv"},        {"htm", "text/html"},
      {"html", "text/html"},       {"xml", "application/xml"}, {"pdf", "application/pdf"},
      {"zip", "application/zip"},
  };
  for (const Entry& e : kTypes) {
    if (ext == e.ext) return e.type;
  }
  return "application/octet-stream";
}

namespace {

// A file name that may stand quoted in a header as it is: printable ASCII
// without the quote and the backslash, and without "=?", which readers
// decode as the start of an encoded word even inside quotes.
bool IsPlainParameter(std::string_view value) {
  for (char c : value) {
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E || c == '"' || c == '\\') return false;
  }
  return !value.empty() && value.find("=?") == std::string_view::npos;
}

}  // namespace

std::string AttachmentDispositionHeader(std::string_view name) {
  if (IsPlainParameter(name)) return "Content-Disposition: attachment; filename=\"" + std::string(name) + "\"";
  // RFC 2231: UTF-8, percent-encoded, in numbered pieces on folded lines so
  // that no header line grows long.
  static const char kHex[] = "0123456789ABCDEF";
  // Starts with one empty piece so that back() is valid and even an empty name yields a filename
  // parameter.
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < name.size();) {
    const size_t n = std::min(SequenceLength(name, i), name.size() - i);
    std::string encoded;
    for (size_t k = i; k < i + n; ++k) {
      const uint8_t c = uint8_t(name[k]);
      // The percent sign, apostrophe and asterisk are left out of this set, since the RFC 2231
      // syntax uses them itself; they get escaped.
      const bool attributeChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                 std::string_view("!#$&+-.^_`|~").find(char(c)) != std::string_view::npos;
      if (attributeChar) {
        encoded += char(c);
      } else {
        encoded += '%';
        encoded += kHex[c >> 4];
        encoded += kHex[c & 15];
      }
    }
    // A character takes at most 4 * 3 = 12 characters when escaped, so it always fits into a fresh
    // piece of 60.
    if (pieces.back().size() + encoded.size() > 60) pieces.emplace_back();
    pieces.back() += encoded;  // a character's bytes stay in one piece
    i += n;
  }
  std::string out = "Content-Disposition: attachment";
  for (size_t k = 0; k < pieces.size(); ++k) {
    // Just piece 0 names the character set. The asterisk after the number marks the piece as
    // percent-encoded: "é.txt" gives filename*0*=UTF-8''%C3%A9.txt.
    out += ";\r\n filename*" + std::to_string(k) + "*=" + (k == 0 ? "UTF-8''" : "") + pieces[k];
  }
  return out;
}

std::string AttachmentTypeHeader(std::string_view name) {
  const std::string type = "Content-Type: " + AttachmentType(name);
  if (IsPlainParameter(name)) return type + "; name=\"" + std::string(name) + "\"";
  // Older readers take the name from here, as RFC 2047 encoded words.
  std::string words = EncodeHeaderText(name);
  if (words == name) words = "=?UTF-8?B?" + Base64(name) + "?=";  // printable, but holds a quote or backslash
  return type + ";\r\n name=\"" + words + "\"";
}

}  // namespace mail
