// PolicyRemover <filer> <user> -|<password> <policy>: see PolicyRemover.h.
#include <cstring>
#include <string>
#include <vector>

#include "agenthost/PolicyRemover/PolicyRemover.h"
#include "platform/paths/Paths.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Other local users can read a command line; a caller of the older form
  // gets its password there kept no longer than it takes to copy it.
  if (argc == 5 && std::strcmp(argv[3], kPasswordOnStandardInput) != 0) std::memset(argv[3], '*', std::strlen(argv[3]));
  return RunPolicyRemover(args, platform::paths::ExecutableFolder());
}
