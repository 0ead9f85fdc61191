/*
 * Updates keys in the console's local agent INI file for one filer. The section named after the
 * filer must already exist: missing keys are added, a missing section is not. Passwords are
 * scrambled before the file is opened, so a failed scramble leaves it as it was. The two bool
 * writers share SetKeys, while the checked one repeats its steps to tell a missing section from a
 * failure.
 */
#include "settingsconsole/shell/FilerAgentInfoKeys.h"

#include <filesystem>
#include <initializer_list>
#include <utility>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "remoteadmin/FilerAgentInfoWriter.h"

namespace {

bool SetKeys(const std::string& filer, std::initializer_list<std::pair<const char*, std::string>> keys) {
  CIniFile ini(ConsoleFilerAgentInfoPath(filer), false, 0600);
  if (!ini.IsOpen()) return false;
  CIniFile::CIniSection* section = ini.FindSection(filer);
  if (section == nullptr) return false;
  // All keys are set before the single Save, so user, password and mode are written together.
  for (const auto& [key, value] : keys) section->GetOrAddKey(key)->SetValue(value);
  return ini.Save().ok();
}

}  // namespace

bool WriteLocalFilerAgentInfoKey(const std::string& filer, const std::string& key, const std::string& value) {
  return SetKeys(filer, {{key.c_str(), value}});
}

bool WriteLocalFilerAgentInfo(const std::string& filer, const std::string& user, const std::string& password,
                              bool async) {
  std::string scrambled;
  std::string error;
  if (!ScrambleStoredPasswordChecked(password, scrambled, error)) return false;
  return SetKeys(filer, {{kFilerUserKey, user}, {kFilerPasswordKey, scrambled}, {kFilerAsyncKey, async ? "TRUE" : "FALSE"}});
}

FilerInfoWrite WriteLocalFilerAgentInfoChecked(const std::string& filer, const std::string& user,
                                               const std::string& password, bool async, std::string& error) {
  std::string scrambled;
  if (!ScrambleStoredPasswordChecked(password, scrambled, error)) return FilerInfoWrite::Failed;
  const std::string path = ConsoleFilerAgentInfoPath(filer);
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) return FilerInfoWrite::NoSection;
  CIniFile ini(path, false, 0600);
  if (!ini.IsOpen()) {
    error = ini.GetErrorText();
    return FilerInfoWrite::Failed;
  }
  CIniFile::CIniSection* section = ini.FindSection(filer);
  if (section == nullptr) return FilerInfoWrite::NoSection;
  section->GetOrAddKey(kFilerUserKey)->SetValue(user);
  section->GetOrAddKey(kFilerPasswordKey)->SetValue(scrambled);
  section->GetOrAddKey(kFilerAsyncKey)->SetValue(async ? "TRUE" : "FALSE");
  const platform::Result saved = ini.Save();
  if (!saved.ok()) {
    error = saved.error();
    return FilerInfoWrite::Failed;
  }
  return FilerInfoWrite::Written;
}
