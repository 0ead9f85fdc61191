/*
 * Takes the database page of the agent wizard from raw input to a usable audit database. The input
 * is first checked and trimmed into a choice; the server is then asked whether the named database
 * exists, and it is either created or inspected and upgraded after a question to the user.
 * Separate functions write the connection to the info file, one section per host, and test
 * beforehand whether that file can be written. Failures come back as text for the caller to show,
 * and an empty text with a false result means that the user declined.
 */
#include "settingsconsole/agents/AuditDatabaseSetup.h"

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "platform/paths/Paths.h"

namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The number of tables and views in the connected database's schema; -1
// when the catalogue cannot be read.
int UserTableCount(CTovikODBCRecordSet& db, std::string& error) {
  OdbcStatement query(db.Database());
  // From pg_class, which lists every relation whoever owns it (the
  // information schema shows a role only what it may use).
  if (!query.Execute("SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                     "ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
                     "AND c.relkind IN ('r', 'p', 'v', 'm', 'f')")) {
    error = query.GetErrorText();
    return -1;
  }
  // A count without grouping yields exactly one row, so anything else is a failure.
  if (query.Fetch() != 1) {
    error = query.GetErrorText();
    return -1;
  }
  std::optional<std::string> value;
  query.GetText(1, value);
  return value ? std::stoi(*value) : -1;
}

// Whether the server has a database of that name; the name is a bound value.
bool DatabaseExists(CTovikSettingsIntermediate& serverOnly, const std::string& database, bool& exists,
                    std::string& error) {
  OdbcStatement query(serverOnly.RecordSet().Database());
  if (!query.Execute("SELECT datname FROM pg_database WHERE datname = ?", {SqlParam::Text(database)})) {
    error = query.GetErrorText();
    return false;
  }
  const int fetched = query.Fetch();
  if (fetched < 0) {
    error = query.GetErrorText();
    return false;
  }
  // No row is a valid answer, not an error: the query succeeded and the name is free.
  exists = fetched == 1;
  return true;
}

// Connects to the chosen database and brings its schema up to date according to the detected
// state. Upgrades of older versions need a yes from the user, while a current schema gets its
// additions without a question.
bool CheckSelected(const AuditDbChoice& c, const std::string& scriptPath,
                   const std::function<bool(const std::string&)>& askYesNo, std::string& error) {
  CTovikSettingsIntermediate gateway;
  if (!gateway.ConnectToDatabase(c.server, c.database, c.sqlAuth ? 1 : 0, c.user, c.password)) {
    error = gateway.GetLastErrorText();
    if (error.empty()) error = kMsgFailedToConnectServer;
    return false;
  }
  CTovikODBCRecordSet& db = gateway.RecordSet();
  platform::Result result;
  bool declined = false;
  // Notes a No in declined, because the break that follows leaves result unset and it must not be
  // read as an outcome.
  auto ask = [&](const char* question) {
    declined = !askYesNo(question);
    return !declined;
  };
  switch (AuditDatabaseSchema::Detect(db)) {
    case AuditSchemaState::Current:
      result = AuditDatabaseSchema::EnsureSchemaAdditions(db);
      break;
    case AuditSchemaState::FirstVersion:
      if (!ask(kQuestionSecondVersion)) break;
      result = AuditDatabaseSchema::UpgradeFirstVersion(db, scriptPath);
      break;
    case AuditSchemaState::SecondVersion:
      if (!ask(kQuestionSecondVersion)) break;
      result = AuditDatabaseSchema::UpgradeSecondVersion(db, scriptPath);
      break;
    case AuditSchemaState::WithoutTimeGap:
      if (!ask(kQuestionFirstVersion)) break;
      result = AuditDatabaseSchema::AddTimeGapTable(db);
      break;
    case AuditSchemaState::NotAuditDatabase: {
      // Only an empty database is made an audit database: the schema must
      // never be laid over somebody else's tables.
      const int tables = UserTableCount(db, error);
      // The reason is already in error, filled in by the count.
      if (tables < 0) {
        gateway.Disconnect();
        return false;
      }
      if (tables > 0) {
        error = kMsgNotValidDatabase;
        gateway.Disconnect();
        return false;
      }
      result = AuditDatabaseSchema::RunSchemaScript(db, scriptPath);
      break;
    }
  }
  gateway.Disconnect();
  // Tested before result, which holds nothing meaningful after a No.
  if (declined) return false;  // nothing changed; the page stays without a message
  if (!result) {
    // A failure without a text of its own is reported as a missing script.
    error = result.error().empty() ? std::string(kMsgScriptMissing) : result.error();
    return false;
  }
  return true;
}

}  // namespace

// Returns the message for the first field that fails, or an empty string when all is well. The
// choice is reset first and filled on the way, so after a failure it is only partly set and must
// not be used.
std::string ValidateAuditDbInput(const AuditDbPageInput& in, AuditDbChoice& choice) {
  choice = AuditDbChoice{};
  choice.server = Trim(in.serverText);
  if (choice.server.empty()) return kMsgEnterServer;
  if (in.sqlAuth) {
    choice.user = Trim(in.login);
    if (choice.user.empty()) return kMsgEnterUser;
    // Taken as typed, unlike the other fields, since blanks may belong to a password. Without SQL
    // authentication, user and password stay empty.
    choice.password = in.password;
    choice.sqlAuth = true;
  }
  choice.createNew = !in.selectExisting;
  if (in.selectExisting) {
    choice.database = Trim(in.selectedDatabase);
    // The list's prompt entry counts as no selection.
    if (choice.database.empty() || choice.database == kSelectDatabasePrompt) return kMsgSelectDatabase;
  } else {
    choice.database = Trim(in.newDatabase);
    if (choice.database.empty()) return kMsgEnterDatabase;
  }
  return {};
}

// Success means that the database exists and is ready for use. Existence is checked first in both
// modes: creating needs a free name, selecting needs a present one.
bool CreateOrCheckAuditDatabase(const AuditDbChoice& c, const std::string& scriptPath,
                                const std::function<bool(const std::string&)>& askYesNo, std::string& error) {
  error.clear();
  const int sqlAuth = c.sqlAuth ? 1 : 0;
  bool exists = false;
  {
    // The block closes this server-level connection before another one is opened for the real
    // work.
    CTovikSettingsIntermediate serverOnly;
    if (!serverOnly.ConnectServer(c.server, c.user, c.password, sqlAuth)) {
      error = serverOnly.GetLastErrorText();
      if (error.empty()) error = kMsgFailedToConnectServer;
      return false;
    }
    const bool read = DatabaseExists(serverOnly, c.database, exists, error);
    serverOnly.Disconnect();
    if (!read) return false;
  }
  if (!c.createNew) {
    if (!exists) {
      error = kMsgDatabaseMissing;
      return false;
    }
    return CheckSelected(c, scriptPath, askYesNo, error);
  }
  // An existing database is never taken over in create mode; the user has to select it instead.
  if (exists) {
    error = kMsgDatabaseExists;
    return false;
  }
  CTovikSettingsIntermediate creator;
  // Keeps the trailing slash: "/opt/app/schema.sql" gives "/opt/app/". Without any slash, npos + 1
  // wraps to 0 and the folder is empty.
  const std::string folder = scriptPath.substr(0, scriptPath.find_last_of('/') + 1);
  creator.SetProgramFolder(folder);
  ST_DATABASE_TASK task;
  task.server = c.server;
  task.database = c.database;
  task.sqlAuth = sqlAuth;
  task.user = c.user;
  task.password = c.password;
  const bool created = creator.CreateAuditDatabase(task);
  creator.Disconnect();
  if (!created) {
    error = creator.GetLastErrorText();
    if (error.empty()) error = kMsgOperationFailed;
    return false;
  }
  return true;
}

// The section names the host the connection belongs to. The error pointer may be null when the
// caller needs no text.
bool WriteAuditDbInfo(const std::string& section, const std::string& server, const std::string& database,
                      const std::string& user, const std::string& password, const std::string& authentication,
                      std::string* error) {
  AuditDbInfoFile file(section);
  const AuditDbConnection connection{server, database, user, password, authentication};
  if (file.WriteAuditDbInfo(connection)) return true;
  if (error != nullptr) {
    *error = file.GetErrorText().empty() ? "Unable to write " + AuditDbInfoFile::Path() + "." : file.GetErrorText();
  }
  return false;
}

// Every host gets the same connection under its own section. The first failure ends the loop, and
// sections written before it stay in the file.
bool WriteAuditDbInfoForHosts(const std::vector<std::string>& hosts, const AuditDbChoice& c, std::string& error) {
  const std::string authentication = c.sqlAuth ? "1" : "0";
  for (const std::string& host : hosts) {
    if (!WriteAuditDbInfo(host, c.server, c.database, c.user, c.password, authentication, &error)) return false;
  }
  return true;
}

std::string GetModuleFolderWithSlash() {
  std::string folder = platform::paths::ExecutableFolder();
  // Ensures a trailing slash so that a file name can be appended directly; an empty folder becomes
  // "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Only tests permissions and leaves the file itself untouched, though it may create the folder.
// The result of that creation is ignored because a folder that is still missing fails the access
// test below.
bool WriteAuditDbInfoPossible(std::string& error) {
  namespace fs = std::filesystem;
  const std::string path = AuditDbInfoFile::Path();
  const fs::path folder = fs::path(path).parent_path();
  (void)platform::paths::EnsureFolder(folder.string());
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  // An existing path must be a regular file with write access. If there is none yet, write access
  // to the folder decides, since the file would have to be created there.
  const bool ok = exists ? (fs::is_regular_file(path, ec) && ::access(path.c_str(), W_OK) == 0)
                         : ::access(folder.c_str(), W_OK) == 0;
  if (!ok) error = "Unable to write " + path + ".";
  return ok;
}
