#pragma once
// unixODBC underneath the audit-database classes: one process-wide ODBC 3
// environment, a connection (the framework's database object of the
// original) and a statement handle with its bound parameters. Texts cross
// the ODBC boundary as UTF-16 (the W functions and SQL_C_WCHAR), so nothing
// depends on the process locale. Failures give false and the driver's first
// diagnostic as error text; nothing throws.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One value bound to a parameter marker ("?") of a statement.
struct SqlParam {
  enum class Kind { Null, Text, Int };
  Kind kind = Kind::Null;
  std::string text;
  int32_t number = 0;

  static SqlParam Text(std::string value);
  static SqlParam Int(int32_t value);
  static SqlParam Null();
};
using SqlParams = std::vector<SqlParam>;

// Switches on the driver manager's connection pooling (one pool per driver)
// for the whole process. Must run before the first connection is made.
void EnableOdbcConnectionPooling();

// The first diagnostic record of a handle: state (five characters) and
// message; both empty when the handle has none.
struct OdbcDiagnostic {
  std::string state;
  std::string message;
};
OdbcDiagnostic FirstDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle);

// The process-wide environment handle (ODBC 3), created on first use.
SQLHENV OdbcEnvironment();

class OdbcConnection {
 public:
  // A fresh connection object's login and query time-outs.
  static constexpr int kDefaultTimeoutSeconds = 15;
  static constexpr size_t kMaxErrorChars = 1024;

  OdbcConnection() = default;
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  void SetLoginTimeout(int seconds) { loginTimeout_ = seconds; }
  int GetLoginTimeout() const { return loginTimeout_; }
  void SetQueryTimeout(int seconds) { queryTimeout_ = seconds; }
  int GetQueryTimeout() const { return queryTimeout_; }

  // Connects without any driver dialog. An open connection is closed first.
  bool Open(const std::string& connectString);
  // Rolls back an open transaction, then disconnects. True when closed.
  bool Close();
  bool IsOpen() const { return dbc_ != SQL_NULL_HDBC; }

  // Direct execution with the query time-out; a statement that returns rows
  // has them discarded.
  bool Execute(const std::string& sql, const SqlParams& params = {});

  // Manual-commit mode until Commit or Rollback. Statement-level rollback of
  // the connection string keeps the transaction usable after a failed
  // statement; the caller decides whether to commit.
  bool BeginTransaction();
  bool Commit();
  bool Rollback();
  bool InTransaction() const { return inTransaction_; }

  const std::string& GetErrorText() const { return error_; }
  // The SQLSTATE of the last driver failure; empty when it came from here.
  const std::string& GetErrorState() const { return errorState_; }
  void SetErrorText(std::string text);
  SQLHDBC Handle() const { return dbc_; }

 private:
  bool EndTransaction(SQLSMALLINT completion);

  SQLHDBC dbc_ = SQL_NULL_HDBC;
  int loginTimeout_ = kDefaultTimeoutSeconds;
  int queryTimeout_ = kDefaultTimeoutSeconds;
  bool inTransaction_ = false;
  std::string error_;
  std::string errorState_;
};

// Description of one result column.
struct OdbcColumnInfo {
  static constexpr size_t kMaxNameChars = 256;
  std::string name;  // cut to kMaxNameChars UTF-16 units
  SQLSMALLINT sqlType = 0;
  SQLULEN precision = 0;
  SQLSMALLINT scale = 0;
  SQLSMALLINT nullability = 0;
};

// One statement handle on an open connection; freed with the object.
class OdbcStatement {
 public:
  explicit OdbcStatement(OdbcConnection& connection) : connection_(connection) {}
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  // Binds params in order and executes sql with the connection's query
  // time-out.
  bool Execute(const std::string& sql, const SqlParams& params = {});
  // Columns of the current result; empty when it has none.
  bool DescribeResult(std::vector<OdbcColumnInfo>& columns);
  // 1: a row was fetched; 0: no more rows; -1: failure (error text set).
  int Fetch();
  // The column (1-based) of the current row as text; nullopt for NULL.
  bool GetText(int column, std::optional<std::string>& value);

  const std::string& GetErrorText() const { return error_; }
  // The SQLSTATE of the last failure; empty when the driver gave none.
  const std::string& GetErrorState() const { return errorState_; }

 private:
  bool Fail(SQLSMALLINT handleType, SQLHANDLE handle, const char* fallback);

  OdbcConnection& connection_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::vector<std::u16string> textParams_;  // bound buffers live with the statement
  std::vector<int32_t> intParams_;
  std::vector<SQLLEN> indicators_;
  std::string error_;
  std::string errorState_;
};
