/*
 * Reads and writes whole HTTP/1.1 messages over a TlsChannel, for the client and the server side.
 * A read pulls bytes through a MessageReader, splits the head into start line and headers, and
 * lets ReadBody choose how the body is delimited. The result is built in a local object and moved
 * to the caller only on success, so a failed read leaves the caller's message as it was and sets
 * the error text. The reader lives for one message and its leftover bytes go with it, which fits
 * one exchange per connection. A write joins head and body into one string for a single WriteAll.
 */
#include "platform/ontapi/HttpExchange.h"

#include <openssl/evp.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/text/Text.h"

namespace platform::ontapi {
namespace {

using platform::text::EqualsNoCaseAscii;
using platform::text::TrimWhite;

// The first match wins. An empty result means a missing header or an empty value, and ReadBody
// treats both as not announced.
std::string FindHeader(const HttpHeaders& headers, const std::string& name) {
  for (const auto& [key, value] : headers) {
    if (EqualsNoCaseAscii(key, name)) return value;
  }
  return std::string();
}

// Reads a message from the channel with look-ahead: what arrives beyond the
// head belongs to the body.
class MessageReader {
 public:
  explicit MessageReader(TlsChannel& channel) : channel_(channel) {}

  // Up to and without the blank line; false at the end of the stream.
  bool ReadHead(std::string& head, std::string& error) {
    for (;;) {
      const size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        head = buffer_.substr(0, end);
        // Drops the head and its four end bytes; what remains is the start of the body.
        buffer_.erase(0, end + 4);
        return true;
      }
      // Checked only when no blank line was found, so the buffer can pass the limit by one read:
      // at 65536 bytes another 16384 may still arrive before the head is refused.
      if (buffer_.size() > kMaxHttpHead) {
        error = "HTTP header too large";
        return false;
      }
      const int n = More();
      if (n <= 0) {
        error = n == 0 ? "Connection closed before the HTTP header was complete" : channel_.ErrorText();
        return false;
      }
    }
  }

  // Appends to out instead of replacing it, which ReadChunked relies on to join its chunks. Bytes
  // past count stay buffered for the next call.
  bool ReadExact(size_t count, std::string& out, std::string& error) {
    while (buffer_.size() < count) {
      const int n = More();
      if (n <= 0) {
        error = n == 0 ? "Connection closed before the HTTP body was complete" : channel_.ErrorText();
        return false;
      }
    }
    out.append(buffer_, 0, count);
    buffer_.erase(0, count);
    return true;
  }

  bool ReadLine(std::string& line, std::string& error) {
    for (;;) {
      const size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return true;
      }
      // A line has the same bound as a head, so a peer that never sends a line end cannot grow the
      // buffer without limit.
      if (buffer_.size() > kMaxHttpHead) {
        error = "HTTP chunk line too long";
        return false;
      }
      const int n = More();
      if (n <= 0) {
        error = n == 0 ? "Connection closed inside a chunked body" : channel_.ErrorText();
        return false;
      }
    }
  }

  bool ReadToEnd(std::string& out, std::string& error) {
    for (;;) {
      // Runs again after each read that brought data, and the read that finds the end adds
      // nothing, so an accepted body is never above kMaxHttpBody.
      if (buffer_.size() > kMaxHttpBody) {
        error = "HTTP body too large";
        return false;
      }
      const int n = More();
      if (n < 0) {
        error = channel_.ErrorText();
        return false;
      }
      if (n == 0) break;
    }
    out += buffer_;
    buffer_.clear();
    return true;
  }

 private:
  // Returns the count of bytes added to the buffer, 0 at the end of the stream, or a negative
  // value on failure, when the channel has the error text. Callers word the 0 case themselves,
  // because only they know what was cut off.
  int More() {
    char chunk[16384];
    const int n = channel_.Read(chunk, sizeof chunk);
    if (n > 0) buffer_.append(chunk, static_cast<size_t>(n));
    return n;
  }

  // Borrowed: the channel must outlive the reader.
  TlsChannel& channel_;
  std::string buffer_;
};

bool ParseHeaderLines(const std::string& head, std::string& startLine, HttpHeaders& headers, std::string& error) {
  // ReadHead has removed the last line end, so the final header runs to the end of head. With a
  // start line alone, pos is npos, substr takes everything and the loop does not run.
  size_t pos = head.find("\r\n");
  startLine = head.substr(0, pos);
  while (pos != std::string::npos) {
    const size_t begin = pos + 2;
    pos = head.find("\r\n", begin);
    const std::string line = head.substr(begin, pos == std::string::npos ? std::string::npos : pos - begin);
    const size_t colon = line.find(':');
    // A line needs a name before its first colon. Later colons belong to the value: "Host:
    // filer:8443" gives "filer:8443".
    if (colon == std::string::npos || colon == 0) {
      error = "Malformed HTTP header line";
      return false;
    }
    headers.emplace_back(line.substr(0, colon), TrimWhite(line.substr(colon + 1)));
  }
  return true;
}

bool ParseLength(const std::string& text, int base, size_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoull reports overflow only through errno and does not clear it on success, so an old value
  // would look like a failure.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, base);
  // The whole text must be digits of the base, so "12x" fails on *end. The minus sign is refused
  // separately because strtoull accepts it and would turn "-1" into the largest value.
  if (errno != 0 || end == text.c_str() || *end != '\0' || text[0] == '-') return false;
  value = static_cast<size_t>(v);
  return true;
}

// Joins the chunks into body. For "4;x=1", "Wiki", "0" and a blank line, the size text is "4",
// four bytes are appended, the line end after them is checked, and the zero size ends the loop
// with "Wiki".
bool ReadChunked(MessageReader& reader, std::string& body, std::string& error) {
  for (;;) {
    std::string line;
    if (!reader.ReadLine(line, error)) return false;
    // Drops a chunk extension after the semicolon; without one, find gives npos and the whole line
    // is kept.
    const std::string sizeText = TrimWhite(line.substr(0, line.find(';')));
    size_t size = 0;
    if (!ParseLength(sizeText, 16, size)) {
      error = "Malformed chunk size";
      return false;
    }
    if (size == 0) {
      // Trailers up to the blank line.
      do {
        if (!reader.ReadLine(line, error)) return false;
      } while (!line.empty());
      return true;
    }
    // The first test keeps the sum from wrapping: a size near the top of size_t plus the bytes
    // already read would come out small and pass the second test.
    if (size > kMaxHttpBody || body.size() + size > kMaxHttpBody) {
      error = "HTTP body too large";
      return false;
    }
    if (!reader.ReadExact(size, body, error)) return false;
    std::string crlf;
    // Every chunk's data is followed by a line end that its size does not count. Anything else
    // there means that size and data do not agree.
    if (!reader.ReadExact(2, crlf, error)) return false;
    if (crlf != "\r\n") {
      error = "Malformed chunk end";
      return false;
    }
  }
}

// Reads the body the headers announce. untilEnd: without length, the body
// runs to the end of the stream (responses) rather than being empty.
bool ReadBody(MessageReader& reader, const HttpHeaders& headers, bool untilEnd, std::string& body,
              std::string& error) {
  // Looked at before Content-Length, so a message with both headers is read as chunked.
  const std::string encoding = FindHeader(headers, "Transfer-Encoding");
  if (!encoding.empty()) {
    if (!EqualsNoCaseAscii(encoding, "chunked")) {
      error = "Unsupported transfer encoding " + encoding;
      return false;
    }
    return ReadChunked(reader, body, error);
  }
  const std::string lengthText = FindHeader(headers, "Content-Length");
  if (!lengthText.empty()) {
    size_t length = 0;
    if (!ParseLength(lengthText, 10, length)) {
      error = "Malformed Content-Length";
      return false;
    }
    // Checked before reading, so an oversized announcement fails without buffering the body.
    if (length > kMaxHttpBody) {
      error = "HTTP body too large";
      return false;
    }
    return reader.ReadExact(length, body, error);
  }
  if (untilEnd) return reader.ReadToEnd(body, error);
  return true;
}

std::string FormatHeaders(const HttpHeaders& headers, size_t bodySize) {
  std::string out;
  for (const auto& [key, value] : headers) {
    // The caller's own values are skipped, so each of these headers appears once and the length is
    // that of the body really sent.
    if (EqualsNoCaseAscii(key, "Content-Length") || EqualsNoCaseAscii(key, "Connection")) continue;
    out += key + ": " + value + "\r\n";
  }
  out += "Content-Length: " + std::to_string(bodySize) + "\r\n";
  // The second line end is the blank line that closes the head.
  out += "Connection: close\r\n\r\n";
  return out;
}

}  // namespace

std::string HttpRequest::Header(const std::string& name) const { return FindHeader(headers, name); }
std::string HttpResponse::Header(const std::string& name) const { return FindHeader(headers, name); }

bool WriteHttpRequest(TlsChannel& channel, const HttpRequest& request, std::string& error) {
  std::string message = request.method + " " + request.target + " HTTP/1.1\r\n";
  message += FormatHeaders(request.headers, request.body.size());
  message += request.body;
  if (!channel.WriteAll(message)) {
    error = channel.ErrorText();
    return false;
  }
  return true;
}

bool ReadHttpResponse(TlsChannel& channel, HttpResponse& response, std::string& error) {
  MessageReader reader(channel);
  std::string head;
  if (!reader.ReadHead(head, error)) return false;
  std::string statusLine;
  HttpResponse out;
  if (!ParseHeaderLines(head, statusLine, out.headers, error)) return false;
  // "HTTP/1.1 401 Unauthorized"
  if (statusLine.rfind("HTTP/", 0) != 0) {
    error = "Malformed HTTP status line";
    return false;
  }
  const size_t codeStart = statusLine.find(' ');
  // Three characters must follow the space. In "HTTP/1.1 401" the space is at 8 and 8 + 4 equals
  // the size of 12, so a status line without a reason passes. The casts are needed because isdigit
  // is undefined for negative char values.
  if (codeStart == std::string::npos || codeStart + 4 > statusLine.size() ||
      !std::isdigit(static_cast<unsigned char>(statusLine[codeStart + 1])) ||
      !std::isdigit(static_cast<unsigned char>(statusLine[codeStart + 2])) ||
      !std::isdigit(static_cast<unsigned char>(statusLine[codeStart + 3]))) {
    error = "Malformed HTTP status line";
    return false;
  }
  out.status = std::atoi(statusLine.substr(codeStart + 1, 3).c_str());
  if (codeStart + 4 < statusLine.size()) out.reasonPhrase = TrimWhite(statusLine.substr(codeStart + 4));
  if (!ReadBody(reader, out.headers, /*untilEnd=*/true, out.body, error)) return false;
  response = std::move(out);
  return true;
}

bool ReadHttpRequest(TlsChannel& channel, HttpRequest& request, std::string& error) {
  MessageReader reader(channel);
  std::string head;
  if (!reader.ReadHead(head, error)) return false;
  std::string requestLine;
  HttpRequest out;
  if (!ParseHeaderLines(head, requestLine, out.headers, error)) return false;
  const size_t first = requestLine.find(' ');
  // Passes npos on as it is, since npos + 1 would wrap to 0 and search from the start. In "POST /x
  // HTTP/1.1" the spaces are at 4 and 7, giving "POST" and the two characters "/x".
  const size_t second = first == std::string::npos ? first : requestLine.find(' ', first + 1);
  if (second == std::string::npos) {
    error = "Malformed HTTP request line";
    return false;
  }
  out.method = requestLine.substr(0, first);
  out.target = requestLine.substr(first + 1, second - first - 1);
  if (!ReadBody(reader, out.headers, /*untilEnd=*/false, out.body, error)) return false;
  request = std::move(out);
  return true;
}

bool WriteHttpResponse(TlsChannel& channel, const HttpResponse& response, std::string& error) {
  std::string message = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reasonPhrase + "\r\n";
  message += FormatHeaders(response.headers, response.body.size());
  message += response.body;
  if (!channel.WriteAll(message)) {
    error = channel.ErrorText();
    return false;
  }
  return true;
}

std::string Base64Encode(const std::string& bytes) {
  // Every started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
  // EVP_EncodeBlock also writes a NUL after them, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool Base64Decode(const std::string& text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  std::string out(3 * (text.size() / 4), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock keeps the bytes the padding stands for.
  size_t size = static_cast<size_t>(n);
  // Each padding character takes one byte off: "YQ==" decodes to n = 3 and is cut to the single
  // byte "a".
  if (!text.empty() && text.back() == '=') --size;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  bytes = std::move(out);
  return true;
}

}  // namespace platform::ontapi
