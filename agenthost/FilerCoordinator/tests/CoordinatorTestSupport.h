#pragma once
// Shared fixture of the coordinator tests: a private system root, a filer
// folder under its agent root, and the filer's ONTAPI stand-in running in
// this process with a fresh certificate.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "agenthost/common/testing/ConsoleCapture.h"
#include "peers/filer_ontapi/FilerOntapiPeer.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"

namespace coordtest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Captures what a FILE* receives.
using Console = agenthost::testing::ConsoleCapture;

class CoordinatorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(platform::paths::AgentRoot()) / "filer1";
    fs::create_directories(folder_);
    cert_ = platform::ontapi::testing::MakeTestCertificate(root_.path());
    ASSERT_TRUE(cert_.ok()) << "the openssl program could not make a certificate";
    StartPeer(filerpeer::kDefaultVersionText);
  }

  void StartPeer(const std::string& versionText) {
    peer_.reset();
    filerpeer::FilerOntapiPeerOptions options;
    options.certFile = cert_.certFile;
    options.keyFile = cert_.keyFile;
    options.user = "root";
    options.password = "secret";
    peer_ = std::make_unique<filerpeer::FilerOntapiPeer>(
        options, std::make_shared<filerpeer::OntapiPolicyStore>(versionText));
    ASSERT_TRUE(peer_->Start().ok());
  }

  filerpeer::OntapiPolicyStore& store() { return peer_->store(); }

  std::vector<std::string> Apis() {
    std::vector<std::string> out;
    for (const auto& r : store().Requests()) out.push_back(r.api);
    return out;
  }

  // The message of the coordinator's one-line log, without the time stamp.
  std::string LoggedMessage() {
    const std::string text = ReadFile(folder_ / "ZyrNetappPolicyLog.txt");
    const size_t sep = text.find("  ");
    if (sep == std::string::npos || text.empty() || text.back() != '\n') return "<no log: " + text + ">";
    return text.substr(sep + 2, text.size() - sep - 3);
  }
  bool LogExists() { return fs::exists(folder_ / "ZyrNetappPolicyLog.txt"); }

  platform::paths::TestSysRoot root_;
  fs::path folder_;
  platform::ontapi::testing::TestCertificate cert_;
  std::unique_ptr<filerpeer::FilerOntapiPeer> peer_;
};

}  // namespace coordtest
