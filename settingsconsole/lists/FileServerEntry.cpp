/*
 * Checks and converts what is entered for file servers: names, address ranges, import files and
 * picks merged into a list. ApplyServerNameRule decides on a single name, and ReadServerImportFile
 * passes each line of suitable length through it. Names and domains travel as two parallel arrays,
 * so whatever is added to one must be added to the other at the same index.
 */
#include "settingsconsole/lists/FileServerEntry.h"

#include <QList>
#include <QString>

#include "common/StringListNoCase.h"
#include "remoteadmin/RemoteHost.h"
#include "settingsconsole/foundation/ImportCSVFile.h"
#include "settingsconsole/shell/ServerService.h"

namespace lists {
namespace {

// The dot is included, so "fs1.corp" is refused and only a complete IP address may contain dots.
// Hyphen and underscore are allowed.
constexpr std::string_view kForbiddenServerCharacters = "~!@#$^&*()=+[]{}|;:'\",<>/.?\\ ";

// The four numbers of a dotted address; false for anything else.
bool SplitAddress(const std::string& text, unsigned (&parts)[4]) {
  // The digit loop below checks nothing itself and relies on this test. On false the parts stay
  // unset and must not be read.
  if (!IsIpAddress(text)) return false;
  std::size_t i = 0;
  for (unsigned& part : parts) {
    part = 0;
    while (i < text.size() && text[i] != '.') part = part * 10 + unsigned(text[i++] - '0');
    // Steps over the dot; after the last number it only moves past the end.
    ++i;
  }
  return true;
}

// Characters of a UTF-8 text; -1 when it is not valid UTF-8.
long Utf8Length(const std::string& text) {
  const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Invalid bytes decode to a replacement character, so encoding the text again no longer gives
  // the same bytes.
  if (decoded.toUtf8() != QByteArray(text.data(), static_cast<qsizetype>(text.size()))) return -1;
  // Counts code points, so a character that takes two UTF-16 units still counts as one.
  return static_cast<long>(decoded.toUcs4().size());
}

}  // namespace

bool ApplyServerNameRule(const std::string& name, std::string& normalized) {
  // Must come before the letter test, which would refuse an address such as 10.0.0.5.
  if (IsIpAddress(name)) {
    normalized = ::NormalizeIpAddress(name);
    return true;
  }
  bool letter = false;
  for (const char c : name) {
    if (kForbiddenServerCharacters.find(c) != std::string_view::npos) return false;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letter = true;
  }
  if (!letter) return false;
  normalized = name;
  return true;
}

std::string ExpandIpRange(const std::string& start, const std::string& end, StringArray& addresses) {
  addresses.clear();
  unsigned first[4], last[4];
  // The numbers are read only after both splits succeed. An empty result means success; on refusal
  // the list is already cleared.
  if (!SplitAddress(start, first) || !SplitAddress(end, last) || ::NormalizeIpAddress(start) == "0.0.0.0" ||
      ::NormalizeIpAddress(end) == "0.0.0.0")
    return "Please enter valid IP.";
  if (first[0] != last[0] || first[1] != last[1] || first[2] != last[2]) return "Improper range.";
  if (last[3] < first[3]) return "End IP should be greater than Start IP.";
  const std::string prefix =
      std::to_string(first[0]) + "." + std::to_string(first[1]) + "." + std::to_string(first[2]) + ".";
  for (unsigned k = first[3]; k <= last[3]; ++k) addresses.push_back(prefix + std::to_string(k));
  return {};
}

bool ReadServerImportFile(const std::string& path, StringArray& names, StringArray& domains) {
  CTovikImportCSVFile reader;
  if (!reader.Open(path)) return false;
  StringArray first, second;
  const bool read = reader.ReadTwoColumns(first, second);
  reader.Close();
  if (!read) return false;
  // Cleared only after a successful read, so a failed import leaves the caller's lists as they
  // were.
  names.clear();
  domains.clear();
  for (std::size_t k = 0; k < first.size(); ++k) {
    const long length = Utf8Length(first[k]);
    // Unsuitable lines are skipped without failing the import, so the result can be true with
    // empty lists. An empty domain has length 0 and is accepted.
    if (length < 0 || length > 15 || Utf8Length(second[k]) < 0) continue;
    std::string name;
    if (!ApplyServerNameRule(first[k], name)) continue;
    names.push_back(name);
    domains.push_back(second[k]);
  }
  return true;
}

int MergeServerPairs(StringArray& rowNames, StringArray& rowDomains, const StringArray& names,
                     const StringArray& domains) {
  // The look-ups use the rows as they were before this merge.
  const StringArray collectedNames = rowNames;
  const StringArray collectedDomains = rowDomains;
  int inserted = 0;
  for (std::size_t k = 0; k < names.size() && k < domains.size(); ++k) {
    const int found = FindStringNoCase(names[k], collectedNames);
    if (found >= 0 && collectedDomains[static_cast<std::size_t>(found)] == domains[k]) continue;
    // Skipped pairs still advance k, so it can pass the end: with the single row fs1 and picks
    // fs1, fs1, fs2, the last has k = 2 and goes in at 1.
    const std::size_t at = std::min(k, rowNames.size());
    rowNames.insert(rowNames.begin() + static_cast<std::ptrdiff_t>(at), names[k]);
    rowDomains.insert(rowDomains.begin() + static_cast<std::ptrdiff_t>(at), domains[k]);
    ++inserted;
  }
  return inserted;
}

bool IsBrowsableEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('\\') == std::string_view::npos;
}

}  // namespace lists
