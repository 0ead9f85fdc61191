// The store's core: opening, statements, transactions, error text, the
// existence and id helpers and the generic readers.
#include "settingsstore/SettingDBManagement.h"

#include <climits>
#include <map>
#include <utility>

#include "platform/text/Text.h"
#include "settingsstore/SettingDBInternal.h"
#include "settingsstore/SettingsSchema.h"

using settingsstore_detail::Lock;

namespace settingsstore_detail {

// Reads a leading decimal number and ignores what follows it: " -42x" gives -42. Text without
// digits, such as an empty column, gives 0, so a caller cannot tell a missing number from a stored
// 0.
std::int64_t ToInt64(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Checked before the multiplication: at or below this limit, value * 10 + 9 still fits in 64
    // bits. Beyond it the loop stops and the digits read so far are the result. Signed overflow
    // would be undefined behaviour.
    if (value > (INT64_MAX - 9) / 10) break;  // far beyond any id
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// Clamps instead of truncating: "3000000000" gives INT_MAX, where a plain cast to a 32-bit int
// would give a negative number.
int ToInt(std::string_view text) {
  const std::int64_t v = ToInt64(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace settingsstore_detail

namespace {

// Binds by position, counted from 0, so args must follow the order of the question marks in the
// SQL. The first value that cannot be bound ends it with false, and Exec and Select then do not
// run the statement.
bool Bind(CSqlStatement& st, const std::vector<CSettingDBManagement::SqlValue>& args) {
  if (!st.IsPrepared()) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    const int index = static_cast<int>(i);
    const bool ok = std::holds_alternative<std::string>(args[i]) ? st.BindText(index, std::get<std::string>(args[i]))
                                                                  : st.BindInt64(index, std::get<std::int64_t>(args[i]));
    if (!ok) return false;
  }
  return true;
}

// The catalogue's spelling of a column, or nullptr when the table has no
// such column. Names from here are safe to write into a statement.
const std::string* SchemaColumn(const std::string& table, const std::string& column) {
  const SettingsTableInfo* info = FindSettingsTable(table);
  if (info == nullptr) return nullptr;
  for (const std::string& c : info->columns)
    if (platform::text::EqualsNoCaseAscii(c, column)) return &c;
  return nullptr;
}

// A table name cannot be a bound parameter, so callers write this catalogue spelling into the SQL
// and give up on nullptr.
const std::string* SchemaTable(const std::string& table) {
  const SettingsTableInfo* info = FindSettingsTable(table);
  return info == nullptr ? nullptr : &info->name;
}

}  // namespace

// ------------------------------------------------------------ transactions

CSettingDBManagement::Transaction::Transaction(CSettingDBManagement& store, Mode mode) : store_(store) {
  // Depth 0 means no transaction is open on this store, so this object issues the real BEGIN and
  // later the COMMIT. The depth is shared by the whole store, so the mutex must be held for the
  // life of the object.
  outermost_ = store_.m_txDepth == 0;
  if (outermost_) {
    // IMMEDIATE takes the write lock up front, so a save never fails half-way
    // on a lock that another program holds.
    if (!store_.m_db.ExecuteDirect(mode == Mode::kWrite ? "BEGIN IMMEDIATE" : "BEGIN")) {
      store_.SetDbError();
      return;
    }
  } else if (mode == Mode::kWrite) {
    // An operation inside another one: a savepoint undoes just its own part.
    savepoint_ = "store_op_" + std::to_string(store_.m_txDepth);
    if (!store_.m_db.ExecuteDirect("SAVEPOINT " + savepoint_)) {
      store_.SetDbError();
      return;
    }
  }
  // Set only after the engine accepted the start. After a failed start the depth is unchanged, and
  // Finish and the destructor do nothing.
  begun_ = true;
  ++store_.m_txDepth;
}

CSettingDBManagement::Transaction::~Transaction() {
  // Leaving the scope without Finish, by an early return or an exception, undoes the work.
  if (begun_ && !finished_) Finish(false);
}

// Ends the transaction once; a second call returns false and changes nothing. For a nested one,
// true means only that its part is kept: it becomes permanent when the outermost transaction
// commits.
bool CSettingDBManagement::Transaction::Finish(bool result) {
  if (!begun_ || finished_) return false;
  finished_ = true;
  --store_.m_txDepth;
  if (!outermost_) {
    if (!savepoint_.empty()) {
      if (!result) store_.m_db.ExecuteDirect("ROLLBACK TO " + savepoint_);
      // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE is needed after a
      // failure as well as after success.
      store_.m_db.ExecuteDirect("RELEASE " + savepoint_);
    }
    return result;
  }
  std::vector<std::function<void()>> afterCommit;
  // Emptied before the outcome is known, so after a rollback the callbacks are dropped and cannot
  // run with a later transaction. The depth is already 0 here, so a callback may start a
  // transaction of its own or call AfterCommit, which then runs its work at once.
  afterCommit.swap(store_.m_afterCommit);
  if (result) {
    if (store_.m_db.ExecuteDirect("COMMIT")) {
      for (const auto& done : afterCommit) done();
      return true;
    }
    // Taken before the ROLLBACK, which would otherwise replace the connection's message about the
    // failed COMMIT.
    store_.SetDbError();
  }
  store_.m_db.ExecuteDirect("ROLLBACK");
  return false;
}

// ------------------------------------------------------------------ basics

namespace {

// The last failure's text of each store, for the calling thread only.
std::map<const CSettingDBManagement*, std::string>& ThreadErrorTexts() {
  // Each thread has its own map, so access needs no mutex. The text must be read on the thread
  // that made the failing call.
  thread_local std::map<const CSettingDBManagement*, std::string> texts;
  return texts;
}

}  // namespace

// A store built where an old one lived on this thread starts without its text.
CSettingDBManagement::CSettingDBManagement() { ThreadErrorTexts().erase(this); }
CSettingDBManagement::~CSettingDBManagement() { ThreadErrorTexts().erase(this); }

void CSettingDBManagement::SetNotifier(Notifier notifier) {
  Lock lock(m_mutex);
  m_notifier = std::move(notifier);
}

bool CSettingDBManagement::OpenDatabase(const std::string& path) {
  Lock lock(m_mutex);
  if (!m_db.Open(path)) {
    // Set before the notifier runs, so that a notifier can already ask for the reason on this
    // thread. The store's mutex is held during that call.
    SetDbError();
    if (m_notifier) m_notifier("Could not open ");
    return false;
  }
  // Only a file the open has just created takes it; an existing database
  // keeps its encoding.
  m_db.ExecuteDirect("PRAGMA encoding = \"UTF-16le\"");
  return true;
}

std::string CSettingDBManagement::GetErrorText() const {
  const auto& texts = ThreadErrorTexts();
  const auto it = texts.find(this);
  return it == texts.end() ? std::string() : it->second;
}

void CSettingDBManagement::SetError(const std::string& text) { ThreadErrorTexts()[this] = text; }

void CSettingDBManagement::SetDbError() { SetError(m_db.GetLastError()); }

bool CSettingDBManagement::Exec(const std::string& sql, const std::vector<SqlValue>& args) {
  auto st = m_db.Statement(sql);
  if (Bind(*st, args) && st->Execute()) return true;
  // Writes report the engine's message as the store's error text.
  SetDbError();
  return false;
}

// A failure is recorded in m_failedReads and m_lastReadError only. The thread's error text stays
// as it was, so a reader that wants to report the engine's message must call SetDbError itself.
bool CSettingDBManagement::Select(const std::string& sql, const std::vector<SqlValue>& args, Rows& rows) {
  auto st = m_db.Statement(sql);
  // One step first, to tell a statement that fails from one without rows.
  if (!Bind(*st, args) || !st->Execute()) {
    ++m_failedReads;
    m_lastReadError = m_db.GetLastError();
    return false;
  }
  const int columns = st->ColumnCount();
  while (st->NextRow()) {
    StringArray row;
    row.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) row.push_back(st->GetColumnText(i));
    rows.push_back(std::move(row));
  }
  return true;
}

std::string CSettingDBManagement::SelectFirst(const std::string& sql, const std::vector<SqlValue>& args,
                                              bool* found) {
  Rows rows;
  // False for a failed query as well as for one without rows. An empty result with found set to
  // true is a row whose first column is empty.
  const bool any = Select(sql, args, rows) && !rows.empty() && !rows[0].empty();
  if (found != nullptr) *found = any;
  return any ? rows[0][0] : std::string();
}

bool CSettingDBManagement::RunInTransaction(const std::function<bool()>& work) {
  Lock lock(m_mutex);
  // Declared after the lock, so it is destroyed first: if work throws, the rollback still happens
  // under the mutex. Operations called by work on this thread can lock again because the mutex is
  // recursive.
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  return tx.Finish(work());
}

void CSettingDBManagement::AfterCommit(std::function<void()> done) {
  if (!done) return;
  {
    // The lock covers only the check and the queueing. Outside a transaction this scope ends
    // before done runs, so this function does not hold the mutex during the callback.
    Lock lock(m_mutex);
    if (m_txDepth > 0) {
      m_afterCommit.push_back(std::move(done));
      return;
    }
  }
  done();
}

// ------------------------------------------------ existence, counts, ids

bool CSettingDBManagement::IsRecordExist(const std::string& table, const std::string& column,
                                         const std::string& value) {
  Lock lock(m_mutex);
  const std::string* t = SchemaTable(table);
  const std::string* c = SchemaColumn(table, column);
  if (t == nullptr || c == nullptr) return false;
  // The test looks at the table's first column, not at the searched one. A failed read also counts
  // as not existing.
  const std::string first = SelectFirst("SELECT * FROM " + *t + " WHERE " + *c + " = ?", {value});
  return !first.empty();
}

bool CSettingDBManagement::IsRecordExistInTable(const std::string& table, const std::string& column,
                                                const std::string& value) {
  return IsRecordExist(table, column, value);
}

int CSettingDBManagement::GetRowCount(const std::string& query, const std::vector<SqlValue>& params) {
  Lock lock(m_mutex);
  Rows rows;
  if (!Select(query, params, rows)) return 0;
  // Counts the rows returned, so the query should select the rows themselves: a SELECT COUNT(*)
  // would give 1 whatever the count.
  return static_cast<int>(rows.size());
}

// With a largest id of 7 this gives 8. The number is not reserved, so a caller must hold the
// store, for example within RunInTransaction, until its row is inserted. An unknown name or a
// failed read also gives 1.
int CSettingDBManagement::GetNextId(const std::string& table, const std::string& idColumn) {
  Lock lock(m_mutex);
  const std::string* t = SchemaTable(table);
  const std::string* c = SchemaColumn(table, idColumn);
  if (t == nullptr || c == nullptr) return 1;
  Rows rows;
  if (!Select("SELECT MAX(" + *c + ") FROM " + *t, {}, rows) || rows.empty()) return 1;
  return settingsstore_detail::ToInt(rows.back()[0]) + 1;  // an empty table's NULL reads as 0
}

// --------------------------------------------------------- generic readers

bool CSettingDBManagement::ReadColumns(const std::string& sql, std::span<StringArray> columns,
                                       const std::vector<SqlValue>& params) {
  Lock lock(m_mutex);
  Rows rows;
  if (!Select(sql, params, rows)) return false;
  // Each row adds one entry to every array, an empty one where the query has fewer columns, so
  // that index i stays the same row in all of them. Surplus query columns are ignored.
  for (const StringArray& row : rows)
    for (size_t i = 0; i < columns.size(); ++i) columns[i].push_back(i < row.size() ? row[i] : std::string());
  return true;
}

bool CSettingDBManagement::FetchColumns(const std::string& sql, std::span<StringArray> columns,
                                        const std::vector<SqlValue>& params) {
  Lock lock(m_mutex);
  Rows rows;
  if (!Select(sql, params, rows)) return false;
  for (const StringArray& row : rows)
    for (size_t i = 0; i < columns.size(); ++i) columns[i].push_back(i < row.size() ? row[i] : std::string());
  // False therefore covers both a failed query and an empty result; ReadColumns tells the two
  // apart.
  return !rows.empty();
}

bool CSettingDBManagement::GetColumnValues(const std::string& table, const std::string& keyColumn,
                                           const std::string& valueColumn, const std::string& key,
                                           std::string& value) {
  Lock lock(m_mutex);
  const std::string* t = SchemaTable(table);
  const std::string* k = SchemaColumn(table, keyColumn);
  const std::string* v = SchemaColumn(table, valueColumn);
  if (t == nullptr || k == nullptr || v == nullptr) return false;
  Rows rows;
  if (!Select("SELECT " + *v + " FROM " + *t + " WHERE " + *k + " = ?", {key}, rows) || rows.empty()) return false;
  // With several matches this is the last row the engine returned; the query sets no order.
  value = rows.back()[0];
  return true;
}

bool CSettingDBManagement::FindColumnValues(const std::string& table, const std::string& valueColumn,
                                            const std::string& keyColumn, const std::string& key,
                                            std::string& value) {
  // The two column names change places here. Both are strings, so the compiler would not notice a
  // mix-up.
  return GetColumnValues(table, keyColumn, valueColumn, key, value);
}

bool CSettingDBManagement::ReadNames(const std::string& sql, StringArray& names, bool clearErrorOnFailure) {
  StringArray read[1];
  const bool ok = ReadColumns(sql, read);
  // Replaces the caller's list even when the read failed, in which case it ends up empty.
  names = std::move(read[0]);
  if (!ok && clearErrorOnFailure) SetError("");
  return ok;
}

bool CSettingDBManagement::GetFileTypeListNames(StringArray& names) {
  Lock lock(m_mutex);
  // ReadNames keeps the first column of each row, so this query, like the other "Select *" ones
  // below, relies on the name being the table's first column.
  return ReadNames("Select * From Settings_FileTypeList", names, true);
}

bool CSettingDBManagement::GetFileNameListNames(StringArray& names) {
  Lock lock(m_mutex);
  return ReadNames("Select * From Settings_FileNameList", names, true);
}

bool CSettingDBManagement::GetProcessListNames(StringArray& names) {
  Lock lock(m_mutex);
  return ReadNames("Select * From Settings_ProcessList", names, true);
}

bool CSettingDBManagement::GetDirectoryListNames(StringArray& names) {
  Lock lock(m_mutex);
  // With false, a failed read leaves the thread's earlier error text in place, unlike in the
  // neighbouring readers.
  return ReadNames("Select * From Settings_DirectoryList", names, false);
}

bool CSettingDBManagement::GetMonitoringTimeListNames(StringArray& names) {
  Lock lock(m_mutex);
  return ReadNames("Select * From Settings_MonitoringTimeList", names, true);
}

bool CSettingDBManagement::GetRuleNames(StringArray& names) {
  Lock lock(m_mutex);
  return ReadNames("Select Rule_Name From Settings_RulesManagement", names, true);
}

bool CSettingDBManagement::GetRuleIdentities(StringArray& values, StringArray& types) {
  Lock lock(m_mutex);
  StringArray read[2];
  const bool ok = ReadColumns("Select Identity_Value,Identity_Type From Settings_Rules_Identity_users", read);
  // Select does not set the error text, so it is done here. The mutex is still held, so the
  // connection's last message belongs to this read and not to another thread's statement.
  if (!ok) SetDbError();
  values = std::move(read[0]);
  types = std::move(read[1]);
  return ok;
}
