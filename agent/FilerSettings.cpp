/*
 * Turns the INI file beside the agent program into in-memory settings: check the path, open it
 * read-only, read its first section, then move the results out. Values are collected in locals, so
 * neither early return leaves the caller with a half-filled structure.
 */
#include "agent/FilerSettings.h"

#include <sys/stat.h>

#include <vector>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"

bool ReadFilerSettings(const std::string& programFolder, FilerSettings& settings, FilerTexts& texts,
                       std::string* error) {
  const std::string path = platform::paths::Join(programFolder, kFilerAgentInfoFileName);
  struct stat st;
  // stat follows symbolic links, so a link to a regular file passes, while a directory or device
  // under this name is reported as not found.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = "Input file not found: " + path;
    return false;
  }
  CIniFile ini(path, /*readOnly=*/true);
  if (!ini.IsOpen()) {
    if (error) *error = ini.GetErrorText();
    return false;
  }

  FilerSettings s;
  FilerTexts t;
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  if (!sections.empty()) {
    const CIniFile::CIniSection& first = *sections.front();
    // The keys end with one blank, as the file spells them; key names are
    // compared trimmed.
    s.filerName = first.GetKeyValue("{SERVERNAME} ");
    s.userName = first.GetKeyValue("{USERNAME} ");
    s.password = UnscrambleStoredPassword(first.GetKeyValue("{PASSWORD} "));
    s.policyName = first.GetKeyValue("{POLICYNAME} ");
    s.pipeName = first.GetKeyValue("{PIPENAME} ");
    s.operations = first.GetKeyValue("{OPERATIONS} ");
    s.version = first.GetKeyValue("{VSRSION} ");
    s.resultFlag = first.GetKeyValue("{RESUST} ") == "1" ? 1 : 0;
    // The comparison is case-sensitive: "TRUE" gives 1, while "true" or a missing value gives 0.
    s.asyncFlag = first.GetKeyValue("{ASYNC} ") == "TRUE" ? 1 : 0;
    t.address = first.GetKeyValue("{SERVERIP} ");
    t.domain = first.GetKeyValue("{SERVERDOMAIN} ");
    t.name = s.filerName;
  }
  settings = std::move(s);
  texts = std::move(t);
  return true;
}
