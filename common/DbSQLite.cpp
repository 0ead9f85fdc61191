/*
 * Runs SQL on one SQLite connection and copies the results out as plain C++ values. A connection
 * is opened first, then hands out statements that compile their text on it, take bound values and
 * step through rows. A missing connection or a failed compile leaves a null handle, which the
 * methods that use the handle check, so such a failure shows up as false, zero or a placeholder
 * text. Error text is read back from the connection while one is open, otherwise from a stored
 * string guarded by its own mutex.
 */
#include "common/DbSQLite.h"

#include <sqlite3.h>

namespace {

const char kNotOpen[] = "database is not open";

}  // namespace

// ---------------------------------------------------------------- statement

CSqlStatement::CSqlStatement(const std::string& sql, CDbSQLite& db) {
  if (db.m_db == nullptr) {
    db.SetLastError(kNotOpen);
    return;
  }
  // Counted before compiling, so a text that fails to prepare counts too.
  ++db.m_statements;
  // The length includes the terminator, which spares the library a copy.
  if (sqlite3_prepare_v2(db.m_db, sql.c_str(), static_cast<int>(sql.size() + 1), &m_stmt,
                         nullptr) != SQLITE_OK) {
    // Finalizing a null handle does nothing. Clearing the member keeps the rule that a non-null
    // handle means a prepared statement.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
  }
}

CSqlStatement::~CSqlStatement() { sqlite3_finalize(m_stmt); }

// SQLite numbers parameters from 1, hence the +1 here and in the other binds: index 0 fills the
// first "?". Binding fails on a statement that has been stepped and not reset. Bound values
// survive a reset, so a rerun reuses those not bound again.
bool CSqlStatement::BindText(int index, const std::string& value) {
  if (m_stmt == nullptr) return false;
  return sqlite3_bind_text64(m_stmt, index + 1, value.data(), value.size(), SQLITE_TRANSIENT,
                             SQLITE_UTF8) == SQLITE_OK;
}

bool CSqlStatement::BindInt(int index, int value) {
  if (m_stmt == nullptr) return false;
  return sqlite3_bind_int(m_stmt, index + 1, value) == SQLITE_OK;
}

bool CSqlStatement::BindInt64(int index, std::int64_t value) {
  if (m_stmt == nullptr) return false;
  return sqlite3_bind_int64(m_stmt, index + 1, value) == SQLITE_OK;
}

bool CSqlStatement::BindDouble(int index, double value) {
  if (m_stmt == nullptr) return false;
  return sqlite3_bind_double(m_stmt, index + 1, value) == SQLITE_OK;
}

bool CSqlStatement::BindNull(int index) {
  if (m_stmt == nullptr) return false;
  return sqlite3_bind_null(m_stmt, index + 1) == SQLITE_OK;
}

// The reset ends the current row, so columns cannot be read afterwards; use NextRow for that.
// After an error, call Reset before binding again.
bool CSqlStatement::Execute() {
  if (m_stmt == nullptr) return false;
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
    sqlite3_reset(m_stmt);
    return true;
  }
  return false;
}

// False means either the end or an error, and only the end resets the statement.
bool CSqlStatement::NextRow() {
  if (m_stmt == nullptr) return false;
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) sqlite3_reset(m_stmt);
  return false;
}

// The step's code is kept first because the reset returns a code of its own.
bool CSqlStatement::HasRow() {
  if (m_stmt == nullptr) return false;
  const int rc = sqlite3_step(m_stmt);
  sqlite3_reset(m_stmt);
  return rc == SQLITE_ROW;
}

bool CSqlStatement::Reset() {
  if (m_stmt != nullptr) sqlite3_reset(m_stmt);
  return true;
}

int CSqlStatement::ColumnCount() const {
  return m_stmt == nullptr ? 0 : sqlite3_column_count(m_stmt);
}

std::string CSqlStatement::ColumnName(int index) const {
  if (m_stmt == nullptr) return {};
  const char* name = sqlite3_column_name(m_stmt, index);
  return name == nullptr ? std::string() : std::string(name);
}

int CSqlStatement::ColumnType(int index) const {
  if (m_stmt == nullptr) return SQLITE_NULL;
  return sqlite3_column_type(m_stmt, index);
}

std::string CSqlStatement::ColumnTypeName(int index) const {
  switch (ColumnType(index)) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "FLOAT";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOBL";
    case SQLITE_NULL: return "NULL";
    default: return {};
  }
}

int CSqlStatement::ColumnInt(int index) const {
  return m_stmt == nullptr ? 0 : sqlite3_column_int(m_stmt, index);
}

std::int64_t CSqlStatement::ColumnInt64(int index) const {
  return m_stmt == nullptr ? 0 : sqlite3_column_int64(m_stmt, index);
}

std::string CSqlStatement::GetColumnText(int index) const {
  if (m_stmt == nullptr) return "(null)";
  // The text call comes first because it converts the value to UTF-8; the byte count then measures
  // that converted form. Taking the length explicitly keeps embedded zero bytes.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
  if (text == nullptr) return "(null)";
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, index)));
}

std::int64_t CSqlStatement::LastInsertRowId(const CDbSQLite& db) const {
  return db.LastInsertRowId();
}

// --------------------------------------------------------------- connection

CDbSQLite::~CDbSQLite() { Close(); }

void CDbSQLite::Close() {
  // close_v2 defers the close while statements remain, so a statement that
  // outlives its connection still finalizes without touching freed memory.
  sqlite3_close_v2(m_db);
  m_db = nullptr;
}

bool CDbSQLite::Open(const std::string& path) {
  // Set before the attempt, so Path names the requested file even when opening fails.
  m_path = path;
  Close();  // a second open replaces the connection instead of leaking it
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle that carries the message, so the text is copied
    // before that handle is closed.
    SetLastError(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return false;
  }
  m_db = db;
  sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
  // New files get the UTF-16 text encoding the system's databases have always
  // had; an existing file keeps its own (the pragma does not touch the file).
  sqlite3_exec(m_db, "PRAGMA encoding = 'UTF-16le'", nullptr, nullptr, nullptr);
  return true;
}

std::unique_ptr<CSqlStatement> CDbSQLite::Statement(const std::string& sql) {
  return std::make_unique<CSqlStatement>(sql, *this);
}

// The temporary statement lives until the end of this expression, so it is finalized before the
// result reaches the caller.
bool CDbSQLite::ExecuteDirect(const std::string& sql) { return Statement(sql)->Execute(); }

bool CDbSQLite::ExecuteWithRows(const std::string& sql,
                                std::vector<std::vector<std::string>>& rows) {
  rows.clear();
  if (m_db == nullptr) {
    SetLastError(kNotOpen);
    return false;
  }
  // Called by the library once per result row; returning 0 lets the query go on. Rows gathered
  // before a later failure stay in the output.
  auto addRow = [](void* out, int count, char** values, char**) -> int {
    std::vector<std::string> row;
    row.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) row.emplace_back(values[i] != nullptr ? values[i] : "");
    static_cast<std::vector<std::vector<std::string>>*>(out)->push_back(std::move(row));
    return 0;
  };
  // Adds one for the whole text, even when it holds several statements.
  ++m_statements;
  return sqlite3_exec(m_db, sql.c_str(), addRow, &rows, nullptr) == SQLITE_OK;
}

// A plain "begin" is deferred: SQLite takes no file lock until the first read or write.
bool CDbSQLite::BeginTransaction() { return ExecuteDirect("begin"); }
bool CDbSQLite::CommitTransaction() { return ExecuteDirect("commit"); }
bool CDbSQLite::RollbackTransaction() { return ExecuteDirect("rollback"); }

// While a connection is open its message replaces the stored one, so text from SetLastError is
// returned only when there is no connection.
std::string CDbSQLite::GetLastError() {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  if (m_db != nullptr) {
    // The message lives in the connection; hold its mutex so another thread's
    // call cannot free it while it is copied.
    sqlite3_mutex* dbMutex = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(dbMutex);
    m_lastError = sqlite3_errmsg(m_db);
    sqlite3_mutex_leave(dbMutex);
  }
  return m_lastError;
}

void CDbSQLite::SetLastError(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  m_lastError = text;
}

std::int64_t CDbSQLite::LastInsertRowId() const {
  return m_db == nullptr ? 0 : sqlite3_last_insert_rowid(m_db);
}

void CDbSQLite::SetBusyTimeout(int milliseconds) {
  m_busyTimeoutMs = milliseconds;
  if (m_db != nullptr) sqlite3_busy_timeout(m_db, milliseconds);
}
