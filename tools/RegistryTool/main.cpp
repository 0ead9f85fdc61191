// RegistryTool: the administrators' way into the registry store; see
// RegistryTool --help.
#include <iostream>
#include <string>
#include <vector>

#include "tools/RegistryTool/RegistryTool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunRegistryTool(args, std::cin, std::cout, std::cerr);
}
