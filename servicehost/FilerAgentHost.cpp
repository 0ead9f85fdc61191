#include "servicehost/FilerAgentHost.h"

#include <fcntl.h>

#include <filesystem>

#include "platform/text/FileIo.h"
#include "platform/text/Int32File.h"
#include "servicehost/ChildStart.h"

FilerAgentHost::FilerAgentHost(std::string agentRoot, ServiceHostTimings timings)
    : agentRoot_(std::move(agentRoot)), timings_(timings) {}

FilerAgentHost::~FilerAgentHost() { StopService(); }

void FilerAgentHost::ServiceStart() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMu_);
  StartMonitor();
}

void FilerAgentHost::StopService() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMu_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    ended_ = true;
  }
  StopAll();
}

void FilerAgentHost::RestartChildren() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMu_);
  StopAll();
  StartMonitor();
}

void FilerAgentHost::StartMonitor() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (ended_) return;
    stop_ = false;
  }
  monitor_ = std::thread([this] { Monitor(); });
}

void FilerAgentHost::StopAll() {
  std::map<std::string, Agent> agents;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
    agents.swap(children_);
  }
  wake_.notify_all();
  std::vector<std::thread> handshakes;
  for (auto& [path, agent] : agents) {
    Agent* a = &agent;
    handshakes.emplace_back([this, a] { StopHandshake(a->pipeName, a->process, timings_); });
  }
  for (std::thread& t : handshakes) t.join();
  if (monitor_.joinable()) monitor_.join();
}

std::map<std::string, pid_t> FilerAgentHost::RunningAgents() {
  std::map<std::string, pid_t> out;
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [path, agent] : children_) {
    if (agent.process.IsRunning()) out[path] = agent.process.Pid();
  }
  return out;
}

bool FilerAgentHost::Pause(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> lock(mu_);
  return !wake_.wait_for(lock, period, [this] { return stop_; });
}

void FilerAgentHost::Monitor() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stop_) return;
    }
    Pass();
    if (!Pause(timings_.flagScanPause)) return;
  }
}

void FilerAgentHost::Pass() {
  for (const std::string& name : ListFlagFiles(agentRoot_)) {
    {
      // A stop ends the pass: nothing may be started or run behind it.
      std::lock_guard<std::mutex> lock(mu_);
      if (stop_) return;
    }
    std::optional<FlagFileTarget> target = TargetOfFlagFile(agentRoot_, name);
    if (!target) continue;
    const int32_t value = platform::text::ReadInt32File(target->flagPath).value_or(0);
    if (value == 1) {
      KeepRunning(*target);
      continue;
    }
    StopAgent(*target);
    std::error_code ec;
    if (value == 10 && !std::filesystem::exists(target->markerPath, ec)) RunCoordinator(*target);
  }
}

void FilerAgentHost::KeepRunning(const FlagFileTarget& target) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stop_) return;
    auto it = children_.find(target.agentPath);
    if (it != children_.end()) {
      if (it->second.process.IsRunning()) return;
      children_.erase(it);  // ended by itself: reaped, started again below
    }
    Agent agent;
    if (!StartChild(target.agentPath, agent.process)) return;  // tried again on the next pass
    agent.pipeName = target.folderName;
    // Recorded at once, so a stop that comes during the pause below finds it.
    children_.emplace(target.agentPath, std::move(agent));
  }
  Pause(timings_.childStartPause);
}

void FilerAgentHost::StopAgent(const FlagFileTarget& target) {
  Agent agent;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = children_.find(target.agentPath);
    if (it == children_.end()) return;
    agent = std::move(it->second);
    children_.erase(it);
  }
  if (agent.process.IsRunning()) StopHandshake(agent.pipeName, agent.process, timings_);
}

void FilerAgentHost::RunCoordinator(const FlagFileTarget& target) {
  // A service stopping meanwhile skips the run; without the marker it comes
  // on the next start.
  if (!Pause(timings_.coordinatorDelay)) return;
  platform::service::ChildProcess coordinator;
  if (StartChild(target.coordinatorPath, coordinator)) coordinator.WaitForExit(std::chrono::milliseconds(-1));
  Pause(timings_.markerDelay);
  // Created also when the coordinator could not start, so it is not retried
  // every pass.
  // The folder's programs run as root: no other account may write here.
  platform::text::UniqueFd marker(platform::text::OpenWithMode(target.markerPath, O_WRONLY | O_CREAT | O_TRUNC, 0644));
}
