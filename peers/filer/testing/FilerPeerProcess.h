#pragma once
// Test support: runs filer-peer (from $VARNEL_BIN_DIR) as a child process on
// a free port of 127.0.0.1 (or another loopback address) with a script,
// reads its journal, and stops it.
// Header-only, so the tests of any folder can use it without linking the peer.
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peers/testing/PeerProcess.h"

namespace filerpeer::testing {

class FilerPeerProcess {
 public:
  struct Options {
    std::string scriptPath;   // may be empty
    std::string journalPath;  // required
    std::string name = "FAS01";
    long rate = 0;
    long count = 0;
    // The filer's address: a second filer takes another loopback address.
    std::string listen = "127.0.0.1";
  };

  explicit FilerPeerProcess(const Options& options) : journal_(options.journalPath) { Start(options); }
  ~FilerPeerProcess() { Stop(); }
  FilerPeerProcess(const FilerPeerProcess&) = delete;
  FilerPeerProcess& operator=(const FilerPeerProcess&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& error() const { return error_; }

  // Closes the peer's standard input, which ends it, and waits (killing a
  // peer that hangs after 5 s). The exit code, or -1.
  int Stop() {
    port_ = 0;
    // A peer that ran its script to "exit" has ended by itself already.
    return process_.CloseInputAndWait(std::chrono::seconds(5));
  }

  std::vector<std::string> JournalLines() const {
    std::ifstream in(journal_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Lines that start with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : JournalLines()) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

  // Waits until at least `count` journal lines start with `prefix`.
  bool WaitFor(const std::string& prefix, size_t count = 1,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Lines(prefix).size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  void Start(const Options& options) {
    std::vector<std::string> args{"--name",    options.name,        "--listen", options.listen, "--port", "0",
                                  "--journal", options.journalPath, "--exit-on-stdin-eof"};
    if (!options.scriptPath.empty()) args.insert(args.end(), {"--script", options.scriptPath});
    if (options.rate > 0) {
      args.insert(args.end(), {"--rate", std::to_string(options.rate), "--count", std::to_string(options.count)});
    }
    port_ = process_.StartOnPort("filer-peer", args);
    if (port_ <= 0) {
      error_ = process_.error();
      Stop();
    }
  }

  std::string journal_;
  peers::testing::PeerProcess process_;
  int port_ = 0;
  std::string error_;
};

}  // namespace filerpeer::testing
