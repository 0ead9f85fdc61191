// The alert query language as the console writes it, evaluated on the facts
// of one event, and the event descriptions that queries name events by.
#include <string>

#include <gtest/gtest.h>

#include "alertquery/AlertQuery.h"

namespace {

ST_ALERT_EVENT_INFO FileEvent(const std::string& path, const std::string& code = "RD",
                              const std::string& process = "", int folder = 0) {
  ST_ALERT_EVENT_INFO facts;
  facts.path = path;
  facts.process = process;
  facts.folderFlag = folder;
  std::string verdict;
  DescribeEventCode(code, facts.eventDescription, verdict);
  return facts;
}

TEST(DescribeEventCodeTest, DescriptionsAndVerdicts) {
  struct Case {
    const char* code;
    const char* description;
    const char* verdict;
  } cases[] = {
      {"!FDE", "Folder Delete", "Denied"},
      {"CR", "File Create", "Allowed"},
      {"RB", "File Read (Basic Information)", "Allowed"},
      {"RU", "File Content View", "Allowed"},
      {"OP", "File Open/Modify (Fail)", "Allowed"},
      {"!FOP", "Folder Open (Fail)", "Denied"},
      {"DS", "File Security Change (Permissions)", "Allowed"},
      {"FOS", "Folder Security Change (Owner)", "Allowed"},
      {"SCZ", "File Share Create(share)", "Allowed"},
      {"MS", "File ", "Allowed"},
      // The first table entry found in the code wins, whatever its position.
      {"RERD", "File Rename", "Allowed"},
  };
  for (const Case& c : cases) {
    std::string description, verdict;
    DescribeEventCode(c.code, description, verdict);
    EXPECT_EQ(description, c.description) << c.code;
    EXPECT_EQ(verdict, c.verdict) << c.code;
  }
}

TEST(EvaluateConditionTest, FieldsAndOperators) {
  struct Case {
    const char* condition;
    ST_ALERT_EVENT_INFO facts;
    bool expected;
  } cases[] = {
      // File Mask: Equals is literal, Contains also matches as a wildcard, without case.
      {"File Mask Equals to \"*.doc\"", FileEvent("C:\\d\\a.doc"), false},
      {"File Mask Equals to \"*.doc\"", FileEvent("C:\\d\\*.doc"), true},
      {"File Mask Contains \"*.doc\"", FileEvent("C:\\d\\a.doc"), true},
      {"File Mask Contains \"*.doc\"", FileEvent("C:\\d\\A.DOC"), true},
      {"File Mask Contains \"*.doc\"", FileEvent("C:\\d\\a.docx"), false},
      {"File Mask Contains \"*.xls;*.doc\"", FileEvent("C:\\d\\a.doc"), true},
      {"File Mask Contains \"a\"", FileEvent("C:\\d\\a.doc", "FRD", "", 1), false},
      // File Type: Equals adds the dot; folders never match.
      {"File Type Equals to \"doc\"", FileEvent("C:\\d\\report.doc"), true},
      {"File Type Equals to \".doc\"", FileEvent("C:\\d\\report.doc"), true},
      {"File Type Equals to \"doc\"", FileEvent("C:\\d\\report.docx"), false},
      {"File Type Contains \"doc\"", FileEvent("C:\\d\\report.docx"), true},
      {"File Type Equals to \"doc\"", FileEvent("C:\\d\\report.doc", "FCR", "", 1), false},
      // Process Name.
      {"Process Name Contains \"word\"", FileEvent("C:\\a.doc", "RD", "WinWord.exe"), true},
      {"Process Name Equals to \"winword.exe\"", FileEvent("C:\\a.doc", "RD", "WinWord.exe"), true},
      {"Process Name Equals to \"word\"", FileEvent("C:\\a.doc", "RD", "WinWord.exe"), false},
      // Event Name: the description without the verdict, brackets for the security words.
      {"Event Name Equals to \"folder delete\"", FileEvent("C:\\d", "!FDE", "", 1), true},
      {"Event Name Contains \"security change [permissions]\"", FileEvent("C:\\a", "DS"), true},
      {"Event Name Equals to \"file share create\"", FileEvent("C:\\a", "SCZ"), true},
      // Path Name: the folder of the path; Contains looks for the folder in
      // the value, or matches a piece of the folder.
      {"Path Name Contains \"finance\"", FileEvent("C:\\data\\finance\\q1.xls"), true},
      {"Path Name Contains \"finance\"", FileEvent("C:\\data\\financial\\q1.xls"), false},
      {"Path Name Contains \"fin*\"", FileEvent("C:\\data\\financial\\q1.xls"), true},
      {"Path Name Contains \"c:\\data\\sub\"", FileEvent("C:\\data\\q1.xls"), true},
      {"Path Name Equals to \"c:\\data\"", FileEvent("C:\\DATA\\q1.xls"), true},
      // Unreadable conditions are FALSE.
      {"Owner Name Contains \"x\"", FileEvent("C:\\a"), false},
      {"File Mask Matches \"a\"", FileEvent("C:\\a"), false},
      {"File Mask", FileEvent("C:\\a"), false},
      {"", FileEvent("C:\\a"), false},
      {" TRUE ", FileEvent("C:\\a"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EvaluateCondition(c.condition, c.facts), c.expected) << c.condition << " on " << c.facts.path;
  }
}

TEST(EvaluateAlertQueryTest, ConnectorsGroupsAndQuotedParentheses) {
  const ST_ALERT_EVENT_INFO facts = FileEvent("C:\\data (old)\\report.doc", "RD", "winword.exe");
  struct Case {
    const char* query;
    bool expected;
  } cases[] = {
      {"TRUE", true},
      {"", false},
      // Left to right, no precedence: (T OR F) AND F.
      {"TRUE OR FALSE AND FALSE", false},
      {"FALSE AND FALSE OR TRUE", true},
      {"TRUE OR (FALSE AND FALSE)", true},
      // Groups of conditions as the console writes them.
      {"(Process Name Contains \"word\" OR Process Name Contains \"excel\") AND Process Name Contains \"excel\"",
       false},
      {"Process Name Contains \"word\" OR (Process Name Contains \"excel\" AND Process Name Contains \"excel\")",
       true},
      {"((File Type Equals to \"doc\") AND (Process Name Contains \"excel\" OR Process Name Contains \"word\"))",
       true},
      {"((File Type Equals to \"doc\") AND (Process Name Contains \"excel\" OR File Type Equals to \"xls\"))",
       false},
      {"File Type Equals to \"doc\" AND (Process Name Contains \"excel\" OR Process Name Contains \"word\")", true},
      {"File Type Equals to \"xls\" OR (Process Name Contains \"excel\" OR Process Name Contains \"word\")", true},
      // A parenthesis inside a quoted value neither opens nor closes a group.
      {"(Path Name Equals to \"c:\\data (old)\")", true},
      {"Path Name Equals to \"c:\\data (old)\" AND (File Type Equals to \"doc\")", true},
      // A trailing connector repeats the last term.
      {"TRUE AND ", true},
  };
  for (const Case& c : cases) EXPECT_EQ(EvaluateAlertQuery(c.query, facts), c.expected) << c.query;
}

TEST(EvaluateAlertQueryTest, UnmatchedClosingParenthesisEndsAsFalse) {
  const ST_ALERT_EVENT_INFO facts = FileEvent("C:\\a.doc");
  // Each of these would be replaced by nothing and evaluated again for ever.
  EXPECT_FALSE(EvaluateAlertQuery("TRUE)", facts));
  EXPECT_FALSE(EvaluateAlertQuery("TRUE) OR File Type Equals to \"doc\"", facts));
  EXPECT_FALSE(EvaluateAlertQuery("(File Type Equals to \"doc\")) OR File Type Equals to \"doc\"", facts));
  // An unmatched "(" leaves an unreadable term.
  EXPECT_FALSE(EvaluateAlertQuery("(File Type Equals to \"doc\"", facts));
}

TEST(EvaluateAlertQueryTest, NormalisedQueriesMatchBracketedDescriptions) {
  const ST_ALERT_EVENT_INFO facts = FileEvent("C:\\a.doc", "DS");
  const std::string written = "Event Name Contains\n\"security change (permissions)\"";
  EXPECT_FALSE(EvaluateAlertQuery("Event Name Contains \"security change (permissions)\"", facts));
  EXPECT_TRUE(EvaluateAlertQuery(NormalizeAlertQuery("Event Name Contains \"Security Change (Permissions)\""), facts));
  EXPECT_EQ(NormalizeAlertQuery(written), "Event Name Contains \"security change (permissions)\"");
}

TEST(MatchFileSpecTest, Wildcards) {
  EXPECT_TRUE(MatchFileSpec("a.doc", "*.doc"));
  EXPECT_TRUE(MatchFileSpec("A.Doc", "*.DOC"));
  EXPECT_TRUE(MatchFileSpec("abc", "a?c"));
  EXPECT_FALSE(MatchFileSpec("ac", "a?c"));
  EXPECT_TRUE(MatchFileSpec("noext", "*.*"));
  EXPECT_TRUE(MatchFileSpec("b.txt", "*.doc; *.txt"));
  EXPECT_FALSE(MatchFileSpec("b.txt", ""));
  EXPECT_TRUE(MatchFileSpec("aXbXc", "a*b*c"));
  EXPECT_FALSE(MatchFileSpec("aXbXd", "a*b*c"));
}

}  // namespace
