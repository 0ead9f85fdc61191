#pragma once
// The alert query language of the settings console's query dialogs and its
// evaluator, and the description of an event code that queries name events by.
//
// A query: terms joined by " AND " / " OR " (upper case), combined strictly
// left to right, grouped with parentheses; a term is a condition, "TRUE" or
// "FALSE". A condition: field, operator, value in double quotes, e.g.
//   Path Name Contains "finance" AND (File Type Equals to "doc" OR Process Name Contains "word")
// Fields: "File Mask", "File Type", "Event Name", "Process Name", "Path Name";
// operators "Equals to" and "Contains". Values compare without case.
// Parentheses inside a quoted value neither open nor close a group. What
// does not follow the grammar evaluates to FALSE; evaluation always ends.
#include <string>
#include <string_view>

// The facts of one event that a query is evaluated on (the agent has its own,
// different ST_EVENT_INFO; programs link both).
struct ST_ALERT_EVENT_INFO {
  std::string user;
  int folderFlag = 0;
  std::string path;
  std::string eventDescription;
  std::string process;
  std::string clientHost;
  std::string time;
};

// "Folder Delete" / "Denied" for "!FDE". The verdict is "Denied" for a code
// starting with "!", else "Allowed".
void DescribeEventCode(const std::string& code, std::string& description, std::string& verdict);

// Line feeds become spaces and "(Permissions)", "(Owner)", "(Auditing)"
// become the bracketed forms the descriptions are compared in.
std::string NormalizeAlertQuery(std::string query);

bool EvaluateAlertQuery(const std::string& query, const ST_ALERT_EVENT_INFO& facts);
bool EvaluateCondition(const std::string& condition, const ST_ALERT_EVENT_INFO& facts);

// File-name wildcards as the console's users know them: "*" any run, "?" one
// character, ";" between alternatives, without regard to case; "*.*"
// matches every name.
bool MatchFileSpec(std::string_view name, std::string_view patterns);

// ASCII lower case (other bytes as they are).
std::string LowerAscii(std::string_view text);
