#pragma once
// What the peer was told on its command line.
#include <set>
#include <string>

namespace smtppeer {

enum class TlsMode { kNone, kStartTls, kImplicit };

struct PeerConfig {
  std::string listenAddress = "127.0.0.1";
  int port = 0;  // 0: any free port, printed on stdout
  TlsMode tls = TlsMode::kNone;
  std::string certFile;
  std::string keyFile;
  std::string user;      // empty: no AUTH offered, none needed
  std::string password;
  std::set<std::string> rejected;  // recipients answered with 550, lower case
  std::string storeFolder;
  bool exitOnStdinEof = false;
  bool silent = false;  // accepts connections and never answers (a server that hangs)
};

}  // namespace smtppeer
