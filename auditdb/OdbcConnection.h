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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A date and time without zone, as the audit tables keep LOG_TIME_STAMP.
struct SqlTimestamp {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  uint32_t nanoseconds = 0;

  // "YYYY-MM-DD[ HH:MM[:SS[.fraction]]]" (PostgreSQL's output form; a "T"
  // may stand for the blank). nullopt for anything else or an impossible
  // date or time.
  static std::optional<SqlTimestamp> Parse(const std::string& text);
  // "YYYY-MM-DD HH:MM:SS", then ".fff..." (up to nanoseconds, trailing zeros
  // dropped) when there is a fraction.
  std::string ToText() const;
  auto operator<=>(const SqlTimestamp&) const = default;
};

// One value bound to a parameter marker ("?") of a statement.
struct SqlParam {
  enum class Kind { Null, Text, Int, BigInt, Timestamp };
  Kind kind = Kind::Null;
  std::string text;
  int32_t number = 0;
  int64_t bignumber = 0;
  SqlTimestamp timestamp;

  static SqlParam Text(std::string value);
  static SqlParam Int(int32_t value);
  static SqlParam BigInt(int64_t value);
  static SqlParam Timestamp(const SqlTimestamp& value);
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

  // Frees the statement handle (before its connection closes).
  void Close() { FreeHandle(); }

  // Stops the statement another thread is executing or fetching (SQLCancel;
  // the driver has no asynchronous mode, so this is how a long statement is
  // ended). Safe from any thread; true when nothing runs or the request went
  // out. The executing call then fails with the server's cancel message.
  bool Cancel();

  // Block reads. Before Execute: the rows fetched at a time. After Execute:
  // every result column is bound as UTF-16 text with an initial buffer of
  // widthUnits (per column; the last width repeats); a value that does not
  // fit is read whole on its own, so no value comes back cut.
  void SetRowsetSize(size_t rows) { rowsetSize_ = rows == 0 ? 1 : rows; }
  bool BindTextColumns(const std::vector<size_t>& widthUnits);
  // Rows fetched into the block (0 at the end); -1 on failure.
  long FetchBlock();
  size_t BlockRows() const { return blockRows_; }
  // The driver's row status says the row was read (success or with info).
  bool BlockRowSucceeded(size_t row) const;
  // Column (1-based) of a row of the current block; nullopt for NULL.
  bool GetBlockText(size_t row, int column, std::optional<std::string>& value);

  const std::string& GetErrorText() const { return error_; }
  // The SQLSTATE of the last failure; empty when the driver gave none.
  const std::string& GetErrorState() const { return errorState_; }

 private:
  bool Fail(SQLSMALLINT handleType, SQLHANDLE handle, const char* fallback);

  void FreeHandle();

  OdbcConnection& connection_;
  // Guards stmt_ against Cancel from another thread while it is replaced or
  // freed; held only around allocation, freeing and SQLCancel, never while
  // a statement runs.
  mutable std::mutex handleMutex_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::vector<std::u16string> textParams_;  // bound buffers live with the statement
  std::vector<int32_t> intParams_;
  std::vector<int64_t> bigParams_;
  std::vector<SQL_TIMESTAMP_STRUCT> timestampParams_;
  std::vector<SQLLEN> indicators_;
  // Block reads: one buffer and one length array per bound column.
  size_t rowsetSize_ = 1;
  SQLULEN blockRows_ = 0;
  std::vector<SQLUSMALLINT> rowStatus_;
  struct BoundColumn {
    size_t widthUnits = 0;  // room per row, terminator included
    // Not zero-filled: the driver writes every value it reports.
    std::unique_ptr<char16_t[]> buffer;
    std::vector<SQLLEN> lengths;
  };
  std::vector<BoundColumn> bound_;
  std::string error_;
  std::string errorState_;
};
