// Prints ExecutableFolder(); the paths tests run it through a symbolic link.
#include <cstdio>

#include "platform/paths/Paths.h"

int main() {
  std::printf("%s\n", platform::paths::ExecutableFolder().c_str());
  return 0;
}
