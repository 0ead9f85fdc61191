#pragma once
// TLS over a platform::net::TcpSocket. OpenSSL works on memory buffers and
// the socket moves the bytes, so every wait keeps the socket's time-out.
//
// A client context either verifies the peer against the system's trust store
// and the host name, or, given a pinned certificate file, accepts exactly the
// certificates in that file (a filer's own self-signed certificate).
#include <openssl/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/TcpSocket.h"

namespace platform::ontapi {

class TlsContext {
 public:
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  // pinnedCertFile empty: chain and host name verified. Otherwise the PEM
  // file must load and hold at least one certificate.
  static std::unique_ptr<TlsContext> ForClient(const std::string& pinnedCertFile, std::string& error);
  static std::unique_ptr<TlsContext> ForServer(const std::string& certFile, const std::string& keyFile,
                                               std::string& error);

  SSL_CTX* get() const { return ctx_; }
  bool pinned() const { return !pins_.empty(); }
  // True when cert equals one of the pinned certificates.
  bool MatchesPin(X509* cert) const;

 private:
  TlsContext() = default;
  SSL_CTX* ctx_ = nullptr;
  std::vector<X509*> pins_;
};

// A certificate as a person compares it: the PEM text, the SHA-256
// fingerprint as colon-separated hex pairs (what
// `openssl x509 -noout -fingerprint -sha256` prints) and the subject.
struct PeerCertificate {
  std::string pem;
  std::string fingerprint;
  std::string subject;
};
PeerCertificate DescribeCertificate(X509* cert);
// The certificates of a PEM file, described; empty when it holds none.
std::vector<PeerCertificate> ReadCertificates(const std::string& pemFile);

class TlsChannel {
 public:
  // timeout bounds each single wait for the peer.
  TlsChannel(platform::net::TcpSocket socket, std::chrono::milliseconds timeout);
  ~TlsChannel();
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // Client handshake; host is checked against the certificate unless the
  // context pins one.
  bool Connect(const TlsContext& context, const std::string& host);
  bool Accept(const TlsContext& context);

  bool WriteAll(std::string_view data);
  // Bytes read (> 0), 0 at the end of the stream, -1 on error or time-out.
  int Read(char* buffer, size_t size);
  // Sends close_notify; errors are ignored.
  void Shutdown();

  const std::string& ErrorText() const { return error_; }
  // After Connect failed because the peer's certificate did not verify or
  // was not the pinned one: that certificate. Empty otherwise.
  const std::optional<PeerCertificate>& RefusedCertificate() const { return refused_; }

  // OpenSSL's verification callback notes the certificate through this.
  void NotePeerCertificate(X509* cert);

 private:
  bool Setup(const TlsContext& context);
  bool FlushOutput();
  bool FillInput();
  // Runs an SSL call until it completes: > 0 done, 0 clean end, -1 failure.
  template <typename Op>
  int Drive(Op op, const char* what);

  platform::net::TcpSocket socket_;
  std::chrono::milliseconds timeout_;
  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;   // socket -> OpenSSL, owned by ssl_
  BIO* out_ = nullptr;  // OpenSSL -> socket, owned by ssl_
  bool peerClosed_ = false;
  std::string error_;
  X509* seen_ = nullptr;  // the peer's certificate as verification saw it
  std::optional<PeerCertificate> refused_;
};

// OpenSSL's queued error texts, oldest first, joined by "; ".
std::string TakeOpenSslErrors();

}  // namespace platform::ontapi
