#include "agenthost/FilerCoordinator/CoordinatorLog.h"

#include <ctime>
#include <fstream>

#include "platform/paths/Paths.h"
#include "platform/text/FileReplace.h"

CoordinatorLog::CoordinatorLog(const std::string& folder)
    : path_(platform::paths::Join(folder, kCoordinatorLogFile)) {}

void CoordinatorLog::Write(const std::string& message) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[128];
  // The user's locale decides the form (LC_TIME, set by the program).
  if (std::strftime(stamp, sizeof stamp, "%x %X", &local) == 0) stamp[0] = '\0';
  // A failed write loses only this message; the coordinator goes on.
  platform::text::ReplaceFileContents(path_, std::string(stamp) + "  " + message + "\n");
}

bool CoordinatorLog::ReadFirstLine(std::string& line) const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return false;
  line.clear();
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}
