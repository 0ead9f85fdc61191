#pragma once
// A client of one filer's ONTAPI interface: XML requests over HTTPS with
// basic authentication, one TLS connection per call.
//
// Invoke distinguishes two failures the callers treat differently:
//  - no reply (nullopt): the filer could not be reached, TLS failed (also a
//    certificate that does not verify or match the pin), or the answer was not
//    an ONTAPI document. LastError() says why.
//  - a failed reply: the filer refused the call, or answered with an HTTP
//    error (401 for a wrong password), whose status text becomes the reason.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ontapi/OntapiXml.h"
#include "platform/ontapi/TlsChannel.h"

namespace platform::ontapi {

inline constexpr uint16_t kDefaultPort = 443;
inline constexpr const char* kServletPath = "/servlets/netapp.servlets.admin.XMLrequest_filer";

struct OntapiConnectionOptions {
  std::string host;  // name or address of the filer
  uint16_t port = kDefaultPort;
  std::string user;
  std::string password;
  int majorVersion = 1;
  int minorVersion = 3;
  std::chrono::milliseconds connectTimeout{20000};
  std::chrono::milliseconds readTimeout{60000};
  // When not empty, the filer's certificate must be one of the certificates
  // in this PEM file; otherwise it is verified against the system's trust
  // store and the host name.
  std::string pinnedCertFile;
};

// Process-wide start-up of the XML and TLS libraries; later calls return the
// first outcome. False with `error` set when they cannot start.
bool OntapiStartup(std::string& error);

class OntapiConnection {
 public:
  explicit OntapiConnection(OntapiConnectionOptions options);
  ~OntapiConnection();
  OntapiConnection(const OntapiConnection&) = delete;
  OntapiConnection& operator=(const OntapiConnection&) = delete;

  std::optional<OntapiReply> Invoke(const OntapiRequest& request);

  // Why the last Invoke gave no reply.
  const std::string& LastError() const { return error_; }
  // The filer's certificate when the last Invoke failed because it did not
  // verify (or was not the pinned one); empty for every other failure.
  const std::optional<PeerCertificate>& RefusedCertificate() const { return refused_; }

 private:
  OntapiConnectionOptions options_;
  std::unique_ptr<TlsContext> context_;  // made on first use
  std::string error_;
  std::optional<PeerCertificate> refused_;
};

}  // namespace platform::ontapi
