// Stand-in children for the service host tests. What it plays depends on the
// name it is copied under:
//  - "services" in a filer folder: the filer agent. Serves the stop pipe named
//    after its folder; a client gets the 8-byte answer and the agent ends.
//    Files in its folder change that: "IgnoreStop" (never answers),
//    "WaitForPeers" holding N (before answering, waits up to 5 s until N
//    agents of the agent root have been asked, and logs how many it saw).
//  - "FilerCoordinator": logs its run and ends.
//  - "AuditServer": runs until SIGTERM ("IgnoreTerm": ignores it).
// Each logs to "<role>.log" in its current folder.
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/pipe/PipeServer.h"
#include "platform/service/ProcessTable.h"

namespace {

void Log(const std::string& file, const std::string& line) {
  std::ofstream out(file, std::ios::app);
  out << line << "\n";
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string Cwd() {
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

int CountAsked(const std::string& agentRoot) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(agentRoot, ec)) {
    if (e.path().filename().string().rfind("asked-", 0) == 0) ++n;
  }
  return n;
}

int FilerAgent(const std::string& self) {
  const std::filesystem::path folder = std::filesystem::path(self).parent_path();
  const std::string name = folder.filename().string();
  const std::string agentRoot = folder.parent_path().string();
  Log("agent.log", "start " + std::to_string(::getpid()) + " cwd=" + Cwd());
  platform::pipe::PipeServer server;
  if (!server.Listen(name)) {
    Log("agent.log", "no pipe");
    return 1;
  }
  Log("agent.log", "listening");
  for (;;) {
    std::optional<platform::pipe::PipeConnection> conn = server.Accept(platform::pipe::kWaitForever);
    if (!conn) continue;
    if (Exists((folder / "IgnoreStop").string())) {
      Log("agent.log", "stop ignored");
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::ofstream(agentRoot + "/asked-" + name).close();
    std::string line = "stop";
    std::ifstream peers((folder / "WaitForPeers").string());
    int wanted = 0;
    if (peers >> wanted) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (CountAsked(agentRoot) < wanted && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      line += " peers=" + std::to_string(CountAsked(agentRoot));
    }
    Log("agent.log", line);
    conn->WriteMessage(std::string("F\0I\0N\0I\0", 8), std::chrono::seconds(5));
    return 0;
  }
}

std::atomic<bool> gTerm{false};

int CentralServer() {
  if (Exists("IgnoreTerm")) {
    std::signal(SIGTERM, SIG_IGN);
  } else {
    std::signal(SIGTERM, [](int) { gTerm.store(true); });
  }
  Log("server.log", "start " + std::to_string(::getpid()) + " cwd=" + Cwd());
  while (!gTerm.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Log("server.log", "term");
  return 0;
}

}  // namespace

int main(int, char** argv) {
  const std::string self = platform::service::OwnProgramPath();
  const std::string role = std::filesystem::path(self).filename().string();
  if (role == "services") return FilerAgent(self);
  if (role == "AuditServer") return CentralServer();
  if (role == "FilerCoordinator") {
    Log("coordinator.log", std::string("run argv0=") + argv[0] + " cwd=" + Cwd());
    return 0;
  }
  return 2;
}
