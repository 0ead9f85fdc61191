#pragma once
// Starting an outside program and waiting for it, through
// platform::service::ChildProcess. Children start in their own folder, so
// files they open by name (their logs) land beside them.
#include <optional>
#include <string>
#include <vector>

// Runs program with argv[0] = program and then args, in workingFolder, and
// waits for it. Its exit code (0-255), 128 + the signal that ended it, or -1
// when it could not be started (missing, not executable, bad folder).
// standardInput, when given, is all the child reads on its standard input
// (secrets go there, never into args); otherwise it reads the caller's.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder,
                      const std::optional<std::string>& standardInput = std::nullopt);
