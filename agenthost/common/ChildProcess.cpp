/*
 * Runs one program to its end, blocking the caller, and folds each failure to start or to yield an
 * exit code into -1.
 */
#include "agenthost/common/ChildProcess.h"

#include <chrono>

#include "platform/service/ChildProcess.h"

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder, const std::optional<std::string>& standardInput) {
  platform::service::SpawnOptions options;
  options.program = program;
  options.arguments = args;
  options.workingDirectory = workingFolder;
  options.standardInput = standardInput;
  platform::service::ChildProcess child;
  if (!platform::service::ChildProcess::Spawn(options, child)) return -1;
  // The wait has to come before ExitCode() is read; -1 milliseconds puts no limit on it.
  child.WaitForExit(std::chrono::milliseconds(-1));
  return child.ExitCode().value_or(-1);
}
