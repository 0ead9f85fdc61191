/*
 * Carries TLS handshakes, reads and writes, and describes certificates for people to compare. A
 * TlsContext holds the trust settings; Connect or Accept must run first on a channel, because
 * Setup creates the SSL object that WriteAll and Read use. Those four pass their OpenSSL call to
 * Drive, which repeats it, sending what gathers in out_ and feeding in_ from the socket until the
 * call completes or fails. Failures leave a text in error_, and a certificate that Connect turned
 * down is kept in refused_.
 */
#include "platform/ontapi/TlsChannel.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <arpa/inet.h>

#include <cstdio>

namespace platform::ontapi {
namespace {

// Decides by parsing alone, with no name lookup. The 16 bytes of buf hold an IPv6 address, the
// larger of the two forms.
bool IsIpLiteral(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Keeps the leaf certificate that the chain check looks at, so a refused one
// can be shown; the verdict stays OpenSSL's.
int NoteLeaf(int ok, X509_STORE_CTX* store) {
  // OpenSSL keeps the SSL object in the store context under this index, and Setup put the channel
  // in its app data, which is how a plain callback reaches the channel.
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (ssl != nullptr) {
    if (auto* channel = static_cast<TlsChannel*>(SSL_get_app_data(ssl))) {
      // This is the certificate being verified, not the chain member the current call is about.
      // The pointer is borrowed, so NotePeerCertificate takes a reference of its own.
      channel->NotePeerCertificate(X509_STORE_CTX_get0_cert(store));
    }
  }
  return ok;
}

}  // namespace

// The three fields are filled independently: one that OpenSSL cannot produce stays empty while the
// others are still set. A null certificate gives all three empty.
PeerCertificate DescribeCertificate(X509* cert) {
  PeerCertificate out;
  if (cert == nullptr) return out;
  if (BIO* bio = BIO_new(BIO_s_mem())) {
    if (PEM_write_bio_X509(bio, cert) == 1) {
      char* data = nullptr;
      // data points into the BIO's own memory, so the text has to be copied out before BIO_free.
      const long size = BIO_get_mem_data(bio, &data);
      if (size > 0) out.pem.assign(data, static_cast<size_t>(size));
    }
    BIO_free(bio);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(cert, EVP_sha256(), digest, &length) == 1) {
    static const char kHex[] = "0123456789ABCDEF";
    // Each byte gives two hex digits, high half first: 0xA7 becomes "A7". The 32 bytes of a
    // SHA-256 digest make 64 digits and 31 colons, 95 characters.
    for (unsigned int i = 0; i < length; ++i) {
      if (i > 0) out.fingerprint += ':';
      out.fingerprint += kHex[digest[i] >> 4];
      out.fingerprint += kHex[digest[i] & 0xF];
    }
  }
  if (BIO* bio = BIO_new(BIO_s_mem())) {
    // Without the ESC_MSB flag, characters outside ASCII stay UTF-8 instead of turning into
    // backslash escapes. Line separators and direction controls therefore come through as they
    // are, and code that displays the subject has to escape them.
    if (X509_NAME_print_ex(bio, X509_get_subject_name(cert), 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) >= 0) {
      char* data = nullptr;
      const long size = BIO_get_mem_data(bio, &data);
      if (size > 0) out.subject.assign(data, static_cast<size_t>(size));
    }
    BIO_free(bio);
  }
  return out;
}

// A file that cannot be opened gives the same empty result as one without certificates. Reading
// stops at the first block that fails to parse, keeping those before it.
std::vector<PeerCertificate> ReadCertificates(const std::string& pemFile) {
  std::vector<PeerCertificate> out;
  std::FILE* file = std::fopen(pemFile.c_str(), "r");
  if (file == nullptr) return out;
  while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
    out.push_back(DescribeCertificate(cert));
    X509_free(cert);
  }
  std::fclose(file);
  // The read that ends the loop leaves an error queued, which would otherwise turn up in a later,
  // unrelated message.
  ERR_clear_error();
  return out;
}

// Verification may call back several times for one chain, and the first certificate noted is kept.
// The added reference keeps it valid after the handshake; the destructor releases it.
void TlsChannel::NotePeerCertificate(X509* cert) {
  if (seen_ != nullptr || cert == nullptr) return;
  if (X509_up_ref(cert) == 1) seen_ = cert;
}

// Reading empties the calling thread's queue, so a second call in a row returns an empty string.
std::string TakeOpenSslErrors() {
  std::string out;
  unsigned long code;
  while ((code = ERR_get_error()) != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    if (!out.empty()) out += "; ";
    out += text;
  }
  return out;
}

TlsContext::~TlsContext() {
  for (X509* pin : pins_) X509_free(pin);
  SSL_CTX_free(ctx_);
}

std::unique_ptr<TlsContext> TlsContext::ForClient(const std::string& pinnedCertFile, std::string& error) {
  // The constructor is private, which rules out make_unique. From here on, each early return frees
  // ctx_ and the pins through the destructor.
  std::unique_ptr<TlsContext> context(new TlsContext());
  context->ctx_ = SSL_CTX_new(TLS_client_method());
  if (context->ctx_ == nullptr) {
    error = "TLS set-up failed: " + TakeOpenSslErrors();
    return nullptr;
  }
  if (pinnedCertFile.empty()) {
    SSL_CTX_set_verify(context->ctx_, SSL_VERIFY_PEER, NoteLeaf);
    if (SSL_CTX_set_default_verify_paths(context->ctx_) != 1) {
      error = "TLS set-up failed: cannot load the trusted certificates: " + TakeOpenSslErrors();
      return nullptr;
    }
    return context;
  }
  // The pinned certificate replaces chain verification: the handshake takes
  // any certificate and Connect compares it with the pins afterwards.
  SSL_CTX_set_verify(context->ctx_, SSL_VERIFY_NONE, nullptr);
  std::FILE* file = std::fopen(pinnedCertFile.c_str(), "r");
  if (file == nullptr) {
    error = "Cannot open the pinned certificate " + pinnedCertFile;
    return nullptr;
  }
  while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) context->pins_.push_back(cert);
  std::fclose(file);
  ERR_clear_error();  // the read that ends the loop leaves "no start line"
  // pinned() is true only with at least one pin. With verification already off, an empty list
  // would make Connect skip the comparison and accept any certificate.
  if (context->pins_.empty()) {
    error = "No certificate in " + pinnedCertFile;
    return nullptr;
  }
  return context;
}

std::unique_ptr<TlsContext> TlsContext::ForServer(const std::string& certFile, const std::string& keyFile,
                                                  std::string& error) {
  std::unique_ptr<TlsContext> context(new TlsContext());
  context->ctx_ = SSL_CTX_new(TLS_server_method());
  // The order matters: the last check compares the key with the certificate loaded before it.
  if (context->ctx_ == nullptr ||
      SSL_CTX_use_certificate_chain_file(context->ctx_, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context->ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context->ctx_) != 1) {
    error = "Cannot load the certificate or key: " + TakeOpenSslErrors();
    return nullptr;
  }
  return context;
}

// One matching pin is enough. The whole certificate is compared, so a renewed one with the same
// subject does not match.
bool TlsContext::MatchesPin(X509* cert) const {
  if (cert == nullptr) return false;
  for (X509* pin : pins_) {
    if (X509_cmp(pin, cert) == 0) return true;
  }
  return false;
}

TlsChannel::TlsChannel(platform::net::TcpSocket socket, std::chrono::milliseconds timeout)
    : socket_(std::move(socket)), timeout_(timeout) {}

// SSL_free also releases in_ and out_, which SSL_set_bio handed over. Both calls accept null, as
// when no handshake was started.
TlsChannel::~TlsChannel() {
  SSL_free(ssl_);
  X509_free(seen_);
}

bool TlsChannel::Setup(const TlsContext& context) {
  ERR_clear_error();
  ssl_ = SSL_new(context.get());
  in_ = BIO_new(BIO_s_mem());
  out_ = BIO_new(BIO_s_mem());
  if (ssl_ == nullptr || in_ == nullptr || out_ == nullptr) {
    // ssl_ does not own the buffers yet, so they are freed here; ssl_ itself is left to the
    // destructor.
    BIO_free(in_);
    BIO_free(out_);
    in_ = out_ = nullptr;
    error_ = "TLS set-up failed: " + TakeOpenSslErrors();
    return false;
  }
  // An empty input buffer means "wait for the socket", not end of stream.
  BIO_set_mem_eof_return(in_, -1);
  SSL_set_bio(ssl_, in_, out_);
  // NoteLeaf reads this pointer back during the handshake. It stays valid because a channel can be
  // neither copied nor moved.
  SSL_set_app_data(ssl_, this);
  return true;
}

bool TlsChannel::FlushOutput() {
  char buffer[16384];
  int n;
  while ((n = BIO_read(out_, buffer, sizeof buffer)) > 0) {
    if (!socket_.SendAll(buffer, static_cast<size_t>(n), timeout_)) {
      error_ = "Send failed: " + socket_.ErrorText();
      return false;
    }
  }
  return true;
}

// False has two meanings: after an error error_ is set, after an orderly close only peerClosed_
// is, and Drive tells them apart.
bool TlsChannel::FillInput() {
  char buffer[16384];
  const int n = socket_.Recv(buffer, sizeof buffer, timeout_);
  if (n < 0) {
    error_ = "Receive failed: " + socket_.ErrorText();
    return false;
  }
  if (n == 0) {
    peerClosed_ = true;
    return false;
  }
  BIO_write(in_, buffer, n);
  return true;
}

// op must be repeatable with the same arguments, since it runs again after every wait. The
// time-out applies to each wait, so a whole operation can last longer.
template <typename Op>
int TlsChannel::Drive(Op op, const char* what) {
  for (;;) {
    // SSL_get_error also looks at the thread's error queue, where a leftover entry would make a
    // plain "want read" look like a failure.
    ERR_clear_error();
    const int rc = op();
    const int status = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, rc);
    // Output goes out before the status is acted on: the peer answers only after it has our
    // handshake messages, and after a failure it still gets the alert.
    if (!FlushOutput()) return -1;
    switch (status) {
      case SSL_ERROR_NONE:
        return rc;
      case SSL_ERROR_WANT_READ:
        if (FillInput()) continue;
        if (peerClosed_) {
          error_ = std::string(what) + ": the peer closed the connection";
          return -1;
        }
        return -1;
      case SSL_ERROR_WANT_WRITE:
        continue;
      case SSL_ERROR_ZERO_RETURN:
        return 0;
      default: {
        std::string detail = TakeOpenSslErrors();
        if (detail.empty()) detail = "error " + std::to_string(status);
        error_ = std::string(what) + " failed: " + detail;
        return -1;
      }
    }
  }
}

bool TlsChannel::Connect(const TlsContext& context, const std::string& host) {
  if (!Setup(context)) return false;
  SSL_set_connect_state(ssl_);
  // An address is checked against the certificate's IP entries, a name against its host names. The
  // server name extension is sent for names only, as it does not allow addresses; with a pin it
  // still helps the server choose its certificate.
  if (!context.pinned()) {
    if (IsIpLiteral(host)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
    } else {
      SSL_set1_host(ssl_, host.c_str());
      SSL_set_tlsext_host_name(ssl_, host.c_str());
    }
  } else if (!IsIpLiteral(host)) {
    SSL_set_tlsext_host_name(ssl_, host.c_str());
  }
  if (Drive([this] { return SSL_do_handshake(ssl_); }, "TLS handshake") <= 0) {
    // A verification error replaces Drive's general text. If the handshake failed for another
    // reason, the result is X509_V_OK and Drive's text stays.
    const long verify = SSL_get_verify_result(ssl_);
    if (verify != X509_V_OK) {
      error_ = std::string("Certificate verification failed: ") + X509_verify_cert_error_string(verify);
      if (seen_ != nullptr) {
        refused_ = DescribeCertificate(seen_);
        error_ += " (SHA-256 fingerprint " + refused_->fingerprint + ")";
      }
    }
    return false;
  }
  if (context.pinned()) {
    // This call returns a reference of our own, so the certificate is described first and then
    // freed on both paths. A peer without a certificate counts as no match.
    X509* cert = SSL_get1_peer_certificate(ssl_);
    const bool match = context.MatchesPin(cert);
    if (!match && cert != nullptr) refused_ = DescribeCertificate(cert);
    X509_free(cert);
    if (!match) {
      error_ = "The peer's certificate is not the pinned one";
      if (refused_) error_ += " (SHA-256 fingerprint " + refused_->fingerprint + ")";
      return false;
    }
  }
  return true;
}

bool TlsChannel::Accept(const TlsContext& context) {
  if (!Setup(context)) return false;
  SSL_set_accept_state(ssl_);
  return Drive([this] { return SSL_do_handshake(ssl_); }, "TLS handshake") > 0;
}

bool TlsChannel::WriteAll(std::string_view data) {
  while (!data.empty()) {
    // SSL_write takes an int length, so large data goes in pieces of at most 2^30 bytes:
    // 2,500,000,000 bytes go as 1,073,741,824 twice and then 352,516,352.
    const int chunk = data.size() > (1u << 30) ? (1 << 30) : static_cast<int>(data.size());
    const int n = Drive([&] { return SSL_write(ssl_, data.data(), chunk); }, "TLS write");
    if (n <= 0) {
      if (n == 0) error_ = "TLS write: the peer closed the connection";
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int TlsChannel::Read(char* buffer, size_t size) {
  const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
  const int n = Drive([&] { return SSL_read(ssl_, buffer, chunk); }, "TLS read");
  // A peer that closes the socket without close_notify ends the stream too;
  // the HTTP layer checks that the message it expected is complete.
  if (n < 0 && peerClosed_) return 0;
  return n;
}

// Sends our close_notify without waiting for the peer's. ssl_ is null when no handshake was
// started.
void TlsChannel::Shutdown() {
  if (ssl_ == nullptr) return;
  ERR_clear_error();
  SSL_shutdown(ssl_);
  FlushOutput();
  ERR_clear_error();
}

}  // namespace platform::ontapi
