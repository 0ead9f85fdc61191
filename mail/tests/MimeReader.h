#pragma once
// Test support: reads a message stored by smtp-peer back into envelope,
// headers and decoded MIME parts. Written apart from the sender's code so the
// tests do not check the encoder with itself.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mailtest {

struct Part {
  std::multimap<std::string, std::string> headers;  // lower-case names, unfolded values
  std::string rawBody;
  std::string body;  // after Content-Transfer-Encoding
  std::string Header(const std::string& name) const;
};

struct StoredMessage {
  std::string raw;
  std::string mailFrom;
  std::vector<std::string> rcptTo;
  std::string authUser;
  std::string tls;
  Part top;
  std::vector<Part> parts;  // the parts of a multipart message, else the top part alone
  std::string Header(const std::string& name) const { return top.Header(name); }
};

StoredMessage ReadStoredMessage(const std::string& path);
Part ParsePart(std::string_view text);
std::string DecodeBase64(std::string_view text);
std::string DecodeQuotedPrintable(std::string_view text);
std::string DecodeEncodedWords(std::string_view header);  // RFC 2047, B and Q
// A parameter of a header value: boundary, filename, charset, ...
std::string Parameter(const std::string& value, const std::string& name);

}  // namespace mailtest
