#pragma once
// The small part of HTTP/1.1 that ONTAPI needs: one POST and one response per
// connection ("Connection: close"). Bodies come with Content-Length, chunked,
// or up to the end of the stream (responses only).
#include <string>
#include <utility>
#include <vector>

#include "platform/ontapi/TlsChannel.h"

namespace platform::ontapi {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;
  HttpHeaders headers;
  std::string body;
  // Value of the first header of that name (any case); empty when missing.
  std::string Header(const std::string& name) const;
};

struct HttpResponse {
  int status = 0;
  std::string reasonPhrase;
  HttpHeaders headers;
  std::string body;
  std::string Header(const std::string& name) const;
};

// Limits that keep a misbehaving peer from making us buffer without end.
inline constexpr size_t kMaxHttpHead = 64u << 10;
inline constexpr size_t kMaxHttpBody = 16u << 20;

// Sends the request; Content-Length and "Connection: close" are added.
bool WriteHttpRequest(TlsChannel& channel, const HttpRequest& request, std::string& error);
bool ReadHttpResponse(TlsChannel& channel, HttpResponse& response, std::string& error);

bool ReadHttpRequest(TlsChannel& channel, HttpRequest& request, std::string& error);
// Content-Length and "Connection: close" are added.
bool WriteHttpResponse(TlsChannel& channel, const HttpResponse& response, std::string& error);

// RFC 4648 base64 of the bytes, for the Authorization header.
std::string Base64Encode(const std::string& bytes);
// False for text that is not base64.
bool Base64Decode(const std::string& text, std::string& bytes);

}  // namespace platform::ontapi
