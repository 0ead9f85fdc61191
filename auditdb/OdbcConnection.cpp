/*
 * Runs SQL through ODBC handles. A connection gets its handle from the shared environment; a
 * statement takes a fresh one from the connection at each Execute, binds the parameters, runs the
 * text and keeps the bound buffers as members while the driver may use them. Results leave by one
 * of two paths: Fetch with GetText row by row, or BindTextColumns, FetchBlock and GetBlockText
 * block by block. Driver errors are read from the handle through FirstDiagnostic, which has to
 * happen before that handle is freed.
 */
#include "auditdb/OdbcConnection.h"

#include <sqlucode.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/text/Text.h"

using platform::text::TrimWhite;
using platform::text::Utf16ToUtf8;
using platform::text::Utf8ToUtf16;

// W and FromW reinterpret pointers between these two types, so a build with a 4-byte SQLWCHAR
// would misread every text; this stops it at compile time.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

namespace {

// The pointer aims into the string itself and holds only until the string is resized, moved or
// destroyed.
SQLWCHAR* W(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

std::string FromW(const SQLWCHAR* text, size_t units) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), units));
}

// The limit counts UTF-16 units, not UTF-8 bytes, so the text is widened to be measured. A text
// within the limit is not converted back.
std::string CutError(std::string text) {
  text = TrimWhite(text);
  std::u16string wide = Utf8ToUtf16(text);
  if (wide.size() > OdbcConnection::kMaxErrorChars) {
    wide.resize(OdbcConnection::kMaxErrorChars);
    text = Utf16ToUtf8(wide);
  }
  return text;
}

SQLHENV g_env = SQL_NULL_HENV;
std::once_flag g_envOnce;

}  // namespace

SqlParam SqlParam::Text(std::string value) {
  SqlParam p;
  p.kind = Kind::Text;
  p.text = std::move(value);
  return p;
}

SqlParam SqlParam::Int(int32_t value) {
  SqlParam p;
  p.kind = Kind::Int;
  p.number = value;
  return p;
}

SqlParam SqlParam::BigInt(int64_t value) {
  SqlParam p;
  p.kind = Kind::BigInt;
  p.bignumber = value;
  return p;
}

SqlParam SqlParam::Timestamp(const SqlTimestamp& value) {
  SqlParam p;
  p.kind = Kind::Timestamp;
  p.timestamp = value;
  return p;
}

SqlParam SqlParam::Null() { return SqlParam(); }

namespace {

// Moves pos only when exactly count digits were read. "2024-1-05" fails at the month, because "1-"
// is not two digits.
bool ReadDigits(const std::string& text, size_t& pos, size_t count, int& out) {
  if (pos + count > text.size()) return false;
  out = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool Expect(const std::string& text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// month must be 1 to 12, since it indexes the table. Century years are leap only when divisible by
// 400: February has 29 days in 2000 but 28 in 1900.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

}  // namespace

// One position moves left to right through the text, and parts that are left out stay 0. Ranges
// are checked once at the end, so "2024-02-30" is read in full and then refused.
std::optional<SqlTimestamp> SqlTimestamp::Parse(const std::string& text) {
  SqlTimestamp t;
  size_t pos = 0;
  if (!ReadDigits(text, pos, 4, t.year) || !Expect(text, pos, '-') ||
      !ReadDigits(text, pos, 2, t.month) || !Expect(text, pos, '-') ||
      !ReadDigits(text, pos, 2, t.day)) {
    return std::nullopt;
  }
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
    ++pos;
    if (!ReadDigits(text, pos, 2, t.hour) || !Expect(text, pos, ':') ||
        !ReadDigits(text, pos, 2, t.minute)) {
      return std::nullopt;
    }
    if (pos < text.size()) {
      if (!Expect(text, pos, ':') || !ReadDigits(text, pos, 2, t.second)) return std::nullopt;
      if (pos < text.size()) {
        // A point needs at least one digit after it: "12:30:45." is refused.
        if (!Expect(text, pos, '.') || pos >= text.size()) return std::nullopt;
        // The weight of the first fraction digit in nanoseconds. In ".25" the 2 adds 200000000 and
        // the 5 adds 50000000, together 250000000.
        uint32_t scale = 100000000;
        for (; pos < text.size(); ++pos) {
          const char c = text[pos];
          if (c < '0' || c > '9') return std::nullopt;
          t.nanoseconds += static_cast<uint32_t>(c - '0') * scale;
          // The weight falls to 0 after the ninth digit; a further character then refuses the
          // whole text instead of being dropped silently.
          scale /= 10;
          if (scale == 0 && pos + 1 < text.size()) return std::nullopt;  // finer than ns
        }
      }
    }
  }
  // The month range must be tested before DaysInMonth is called, because its table lookup relies
  // on it.
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return t;
}

std::string SqlTimestamp::ToText() const {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                minute, second);
  std::string text = buffer;
  // Padding to nine digits keeps the leading zeros: 50000000 gives ".050000000", trimmed to ".05".
  // The trimming stops before the point because a nonzero value has a nonzero digit.
  if (nanoseconds != 0) {
    std::snprintf(buffer, sizeof(buffer), ".%09u", static_cast<unsigned>(nanoseconds));
    std::string fraction = buffer;
    while (fraction.back() == '0') fraction.pop_back();
    text += fraction;
  }
  return text;
}

void EnableOdbcConnectionPooling() {
  // The null environment handle makes this a process-level attribute, so no environment has to
  // exist yet.
  SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING,
                reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER), SQL_IS_UINTEGER);
}

SQLHENV OdbcEnvironment() {
  // Concurrent first callers wait until one of them has finished the set-up. A failed set-up
  // counts as done too: g_env stays null and later calls return null without another try.
  std::call_once(g_envOnce, [] {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return;
    // ODBC wants the version declared before a connection handle is allocated from the
    // environment, so g_env is published only after this has succeeded.
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      return;
    }
    g_env = env;  // lives until the process ends
  });
  return g_env;
}

OdbcDiagnostic FirstDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle) {
  OdbcDiagnostic diag;
  if (handle == SQL_NULL_HANDLE) return diag;
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLWCHAR message[2048] = {};
  SQLSMALLINT length = 0;
  // The buffer size here counts characters, whereas SQLGetData in GetText takes bytes.
  const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, 1, state, &native, message,
                                      static_cast<SQLSMALLINT>(std::size(message)), &length);
  if (!SQL_SUCCEEDED(rc)) return diag;
  diag.state = FromW(state, 5);
  // The driver reports the full message length even when it cut the text, so the count is held to
  // what fits before the terminator: 3000 becomes 2047.
  size_t units = length < 0 ? 0 : static_cast<size_t>(length);
  if (units >= std::size(message)) units = std::size(message) - 1;
  diag.message = CutError(FromW(message, units));
  return diag;
}

// ---------------------------------------------------------------------------

OdbcConnection::~OdbcConnection() { Close(); }

// Clears the SQLSTATE as well, so a caller that has one from the driver must set errorState_ after
// this call, as Open and Execute do.
void OdbcConnection::SetErrorText(std::string text) {
  error_ = CutError(std::move(text));
  errorState_.clear();
}

bool OdbcConnection::Open(const std::string& connectString) {
  if (IsOpen()) Close();
  SQLHENV env = OdbcEnvironment();
  if (env == SQL_NULL_HENV) {
    SetErrorText("The ODBC driver manager could not be initialised.");
    return false;
  }
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    // There is no connection handle yet, so the diagnostic sits on the environment.
    SetErrorText(FirstDiagnostic(SQL_HANDLE_ENV, env).message);
    return false;
  }
  // The login time-out acts on the connect call and therefore has to be set before it.
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout_)), 0);
  std::u16string wide = Utf8ToUtf16(connectString);
  const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, W(wide), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    // The driver's message names host, database and user, never the password.
    const OdbcDiagnostic diag = FirstDiagnostic(SQL_HANDLE_DBC, dbc);
    SetErrorText(diag.message.empty() ? "Connection failed." : diag.message);
    errorState_ = diag.state;
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return false;
  }
  // Set only after a successful connect, so IsOpen does not report a handle that is merely
  // allocated.
  dbc_ = dbc;
  inTransaction_ = false;
  return true;
}

bool OdbcConnection::Close() {
  if (!IsOpen()) return true;
  // ODBC refuses to disconnect while a transaction is open, so it is ended first.
  if (inTransaction_) EndTransaction(SQL_ROLLBACK);
  const SQLRETURN rc = SQLDisconnect(dbc_);
  bool ok = SQL_SUCCEEDED(rc);
  if (!ok) SetErrorText(FirstDiagnostic(SQL_HANDLE_DBC, dbc_).message);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  dbc_ = SQL_NULL_HDBC;
  inTransaction_ = false;
  return ok;
}

// The local statement frees its handle on return, which is what discards any rows. Its error text
// and state are copied out before that.
bool OdbcConnection::Execute(const std::string& sql, const SqlParams& params) {
  OdbcStatement statement(*this);
  if (!statement.Execute(sql, params)) {
    SetErrorText(statement.GetErrorText());
    errorState_ = statement.GetErrorState();
    return false;
  }
  return true;
}

bool OdbcConnection::BeginTransaction() {
  if (!IsOpen()) {
    SetErrorText("Not connected.");
    return false;
  }
  // Calls are not counted: a second Begin joins the open transaction, and the first Commit or
  // Rollback ends it for both.
  if (inTransaction_) return true;
  if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                       SQL_IS_UINTEGER))) {
    SetErrorText(FirstDiagnostic(SQL_HANDLE_DBC, dbc_).message);
    return false;
  }
  inTransaction_ = true;
  return true;
}

bool OdbcConnection::Commit() { return EndTransaction(SQL_COMMIT); }
bool OdbcConnection::Rollback() { return EndTransaction(SQL_ROLLBACK); }

// With no open transaction nothing is sent to the server, and the result only tells whether the
// connection is open.
bool OdbcConnection::EndTransaction(SQLSMALLINT completion) {
  if (!IsOpen() || !inTransaction_) return IsOpen();
  bool ok = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, completion));
  if (!ok) SetErrorText(FirstDiagnostic(SQL_HANDLE_DBC, dbc_).message);
  // Leaves the manual-commit mode set by BeginTransaction. The error text is taken before this,
  // because a new call on the handle replaces its diagnostics.
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                    SQL_IS_UINTEGER);
  inTransaction_ = false;
  return ok;
}

// ---------------------------------------------------------------------------

OdbcStatement::~OdbcStatement() { FreeHandle(); }

// The handle goes before the buffers, because until then the driver holds pointers into bound_,
// rowStatus_ and blockRows_. This takes handleMutex_ itself and must not be called with it held.
void OdbcStatement::FreeHandle() {
  std::lock_guard<std::mutex> lock(handleMutex_);
  if (stmt_ != SQL_NULL_HSTMT) {
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = SQL_NULL_HSTMT;
  }
  bound_.clear();
  rowStatus_.clear();
  blockRows_ = 0;
}

// The lock keeps the handle from being freed between the null test and SQLCancel. Execute does not
// hold it while the statement runs, so this call need not wait for the statement to end.
bool OdbcStatement::Cancel() {
  std::lock_guard<std::mutex> lock(handleMutex_);
  if (stmt_ == SQL_NULL_HSTMT) return true;
  return SQL_SUCCEEDED(SQLCancel(stmt_));
}

// Returns false in every case so that callers can return its result directly. It must run before
// another ODBC call on the same handle, which would replace the diagnostic.
bool OdbcStatement::Fail(SQLSMALLINT handleType, SQLHANDLE handle, const char* fallback) {
  const OdbcDiagnostic diag = FirstDiagnostic(handleType, handle);
  error_ = diag.message.empty() ? fallback : diag.message;
  errorState_ = diag.state;
  return false;
}

bool OdbcStatement::Execute(const std::string& sql, const SqlParams& params) {
  if (!connection_.IsOpen()) {
    error_ = "Not connected.";
    errorState_.clear();
    return false;
  }
  // A fresh handle for each run means that no binding, attribute or open cursor of the previous
  // one carries over. It comes before the block below because FreeHandle locks the same
  // non-recursive mutex.
  FreeHandle();
  {
    std::lock_guard<std::mutex> lock(handleMutex_);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection_.Handle(), &stmt))) {
      return Fail(SQL_HANDLE_DBC, connection_.Handle(), "Statement could not be allocated.");
    }
    stmt_ = stmt;
  }
  SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT,
                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection_.GetQueryTimeout())),
                 0);
  // The driver keeps the addresses of rowStatus_ and blockRows_ and writes to them at each fetch.
  // With a size of 1 none of this is set: rowStatus_ stays empty and FetchBlock supplies the
  // count.
  if (rowsetSize_ > 1) {
    rowStatus_.assign(rowsetSize_, SQL_ROW_NOROW);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE,
                                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rowsetSize_)),
                                      0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &blockRows_, 0))) {
      return Fail(SQL_HANDLE_STMT, stmt_, "The block size could not be set.");
    }
  }

  // Bound buffers must not move: every vector gets its room first.
  textParams_.clear();
  intParams_.clear();
  bigParams_.clear();
  timestampParams_.clear();
  indicators_.assign(params.size(), 0);
  // Moving a string is not enough to keep its address: a short u16string may hold its characters
  // inside the object, so a growing vector would leave the driver with a dangling pointer.
  textParams_.reserve(params.size());
  intParams_.reserve(params.size());
  bigParams_.reserve(params.size());
  timestampParams_.reserve(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const SqlParam& p = params[i];
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc;
    switch (p.kind) {
      case SqlParam::Kind::Text: {
        textParams_.push_back(Utf8ToUtf16(p.text));
        std::u16string& buffer = textParams_.back();
        // Length in bytes without a terminator: "abc" gives 6.
        indicators_[i] = static_cast<SQLLEN>(buffer.size() * sizeof(char16_t));
        // ODBC rejects a column size of 0 for this type. The indicator stays 0, so an empty text
        // still arrives as an empty string and not as NULL.
        const SQLULEN size = buffer.empty() ? 1 : buffer.size();
        rc = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size, 0,
                              W(buffer), indicators_[i], &indicators_[i]);
        break;
      }
      case SqlParam::Kind::Int:
        intParams_.push_back(p.number);
        rc = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                              &intParams_.back(), 0, &indicators_[i]);
        break;
      case SqlParam::Kind::BigInt:
        bigParams_.push_back(p.bignumber);
        rc = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                              &bigParams_.back(), 0, &indicators_[i]);
        break;
      case SqlParam::Kind::Timestamp: {
        SQL_TIMESTAMP_STRUCT ts{};
        ts.year = static_cast<SQLSMALLINT>(p.timestamp.year);
        ts.month = static_cast<SQLUSMALLINT>(p.timestamp.month);
        ts.day = static_cast<SQLUSMALLINT>(p.timestamp.day);
        ts.hour = static_cast<SQLUSMALLINT>(p.timestamp.hour);
        ts.minute = static_cast<SQLUSMALLINT>(p.timestamp.minute);
        ts.second = static_cast<SQLUSMALLINT>(p.timestamp.second);
        ts.fraction = p.timestamp.nanoseconds;
        timestampParams_.push_back(ts);
        // Column size 29 and 9 digits: the fraction goes to the server whole.
        rc = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                              SQL_TYPE_TIMESTAMP, 29, 9, &timestampParams_.back(), 0,
                              &indicators_[i]);
        break;
      }
      case SqlParam::Kind::Null:
      default:
        // The indicator alone makes the value NULL, which is why the data pointer may be null.
        indicators_[i] = SQL_NULL_DATA;
        rc = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0,
                              nullptr, 0, &indicators_[i]);
        break;
    }
    if (!SQL_SUCCEEDED(rc)) return Fail(SQL_HANDLE_STMT, stmt_, "A parameter could not be bound.");
  }

  std::u16string wide = Utf8ToUtf16(sql);
  const SQLRETURN rc = SQLExecDirectW(stmt_, W(wide), SQL_NTS);
  // SQL_NO_DATA is a success here: an UPDATE or DELETE that touches no row returns it.
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return true;
  return Fail(SQL_HANDLE_STMT, stmt_, "The statement failed.");
}

bool OdbcStatement::DescribeResult(std::vector<OdbcColumnInfo>& columns) {
  columns.clear();
  if (stmt_ == SQL_NULL_HSTMT) return false;
  SQLSMALLINT count = 0;
  SQLRETURN rc;
  // Only a handle in asynchronous mode answers SQL_STILL_EXECUTING; the call is then repeated
  // until the count is there.
  while ((rc = SQLNumResultCols(stmt_, &count)) == SQL_STILL_EXECUTING) {
  }
  if (!SQL_SUCCEEDED(rc)) return Fail(SQL_HANDLE_STMT, stmt_, "The result could not be described.");
  for (SQLSMALLINT c = 1; c <= count; ++c) {
    SQLWCHAR name[OdbcColumnInfo::kMaxNameChars + 1] = {};
    SQLSMALLINT nameLength = 0;
    OdbcColumnInfo info;
    rc = SQLDescribeColW(stmt_, static_cast<SQLUSMALLINT>(c), name,
                         static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &info.sqlType,
                         &info.precision, &info.scale, &info.nullability);
    if (!SQL_SUCCEEDED(rc)) return Fail(SQL_HANDLE_STMT, stmt_, "The result could not be described.");
    size_t units = nameLength < 0 ? 0 : static_cast<size_t>(nameLength);
    // The driver gives the full name length even when the name was cut, so a 300-unit name is read
    // as 256.
    units = std::min(units, OdbcColumnInfo::kMaxNameChars);
    info.name = FromW(name, units);
    columns.push_back(std::move(info));
  }
  return true;
}

int OdbcStatement::Fetch() {
  if (stmt_ == SQL_NULL_HSTMT) return 0;
  const SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) return 0;
  if (SQL_SUCCEEDED(rc)) return 1;
  Fail(SQL_HANDLE_STMT, stmt_, "Fetching a row failed.");
  return -1;
}

// Each SQLGetData call continues where the last one stopped: a value of 5000 units arrives as 4095
// and then 905. The pieces are joined as UTF-16 and converted once, so a surrogate pair split
// between two pieces stays whole.
bool OdbcStatement::GetText(int column, std::optional<std::string>& value) {
  value.reset();
  if (stmt_ == SQL_NULL_HSTMT) return false;
  std::u16string text;
  SQLWCHAR buffer[4096];
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, buffer,
                                    sizeof(buffer), &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return Fail(SQL_HANDLE_STMT, stmt_, "Reading a column failed.");
    // This test must precede the size arithmetic: the NULL marker is negative and would turn into
    // a huge length as size_t.
    if (indicator == SQL_NULL_DATA) return true;
    const size_t capacity = std::size(buffer) - 1;  // room for the terminator
    size_t units = capacity;
    // The indicator tells what was left before this call, so it can exceed the buffer. In that
    // case, or when the total is unknown, the piece is a full buffer.
    if (indicator != SQL_NO_TOTAL && static_cast<size_t>(indicator) / sizeof(SQLWCHAR) < capacity) {
      units = static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
    }
    text.append(reinterpret_cast<const char16_t*>(buffer), units);
    if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more to read
  }
  value = Utf16ToUtf8(text);
  return true;
}

bool OdbcStatement::BindTextColumns(const std::vector<size_t>& widthUnits) {
  bound_.clear();
  if (stmt_ == SQL_NULL_HSTMT) return false;
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count))) {
    return Fail(SQL_HANDLE_STMT, stmt_, "The result could not be described.");
  }
  bound_.resize(static_cast<size_t>(count));
  for (size_t c = 0; c < bound_.size(); ++c) {
    // Widths {64, 512} for three columns give 64, 512 and 512; an empty list gives 256 for each
    // column.
    size_t width = widthUnits.empty() ? 256 : widthUnits[std::min(c, widthUnits.size() - 1)];
    BoundColumn& column = bound_[c];
    // Room for at least one unit and the terminator, which GetBlockText subtracts again.
    column.widthUnits = std::max<size_t>(width, 2);
    // One slot of widthUnits for each row of the block. rowsetSize_ must still be the value
    // Execute gave the driver, since the driver fills that many slots.
    column.buffer.reset(new char16_t[column.widthUnits * rowsetSize_]);
    column.lengths.assign(rowsetSize_, 0);
    const SQLRETURN rc =
        SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(c + 1), SQL_C_WCHAR, column.buffer.get(),
                   static_cast<SQLLEN>(column.widthUnits * sizeof(char16_t)), column.lengths.data());
    if (!SQL_SUCCEEDED(rc)) return Fail(SQL_HANDLE_STMT, stmt_, "A column could not be bound.");
  }
  return true;
}

// SQLFetch fills the bound buffers and writes the row count through the pointer set in Execute.
// The last block may be short: 250 rows with a size of 100 come as 100, 100 and 50, then 0.
long OdbcStatement::FetchBlock() {
  blockRows_ = 0;
  if (stmt_ == SQL_NULL_HSTMT) return 0;
  const SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) {
    blockRows_ = 0;
    return 0;
  }
  if (!SQL_SUCCEEDED(rc)) {
    blockRows_ = 0;
    Fail(SQL_HANDLE_STMT, stmt_, "Fetching rows failed.");
    return -1;
  }
  if (rowsetSize_ <= 1) blockRows_ = 1;  // no fetched-rows pointer without a block
  return static_cast<long>(blockRows_);
}

bool OdbcStatement::BlockRowSucceeded(size_t row) const {
  if (row >= blockRows_) return false;
  // Without a status array the block is a single row, and FetchBlock counted it only after a
  // successful fetch.
  if (rowStatus_.empty()) return true;
  return rowStatus_[row] == SQL_ROW_SUCCESS || rowStatus_[row] == SQL_ROW_SUCCESS_WITH_INFO;
}

bool OdbcStatement::GetBlockText(size_t row, int column, std::optional<std::string>& value) {
  value.reset();
  if (row >= blockRows_ || column < 1 || static_cast<size_t>(column) > bound_.size()) return false;
  const BoundColumn& bound = bound_[static_cast<size_t>(column - 1)];
  const SQLLEN length = bound.lengths[row];
  if (length == SQL_NULL_DATA) return true;
  // Bytes without the terminator: 256 units leave 510. The driver stores the full length even when
  // it cut the text, so a length of 600 shows that the buffer is incomplete.
  const size_t room = (bound.widthUnits - 1) * sizeof(char16_t);
  if (length != SQL_NO_TOTAL && length >= 0 && static_cast<size_t>(length) <= room) {
    // The slots lie end to end: with 256 units each, row 3 starts at unit 768.
    const char16_t* text = bound.buffer.get() + row * bound.widthUnits;
    const size_t units = static_cast<size_t>(length) / sizeof(char16_t);
    // Most report values are ASCII: copied straight, the rest converted.
    std::string ascii(units, '\0');
    for (size_t i = 0; i < units; ++i) {
      if (text[i] >= 0x80) {
        // The first non-ASCII unit drops the partial copy and converts the whole text from its
        // start.
        value = Utf16ToUtf8(std::u16string_view(text, units));
        return true;
      }
      ascii[i] = static_cast<char>(text[i]);
    }
    value = std::move(ascii);
    return true;
  }
  // Longer than its buffer: position on the row and read the value whole.
  if (!SQL_SUCCEEDED(SQLSetPos(stmt_, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION,
                               SQL_LOCK_NO_CHANGE))) {
    return Fail(SQL_HANDLE_STMT, stmt_, "Positioning on a row failed.");
  }
  // SQLGetData reads from the row positioned above. Positioning fetches nothing, so the other
  // cells of the block stay readable.
  return GetText(column, value);
}
