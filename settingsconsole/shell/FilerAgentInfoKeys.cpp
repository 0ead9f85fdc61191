#include "settingsconsole/shell/FilerAgentInfoKeys.h"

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
