#pragma once
// Finding and ending processes by the program they run, in place of walking
// the process object of the performance data. A process matches by the file
// it executes (/proc/<pid>/exe), never by its name, so a program elsewhere
// that happens to share the name is left alone.
#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform::service {

// Ids of the processes (other than the caller) whose executable is `program`
// (compared after resolving links in `program`'s folder path).
std::vector<pid_t> FindProcessesByExecutable(const std::string& program);

// Ends (SIGKILL) every process FindProcessesByExecutable finds; each is
// checked again through a pidfd just before the signal, so a reused id is
// never hit. Waits up to `wait` until they have ended, so what they held
// (pipes, locks) is free on return. Returns how many were signalled.
int EndProcessesByExecutable(const std::string& program,
                             std::chrono::milliseconds wait = std::chrono::seconds(10));

// The running program's own path (/proc/self/exe); empty when unknown.
std::string OwnProgramPath();

}  // namespace platform::service
