#pragma once
// Test support: runs modem-peer (from $VARNEL_BIN_DIR) as a child process with
// its terminal linked at a given path, and reads what it received.
// Header-only, so tests of any folder can use it without linking the peer.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peers/testing/PeerProcess.h"

namespace modempeer::testing {

class ModemPeerProcess {
 public:
  struct Options {
    std::string link;         // where the terminal is linked (e.g. <root>/dev/COM3)
    std::string storeFolder;  // must exist
    std::vector<std::string> reject;
    bool refuseAll = false;
  };

  explicit ModemPeerProcess(const Options& options) { Start(options); }
  ~ModemPeerProcess() { Stop(); }
  ModemPeerProcess(const ModemPeerProcess&) = delete;
  ModemPeerProcess& operator=(const ModemPeerProcess&) = delete;

  bool running() const { return running_; }
  const std::string& error() const { return error_; }

  void Stop() {
    process_.Terminate();
    running_ = false;
  }

  // The command lines received, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    std::ifstream in(store_ + "/commands.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  struct Message {
    std::string number;
    std::string text;
    std::string coding = "text";  // or how the PDU carried it: "GSM7", "8BIT", "UCS2"
    int parts = 1;
  };
  // The messages sent, oldest first.
  std::vector<Message> Messages() const {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(store_, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("sms-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt") {
        files.push_back(entry.path().string());
      }
    }
    std::sort(files.begin(), files.end());
    std::vector<Message> out;
    for (const std::string& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      const std::string content = s.str();
      const size_t blank = content.find("\n\n");
      if (content.rfind("To: ", 0) != 0 || blank == std::string::npos) continue;
      Message m;
      m.text = content.substr(blank + 2);
      std::istringstream head(content.substr(0, blank));
      for (std::string line; std::getline(head, line);) {
        if (line.rfind("To: ", 0) == 0) m.number = line.substr(4);
        if (line.rfind("Coding: ", 0) == 0) m.coding = line.substr(8);
        if (line.rfind("Parts: ", 0) == 0) m.parts = std::atoi(line.c_str() + 7);
      }
      out.push_back(m);
    }
    return out;
  }

 private:
  void Start(const Options& options) {
    store_ = options.storeFolder;
    std::vector<std::string> args{"--link", options.link, "--store", options.storeFolder, "--exit-on-stdin-eof"};
    for (const std::string& r : options.reject) args.insert(args.end(), {"--reject", r});
    if (options.refuseAll) args.push_back("--refuse-all");
    if (!process_.Start("modem-peer", args)) {
      error_ = process_.error();
      return;
    }
    // "READY <terminal>\n"
    if (process_.firstLine().rfind("READY ", 0) != 0) {
      error_ = "modem-peer did not get ready (stdout: \"" + process_.firstLine() + "\")";
      Stop();
      return;
    }
    running_ = true;
  }

  std::string store_;
  peers::testing::PeerProcess process_;
  bool running_ = false;
  std::string error_;
};

}  // namespace modempeer::testing
