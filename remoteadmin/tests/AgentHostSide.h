#pragma once
// The two ways the remote-administration tests reach an agent host: this
// machine (LocalHost, whose system root is the test's own) and the test sshd
// (SSH to 127.0.0.2, whose system root is a far root of its own, served by
// its own ServiceSupervisor). Either way the host's files lie on this
// machine, so a test checks them by path.
//
// Construct it after the test's TestSysRoot (that root is the console's).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/paths/Paths.h"
#include "platform/ssh/testing/SshdFixture.h"
#include "remoteadmin/RemoteHost.h"

#include "platform/paths/TestSysRoot.h"

namespace remoteadmintest {

enum class HostSide { kLocal, kSsh };

using platform::paths::ScopedEnv;

inline std::string HostSideName(const ::testing::TestParamInfo<HostSide>& info) {
  return info.param == HostSide::kLocal ? "LocalHost" : "OverSsh";
}

class AgentHostSide {
 public:
  explicit AgentHostSide(HostSide side, platform::ssh::testing::SshdOptions options = {}) : side_(side) {
    if (side == HostSide::kLocal) {
      host_ = "localhost";
      root_ = platform::paths::SystemRoot();
      return;
    }
    sshd_ = std::make_unique<platform::ssh::testing::SshdFixture>(options);
    if (!sshd_->ok()) {
      error_ = sshd_->error();
      return;
    }
    host_ = sshd_->address();
    root_ = sshd_->farRoot();
    const platform::Result registered = sshd_->RegisterRemoteHost(host_);
    if (!registered) error_ = registered.error();
  }

  // Empty when the host can be used.
  const std::string& error() const { return error_; }
  // Only a machine without an SSH server skips; any other failure of the
  // fixture is a failure.
  bool ShouldSkip() const { return error_.find("sshd is not installed") != std::string::npos; }

  HostSide side() const { return side_; }
  bool IsSsh() const { return side_ == HostSide::kSsh; }
  // The name to open the host by.
  const std::string& host() const { return host_; }
  // The host's system root as this process reads it.
  const std::string& root() const { return root_; }
  std::string Agent(const std::string& relative) const {
    return platform::paths::Join(platform::paths::Join(root_, "QvrAgent"), relative);
  }
  std::unique_ptr<IRemoteHost> Open(const RemoteHostTimings& timings = {}) const {
    return OpenRemoteHost(host_, timings);
  }
  platform::ssh::testing::SshdFixture* sshd() const { return sshd_.get(); }

 private:
  HostSide side_;
  std::string host_;
  std::string root_;
  std::string error_;
  std::unique_ptr<platform::ssh::testing::SshdFixture> sshd_;
};

}  // namespace remoteadmintest

// In SetUp: skips when the machine has no SSH server, fails on any other
// fixture error.
#define VARNEL_REQUIRE_HOST_SIDE(side)                                   \
  do {                                                                   \
    if ((side).ShouldSkip()) GTEST_SKIP() << (side).error();             \
    ASSERT_EQ((side).error(), "") << "the agent host cannot be reached"; \
  } while (0)
