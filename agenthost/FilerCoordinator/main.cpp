// FilerCoordinator: no arguments; works on the "AuditAgentInfo.ini" beside
// the program.
#include <clocale>
#include <cstdio>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "platform/paths/Paths.h"

int main() {
  std::setlocale(LC_TIME, "");  // the log's time stamp follows the user's locale
  return RunFilerCoordinator(platform::paths::ExecutableFolder(), FilerCoordinatorConstants{}, stdout);
}
