/*
 * Checks the SQL text builders of sqldialect in two ways: some tests compare the built text
 * itself, the others run it on a PostgreSQL test cluster and compare what comes back. The live
 * tests share a fixture that opens a connection for each test and a helper that reads the first
 * field of a result. The fixture opens nothing when no cluster is available, so VARNEL_REQUIRE_PG
 * has to stay the first line of a live test.
 */
#include "auditdb/SqlDialect.h"

#include <gtest/gtest.h>

#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/RecordsetEx.h"
#include "auditdb/tests/PgTestCluster.h"

namespace {

using namespace sqldialect;

TEST(SqlDialectTest, QuotingDoublesTheDelimiters) {
  EXPECT_EQ(QuoteIdentifier("Audit \"DB\""), "\"Audit \"\"DB\"\"\"");
  // PostgreSQL folds unquoted names to lower case but takes quoted ones as written, so the name is
  // lowered before it is quoted.
  EXPECT_EQ(SchemaObjectName("tblVarnelReportLogs"), "\"tblvarnelreportlogs\"");
  EXPECT_EQ(QuoteLiteral("it's C:\\x"), "E'it''s C:\\\\x'");
  EXPECT_EQ(EscapeLikeText("C:\\Data_1%"), "C:\\\\Data\\_1\\%");
}

class SqlDialectLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pgtest::GetCluster().available) return;
    ASSERT_TRUE(connection_.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(),
                                                       kServerOnlyDatabase, false, "", "")));
  }
  std::string Scalar(const std::string& sql, const SqlParams& params = {}) {
    CRecordsetEx rs(&connection_);
    EXPECT_TRUE(rs.Open(CRecordsetEx::forwardOnly, sql, 0, params)) << rs.GetLastErrorText();
    std::string value;
    rs.GetFieldValue(0, value);
    return value;
  }
  OdbcConnection connection_;
};

TEST_F(SqlDialectLiveTest, LiteralsAndIdentifiersRoundTrip) {
  VARNEL_REQUIRE_PG();
  for (const std::string text : {"plain", "it's", "back\\slash", "both '\\' ", "ümlaut ☃"}) {
    EXPECT_EQ(Scalar("SELECT " + QuoteLiteral(text)), text);
    EXPECT_EQ(Scalar("SELECT 1 AS " + QuoteIdentifier(text) + " "), "1");
  }
}

TEST_F(SqlDialectLiveTest, DateTextsMatchTheConvertStyles) {
  VARNEL_REQUIRE_PG();
  struct Case {
    const char* stamp;
    const char* style101;
    // Day and hour are padded with a blank to two places: 13:07 becomes " 1:07" with PM, and 00:30
    // becomes 12:30 with AM.
    const char* style9;
  } cases[] = {
      {"2024-01-05 13:07:09.123", "01/05/2024", "Jan  5 2024  1:07:09:123PM"},
      {"2023-12-25 00:30:00.000", "12/25/2023", "Dec 25 2023 12:30:00:000AM"},
      {"2022-07-14 11:59:59.999", "07/14/2022", "Jul 14 2022 11:59:59:999AM"},
  };
  for (const Case& c : cases) {
    const std::string from = " FROM (SELECT CAST(? AS timestamp(3)) AS t) s";
    EXPECT_EQ(Scalar("SELECT " + DateText101("t") + from, {SqlParam::Text(c.stamp)}), c.style101);
    EXPECT_EQ(Scalar("SELECT " + DateText9("t") + from, {SqlParam::Text(c.stamp)}), c.style9);
  }
}

TEST_F(SqlDialectLiveTest, LikeMatchesEscapedCharactersLiterallyAndIgnoresCase) {
  VARNEL_REQUIRE_PG();
  // The first placeholder takes the text and the second the escaped part, so the parameters must
  // keep that order.
  const std::string like = LikeNoCase("?", "'%' || ? || '%'");
  auto matches = [&](const std::string& text, const std::string& part) {
    return Scalar("SELECT CASE WHEN " + like + " THEN 1 ELSE 0 END",
                  {SqlParam::Text(text), SqlParam::Text(EscapeLikeText(part))}) == "1";
  };
  EXPECT_TRUE(matches("\\\\VOL\\Data_1\\x", "data_1"));
  // Unescaped, the underscore would match any one character, and DataX1 would be found too.
  EXPECT_FALSE(matches("\\\\VOL\\DataX1\\x", "data_1"));
  // Without escaping, the pattern %0%% would match the 0 in "100 percent".
  EXPECT_FALSE(matches("100 percent", "0%"));
  EXPECT_TRUE(matches("100% sure", "0%"));
  EXPECT_EQ(Scalar("SELECT CASE WHEN " + EqualsNoCase("?", "?") + " THEN 1 ELSE 0 END",
                   {SqlParam::Text("CORP\\Alice"), SqlParam::Text("corp\\ALICE")}),
            "1");
}

TEST_F(SqlDialectLiveTest, LenLimitAndSessionViews) {
  VARNEL_REQUIRE_PG();
  // LEN leaves the trailing blanks out, not the leading ones.
  EXPECT_EQ(Scalar("SELECT " + LenText("?"), {SqlParam::Text("  ab  ")}), "4");
  EXPECT_EQ(Scalar("SELECT count(*) FROM (SELECT generate_series(1, 9)" + LimitClause(3) + ") s"), "3");
  ASSERT_TRUE(connection_.Execute(CreateTempView("VarnelViewT", "SELECT 1 AS v")));
  EXPECT_EQ(Scalar("SELECT v FROM VarnelViewT"), "1");
  ASSERT_TRUE(connection_.Execute(CreateTempView("VarnelViewU", "SELECT v FROM VarnelViewT")));
  ASSERT_TRUE(connection_.Execute(DropTempViewIfExists("VarnelViewT")));  // takes VarnelViewU too
  ASSERT_TRUE(connection_.Execute(DropTempViewIfExists("VarnelViewU")));  // missing: no failure
  // Unquoted names are stored in lower case, and the underscore matches one character, so the
  // pattern covers both views.
  EXPECT_EQ(Scalar("SELECT count(*) FROM pg_views WHERE viewname LIKE 'varnelview_'"), "0");
}

TEST(SqlDialectTest, PlainNamesOnly) {
  for (const char* name : {"VarnelView8", "VarnelTmpView", "_x1"}) EXPECT_TRUE(IsPlainName(name)) << name;
  for (const char* name : {"", "8view", "View 8", "v;DROP", "a\"b", "pg_temp.v"}) {
    EXPECT_FALSE(IsPlainName(name)) << name;
  }
  // PostgreSQL cuts names after 63 bytes by default, so one of 64 would not survive whole.
  EXPECT_FALSE(IsPlainName(std::string(64, 'v')));
}

}  // namespace
