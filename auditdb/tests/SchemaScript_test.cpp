#include "auditdb/SchemaScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

TEST(SchemaScriptTest, SplitsOnlyAtLinesHoldingTheSeparator) {
  const std::string script =
      "-- heading comment\n"
      "CREATE TABLE CATEGORY (GOAL int)\n"
      "GO\n"
      "  GO  \r\n"                      // an empty batch: left out
      "SELECT 'GO' AS GOTO\r\n"
      "GO\r\n"
      "-- only a comment\n"
      "GO\n"
      "SELECT 3\n";                     // after the last separator: still run
  const std::vector<std::string> batches = SplitSchemaBatches(script);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0], "-- heading comment\nCREATE TABLE CATEGORY (GOAL int)\n");
  EXPECT_EQ(batches[1], "SELECT 'GO' AS GOTO\r\n");
  EXPECT_EQ(batches[2], "SELECT 3\n");
  EXPECT_TRUE(SplitSchemaBatches("").empty());
  EXPECT_EQ(SplitSchemaBatches("SELECT 1").size(), 1u);
}

// The installed script holds the separator only on its batch lines, so no
// statement is cut in two by a reader that splits at every occurrence.
TEST(SchemaScriptTest, InstalledScriptCarriesTheSeparatorOnlyOnItsOwnLines) {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  std::ifstream in(SchemaScriptPath(std::string(bin) + "/"));
  ASSERT_TRUE(in) << "VarnelZyrQuery.sql is not installed beside the programs";
  std::string line;
  int separators = 0;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line == "GO") {
      ++separators;
    } else {
      EXPECT_EQ(line.find("GO"), std::string::npos) << "line " << lineNumber << ": " << line;
    }
  }
  EXPECT_GT(separators, 20);
}

}  // namespace
