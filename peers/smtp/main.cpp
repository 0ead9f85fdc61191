// smtp-peer: a small SMTP server that stands in for the customer's mail server
// in tests and the demo. It stores each accepted message as a file.
//
//   smtp-peer --store DIR [--listen ADDR] [--port N] [--tls none|starttls|implicit]
//             [--cert FILE --key FILE] [--user NAME --password-file FILE|-]
//             [--reject ADDRESS]... [--exit-on-stdin-eof] [--silent]
//
// The password is the first line of a file of mode 0600 or, with "-", of
// standard input. --silent accepts connections and never says a word, as a hung server does.
// Prints "PORT <n>" on stdout once it listens (port 0 picks a free one).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "peers/smtp/MailStore.h"
#include "peers/smtp/PeerConfig.h"
#include "peers/smtp/SmtpSession.h"
#include "platform/text/SecretSource.h"

namespace {

using smtppeer::PeerConfig;
using smtppeer::TlsMode;

// The result is the exit status: 2 for a wrong command line, while failures at start-up return 1.
int Usage(const char* why) {
  std::fprintf(stderr,
               "smtp-peer: %s\n"
               "usage: smtp-peer --store DIR [--listen ADDR] [--port N] [--tls none|starttls|implicit]\n"
               "                 [--cert FILE --key FILE] [--user NAME --password-file FILE|-]\n"
               "                 [--reject ADDRESS]... [--exit-on-stdin-eof] [--silent]\n",
               why);
  return 2;
}

// Fills config from the options. On false, error holds the text that main passes to Usage, and
// config may be partly filled.
bool ParseArguments(int argc, char** argv, PeerConfig& config, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so the loop does not
    // read the value as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = option + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string text;
    if (option == "--store") {
      if (!value(config.storeFolder)) return false;
    } else if (option == "--listen") {
      if (!value(config.listenAddress)) return false;
    } else if (option == "--port") {
      if (!value(text)) return false;
      config.port = std::atoi(text.c_str());
    } else if (option == "--tls") {
      if (!value(text)) return false;
      if (text == "none") config.tls = TlsMode::kNone;
      else if (text == "starttls") config.tls = TlsMode::kStartTls;
      else if (text == "implicit") config.tls = TlsMode::kImplicit;
      else {
        error = "unknown --tls mode " + text;
        return false;
      }
    } else if (option == "--cert") {
      if (!value(config.certFile)) return false;
    } else if (option == "--key") {
      if (!value(config.keyFile)) return false;
    } else if (option == "--user") {
      if (!value(config.user)) return false;
    } else if (option == "--password-file") {
      if (!value(text)) return false;
      // The password is read while parsing, so an unreadable file stops the program before it
      // listens.
      const platform::Result read = platform::text::ReadSecret(text, &config.password);
      if (!read) {
        error = read.error();
        return false;
      }
    } else if (option == "--reject") {
      if (!value(text)) return false;
      for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
      config.rejected.insert(text);
    } else if (option == "--exit-on-stdin-eof") {
      config.exitOnStdinEof = true;
    } else if (option == "--silent") {
      config.silent = true;
    } else {
      error = "unknown option " + option;
      return false;
    }
  }
  // Checked after the loop so that the order of the options does not matter.
  if (config.storeFolder.empty()) {
    error = "--store is required";
    return false;
  }
  if (config.tls != TlsMode::kNone && (config.certFile.empty() || config.keyFile.empty())) {
    error = "TLS needs --cert and --key";
    return false;
  }
  return true;
}

// Lets unique_ptr free the context with OpenSSL's own function instead of delete.
struct SslContextDeleter {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

}  // namespace

int main(int argc, char** argv) {
  PeerConfig config;
  std::string error;
  if (!ParseArguments(argc, argv, config, error)) return Usage(error.c_str());
  // SSL_write has no counterpart to the MSG_NOSIGNAL that Channel passes to send. Without this,
  // one client hanging up under TLS could end the whole process.
  std::signal(SIGPIPE, SIG_IGN);

  struct stat st {};
  // Found out now, a missing folder stops the start; later it would show up as a 451 for each
  // message.
  if (::stat(config.storeFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "smtp-peer: store folder %s does not exist\n", config.storeFolder.c_str());
    return 1;
  }

  // Stays empty without TLS. Sessions then get a null context, which they do not touch, because
  // StartTls is not called in that mode.
  std::unique_ptr<SSL_CTX, SslContextDeleter> tls;
  if (config.tls != TlsMode::kNone) {
    tls.reset(SSL_CTX_new(TLS_server_method()));
    if (!tls || SSL_CTX_use_certificate_chain_file(tls.get(), config.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls.get(), config.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      std::fprintf(stderr, "smtp-peer: cannot load the certificate or key\n");
      ERR_print_errors_fp(stderr);
      return 1;
    }
  }

  // Big enough for either family. The address is tried as IPv4 first, then as IPv6; host names are
  // not resolved.
  sockaddr_storage address{};
  socklen_t addressLength;
  int family;
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      inet_pton(AF_INET, config.listenAddress.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = family = AF_INET;
    v4->sin_port = htons(uint16_t(config.port));
    addressLength = sizeof(sockaddr_in);
  } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
             inet_pton(AF_INET6, config.listenAddress.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = family = AF_INET6;
    v6->sin6_port = htons(uint16_t(config.port));
    addressLength = sizeof(sockaddr_in6);
  } else {
    return Usage("--listen needs a numeric address");
  }

  const int listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Allows binding to a fixed port again while connections of an earlier run are still in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), addressLength) != 0 ||
      ::listen(listener, 16) != 0) {
    std::fprintf(stderr, "smtp-peer: cannot listen on %s port %d: %s\n", config.listenAddress.c_str(), config.port,
                 std::strerror(errno));
    return 1;
  }
  // getsockname takes the buffer's size in this variable and returns the real one. The call is
  // what turns port 0 into the number the system picked.
  addressLength = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &addressLength);
  const int port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                           : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  // Printed after listen, so whoever reads the line can connect at once. The flush is needed
  // because stdout is fully buffered when it is a pipe.
  std::printf("PORT %d\n", port);
  std::fflush(stdout);

  if (config.exitOnStdinEof) {
    // The test that started the peer holds the other end; when it goes, so do we.
    std::thread([] {
      char buffer[256];
      // Input is discarded; the loop ends at end of file or on an error. _Exit then stops the
      // process without waiting for sessions or running destructors.
      while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
      }
      std::_Exit(0);
    }).detach();
  }

  // One store for all sessions, which keeps the numbering common to them.
  smtppeer::MailStore store(config.storeFolder);
  for (;;) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      // These concern a signal or one client that left early, not the listener, so accepting goes
      // on.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "smtp-peer: accept failed: %s\n", std::strerror(errno));
      return 1;
    }
    // Branches off before the receive timeout is set, so a silent connection lasts as long as the
    // client keeps it.
    if (config.silent) {
      // Held open without a greeting until the client gives up.
      std::thread([client] {
        char buffer[256];
        while (::read(client, buffer, sizeof buffer) > 0) {
        }
        ::close(client);
      }).detach();
      continue;
    }
    // The limit holds for each receive, not for the session. When it expires the read fails,
    // ReadLine returns false and Run ends.
    timeval timeout{60, 0};  // a silent client does not hold a thread for ever
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // client is copied because the loop's variable is gone by the next round; the others are
    // shared by reference and live as long as main. The session's Channel closes the descriptor.
    std::thread([&config, &tls, &store, client] {
      smtppeer::SmtpSession session(config, tls.get(), store, client);
      session.Run();
    }).detach();
  }
}
