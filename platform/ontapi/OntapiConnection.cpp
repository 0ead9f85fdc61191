/*
 * Carries out one ONTAPI call per Invoke: start the libraries, make the TLS context, connect,
 * shake hands, POST the request XML, read the response and parse it. The order is fixed because
 * each step uses the result of the one before. A step that fails leaves its text in error_ and
 * ends the call without a reply. Socket and channel live for one call; the TLS context is kept for
 * the next.
 */
#include "platform/ontapi/OntapiConnection.h"

#include <libxml/parser.h>
#include <openssl/ssl.h>

#include <mutex>

#include "platform/net/TcpSocket.h"
#include "platform/ontapi/HttpExchange.h"
#include "platform/ontapi/TlsChannel.h"

namespace platform::ontapi {
namespace {

// libxml2 reports through a global handler; callers see our error texts.
void SilentXmlErrors(void*, const char*, ...) {}

// A colon marks an IPv6 address, which needs brackets to keep it apart from the port: "::1" with
// 8443 gives "[::1]:8443", while "filer" with 443 stays "filer".
std::string HostHeader(const std::string& host, uint16_t port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  std::string out = ipv6 ? "[" + host + "]" : host;
  if (port != kDefaultPort) out += ":" + std::to_string(port);
  return out;
}

}  // namespace

bool OntapiStartup(std::string& error) {
  static std::once_flag once;
  static bool ok = false;
  static std::string startError;
  // Concurrent callers wait here until the first has finished, so ok and startError are complete
  // when read below. A failed start is remembered and not tried again.
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, SilentXmlErrors);
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1) {
      startError = "cannot initialise OpenSSL: " + TakeOpenSslErrors();
      return;
    }
    ok = true;
  });
  if (!ok) error = startError;
  return ok;
}

OntapiConnection::OntapiConnection(OntapiConnectionOptions options) : options_(std::move(options)) {}

OntapiConnection::~OntapiConnection() = default;

std::optional<OntapiReply> OntapiConnection::Invoke(const OntapiRequest& request) {
  // Cleared first, so that LastError and RefusedCertificate speak only of this call.
  error_.clear();
  refused_.reset();
  std::string startError;
  if (!OntapiStartup(startError)) {
    error_ = startError;
    return std::nullopt;
  }
  // Later calls reuse the context. When it cannot be made, the pointer stays null and the next
  // Invoke tries again.
  if (!context_) {
    context_ = TlsContext::ForClient(options_.pinnedCertFile, error_);
    if (!context_) return std::nullopt;
  }

  platform::net::TcpSocket socket =
      platform::net::TcpSocket::Connect(options_.host, options_.port, options_.connectTimeout);
  if (!socket.IsOpen()) {
    error_ = "Cannot connect to " + options_.host + ":" + std::to_string(options_.port) + ": " + socket.ErrorText();
    return std::nullopt;
  }
  TlsChannel channel(std::move(socket), options_.readTimeout);
  if (!channel.Connect(*context_, options_.host)) {
    error_ = channel.ErrorText();
    // Taken over now, because the channel ends with this call.
    refused_ = channel.RefusedCertificate();
    return std::nullopt;
  }

  HttpRequest http;
  http.method = "POST";
  http.target = kServletPath;
  http.headers = {
      {"Host", HostHeader(options_.host, options_.port)},
      {"Authorization", "Basic " + Base64Encode(options_.user + ":" + options_.password)},
      {"Content-Type", "text/xml; charset=\"UTF-8\""},
  };
  http.body = BuildRequestXml(request, options_.majorVersion, options_.minorVersion);
  HttpResponse response;
  if (!WriteHttpRequest(channel, http, error_) || !ReadHttpResponse(channel, response, error_)) {
    return std::nullopt;
  }
  channel.Shutdown();

  OntapiReply reply;
  // The body of such an answer is not parsed. A 401 gives a failed reply with the reason
  // "Unauthorized", or "HTTP 401" when the status line has no phrase.
  if (response.status != 200) {
    reply.passed = false;
    reply.reason = response.reasonPhrase.empty() ? "HTTP " + std::to_string(response.status)
                                                  : response.reasonPhrase;
    return reply;
  }
  if (!ParseReplyXml(response.body, reply, error_)) return std::nullopt;
  return reply;
}

}  // namespace platform::ontapi
