// Block reads of whole values, timestamp and bigint parameters, and
// statements stopped from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "auditdb/ConnectionString.h"
#include "reportconsole/data/AsyncDatabase.h"
#include "reportconsole/data/BulkRecordSet.h"
#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/ReportColumns.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"

namespace {

using reporttest::AuditTestDatabase;
using reporttest::Schema;

// Exercises the report console's database layer from single values up to whole statements:
// timestamp text, typed parameters, block reads, cancelling from another thread, and the plain
// code that collects rows and words event codes. Tests on OdbcBlockTest share no connection, since
// the fixture opens one for each, and they query generated rows. The asynchronous test makes its
// own database, because it needs a real table and a second session to block on. Without a
// PostgreSQL cluster the fixture's tests are skipped.
TEST(SqlTimestampText, ParsesWhatTheServerWritesAndRefusesTheRest) {
  // Accepted text is brought to one form: T becomes a blank, missing seconds become 00, and a date
  // alone means midnight. The fraction keeps its digits, so .004 stays .004. The calendar is
  // checked, which is why February 29 passes for 2024 and fails for 2025; ten fraction digits are
  // refused.
  struct Case {
    const char* text;
    const char* normal;  // nullptr: refused
  } cases[] = {
      {"2026-01-05 13:02:03.004", "2026-01-05 13:02:03.004"},
      {"2026-01-05 13:02:03", "2026-01-05 13:02:03"},
      {"2026-01-05T13:02", "2026-01-05 13:02:00"},
      {"2026-01-05", "2026-01-05 00:00:00"},
      {"2024-02-29 23:59:59.999999", "2024-02-29 23:59:59.999999"},
      {"2025-02-29", nullptr},
      {"2026-13-01", nullptr},
      {"2026-01-05 24:00:00", nullptr},
      {"2026-1-5", nullptr},
      {"2026-01-05 13:02:03.", nullptr},
      {"2026-01-05 13:02:03.0000000001", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = SqlTimestamp::Parse(c.text);
    if (c.normal == nullptr) {
      EXPECT_FALSE(t);
    } else {
      // Must stop the test on failure, because the next line dereferences the optional.
      ASSERT_TRUE(t);
      EXPECT_EQ(t->ToText(), c.normal);
    }
  }
}

// Gives each test an open connection to the postgres database.
class OdbcBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the body can rely on db_ being
    // open.
    if (!pgtest::GetCluster().available) GTEST_SKIP() << "no PostgreSQL test cluster";
    db_.SetQueryTimeout(60);
    ASSERT_TRUE(db_.Open(BuildConnectionString(AuditTestDatabase::Server(), "postgres", false, "", "")))
        << db_.GetErrorText();
  }
  OdbcConnection db_;
};

TEST_F(OdbcBlockTest, TimestampAndBigintParametersKeepTheirValues) {
  OdbcStatement st(db_);
  // In central European zones this time does not exist, as clocks jump from 02:00 to 03:00 that
  // night. A detour through local time could shift it.
  const SqlTimestamp t = *SqlTimestamp::Parse("2026-03-29 02:30:59.123");
  // 9007199254740993 is 2^53 + 1, which a double can't hold. Only an exact 64-bit path gives the
  // sum ending in 994. The third parameter would fit an int, so its reported type shows how it was
  // bound.
  ASSERT_TRUE(st.Execute("SELECT (?::timestamp(3))::text, (? + 1)::text, pg_typeof(?)::text",
                         {SqlParam::Timestamp(t), SqlParam::BigInt(9007199254740993LL), SqlParam::BigInt(1)}))
      << st.GetErrorText();
  ASSERT_EQ(st.Fetch(), 1);
  std::optional<std::string> v;
  // Columns count from 1 here, while CBulkRecordSet counts rows and columns from 0.
  ASSERT_TRUE(st.GetText(1, v));
  EXPECT_EQ(*v, "2026-03-29 02:30:59.123");
  ASSERT_TRUE(st.GetText(2, v));
  EXPECT_EQ(*v, "9007199254740994");
  ASSERT_TRUE(st.GetText(3, v));
  EXPECT_EQ(*v, "bigint");
}

TEST_F(OdbcBlockTest, RowComparisonWithTimestampKeyIsExact) {
  // The keyset condition must not lose the milliseconds of the key.
  OdbcStatement st(db_);
  ASSERT_TRUE(st.Execute(
      "SELECT count(*) FROM (VALUES ('2026-01-01 10:00:00.001'::timestamp(3), 5), "
      "('2026-01-01 10:00:00.001', 6), ('2026-01-01 10:00:00.002', 1)) v(t, n) WHERE (t, n) < (?, ?)",
      {SqlParam::Timestamp(*SqlTimestamp::Parse("2026-01-01 10:00:00.001")), SqlParam::BigInt(6)}))
      << st.GetErrorText();
  ASSERT_EQ(st.Fetch(), 1);
  std::optional<std::string> v;
  ASSERT_TRUE(st.GetText(1, v));
  // Only (.001, 5) is below the key (.001, 6): the second row equals it, and the third has a later
  // time, so its smaller number no longer matters. With the milliseconds cut off the key, the
  // count would be 0.
  EXPECT_EQ(*v, "1");
}

TEST_F(OdbcBlockTest, BlocksBringWholeValuesWhateverTheBufferWidth) {
  CBulkRecordSet rs(&db_);
  rs.SetBindingMode(4);  // 10 columns
  rs.SetRowsetSize(3);
  // Row g has g * 700 two-byte characters in its second column, so even the first row exceeds the
  // buffer. The NULL and the empty text test short values beside the long ones.
  ASSERT_TRUE(rs.Open(CBulkRecordSet::dynamic,
                      "SELECT g::text, repeat('ä', g * 700), NULL, '', 'x', 'y', 'z', 'a', 'b', repeat('s', 5000) "
                      "FROM generate_series(1, 7) g ORDER BY g",
                      CBulkRecordSet::useMultiRowFetch))
      << rs.GetLastErrorText();
  std::vector<size_t> blocks;
  std::vector<std::string> row;
  int seen = 0;
  // The outer loop goes block by block, the inner one row by row. The counter seen runs on across
  // blocks, so a row lost or repeated at a block border shows in the first column.
  while (!rs.IsEOF()) {
    blocks.push_back(rs.GetRowsInRowset());
    for (size_t r = 0; r < rs.GetRowsInRowset(); ++r) {
      ASSERT_TRUE(rs.RowSucceeded(r));
      ASSERT_TRUE(rs.GetRow(r, row)) << rs.GetLastErrorText();
      ++seen;
      ASSERT_EQ(row.size(), 10u);
      EXPECT_EQ(row[0], std::to_string(seen));
      std::string expect;
      for (int i = 0; i < seen * 700; ++i) expect += "ä";
      EXPECT_EQ(row[1], expect);  // up to 4900 characters in a 255-unit buffer
      // NULL arrives as empty text, so a caller of GetRow can't tell the two apart.
      EXPECT_EQ(row[2], "");
      EXPECT_EQ(row[9].size(), 5000u);
    }
    // Moving past the last block still returns true; the end shows in IsEOF alone.
    ASSERT_TRUE(rs.MoveNext());
  }
  EXPECT_EQ(seen, 7);
  // Seven rows in blocks of three leave one row for the last block, which must not report the full
  // size.
  EXPECT_EQ(blocks, (std::vector<size_t>{3, 3, 1}));
}

TEST_F(OdbcBlockTest, UnknownModeBindsNothingAndEmptyResultsOpen) {
  CBulkRecordSet rs(&db_);
  // With this mode no column is bound, yet the row is still counted: GetRow succeeds with an empty
  // row, whereas GetValue fails for any column asked.
  rs.SetBindingMode(2);
  ASSERT_TRUE(rs.Open(CBulkRecordSet::dynamic, "SELECT 1, 2", CBulkRecordSet::useMultiRowFetch));
  EXPECT_EQ(rs.GetColumnCount(), 0);
  std::vector<std::string> row;
  ASSERT_EQ(rs.GetRowsInRowset(), 1u);
  EXPECT_TRUE(rs.GetRow(0, row));
  EXPECT_TRUE(row.empty());
  std::string value;
  EXPECT_FALSE(rs.GetValue(0, 0, value));

  CBulkRecordSet none(&db_);
  none.SetBindingMode(3);
  // SET yields no result set at all, unlike the query below that yields one without rows. Both
  // open successfully and are at the end at once.
  ASSERT_TRUE(none.Open(CBulkRecordSet::dynamic, "SET search_path = public")) << none.GetLastErrorText();
  EXPECT_TRUE(none.IsEOF());
  EXPECT_EQ(none.GetRowsInRowset(), 0u);

  CBulkRecordSet empty(&db_);
  empty.SetBindingMode(3);
  ASSERT_TRUE(empty.Open(CBulkRecordSet::dynamic, "SELECT 1 WHERE false"));
  EXPECT_TRUE(empty.IsEOF());

  CBulkRecordSet bad(&db_);
  EXPECT_FALSE(bad.Open(CBulkRecordSet::dynamic, "SELECT * FROM no_such_table"));
  EXPECT_FALSE(bad.IsOpen());
  EXPECT_NE(bad.GetLastErrorText().find("no_such_table"), std::string::npos);
}

TEST_F(OdbcBlockTest, CancelFromAnotherThreadEndsALongStatement) {
  OdbcStatement st(db_);
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Repeat until it lands: the statement may not have begun yet.
    for (int i = 0; i < 100 && !ended; ++i) {
      st.Cancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const auto begun = std::chrono::steady_clock::now();
  // Not an ASSERT, since returning here would destroy a thread not yet joined and terminate the
  // program.
  EXPECT_FALSE(st.Execute("SELECT pg_sleep(60)"));
  const auto took = std::chrono::steady_clock::now() - begun;
  // Set before the join, or the stopper would go on through its remaining tries. The join in turn
  // must come before st goes away, because the thread uses it.
  ended = true;
  stopper.join();
  EXPECT_LT(took, std::chrono::seconds(30));
  // PostgreSQL's state for a cancelled query. A statement timeout reports the same one, so the
  // elapsed time is needed to tell them apart.
  EXPECT_EQ(st.GetErrorState(), "57014") << st.GetErrorText();
  // The connection stays usable.
  EXPECT_TRUE(db_.Execute("SELECT 1")) << db_.GetErrorText();
}

TEST(AsyncDatabase, StopRollsTheWholeStatementBack) {
  VARNEL_REQUIRE_PG();
  AuditTestDatabase audit(Schema::Empty);
  ASSERT_TRUE(audit.ok()) << audit.error();
  ASSERT_TRUE(audit.Execute("CREATE TABLE t (v int); INSERT INTO t SELECT generate_series(1, 100)"));
  const std::string cs = BuildConnectionString(AuditTestDatabase::Server(), audit.name(), false, "", "");

  CAsyncDatabase async;
  // Poll results: 1 while running, 0 when done and also for an unknown handle.
  EXPECT_EQ(async.PollAsync(12345), 0);  // never started
  ASSERT_TRUE(async.Open(cs, 30, 300)) << async.GetLastErrorText();

  // Another session holds a lock the statement waits for.
  OdbcConnection blocker;
  ASSERT_TRUE(blocker.Open(cs));
  // The lock lasts only as long as its transaction, so it has to be taken inside one.
  ASSERT_TRUE(blocker.BeginTransaction());
  ASSERT_TRUE(blocker.Execute("LOCK TABLE t IN ACCESS EXCLUSIVE MODE"));

  // The condition holds for every row, so without the cancel the table would end up empty.
  const long handle = async.ExecuteAsync("DELETE FROM t WHERE v > 0 OR (SELECT count(*) FROM t) > 0");
  ASSERT_NE(handle, 0) << async.GetLastErrorText();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(async.PollAsync(handle), 1);
  EXPECT_TRUE(async.CancelStatement(handle));
  // The cancel is only a request; waiting collects the outcome, -1 for a statement that failed.
  EXPECT_EQ(async.WaitAsync(handle), -1);
  EXPECT_FALSE(async.GetLastErrorText().empty());
  EXPECT_EQ(async.PollAsync(handle), 0);  // forgotten once finished
  // Must come before the count, which would otherwise wait for the same lock.
  blocker.Rollback();
  EXPECT_EQ(audit.Scalar("SELECT count(*) FROM t"), "100");

  // Unhindered, it finishes and polls as done.
  const long again = async.ExecuteAsync("DELETE FROM t WHERE v <= ?", {SqlParam::Int(40)});
  ASSERT_NE(again, 0);
  // The deadline turns a hang into a failure: state is then still 1, and the check for 0 below
  // fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int state = 1;
  while (state == 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state = async.PollAsync(again);
  }
  EXPECT_EQ(state, 0) << async.GetLastErrorText();
  EXPECT_EQ(audit.Scalar("SELECT count(*) FROM t"), "60");
}

TEST(ReportColumnsTest, ArraysGrowTogetherAndSinksKeepNothing) {
  ReportColumns columns(2);
  std::vector<std::string> row = {"a", "b", "c"};
  columns.AppendRow(row);
  row = {"d"};
  columns.AppendRow(row);
  EXPECT_EQ(columns.ColumnCount(), 3u);
  EXPECT_EQ(columns.Column(0), (std::vector<std::string>{"a", "d"}));
  // The short second row adds nothing here, so this array has one text while Column(0) has two.
  EXPECT_EQ(columns.Column(2), (std::vector<std::string>{"c"}));
  // Indexing past the end creates the arrays up to that index, filled with empty texts for the two
  // rows so far.
  EXPECT_EQ(columns[4].size(), 2u);  // a new array has one text per row

  struct Counter : ReportRowSink {
    int rows = 0;
    void OnRow(std::vector<std::string>&) override { ++rows; }
  } counter;
  // The sink is passed by pointer, so counter is declared first and outlives sunk.
  ReportColumns sunk(&counter);
  row = {"x", "y"};
  sunk.AppendRow(row);
  EXPECT_EQ(counter.rows, 1);
  EXPECT_EQ(sunk.RowCount(), 0u);
}

TEST(EventInfoTextTest, CodesGiveTheirWords) {
  // For example, !FMVZ reads as ! for Denied, F for Folder, MV for Move and Z for (Shared). The !
  // counts only in first place, as F!CR is Allowed. An unknown action such as XY leaves just the
  // leading word and its blank.
  struct Case {
    const char* code;
    const char* status;
    const char* text;
  } cases[] = {
      {"CR", "Allowed", "File Create"},          {"!CR", "Denied", "File Create"},
      {"FDE", "Allowed", "Folder Delete"},       {"!FMVZ", "Denied", "Folder Move (Shared)"},
      {"OP", "Allowed", "File Open/Modify"},     {"FOP", "Allowed", "Folder Open"},
      {"CPZ", "Allowed", "File Copy (Shared)"},  {"SCZ", "Allowed", "Folder Share Created (Shared)"},
      {"FSD", "Allowed", "Folder Share Removed"}, {"RU", "Allowed", "File Content View"},
      {"XY", "Allowed", "File "},                {"F!CR", "Allowed", "Folder  (Shared)"},
      {"rd", "Allowed", "File Read"},            {"GS", "Allowed", "File Group_Security"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Filled beforehand so that an output left unset, for instance on an unknown code, is noticed.
    std::string status = "old", text = "old";
    DecodeEventInfo(c.code, status, text);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(GetTextAfterLastBackslash("C:\\a\\b.txt"), "b.txt");
  // A backslash in first place gives the same empty result as none at all.
  EXPECT_EQ(GetTextAfterLastBackslash("\\b.txt"), "");
  EXPECT_EQ(GetTextAfterLastBackslash("b.txt"), "");
}

}  // namespace
