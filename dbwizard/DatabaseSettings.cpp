#include "dbwizard/DatabaseSettings.h"

#include "platform/text/Text.h"

std::string CutSettingText(const std::string& text) {
  std::u16string wide = platform::text::Utf8ToUtf16(text);
  if (wide.size() <= static_cast<size_t>(kSettingTextUnits)) return text;
  size_t keep = kSettingTextUnits;
  // Never keep the first half of a surrogate pair alone.
  if (wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
  wide.resize(keep);
  return platform::text::Utf16ToUtf8(wide);
}
