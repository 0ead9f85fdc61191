#pragma once
// Test support: runs filer-ontapi-peer (from $VARNEL_BIN_DIR) as a child
// process on a free port of 127.0.0.1 and stops it again. Header-only, so
// tests of any folder can use it without linking the peer.
#include <memory>
#include <string>
#include <vector>

#include "peers/testing/PeerProcess.h"

namespace filerpeer::testing {

class FilerOntapiPeerProcess {
 public:
  // extraArgs: the program's options after --cert/--key, e.g.
  // {"--password", "pw", "--enabled-policy", "p1"}; "--password" is this
  // helper's: the peer takes its password from a file of mode 0600, which
  // the helper writes and removes once the peer has started.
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
    std::unique_ptr<peers::testing::PasswordFile> password;
    for (size_t i = 0; i < extraArgs.size(); ++i) {
      if (extraArgs[i] == "--password" && i + 1 < extraArgs.size()) {
        password = std::make_unique<peers::testing::PasswordFile>(extraArgs[++i]);
        args.insert(args.end(), {"--password-file", password->path()});
      } else {
        args.push_back(extraArgs[i]);
      }
    }
    // The peer has read the file once it reports its port.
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
