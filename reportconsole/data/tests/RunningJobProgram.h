#pragma once
// A program that a scheduled job runs, as the runner leaves it: the job is
// marked running with this process. The program is outside the job's
// process group, so ending the group leaves it running until End (or the
// destructor) ends and reaps it; a deletion meanwhile waits for it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/scheduler/JobStore.h"

namespace reporttest {

class RunningJobProgram {
 public:
  explicit RunningJobProgram(const std::string& jobName) {
    namespace sch = platform::scheduler;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0) return;
    sch::ProcessMark mark;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((mark = sch::ProcessMark::Of(pid_)).Empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ok_ = !mark.Empty() && sch::JobStore().Update(jobName, [&](sch::Job& j) {
      j.running = true;
      j.process = mark;
      return true;
    });
  }
  ~RunningJobProgram() { End(); }
  RunningJobProgram(const RunningJobProgram&) = delete;
  RunningJobProgram& operator=(const RunningJobProgram&) = delete;

  bool ok() const { return ok_; }
  // Kills the program; safe from a timer while a deletion waits for it.
  void Kill() const {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  void End() {
    if (pid_ <= 0) return;
    Kill();
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

}  // namespace reporttest
