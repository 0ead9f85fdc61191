// The query builder's line edits and checks, and what the server's evaluator
// makes of the texts they produce.
#include <gtest/gtest.h>

#include <string>

#include "alertquery/AlertQuery.h"
#include "settingsconsole/rules/QueryLines.h"

namespace {

using rules::Lines;

ST_ALERT_EVENT_INFO Event(const std::string& path, const std::string& code, int folder = 0,
                          const std::string& process = "explorer.exe") {
  ST_ALERT_EVENT_INFO facts;
  facts.path = path;
  facts.folderFlag = folder;
  facts.process = process;
  std::string verdict;
  DescribeEventCode(code, facts.eventDescription, verdict);
  return facts;
}

// The server reads the stored text after its reload normalises it.
bool ServerMatches(const Lines& lines, const ST_ALERT_EVENT_INFO& facts) {
  return EvaluateAlertQuery(NormalizeAlertQuery(rules::JoinQueryLines(lines)), facts);
}

std::string Cond(const std::string& field, const std::string& op, const std::string& value) {
  return rules::ConditionText(field, op, value);
}

TEST(QueryLinesTest, CreatedLinesCarryTheJoinWordOfTheCombo) {
  Lines lines;
  rules::AppendCondition(lines, Cond("File Mask", "Equals to", "a.doc"), "AND");
  rules::AppendCondition(lines, Cond("Process Name", "Contains", "word"), "AND");
  rules::AppendCondition(lines, Cond("Event Name", "Equals to", "File Delete"), "OR");
  EXPECT_EQ(lines, (Lines{"File Mask Equals to \"a.doc\" AND", "Process Name Contains \"word\" OR",
                          "Event Name Equals to \"File Delete\""}));
  // Removing the last line takes the join word off the new last one.
  ASSERT_TRUE(rules::RemoveLine(lines, 2));
  EXPECT_EQ(lines.back(), "Process Name Contains \"word\"");
  EXPECT_FALSE(rules::RemoveLine(lines, 5));
}

TEST(QueryLinesTest, JoinWordIsReadOnlyAfterTheValue) {
  struct Case {
    std::string line;
    int opening;
    std::string body;
    int closing;
    std::string join;
  } cases[] = {
      {"Path Name Contains \"x ANDROID\"", 0, "Path Name Contains \"x ANDROID\"", 0, ""},
      {"Path Name Contains \"x ANDROID\" AND", 0, "Path Name Contains \"x ANDROID\"", 0, "AND"},
      {"Path Name Contains \"ORACLE\"", 0, "Path Name Contains \"ORACLE\"", 0, ""},
      {"((File Mask Equals to \"a (1).doc\")) OR", 2, "File Mask Equals to \"a (1).doc\"", 2, "OR"},
      {"(Event Name Equals to \"Folder Open (Fail)\"", 1, "Event Name Equals to \"Folder Open (Fail)\"", 0, ""},
      {"Path Name Contains \"AND\") AND", 0, "Path Name Contains \"AND\"", 1, "AND"},
  };
  for (const Case& c : cases) {
    const rules::QueryLineParts parts = rules::SplitLine(c.line);
    EXPECT_EQ(parts.opening, c.opening) << c.line;
    EXPECT_EQ(parts.body, c.body) << c.line;
    EXPECT_EQ(parts.closing, c.closing) << c.line;
    EXPECT_EQ(parts.join, c.join) << c.line;
    EXPECT_EQ(rules::BuildLine(parts), c.line);
  }
  // Modify of the last line keeps the value whole and adds no join word.
  Lines lines{"Path Name Contains \"x ANDROID\""};
  rules::QueryCondition condition;
  ASSERT_TRUE(rules::SplitCondition(rules::SplitLine(lines[0]).body, condition));
  EXPECT_EQ(condition.field, "Path Name");
  EXPECT_EQ(condition.op, "Contains");
  EXPECT_EQ(condition.value, "x ANDROID");
  ASSERT_TRUE(rules::ReplaceCondition(lines, 0, Cond(condition.field, condition.op, condition.value)));
  EXPECT_EQ(lines[0], "Path Name Contains \"x ANDROID\"");
  // An operator word inside the value is not the operator.
  ASSERT_TRUE(rules::SplitCondition("Path Name Equals to \"Likely Contains\"", condition));
  EXPECT_EQ(condition.op, "Equals to");
  EXPECT_EQ(condition.value, "Likely Contains");
}

TEST(QueryLinesTest, BracketButtonsShiftAndJoinCombo) {
  Lines lines{"File Mask Equals to \"a (1).doc\" AND", "Process Name Contains \"word\""};
  ASSERT_TRUE(rules::AddOpeningBracket(lines, 0));
  ASSERT_TRUE(rules::AddClosingBracket(lines, 0));
  EXPECT_EQ(lines[0], "(File Mask Equals to \"a (1).doc\") AND");
  // Shift Down moves only the bodies: brackets and join words stay.
  ASSERT_TRUE(rules::ShiftLine(lines, 0, false));
  EXPECT_EQ(lines, (Lines{"(Process Name Contains \"word\") AND", "File Mask Equals to \"a (1).doc\""}));
  EXPECT_FALSE(rules::ShiftLine(lines, 1, false));
  ASSERT_TRUE(rules::ShiftLine(lines, 1, true));
  EXPECT_EQ(lines[0], "(File Mask Equals to \"a (1).doc\") AND");
  // "-)" removes only a bracket after the value; the value's stay.
  ASSERT_TRUE(rules::RemoveClosingBracket(lines, 0));
  EXPECT_EQ(lines[0], "(File Mask Equals to \"a (1).doc\" AND");
  EXPECT_FALSE(rules::RemoveClosingBracket(lines, 0));
  ASSERT_TRUE(rules::RemoveOpeningBracket(lines, 0));
  EXPECT_FALSE(rules::RemoveOpeningBracket(lines, 0));
  // The combo changes a join word only, never letters of the value.
  Lines anded{"Path Name Contains \"BRAND\" AND", "File Mask Equals to \"x\""};
  ASSERT_TRUE(rules::ChangeJoin(anded, 0, "OR"));
  EXPECT_EQ(anded[0], "Path Name Contains \"BRAND\" OR");
  EXPECT_FALSE(rules::ChangeJoin(anded, 1, "OR"));
}

TEST(QueryLinesTest, StoredTextComesBackAsTheSameLines) {
  const Lines lines{"((File Mask Equals to \"*.doc\") OR", "Path Name Contains \"x ANDROID\")) AND",
                    "Event Name Equals to \"Folder Open (Fail)\""};
  const std::string text = rules::JoinQueryLines(lines);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(rules::SplitQueryText(text), lines);
  EXPECT_TRUE(rules::SplitQueryText("").empty());

  // Add from existing: joined with the combo's word, lines appended.
  Lines current{"Process Name Contains \"word\""};
  rules::AppendExisting(current, text, "OR");
  ASSERT_EQ(current.size(), 4u);
  EXPECT_EQ(current[0], "Process Name Contains \"word\" OR");
  EXPECT_EQ(current[3], lines[2]);
}

TEST(QueryLinesTest, BracketCheck) {
  struct Case {
    Lines lines;
    std::string message;
  } cases[] = {
      {{"File Mask Equals to \"a\""}, ""},
      {{"(File Mask Equals to \"a\")"}, ""},
      {{"((File Mask Equals to \"a\"))"}, "Some extra brackets exist in query. Please remove them."},
      {{"(File Mask Equals to \"a\" AND", "Path Name Contains \"b\")"}, ""},
      {{"File Mask Equals to \"a (1)\""}, ""},  // the value's brackets do not count
      {{"(File Mask Equals to \"a\" AND", "Path Name Contains \"b\""}, "Missing )."},
      {{"File Mask Equals to \"a\" AND", "(Path Name Contains \"b\""}, "Missing )."},
      {{"File Mask Equals to \"a\") AND", "Path Name Contains \"b\""}, "Missing (."},
      {{"((File Mask Equals to \"a\") AND", "Path Name Contains \"b\""}, "Missing )."},
  };
  for (const Case& c : cases) EXPECT_EQ(rules::CheckBrackets(c.lines), c.message) << rules::JoinQueryLines(c.lines);
}

TEST(QueryLinesTest, TextLimitIs2499Characters) {
  const std::string prefix = "Path Name Contains \"";
  auto lineOf = [&](size_t total) { return Lines{prefix + std::string(total - prefix.size() - 1, 'x') + "\""}; };
  EXPECT_TRUE(rules::QueryLengthAllowed(lineOf(2499)));
  EXPECT_FALSE(rules::QueryLengthAllowed(lineOf(2500)));
  // Two lines: the line feed counts.
  Lines two{prefix + std::string(1200, 'y') + "\" AND", prefix + std::string(1252, 'z') + "\""};
  EXPECT_EQ(rules::JoinQueryLines(two).size(), 2499u);
  EXPECT_TRUE(rules::QueryLengthAllowed(two));
  two[1].insert(two[1].size() - 1, "z");
  EXPECT_FALSE(rules::QueryLengthAllowed(two));
}

TEST(QueryLinesTest, ValuesTheEvaluatorWouldSplitAreRefused) {
  for (const char* bad : {"say \"hi\"", "a AND b", "x OR y"}) EXPECT_FALSE(rules::CheckConditionValue(bad).empty()) << bad;
  for (const char* good : {"x ANDROID", "ORACLE", "BRAND", "a (1)", "and or", "C:\\data\\finance"})
    EXPECT_TRUE(rules::CheckConditionValue(good).empty()) << good;
}

// Texts made by the builder's operations, and the server's verdicts on them.
TEST(QueryLinesTest, ServerVerdictsOnBuiltQueries) {
  // Path Name Contains "finance" AND Event Name Equals to "File Delete"
  Lines finance;
  rules::AppendCondition(finance, Cond("Path Name", "Contains", "finance"), "AND");
  rules::AppendCondition(finance, Cond("Event Name", "Equals to", "File Delete"), "AND");

  // (File Mask Equals to "a (1).doc" OR Process Name Contains "word") AND Path Name Contains "x ANDROID"
  Lines grouped;
  // (the combo's word at each Create joins the line before)
  rules::AppendCondition(grouped, Cond("File Mask", "Equals to", "a (1).doc"), "AND");
  rules::AppendCondition(grouped, Cond("Process Name", "Contains", "word"), "OR");
  rules::AppendCondition(grouped, Cond("Path Name", "Contains", "x ANDROID"), "AND");
  rules::AddOpeningBracket(grouped, 0);
  rules::AddClosingBracket(grouped, 1);
  ASSERT_EQ(rules::CheckBrackets(grouped), "");
  // ...and after a Modify of its last line the value still matches.
  rules::QueryCondition last;
  ASSERT_TRUE(rules::SplitCondition(rules::SplitLine(grouped[2]).body, last));
  rules::ReplaceCondition(grouped, 2, Cond(last.field, last.op, last.value));

  // Event Name Equals to "Folder Open (Fail)" OR Event Name Equals to "File Security Change (Owner)"
  Lines events;
  rules::AppendCondition(events, Cond("Event Name", "Equals to", "Folder Open (Fail)"), "AND");
  rules::AppendCondition(events, Cond("Event Name", "Equals to", "File Security Change (Owner)"), "OR");

  struct Case {
    const Lines* query;
    ST_ALERT_EVENT_INFO facts;
    bool expected;
  } cases[] = {
      {&finance, Event("\\\\FS01\\share\\finance\\q1.xls", "DE"), true},
      {&finance, Event("\\\\FS01\\share\\finance\\q1.xls", "RD"), false},
      {&finance, Event("\\\\FS01\\share\\hr\\q1.xls", "DE"), false},
      {&grouped, Event("C:\\x ANDROID\\a (1).doc", "RD"), true},
      {&grouped, Event("C:\\x ANDROID\\b.doc", "RD", 0, "winword.exe"), true},
      {&grouped, Event("C:\\x ANDROID\\b.doc", "RD"), false},
      {&grouped, Event("C:\\other\\a (1).doc", "RD"), false},
      {&events, Event("C:\\data\\locked", "!FOP", 1), true},
      {&events, Event("C:\\data\\a.doc", "OP"), false},
      {&events, Event("C:\\data\\a.doc", "OS"), true},
      {&events, Event("C:\\data", "FOS", 1), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServerMatches(*c.query, c.facts), c.expected)
        << rules::JoinQueryLines(*c.query) << " on " << c.facts.path << " / " << c.facts.eventDescription;
  }
}

}  // namespace
