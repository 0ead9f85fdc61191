#pragma once
// The local SQLite databases (settings store, activity log) behind two small
// classes: CDbSQLite is one open connection, CSqlStatement one prepared
// statement on it. Text crosses this interface as UTF-8. Operations return
// true/false; the cause of a failure is read afterwards with
// CDbSQLite::GetLastError. Values from users or files reach SQL only through
// the Bind operations.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;

class CDbSQLite;

// One prepared statement. Column and parameter indexes are zero-based (the
// first parameter of the SQL text is index 0). A statement whose text did not
// prepare has no handle: Execute and NextRow give false, columns read empty.
// One thread at a time uses a statement.
class CSqlStatement {
 public:
  CSqlStatement() = default;  // prepares nothing
  // Prepares the first statement of the text on the connection.
  CSqlStatement(const std::string& sql, CDbSQLite& db);
  virtual ~CSqlStatement();

  CSqlStatement(const CSqlStatement&) = delete;
  CSqlStatement& operator=(const CSqlStatement&) = delete;

  bool IsPrepared() const { return m_stmt != nullptr; }

  // The library keeps its own copy of a bound text or value.
  bool BindText(int index, const std::string& value);
  bool BindInt(int index, int value);
  bool BindInt64(int index, std::int64_t value);
  bool BindDouble(int index, double value);
  bool BindNull(int index);

  // One step; a row or the end resets the statement and gives true, so a
  // query runs only to its first row. An error leaves it as it is.
  bool Execute();
  // One step; true while a row is current. At the end the statement is reset
  // (a further call starts the query again) and false is returned.
  bool NextRow();
  // One step, then reset: true when the step gave a row.
  bool HasRow();
  bool Reset();  // always true

  int ColumnCount() const;
  std::string ColumnName(int index) const;
  // The storage class of the current row's value: 1 integer, 2 float, 3 text,
  // 4 blob, 5 null.
  int ColumnType(int index) const;
  // "INTEGER", "FLOAT", "TEXT", "BLOBL" or "NULL" (stored settings backups
  // compare against these names, "BLOBL" included).
  std::string ColumnTypeName(int index) const;
  int ColumnInt(int index) const;
  std::int64_t ColumnInt64(int index) const;
  // The value as text; a NULL value reads "(null)".
  std::string GetColumnText(int index) const;

  std::int64_t LastInsertRowId(const CDbSQLite& db) const;

 private:
  sqlite3_stmt* m_stmt = nullptr;
};

// One connection, opened in the library's serialized mode so that several
// threads may share it. Statements must be destroyed before their connection;
// one left over still finalizes safely because the connection closes lazily.
class CDbSQLite {
 public:
  // Three programs share the settings file: a writer waits this long for a
  // lock before a step fails with "database is locked".
  static constexpr int kBusyTimeoutMs = 5000;

  CDbSQLite() = default;
  virtual ~CDbSQLite();

  CDbSQLite(const CDbSQLite&) = delete;
  CDbSQLite& operator=(const CDbSQLite&) = delete;

  // Opens (creating when missing) the database file for reading and writing.
  // On failure the object holds no connection and GetLastError says why.
  bool Open(const std::string& path);
  const std::string& Path() const { return m_path; }

  // Always an object; without a handle when the text does not prepare.
  std::unique_ptr<CSqlStatement> Statement(const std::string& sql);
  // Prepares the first statement of the text and executes it once.
  bool ExecuteDirect(const std::string& sql);
  // Runs every statement of the text; one row of texts per result row, a NULL
  // value as the empty text. rows is emptied first.
  bool ExecuteWithRows(const std::string& sql, std::vector<std::vector<std::string>>& rows);

  bool BeginTransaction();
  bool CommitTransaction();
  bool RollbackTransaction();

  // The library's message for the connection's last failure.
  std::string GetLastError();
  std::int64_t LastInsertRowId() const;

  // Applies now and to later opens; tests shorten it.
  void SetBusyTimeout(int milliseconds);

  // Statements sent to the library on this connection so far; tests check
  // that a refill runs a fixed number of them, whatever the row count.
  std::uint64_t StatementCount() const { return m_statements.load(); }

 private:
  friend class CSqlStatement;

  void SetLastError(const std::string& text);
  void Close();

  sqlite3* m_db = nullptr;
  std::string m_path;
  int m_busyTimeoutMs = kBusyTimeoutMs;
  std::atomic<std::uint64_t> m_statements{0};
  std::mutex m_errorMutex;  // several threads share one connection
  std::string m_lastError;
};
