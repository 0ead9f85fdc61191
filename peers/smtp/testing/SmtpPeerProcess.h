#pragma once
// Test support: runs smtp-peer (from $VARNEL_BIN_DIR) as a child process on a
// free port of 127.0.0.1 and stops it again; makes a throw-away certificate
// for 127.0.0.1 with the openssl program. Header-only, so tests of any folder
// can use it without linking the peer.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "peers/testing/PeerProcess.h"
#include "platform/ontapi/testing/TestCertificate.h"

namespace smtppeer::testing {

using platform::ontapi::testing::RunQuietly;

using Certificate = platform::ontapi::testing::TestCertificate;

// A self-signed certificate for 127.0.0.1 (subject and IP SAN), valid for a
// day. Empty paths when the openssl program failed.
inline Certificate MakeCertificate(const std::string& folder) {
  return platform::ontapi::testing::MakeTestCertificate(folder);
}

class SmtpPeerProcess {
 public:
  struct Options {
    std::string storeFolder;
    std::string tls = "none";  // none | starttls | implicit
    Certificate certificate;
    std::string user;
    std::string password;
    std::vector<std::string> reject;
    bool silent = false;  // never answers a connection
  };

  explicit SmtpPeerProcess(const Options& options) { Start(options); }
  ~SmtpPeerProcess() { Stop(); }
  SmtpPeerProcess(const SmtpPeerProcess&) = delete;
  SmtpPeerProcess& operator=(const SmtpPeerProcess&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& error() const { return error_; }

  void Stop() {
    process_.Terminate();
    port_ = 0;
  }

  // The stored messages' paths, oldest first.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(store_, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("msg-", 0) == 0) out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  void Start(const Options& options) {
    store_ = options.storeFolder;
    std::vector<std::string> args{"--store", options.storeFolder, "--listen", "127.0.0.1", "--port", "0",
                                  "--tls",   options.tls,         "--exit-on-stdin-eof"};
    if (!options.certificate.certFile.empty()) {
      args.insert(args.end(), {"--cert", options.certificate.certFile, "--key", options.certificate.keyFile});
    }
    std::unique_ptr<peers::testing::PasswordFile> password;
    if (!options.user.empty()) {
      password = std::make_unique<peers::testing::PasswordFile>(options.password);
      args.insert(args.end(), {"--user", options.user, "--password-file", password->path()});
    }
    for (const std::string& r : options.reject) args.insert(args.end(), {"--reject", r});
    if (options.silent) args.push_back("--silent");
    port_ = process_.StartOnPort("smtp-peer", args);
    if (port_ <= 0) {
      error_ = process_.error();
      Stop();
    }
  }

  std::string store_;
  peers::testing::PeerProcess process_;
  int port_ = 0;
  std::string error_;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace smtppeer::testing
