// GpoSettings: no arguments; reports or applies the null-session settings
// as the flag file beside the program says. Always ends with 0.
#include "agenthost/GpoSettings/NullSessionSettings.h"
#include "platform/paths/Paths.h"

int main() {
  RunGpoSettings(platform::paths::ExecutableFolder());
  return 0;
}
