/*
 * Stores and finds audit database logons in one INI file shared by the file servers. An object
 * works on the section of its own host: reads copy values out of it, while writes change keys in
 * it and finish in Save, which also narrows the file's permissions. Passwords are scrambled on the
 * way in and unscrambled on the way out, so callers deal in plain text. The static functions and
 * RemoveDatabase work across sections instead; the static ones have no error text and answer a
 * failure with an empty result.
 */
#include "auditdb/AuditDbInfoFile.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"

using platform::text::EqualsNoCaseAscii;
using platform::text::TrimWhite;

namespace {

constexpr unsigned kFileMode = 0600;

// The error_code form does not throw: a path that cannot be examined counts as missing, and so
// does a directory of that name.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Hands the section of `host` in the existing file to `read`. False when
// the file or the section is missing, or (error set) when the file cannot be
// opened.
bool ReadHostSection(const std::string& host, std::string& error,
                     const std::function<void(CIniFile::CIniSection&)>& read) {
  const std::string path = AuditDbInfoFile::Path();
  if (!Exists(path)) return false;
  CIniFile ini(path, true);
  if (!ini.IsOpen()) {
    error = ini.GetErrorText();
    return false;
  }
  CIniFile::CIniSection* section = ini.FindSection(host);
  if (section == nullptr) return false;
  // The section belongs to ini, which is destroyed when this function returns, so the callback
  // must copy values out and not keep the reference.
  read(*section);
  return true;
}

// The server in any case, the database exactly: PostgreSQL's database
// names are case-sensitive.
bool SectionNames(const CIniFile::CIniSection& section, const std::string& server,
                  const std::string& database) {
  // Server " DB1 " matches "db1", but database "Audit" does not match "audit". The database names
  // are also compared without trimming.
  return EqualsNoCaseAscii(TrimWhite(section.GetKeyValue(AuditDbInfoFile::kKeyServer)), TrimWhite(server)) &&
         section.GetKeyValue(AuditDbInfoFile::kKeyDatabase) == database;
}

}  // namespace

std::string AuditDbInfoFile::Path() {
  return platform::paths::Join(platform::paths::SettingsConsoleFolder(), kFileName);
}

std::string AuditDbInfoFile::HostFilePath() {
  return platform::paths::Join(platform::paths::SettingsConsoleFolder(), kHostFileName);
}

// A missing file, an unreadable one and a missing section or key all give the same empty string,
// so the caller cannot tell them apart.
std::string AuditDbInfoFile::ReadDbWizardHost() {
  const std::string path = HostFilePath();
  if (!Exists(path)) return std::string();
  CIniFile ini(path, true);
  if (!ini.IsOpen()) return std::string();
  CIniFile::CIniSection* section = ini.FindSection("HOST");
  if (section == nullptr || section->FindKey("NAME") == nullptr) return std::string();
  return section->GetKeyValue("NAME");
}

bool AuditDbInfoFile::ReadConnection(AuditDbConnection& out) {
  // A false return does not always bring a new error text: only a file that cannot be opened sets
  // error_, while a missing file or section leaves it as it was.
  return ReadHostSection(host_, error_, [&](CIniFile::CIniSection& section) {
    out.server = section.GetKeyValue(kKeyServer);
    out.database = section.GetKeyValue(kKeyDatabase);
    out.user = section.GetKeyValue(kKeyUser);
    out.password = UnscrambleStoredPassword(section.GetKeyValue(kKeyPassword));
    out.authentication = section.GetKeyValue(kKeyAuthentication);
  });
}

bool AuditDbInfoFile::ReadStoredConnection(AuditDbConnection& out) {
  const std::string path = Path();
  if (!Exists(path)) return false;
  {
    // The inner block ends this CIniFile before ReadConnection opens the same file again.
    CIniFile ini(path, true);
    if (!ini.IsOpen()) {
      error_ = ini.GetErrorText();
      return false;
    }
    if (ini.FindSection(host_) == nullptr) {
      // Resets all five fields, so values the caller had in out before do not pass for stored
      // ones.
      out = AuditDbConnection();
      return true;
    }
  }
  return ReadConnection(out);
}

bool AuditDbInfoFile::ReadTimeouts(std::string& connection, std::string& query) {
  return ReadHostSection(host_, error_, [&](CIniFile::CIniSection& section) {
    connection = section.GetKeyValue(kKeyConnectionTimeout);
    query = section.GetKeyValue(kKeyQueryTimeout);
  });
}

bool AuditDbInfoFile::Save(CIniFile& ini) {
  const platform::Result saved = ini.Save();
  if (!saved) {
    error_ = saved.error();
    return false;
  }
  // A file written by an older version may be wider open than a password
  // file should be.
  std::error_code ec;
  // With replace the file gets exactly these bits, whatever it had before: 0644 becomes 0600.
  std::filesystem::permissions(Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  return true;
}

bool AuditDbInfoFile::WriteTimeouts(const std::string& connection, const std::string& query) {
  platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder());
  CIniFile ini(Path(), false, kFileMode);
  if (!ini.IsOpen()) {
    error_ = ini.GetErrorText();
    return false;
  }
  // The section is created when missing, so time-outs can be stored before a connection is.
  // ReadConnection then finds the section and returns true with empty values.
  CIniFile::CIniSection* section = ini.GetOrAddSection(host_);
  section->SetKeyValue(kKeyConnectionTimeout, connection);
  section->SetKeyValue(kKeyQueryTimeout, query);
  return Save(ini);
}

bool AuditDbInfoFile::WriteConnection(const AuditDbConnection& connection) {
  return WriteFiveKeys(connection, true);
}

bool AuditDbInfoFile::WriteAuditDbInfo(const AuditDbConnection& connection) {
  return WriteFiveKeys(connection, false);
}

bool AuditDbInfoFile::WriteFiveKeys(const AuditDbConnection& connection, bool withTimeouts) {
  std::string scrambled;
  // Done before the folder or file is touched, so a refused password leaves the stored settings
  // unchanged.
  if (!ScrambleStoredPasswordChecked(connection.password, scrambled, error_)) return false;
  platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder());
  CIniFile ini(Path(), false, kFileMode);
  if (!ini.IsOpen()) {
    error_ = ini.GetErrorText();
    return false;
  }
  CIniFile::CIniSection* section = ini.GetOrAddSection(host_);
  section->SetKeyValue(kKeyServer, connection.server);
  section->SetKeyValue(kKeyDatabase, connection.database);
  section->SetKeyValue(kKeyUser, connection.user);
  section->SetKeyValue(kKeyPassword, scrambled);
  section->SetKeyValue(kKeyAuthentication, connection.authentication);
  // Overwrites time-outs stored earlier: after WriteTimeouts("30", "90"), WriteConnection puts
  // both back to "60", whereas WriteAuditDbInfo keeps 30 and 90. Time-outs of one's own must
  // therefore be written after WriteConnection.
  if (withTimeouts) {
    section->SetKeyValue(kKeyConnectionTimeout, kTimeoutWrittenOnFinish);
    section->SetKeyValue(kKeyQueryTimeout, kTimeoutWrittenOnFinish);
  }
  return Save(ini);
}

bool AuditDbInfoFile::RemoveDatabase(const std::string& server, const std::string& database) {
  const std::string path = Path();
  if (!Exists(path)) return true;
  CIniFile ini(path, false, kFileMode);
  if (!ini.IsOpen()) {
    error_ = ini.GetErrorText();
    return false;
  }
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  size_t removed = 0;
  // The loop runs over this function's own vector of pointers, so removing a section from ini does
  // not disturb it. A removed section must not be used again afterwards.
  for (CIniFile::CIniSection* section : sections) {
    if (SectionNames(*section, server, database)) {
      ini.RemoveSection(section);
      ++removed;
    }
  }
  // With three sections, three matches delete the file, two matches save the remaining one, and no
  // match leaves the file unwritten. A file without sections also meets this test (0 equals 0) and
  // is deleted.
  if (removed == sections.size()) {
    ini.Close();
    std::error_code ec;
    // remove returns false with ec clear when the file is already gone; that counts as success,
    // and only a real error is reported.
    if (!std::filesystem::remove(path, ec) && ec) {
      error_ = CIniFile::FormatError(ec.value());
      return false;
    }
    return true;
  }
  return removed == 0 ? true : Save(ini);
}

std::vector<std::string> AuditDbInfoFile::FileServersUsing(const std::string& server, const std::string& database) {
  std::vector<std::string> hosts;
  const std::string path = Path();
  if (!Exists(path)) return hosts;
  CIniFile ini(path, true);
  if (!ini.IsOpen()) return hosts;
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  for (CIniFile::CIniSection* section : sections) {
    if (SectionNames(*section, server, database)) hosts.push_back(section->GetName());
  }
  return hosts;
}

std::vector<std::string> AuditDbInfoFile::ListServers() {
  std::vector<std::string> servers;
  const std::string path = Path();
  if (!Exists(path)) return servers;
  CIniFile ini(path, true);
  if (!ini.IsOpen()) return servers;
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  for (CIniFile::CIniSection* section : sections) {
    const std::string server = TrimWhite(section->GetKeyValue(kKeyServer));
    // A section may hold time-outs alone and so name no server.
    if (server.empty()) continue;
    bool known = false;
    // The first spelling wins: "DB1", "db1 " and "DB2" give "DB1" and "DB2".
    for (const std::string& s : servers) known = known || EqualsNoCaseAscii(s, server);
    if (!known) servers.push_back(server);
  }
  return servers;
}
