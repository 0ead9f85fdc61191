#include "agent/EventFilters.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "agent/RuleEvaluation.h"
#include "platform/text/Text.h"

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

constexpr std::array<std::string_view, 4> kOfficeExtensions = {".doc", ".ppt", ".csv", ".xls"};

bool ContainsOfficeExtension(std::string_view lowerText, size_t minPosition) {
  for (std::string_view ext : kOfficeExtensions) {
    for (size_t pos = lowerText.find(ext); pos != std::string_view::npos; pos = lowerText.find(ext, pos + 1))
      if (pos >= minPosition) return true;
  }
  return false;
}

// Case-insensitive over A-Z, as the lower-cased comparison was; `part` is in
// lower case.
bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (platform::text::StartsWithNoCaseAscii(text.substr(i), part)) return true;
  return false;
}

// The name after the last backslash; the whole path when there is none.
std::string_view NamePart(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void SaveOfficeRename(const ST_EVENT_WORK& event, int32_t renameAndDelete, ST_EVENT_WORK& savedOfficeRename) {
  if (renameAndDelete != 1 || event.isFile != 1 || event.operation != EventOperation::kRename) return;
  if (!ContainsOfficeExtension(Lower(event.path), 0)) return;
  const size_t tmp = Lower(event.newPath).find(".tmp", 1);
  if (tmp == std::string::npos) return;
  savedOfficeRename = event;
}

bool ApplyFileFilters(ST_EVENT_INFO& event, int32_t scope, const ST_EVENT_WORK& savedOfficeRename,
                      const std::vector<std::string>& tempPrefixes) {
  // Every kept event passes here: the texts are compared without making
  // lower-case copies of them.
  if (event.isFolder == 0) {
    const std::string_view name = NamePart(event.path);
    if (ContainsNoCase(name, "desktop.ini")) return false;
    if (name.find('~') != std::string_view::npos) return false;
    const size_t dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (platform::text::EqualsNoCaseAscii(ext, "tmp") || platform::text::EqualsNoCaseAscii(ext, "lnk")) {
      if (event.operation != EventOperation::kRename) return false;
      // The second step of an Office save: the temporary file takes the
      // document's name again.
      if (!ContainsOfficeExtension(Lower(savedOfficeRename.path), 1)) return false;
      event.operation = EventOperation::kModify;
      event.path = savedOfficeRename.path;
      event.newPath.clear();
    }
  }
  // The prefixes are in lower case.
  for (const std::string& prefix : tempPrefixes)
    if (!prefix.empty() && platform::text::StartsWithNoCaseAscii(event.path, prefix)) return false;
  return scope != RuleScope::kAllButShared;
}

std::vector<std::string> TempFolderPrefixes() {
  std::vector<std::string> prefixes;
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') prefixes.push_back(Lower(tmpdir));
  for (const char* fixed : {"/tmp", "/var/tmp"})
    if (std::find(prefixes.begin(), prefixes.end(), fixed) == prefixes.end()) prefixes.emplace_back(fixed);
  return prefixes;
}
