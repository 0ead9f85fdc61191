/*
 * Runs the central server's statements on a connection the caller lends for each call, and turns
 * the answers of the id procedures into checked ids. A batch connects first, looks up its host,
 * process, client-host and user ids through LookupId, and hands them to InsertEventInfo, which
 * refuses one that is not positive. Error text and SQLSTATE live in the object and are replaced by
 * a later failure, so they must be read before the next call. A success does not clear them: the
 * return value alone tells whether a call worked.
 */
#include "auditdb/AuditDbAccess.h"

#include <cstdlib>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/RecordsetEx.h"
#include "platform/text/Text.h"

CAuditDbAccess::CAuditDbAccess() { InitEnvironment(); }

// ODBC takes the pooling setting into account when an environment is allocated, so it has to be
// switched on before the environment is asked for.
void CAuditDbAccess::InitEnvironment() {
  EnableOdbcConnectionPooling();
  OdbcEnvironment();
}

void CAuditDbAccess::SetErrorText(const std::string& text) {
  std::u16string wide = platform::text::Utf8ToUtf16(text);
  // The limit counts UTF-16 units, not bytes: 300 letters "é" (600 bytes in UTF-8) are cut to 259
  // units and come back as 518 bytes.
  if (wide.size() > kMaxErrorChars) wide.resize(kMaxErrorChars);
  error_ = platform::text::Utf16ToUtf8(wide);
  errorState_.clear();
}

bool CAuditDbAccess::Connect(const std::string& server, const std::string& database,
                             OdbcConnection* connection, unsigned loginTimeoutSeconds,
                             unsigned queryTimeoutSeconds, int sqlAuth, const std::string& user,
                             const std::string& password) {
  if (connection == nullptr) return false;
  // The login time-out governs the connection attempt itself, so it must be set before Open.
  connection->SetLoginTimeout(static_cast<int>(loginTimeoutSeconds));
  if (!connection->Open(BuildConnectionString(server, database, sqlAuth != 0, user, password))) {
    SetErrorText(connection->GetErrorText());
    return false;
  }
  connection->SetQueryTimeout(static_cast<int>(queryTimeoutSeconds));
  return true;
}

bool CAuditDbAccess::Execute(OdbcConnection* connection, const std::string& statement,
                             const SqlParams& params) {
  if (connection == nullptr) return false;
  if (!connection->Execute(statement, params)) {
    SetErrorText(connection->GetErrorText());
    // Must follow SetErrorText, which clears the state; in the other order the SQLSTATE would be
    // lost.
    errorState_ = connection->GetErrorState();
    return false;
  }
  return true;
}

int CAuditDbAccess::QueryInt(const std::string& statement, const SqlParams& params,
                             OdbcConnection* connection) {
  int result = -1;
  if (connection == nullptr) return result;
  CRecordsetEx rs(connection);
  if (!rs.Open(CRecordsetEx::dynamic, statement, 0, params)) return result;
  std::string text;
  // Walks on to the end, so a later row replaces an earlier one: rows 5 and 7 give 7. A row whose
  // column cannot be read leaves the value found so far.
  while (!rs.IsEOF()) {
    if (rs.GetFieldText(0, text)) result = std::atoi(text.c_str());
    if (!rs.MoveNext()) break;
  }
  return result;
}

bool CAuditDbAccess::LookupId(OdbcConnection* connection, const char* call,
                              const SqlParams& params, int& id) {
  // Overwritten before anything can fail, so an id from an earlier call cannot linger in the
  // caller's variable. After a false return id is 0 or less, which InsertEventInfo refuses.
  id = -1;
  if (connection == nullptr) return false;
  CRecordsetEx rs(connection);
  if (!rs.Open(CRecordsetEx::dynamic, call, 0, params)) {
    SetErrorText(rs.GetLastErrorText());
    return false;
  }
  std::string text;
  if (!rs.IsEOF() && rs.GetFieldText(0, text)) id = std::atoi(text.c_str());
  // One test covers several cases: no row or an unreadable column leaves -1, and text that does
  // not start with a number becomes 0 through atoi.
  if (id <= 0) {
    SetErrorText(std::string(call) + " gave no valid id");
    return false;
  }
  return true;
}

bool CAuditDbAccess::GetUserId(OdbcConnection* connection, const std::string& name, int& id) {
  return LookupId(connection, kCallGetUserIDByName, {SqlParam::Text(name)}, id);
}

bool CAuditDbAccess::GetProcessId(OdbcConnection* connection, const std::string& name, int& id) {
  return LookupId(connection, kCallGetProcessIDByName, {SqlParam::Text(name)}, id);
}

bool CAuditDbAccess::GetHostId(OdbcConnection* connection, const std::string& name,
                               const std::string& address, const std::string& third, int& id) {
  return LookupId(connection, kCallGetHostIDByName,
                  {SqlParam::Text(name), SqlParam::Text(address), SqlParam::Text(third)}, id);
}

bool CAuditDbAccess::GetClientHostId(OdbcConnection* connection, const std::string& name,
                                     const std::string& address, const std::string& third,
                                     int& id) {
  return LookupId(connection, kCallGetClientHostIDByName,
                  {SqlParam::Text(name), SqlParam::Text(address), SqlParam::Text(third)}, id);
}

// A parent path has to be looked up before its child, because the child's call needs the parent's
// id.
bool CAuditDbAccess::GetPathId(OdbcConnection* connection, const std::string& path, int parentId,
                               int& id) {
  return LookupId(connection, kCallGetPathIDByName, {SqlParam::Text(path), SqlParam::Int(parentId)}, id);
}

bool CAuditDbAccess::InsertEventInfo(OdbcConnection* connection, const std::string& time,
                                     int hostId, int processId, int clientHostId, int userId,
                                     const std::string& path, const std::string& parentPath,
                                     const std::string& renamePath, const std::string& eventCode,
                                     const std::string& status, const std::string& security) {
  if (hostId <= 0 || processId <= 0 || clientHostId <= 0 || userId <= 0) {
    // The message lists all four ids, so the log shows which lookup went wrong. SetErrorText also
    // leaves the SQLSTATE empty, which tells this refusal from an error of the server.
    SetErrorText("InsertEventInfo refused: ids must be positive (host " + std::to_string(hostId) +
                 ", process " + std::to_string(processId) + ", client host " +
                 std::to_string(clientHostId) + ", user " + std::to_string(userId) + ")");
    return false;
  }
  // The procedure takes every argument as text, ids included.
  return Execute(connection, kCallInsertEventInfoIds,
                 {SqlParam::Text(time), SqlParam::Text(std::to_string(hostId)),
                  SqlParam::Text(std::to_string(processId)),
                  SqlParam::Text(std::to_string(clientHostId)),
                  SqlParam::Text(std::to_string(userId)), SqlParam::Text(path),
                  SqlParam::Text(parentPath), SqlParam::Text(renamePath),
                  SqlParam::Text(eventCode), SqlParam::Text(status), SqlParam::Text(security)});
}
