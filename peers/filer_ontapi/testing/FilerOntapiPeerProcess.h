#pragma once
// Test support: runs filer-ontapi-peer (from $VARNEL_BIN_DIR) as a child
// process on a free port of 127.0.0.1 and stops it again. Header-only, so
// tests of any folder can use it without linking the peer.
#include <string>
#include <vector>

#include "peers/testing/PeerProcess.h"

namespace filerpeer::testing {

class FilerOntapiPeerProcess {
 public:
  // extraArgs: the program's options after --cert/--key, e.g.
  // {"--password", "pw", "--enabled-policy", "p1"}.
  FilerOntapiPeerProcess(const std::string& certFile, const std::string& keyFile,
                         const std::vector<std::string>& extraArgs) {
    Start(certFile, keyFile, extraArgs);
  }
  ~FilerOntapiPeerProcess() { Stop(); }
  FilerOntapiPeerProcess(const FilerOntapiPeerProcess&) = delete;
  FilerOntapiPeerProcess& operator=(const FilerOntapiPeerProcess&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& error() const { return error_; }

  void Stop() {
    process_.CloseInputAndWait();  // the peer ends at EOF
    port_ = 0;
  }

 private:
  void Start(const std::string& certFile, const std::string& keyFile, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args{"--cert", certFile, "--key",   keyFile, "--listen", "127.0.0.1",
                                  "--port", "0",      "--exit-on-stdin-eof"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    port_ = process_.StartOnPort("filer-ontapi-peer", args);
    if (port_ <= 0) {
      error_ = process_.error();
      Stop();
    }
  }

  peers::testing::PeerProcess process_;
  int port_ = 0;
  std::string error_;
};

}  // namespace filerpeer::testing
