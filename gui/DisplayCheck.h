#pragma once
// Whether a window program can open its windows here. Without a display Qt
// aborts with a text that blames the installation; a program asks first
// and says what is missing in one line instead.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace gui {

inline bool EnvironmentSet(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The platform QT_QPA_PLATFORM names (offscreen included), else X11 or
// Wayland when their variables are set.
inline bool WindowPlatformAvailable() {
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view chosen = platform != nullptr ? platform : "";
  if (chosen.empty()) return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
  if (chosen.starts_with("xcb")) return EnvironmentSet("DISPLAY");
  if (chosen.starts_with("wayland")) return EnvironmentSet("WAYLAND_DISPLAY");
  return true;
}

// False after saying on standard error that `program` needs a display.
inline bool RequireWindowPlatform(const char *program) {
  if (WindowPlatformAvailable()) return true;
  std::fprintf(stderr,
               "%s: no display to show its window on (DISPLAY and "
               "WAYLAND_DISPLAY are not set; "
               "QT_QPA_PLATFORM=offscreen runs it without one)\n",
               program);
  return false;
}

}  // namespace gui
