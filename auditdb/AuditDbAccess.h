#pragma once
// CAuditDbAccess: how the central server writes events into the audit
// database and looks up the ids of hosts, users, processes and client hosts.
// It owns no connection: the event intake creates one connection object per
// batch, passes it to every call and closes it. Every value is a bound
// parameter. Failures leave an error text for the server's error log; it
// never holds the password.
#include <string>

#include "auditdb/OdbcConnection.h"

class CAuditDbAccess {
 public:
  static constexpr size_t kMaxErrorChars = 259;

  // Switches on connection pooling for the process, so that the intake's
  // connection per batch reuses the driver's connections.
  CAuditDbAccess();
  ~CAuditDbAccess() = default;
  CAuditDbAccess(const CAuditDbAccess&) = delete;
  CAuditDbAccess& operator=(const CAuditDbAccess&) = delete;

  void InitEnvironment();

  // sqlAuth 0: Windows authentication (user and password unused).
  bool Connect(const std::string& server, const std::string& database, OdbcConnection* connection,
               unsigned loginTimeoutSeconds, unsigned queryTimeoutSeconds, int sqlAuth,
               const std::string& user, const std::string& password);
  // Binds params to the statement's markers in order and executes it.
  bool Execute(OdbcConnection* connection, const std::string& statement, const SqlParams& params);
  // Column 0 of the last row as the C library reads a decimal number (blanks
  // skipped, digits up to the first other character, NULL as 0); -1 when no
  // row came back or the statement failed. Failures keep the error text.
  int QueryInt(const std::string& statement, const SqlParams& params, OdbcConnection* connection);

  // The id procedures. False, with the error text set, when the call fails
  // or answers an id of 0 or less: such an id must never be stored.
  bool GetUserId(OdbcConnection* connection, const std::string& name, int& id);
  bool GetProcessId(OdbcConnection* connection, const std::string& name, int& id);
  bool GetHostId(OdbcConnection* connection, const std::string& name, const std::string& address,
                 const std::string& third, int& id);
  bool GetClientHostId(OdbcConnection* connection, const std::string& name,
                       const std::string& address, const std::string& third, int& id);
  // The path procedure InsertEventInfo calls itself: parentId 0 for none.
  bool GetPathId(OdbcConnection* connection, const std::string& path, int parentId, int& id);

  // One event in the server's id form; time as yyyy-mm-ddThh:mm:ss, status
  // "0" for a denied operation. Ids of 0 or less are refused before the call.
  bool InsertEventInfo(OdbcConnection* connection, const std::string& time, int hostId,
                       int processId, int clientHostId, int userId, const std::string& path,
                       const std::string& parentPath, const std::string& renamePath,
                       const std::string& eventCode, const std::string& status,
                       const std::string& security);

  // Clears the error state.
  void SetErrorText(const std::string& text);
  std::string GetErrorText() const { return error_; }
  // The SQLSTATE of the last failed Execute (InsertEventInfo included);
  // empty when the failure came from elsewhere.
  const std::string& GetErrorState() const { return errorState_; }

 private:
  bool LookupId(OdbcConnection* connection, const char* call, const SqlParams& params, int& id);

  std::string error_;
  std::string errorState_;
};
