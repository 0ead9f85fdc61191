#pragma once
// A filer agent host in a private system root: the agent root with filer
// folders, the PolicyRemover stand-in copied into the filer's folder and
// scripted through its control folder, and a service manager that records
// what it is asked to do.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agenthost/common/HostServices.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"

namespace uninstalltest {

namespace fs = std::filesystem;

// A missing file reads as an empty string, the same as an empty one, so tests that need the
// difference ask fs::exists.
inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// Keeps one state for each service name, and a name absent from the map is a service that is not
// installed. Stop, start and delete requests are logged in order even when they fail; state
// queries are not logged, so an empty list means that nothing was asked to change.
class RecordingServices : public HostServices {
 public:
  std::map<std::string, int> state;
  std::vector<std::string> calls;

  platform::Result Connect() override { return {}; }
  std::optional<int> QueryState(const std::string& name) override {
    auto it = state.find(name);
    if (it == state.end()) return std::nullopt;
    return it->second;
  }
  platform::Result SendStop(const std::string& name) override {
    calls.push_back("stop " + name);
    if (!state.count(name)) return platform::Result::Fail("missing");
    // The stop takes effect at once, so a caller that polls the state sees no pending phase.
    state[name] = kServiceStopped;
    return {};
  }
  platform::Result Start(const std::string& name) override {
    calls.push_back("start " + name);
    if (!state.count(name)) return platform::Result::Fail("missing");
    state[name] = kServiceRunning;
    return {};
  }
  platform::Result Delete(const std::string& name) override {
    calls.push_back("delete " + name);
    if (!state.erase(name)) return platform::Result::Fail("missing");
    return {};
  }
};

class AgentHostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(platform::paths::AgentRoot());
    filer_ = root_ / "filer1";
    control_ = fs::path(sysroot_.path()) / "remover";
    fs::create_directories(filer_);
    fs::create_directories(control_);
    const char* previous = std::getenv("VARNEL_POLICYREMOVER_PEER");
    // The earlier value is kept so that TearDown can put it back; an empty string stands for a
    // variable to be unset again.
    if (previous != nullptr) previousControl_ = previous;
    ::setenv("VARNEL_POLICYREMOVER_PEER", control_.c_str(), 1);
    services_.state["AuditAgent"] = kServiceRunning;
  }
  void TearDown() override {
    if (previousControl_.empty()) {
      ::unsetenv("VARNEL_POLICYREMOVER_PEER");
    } else {
      ::setenv("VARNEL_POLICYREMOVER_PEER", previousControl_.c_str(), 1);
    }
  }

  // The stored password is scrambled here because ReadInfo unscrambles it; tests then expect
  // "s3cret pw" in clear.
  void WriteInfo(const fs::path& folder, const std::string& user = "CORP\\admin",
                 const std::string& filer = "10.0.0.5") {
    CIniFile ini((folder / "AuditAgentInfo.ini").string(), false, 0600);
    auto* s = ini.GetOrAddSection("filer1");
    s->SetKeyValue("{SERVERNAME} ", filer);
    s->SetKeyValue("{USERNAME} ", user);
    s->SetKeyValue("{PASSWORD} ", ScrambleStoredPassword("s3cret pw"));
    s->SetKeyValue("{POLICYNAME} ", "AuditPolicy");
    ASSERT_TRUE(ini.Save().ok());
  }

  // The agent host as the console's deployment leaves it for `filers`.
  void InstallHost(const std::vector<std::string>& filers) {
    // Each name gets a folder with settings and a flag file beside it. The flag files are what
    // CountFilers sees, so the length of this list selects the branch RemoveFiler takes.
    for (const std::string& name : filers) {
      fs::create_directories(root_ / name);
      WriteInfo(root_ / name);
      Touch(root_ / name / "AuditAgent");
      Touch(root_ / (name + ".net"));
    }
    Touch(root_ / "FilerAgentService");
    Touch(root_ / "GpoSettings");
    Touch(root_ / "LocalSettflag.sys");
  }

  // The scripted stand-in, or the remover the installation ships.
  void InstallRemover() { CopyProgram("policy-remover-peer"); }
  void InstallShippedRemover() { CopyProgram("PolicyRemover"); }
  void CopyProgram(const std::string& program) {
    fs::copy_file(fs::path(std::getenv("VARNEL_BIN_DIR")) / program, filer_ / "PolicyRemover",
                  fs::copy_options::overwrite_existing);
  }

  // The first line is the exit code and the second the log text, so an empty logLine still leaves
  // a blank second line.
  void ScriptRemover(int exitCode, const std::string& logLine) {
    std::ofstream(control_ / "answer.txt") << exitCode << "\n" << logLine << "\n";
  }

  // What the remover was started with: "cwd=...", "argc=...", "arg=..." lines.
  std::vector<std::string> RemoverCalls() {
    // The list also has a "stdin=" line for the input, and it is empty when the remover was never
    // started.
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(control_ / "calls.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Constructed with the fixture and so before SetUp asks for the agent root.
  platform::paths::TestSysRoot sysroot_;
  fs::path root_;
  fs::path filer_;
  fs::path control_;
  std::string previousControl_;
  RecordingServices services_;
};

}  // namespace uninstalltest
