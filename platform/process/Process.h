#pragma once
// The running processes of this computer, each with the full path of its
// executable (/proc/<pid>/exe). Processes whose executable cannot be read
// (other users' processes, kernel threads, ones that ended meanwhile) are
// left out.
#include <string>
#include <vector>

namespace platform::process {

struct RunningProcess {
  int pid = 0;
  std::string executable;  // absolute path
};

// In ascending process id order. `procRoot` is the proc file system's mount
// point (tests give a folder of their own).
std::vector<RunningProcess> EnumerateProcesses(const std::string& procRoot = "/proc");

// The executable's file name: the text after the last "/".
std::string ExecutableName(const std::string& path);

}  // namespace platform::process
