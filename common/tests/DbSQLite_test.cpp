/*
 * Exercises a SQLite connection class and the statement objects it hands out, against real
 * database files in a temporary directory. The fixture opens a new file with one table before each
 * test; a test then prepares a statement, binds values by index counted from 0, runs it with
 * Execute() or walks it with NextRow(), and reads the columns. Failures come back as false with
 * the text in GetLastError(), so checks often pair the two. Tests on locking, encoding and
 * persistence add a second connection to the same file or open another file in that directory.
 */
#include "common/DbSQLite.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class DbSQLiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dbsqlite_test_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and dir_ can
    // be taken from pattern only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "test.db").string();
    ASSERT_TRUE(db_.Open(path_)) << db_.GetLastError();
    ASSERT_TRUE(db_.ExecuteDirect("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)"))
        << db_.GetLastError();
  }
  void TearDown() override {
    std::error_code ec;
    // db_ is still open here, since members are destroyed after TearDown; POSIX lets an open file
    // be unlinked. The error_code overload keeps a failed removal from throwing.
    fs::remove_all(dir_, ec);
  }

  void Insert(const std::string& name, int n) {
    auto st = db_.Statement("INSERT INTO t (name, n) VALUES (?, ?)");
    ASSERT_TRUE(st->BindText(0, name));
    ASSERT_TRUE(st->BindInt(1, n));
    ASSERT_TRUE(st->Execute()) << db_.GetLastError();
  }

  int Count() {
    auto st = db_.Statement("SELECT count(*) FROM t");
    EXPECT_TRUE(st->NextRow()) << db_.GetLastError();
    return st->ColumnInt(0);
  }

  fs::path dir_;
  std::string path_;
  CDbSQLite db_;
};

TEST_F(DbSQLiteTest, ExecuteOnQueryRunsToFirstRowAndResets) {
  Insert("a", 1);
  Insert("b", 2);
  auto st = db_.Statement("SELECT name FROM t ORDER BY id");
  ASSERT_TRUE(st->IsPrepared());
  EXPECT_TRUE(st->Execute());
  // Reset by Execute: reading starts again at the first row.
  ASSERT_TRUE(st->NextRow());
  // The second row, "b", would show here if Execute left the statement standing on the first.
  EXPECT_EQ(st->GetColumnText(0), "a");
}

TEST_F(DbSQLiteTest, NextRowAfterLastRowResetsTheQuery) {
  Insert("a", 1);
  Insert("b", 2);
  auto st = db_.Statement("SELECT name FROM t ORDER BY id");
  std::vector<std::string> seen;
  while (st->NextRow()) seen.push_back(st->GetColumnText(0));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  // The next call starts the query over.
  ASSERT_TRUE(st->NextRow());
  EXPECT_EQ(st->GetColumnText(0), "a");
}

TEST_F(DbSQLiteTest, HasRowStepsOnceAndResets) {
  auto st = db_.Statement("SELECT name FROM t");
  // The statement was prepared while t was empty; each HasRow runs the query anew, so the same
  // object sees the row added later.
  EXPECT_FALSE(st->HasRow());
  Insert("a", 1);
  EXPECT_TRUE(st->HasRow());
  // There is one row only, so this would return false if HasRow had left the statement on it.
  ASSERT_TRUE(st->NextRow());
  EXPECT_EQ(st->GetColumnText(0), "a");
}

TEST_F(DbSQLiteTest, ColumnTypesNamesAndNullValues) {
  ASSERT_TRUE(db_.ExecuteDirect("CREATE TABLE v (i INTEGER, f REAL, s TEXT, b BLOB, z TEXT)"));
  // The blob is a literal and takes no parameter, so index 3 below binds the fifth column, z, and
  // not b.
  auto ins = db_.Statement("INSERT INTO v VALUES (?, ?, ?, x'00ff', ?)");
  // Needs more than 32 bits (2^32 is 4294967296), so a narrowing to int on the way would show.
  ASSERT_TRUE(ins->BindInt64(0, 5000000000LL));
  ASSERT_TRUE(ins->BindDouble(1, 2.5));
  ASSERT_TRUE(ins->BindText(2, "x"));
  ASSERT_TRUE(ins->BindNull(3));
  ASSERT_TRUE(ins->Execute()) << db_.GetLastError();

  auto st = db_.Statement("SELECT i, f, s, b, z FROM v");
  ASSERT_EQ(st->ColumnCount(), 5);
  EXPECT_EQ(st->ColumnName(2), "s");
  EXPECT_EQ(st->ColumnName(9), "");
  ASSERT_TRUE(st->NextRow());
  // The codes are SQLite's own storage class numbers, and they describe the value in the current
  // row, so they are read after NextRow.
  const struct {
    int type;
    const char* name;
  } expected[] = {{1, "INTEGER"}, {2, "FLOAT"}, {3, "TEXT"}, {4, "BLOBL"}, {5, "NULL"}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(st->ColumnType(i), expected[i].type) << i;
    EXPECT_EQ(st->ColumnTypeName(i), expected[i].name) << i;
  }
  EXPECT_EQ(st->ColumnInt64(0), 5000000000LL);
  EXPECT_EQ(st->GetColumnText(1), "2.5");
  EXPECT_EQ(st->GetColumnText(2), "x");
  EXPECT_EQ(st->GetColumnText(4), "(null)");
}

TEST_F(DbSQLiteTest, TextRoundTripsWholeIncludingUnicodeAndQuotes) {
  // The NUL case passes its length, 3 + 1 + 6 = 10, because construction from a plain C string
  // would stop at "nul".
  const std::string values[] = {
      "abc",
      "Ünïcødé \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",  // BMP and a surrogate pair
      "it's \"quoted\"; DROP TABLE t; --",
      std::string("nul\0inside", 10),
      "",
  };
  for (const auto& value : values) {
    auto ins = db_.Statement("INSERT INTO t (name) VALUES (?)");
    ASSERT_TRUE(ins->BindText(0, value));
    ASSERT_TRUE(ins->Execute()) << db_.GetLastError();
    const auto id = db_.LastInsertRowId();
    EXPECT_EQ(ins->LastInsertRowId(db_), id);

    auto sel = db_.Statement("SELECT name, length(name) FROM t WHERE id = ?");
    ASSERT_TRUE(sel->BindInt64(0, id));
    ASSERT_TRUE(sel->NextRow());
    EXPECT_EQ(sel->GetColumnText(0), value);
  }
  EXPECT_EQ(Count(), 5);  // the table survived the quoted text
}

TEST_F(DbSQLiteTest, NewFileUsesUtf16TextEncoding) {
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(db_.ExecuteWithRows("PRAGMA encoding", rows)) << db_.GetLastError();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "UTF-16le");
}

TEST_F(DbSQLiteTest, ExistingUtf8FileKeepsItsEncoding) {
  const std::string other = (dir_ / "utf8.db").string();
  {
    CDbSQLite first;
    ASSERT_TRUE(first.Open(other));
    std::vector<std::vector<std::string>> rows;
    // A fresh connection's pragma may still be overridden before the first
    // write: set UTF-8 explicitly, then create the file's schema.
    ASSERT_TRUE(first.ExecuteWithRows("PRAGMA encoding = 'UTF-8'; CREATE TABLE a (x)", rows));
  }
  // The first connection is closed by now. SQLite fixes the encoding when a file gets its first
  // content, so the UTF-16 that new files get does not apply here.
  CDbSQLite again;
  ASSERT_TRUE(again.Open(other));
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(again.ExecuteWithRows("PRAGMA encoding", rows));
  EXPECT_EQ(rows.at(0).at(0), "UTF-8");
}

TEST_F(DbSQLiteTest, SeveralStatementsInOneText) {
  const std::string twoInserts =
      "INSERT INTO t (name) VALUES ('one'); INSERT INTO t (name) VALUES ('two')";
  EXPECT_TRUE(db_.ExecuteDirect(twoInserts));
  EXPECT_EQ(Count(), 1);  // a prepared statement holds the first only

  std::vector<std::vector<std::string>> rows{{"stale"}};
  ASSERT_TRUE(db_.ExecuteWithRows(twoInserts + "; SELECT name, n FROM t ORDER BY id", rows))
      << db_.GetLastError();
  // 'one' from the ExecuteDirect above, then 'one' and 'two' from this text; a surviving stale row
  // would make four.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"one", ""}));  // NULL as empty text
  EXPECT_EQ(rows[2][0], "two");
}

TEST_F(DbSQLiteTest, BadSqlFailsWithLibraryMessage) {
  // A failed prepare still yields a statement object, on which the calls below answer with plain
  // failure values.
  auto st = db_.Statement("SELEKT * FROM t");
  EXPECT_FALSE(st->IsPrepared());
  EXPECT_NE(db_.GetLastError().find("syntax error"), std::string::npos) << db_.GetLastError();
  EXPECT_FALSE(st->Execute());
  EXPECT_FALSE(st->NextRow());
  EXPECT_FALSE(st->HasRow());
  EXPECT_FALSE(st->BindText(0, "x"));
  EXPECT_EQ(st->ColumnCount(), 0);

  EXPECT_FALSE(db_.ExecuteDirect("SELECT * FROM missing_table"));
  EXPECT_EQ(db_.GetLastError(), "no such table: missing_table");

  std::vector<std::vector<std::string>> rows;
  EXPECT_FALSE(db_.ExecuteWithRows("SELECT 1; SELEKT", rows));
  EXPECT_NE(db_.GetLastError().find("syntax error"), std::string::npos);

  // A failing step (constraint) is reported too; after a reset the statement
  // takes new values.
  ASSERT_TRUE(db_.ExecuteDirect("CREATE TABLE u (k TEXT UNIQUE)"));
  auto ins = db_.Statement("INSERT INTO u VALUES (?)");
  ASSERT_TRUE(ins->BindText(0, "k"));
  EXPECT_TRUE(ins->Execute());
  // The bound value stays after a run, so this inserts "k" again and breaks the UNIQUE rule.
  EXPECT_FALSE(ins->Execute());
  EXPECT_NE(db_.GetLastError().find("UNIQUE constraint failed"), std::string::npos);
  EXPECT_TRUE(ins->Reset());
  ASSERT_TRUE(ins->BindText(0, "k2"));
  EXPECT_TRUE(ins->Execute()) << db_.GetLastError();
}

TEST_F(DbSQLiteTest, TransactionsCommitAndRollBack) {
  ASSERT_TRUE(db_.BeginTransaction());
  Insert("kept", 1);
  ASSERT_TRUE(db_.CommitTransaction());
  ASSERT_TRUE(db_.BeginTransaction());
  Insert("dropped", 2);
  EXPECT_EQ(Count(), 2);
  ASSERT_TRUE(db_.RollbackTransaction());
  EXPECT_EQ(Count(), 1);
  EXPECT_FALSE(db_.CommitTransaction());  // none open
  EXPECT_NE(db_.GetLastError().find("no transaction is active"), std::string::npos);
}

TEST_F(DbSQLiteTest, LastInsertRowIdFollowsInserts) {
  Insert("a", 1);
  const auto first = db_.LastInsertRowId();
  Insert("b", 2);
  EXPECT_EQ(db_.LastInsertRowId(), first + 1);
}

TEST_F(DbSQLiteTest, DataPersistsInTheFile) {
  Insert("persisted", 7);
  CDbSQLite other;
  // db_ stays open meanwhile: outside a transaction each insert is committed at once, so a second
  // connection can read it.
  ASSERT_TRUE(other.Open(path_));
  auto st = other.Statement("SELECT name, n FROM t");
  ASSERT_TRUE(st->NextRow());
  EXPECT_EQ(st->GetColumnText(0), "persisted");
  EXPECT_EQ(st->ColumnInt(1), 7);
  EXPECT_EQ(other.Path(), path_);
}

TEST_F(DbSQLiteTest, OpenFailureIsReportedNotFatal) {
  CDbSQLite db;
  EXPECT_FALSE(db.Open((dir_ / "missing" / "x.db").string()));
  EXPECT_EQ(db.GetLastError(), "unable to open database file");
  auto st = db.Statement("SELECT 1");
  // Statement returns an object even on a failed connection, so callers can test IsPrepared
  // without a null check.
  ASSERT_NE(st, nullptr);
  EXPECT_FALSE(st->IsPrepared());
  EXPECT_FALSE(st->Execute());
  EXPECT_FALSE(st->NextRow());
  EXPECT_EQ(st->GetColumnText(0), "(null)");
  EXPECT_FALSE(db.ExecuteDirect("CREATE TABLE a (x)"));
  std::vector<std::vector<std::string>> rows;
  EXPECT_FALSE(db.ExecuteWithRows("SELECT 1", rows));
  EXPECT_FALSE(db.BeginTransaction());
  EXPECT_EQ(db.LastInsertRowId(), 0);
  EXPECT_FALSE(db.GetLastError().empty());

  CDbSQLite never;  // never opened
  EXPECT_FALSE(never.Statement("SELECT 1")->IsPrepared());
  EXPECT_FALSE(never.GetLastError().empty());
}

TEST_F(DbSQLiteTest, FileThatIsNotADatabase) {
  const auto text = (dir_ / "notes.txt").string();
  std::ofstream(text) << "this is plain text, long enough to fill a database header........";
  CDbSQLite db;
  // Opening succeeds because SQLite does not look at the header until a statement needs the
  // schema; the error then comes from the prepare.
  ASSERT_TRUE(db.Open(text));
  auto st = db.Statement("SELECT * FROM sqlite_master");
  EXPECT_FALSE(st->IsPrepared());
  EXPECT_EQ(db.GetLastError(), "file is not a database");
  EXPECT_FALSE(db.ExecuteDirect("CREATE TABLE a (x)"));
}

TEST_F(DbSQLiteTest, SecondOpenReplacesTheConnection) {
  Insert("first", 1);
  const auto otherPath = (dir_ / "other.db").string();
  ASSERT_TRUE(db_.Open(otherPath));
  EXPECT_EQ(db_.Path(), otherPath);
  EXPECT_FALSE(db_.ExecuteDirect("SELECT * FROM t"));  // the new file has no table
}

TEST_F(DbSQLiteTest, StatementOutlivingItsConnectionIsSafe) {
  Insert("a", 1);
  auto db = std::make_unique<CDbSQLite>();
  ASSERT_TRUE(db->Open(path_));
  auto st = db->Statement("SELECT name FROM t");
  ASSERT_TRUE(st->IsPrepared());
  db.reset();  // connection closed first; it lingers until the statement goes
  EXPECT_TRUE(st->NextRow());
  st.reset();
}

TEST_F(DbSQLiteTest, PersistentLockFailsWithLibraryMessage) {
  CDbSQLite holder;
  ASSERT_TRUE(holder.Open(path_));
  // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until the first write,
  // and the insert below would go through.
  ASSERT_TRUE(holder.ExecuteDirect("BEGIN IMMEDIATE")) << holder.GetLastError();

  db_.SetBusyTimeout(20);
  auto ins = db_.Statement("INSERT INTO t (name) VALUES (?)");
  ASSERT_TRUE(ins->BindText(0, "blocked"));
  EXPECT_FALSE(ins->Execute());
  EXPECT_EQ(db_.GetLastError(), "database is locked");

  ASSERT_TRUE(holder.RollbackTransaction());
  // Neither Reset nor a new bind is needed after the lock error: the same statement runs with the
  // value it kept.
  EXPECT_TRUE(ins->Execute()) << db_.GetLastError();
}

TEST_F(DbSQLiteTest, WriterWaitsForAShortLock) {
  // The default time-out is installed on open: a writer that meets a lock
  // released soon after succeeds instead of failing at once.
  CDbSQLite holder;
  ASSERT_TRUE(holder.Open(path_));
  ASSERT_TRUE(holder.ExecuteDirect("BEGIN IMMEDIATE"));
  std::atomic<bool> writerStarted{false};
  // Holds the lock until the writer is about to run, plus 200 ms, so that Execute meets it; the
  // default time-out has to be longer than that.
  std::thread release([&] {
    while (!writerStarted) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.RollbackTransaction();
  });
  auto ins = db_.Statement("INSERT INTO t (name) VALUES ('waited')");
  writerStarted = true;
  // EXPECT, since an ASSERT would return before join, and destroying a joinable thread ends the
  // process.
  EXPECT_TRUE(ins->Execute()) << db_.GetLastError();
  release.join();
  EXPECT_EQ(Count(), 1);
}

TEST_F(DbSQLiteTest, ThreadsShareOneConnection) {
  constexpr int kThreads = 4;
  constexpr int kRows = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads run; each thread
    // prepares its own statements and shares just the connection.
    threads.emplace_back([this, t] {
      for (int i = 0; i < kRows; ++i) {
        auto st = db_.Statement("INSERT INTO t (name, n) VALUES (?, ?)");
        st->BindText(0, "thread " + std::to_string(t));
        st->BindInt(1, i);
        if (!st->Execute()) ADD_FAILURE() << db_.GetLastError();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Count(), kThreads * kRows);
}

}  // namespace
