/*
 * Replaces one file of fixed content and reduces the result to a bool, dropping the error text.
 */
#include "settingsconsole/shell/AlertChangeMarker.h"

#include <string_view>

#include "platform/paths/Paths.h"
#include "platform/text/FileReplace.h"

std::string AlertChangeMarkerPath() {
  return platform::paths::Join(platform::paths::SystemRoot(), kAlertChangeMarkerFileName);
}

bool WriteAlertChangeMarker() {
  // The second byte is zero, so the length must be passed along; read as a C string, the content
  // would end after one byte.
  static constexpr char kContent[] = {0x55, 0x00};
  return platform::text::ReplaceFileContents(AlertChangeMarkerPath(), std::string_view(kContent, sizeof kContent))
      .ok();
}
