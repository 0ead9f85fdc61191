/*
 * Turns a message file on disk back into envelope fields, headers and decoded parts that a test
 * can compare. ReadStoredMessage loads the bytes, has ParsePart split off and unfold the headers,
 * then runs ParsePart again on the text between boundaries. ParsePart undoes base64 or
 * quoted-printable, so callers see the plain body. Encoded words in headers stay encoded until a
 * caller hands the value to DecodeEncodedWords. The functions share no state, and malformed input
 * gives a partial result, not an error.
 */
#include "mail/tests/MimeReader.h"

#include <fstream>
#include <sstream>

namespace mailtest {

namespace {

// Changes ASCII letters only, so UTF-8 bytes pass through and the length stays the same. Parameter
// relies on that when it uses positions found in the lowered copy on the original value.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string Part::Header(const std::string& name) const {
  auto it = headers.find(Lower(name));
  return it == headers.end() ? std::string() : it->second;
}

// Each character adds 6 bits and a byte goes out once 8 are there. "TWE=" holds 18 bits: two
// bytes, "Ma", are written and the last 2 bits are dropped.
std::string DecodeBase64(std::string_view text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;  // line ends, padding
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// "=C3" becomes the byte 12 * 16 + 3 = 195, and "=" before CRLF vanishes with the line end. An "="
// followed by anything else is kept as it stands.
std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '=') {
      out += c;
      continue;
    }
    if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
      i += 2;  // soft line break
    } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string DecodeEncodedWords(std::string_view header) {
  std::string out;
  size_t at = 0;
  bool lastWasWord = false;
  while (at < header.size()) {
    const size_t start = header.find("=?", at);
    if (start == std::string_view::npos) {
      out += header.substr(at);
      break;
    }
    std::string between(header.substr(at, start - at));
    // White space between two encoded words is dropped.
    if (!(lastWasWord && between.find_first_not_of(" \t\r\n") == std::string::npos)) out += between;
    // In "=?UTF-8?Q?a_b?=" start is 0, q1 is 7, q2 is 9 and end is 13, which leaves the payload
    // "a_b". A missing mark passes npos down to the check below, and the rest is then copied
    // undecoded.
    const size_t q1 = header.find('?', start + 2);
    const size_t q2 = q1 == std::string_view::npos ? q1 : header.find('?', q1 + 1);
    const size_t end = q2 == std::string_view::npos ? q2 : header.find("?=", q2 + 1);
    if (end == std::string_view::npos) {
      out += header.substr(start);
      break;
    }
    const char encoding = header[q1 + 1];
    std::string_view payload = header.substr(q2 + 1, end - q2 - 1);
    if (encoding == 'B' || encoding == 'b') {
      out += DecodeBase64(payload);
    } else {
      std::string q(payload);
      // This comes before the decoding, so that an underscore sent as "=5F" is not turned into a
      // blank.
      for (char& c : q) {
        if (c == '_') c = ' ';
      }
      out += DecodeQuotedPrintable(q);
    }
    lastWasWord = true;
    at = end + 2;
  }
  return out;
}

std::string Parameter(const std::string& value, const std::string& name) {
  const std::string lower = Lower(value);
  size_t at = 0;
  while ((at = lower.find(Lower(name) + "=", at)) != std::string::npos) {
    // The name must begin the value or follow a separator, otherwise "name" would be found inside
    // "filename=".
    if (at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ' || lower[at - 1] == '\t') break;
    ++at;
  }
  if (at == std::string::npos) return {};
  at += name.size() + 1;
  if (at < value.size() && value[at] == '"') {
    std::string out;
    for (size_t i = at + 1; i < value.size() && value[i] != '"'; ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  const size_t end = value.find(';', at);
  return Trim(value.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

Part ParsePart(std::string_view text) {
  Part part;
  size_t split = text.find("\r\n\r\n");
  // The extra 2 keeps the CRLF that ends the last header line; the blank line itself goes to
  // neither side.
  std::string_view head = split == std::string_view::npos ? text : text.substr(0, split + 2);
  part.rawBody = split == std::string_view::npos ? "" : std::string(text.substr(split + 4));
  std::string name;
  std::string value;
  // A header is stored only when the next one starts or the head ends, because folded lines may
  // still add to its value. After a line without a colon the name stays empty, so nothing is
  // stored for it.
  auto flush = [&] {
    if (!name.empty()) part.headers.emplace(Lower(name), Trim(value));
    name.clear();
    value.clear();
  };
  while (!head.empty()) {
    size_t end = head.find("\r\n");
    std::string_view line = head.substr(0, end);
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      value += std::string(line);  // folded: the CRLF goes, the blank stays
      continue;
    }
    flush();
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    name = std::string(line.substr(0, colon));
    value = std::string(line.substr(colon + 1));
  }
  flush();
  const std::string encoding = Lower(part.Header("Content-Transfer-Encoding"));
  if (encoding == "base64") part.body = DecodeBase64(part.rawBody);
  else if (encoding == "quoted-printable") part.body = DecodeQuotedPrintable(part.rawBody);
  else part.body = part.rawBody;
  return part;
}

StoredMessage ReadStoredMessage(const std::string& path) {
  StoredMessage m;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  m.raw = s.str();
  m.top = ParsePart(m.raw);
  for (const auto& [name, value] : m.top.headers) {
    if (name == "x-peer-mail-from") m.mailFrom = value;
    // The multimap keeps equal names in the order they were added, so the recipients stay in file
    // order.
    if (name == "x-peer-rcpt-to") m.rcptTo.push_back(value);
    if (name == "x-peer-auth") m.authUser = value;
    if (name == "x-peer-tls") m.tls = value;
  }
  const std::string type = m.Header("Content-Type");
  const std::string boundary = Parameter(type, "boundary");
  if (Lower(type).rfind("multipart/", 0) != 0 || boundary.empty()) {
    m.parts.push_back(m.top);
    return m;
  }
  const std::string body = m.top.rawBody;
  const std::string delimiter = "--" + boundary;
  size_t at = body.find(delimiter);
  while (at != std::string::npos) {
    size_t start = at + delimiter.size();
    if (body.compare(start, 2, "--") == 0) break;  // closing delimiter
    start = body.find("\r\n", start);
    if (start == std::string::npos) break;
    start += 2;
    // The CRLF before a delimiter belongs to the delimiter, so it is left out of the part's body.
    // Adding 2 to next then puts at on the dashes.
    const size_t next = body.find("\r\n" + delimiter, start);
    if (next == std::string::npos) break;
    m.parts.push_back(ParsePart(std::string_view(body).substr(start, next - start)));
    at = next + 2;
  }
  return m;
}

}  // namespace mailtest
