#pragma once
// The alert query text as the query builder edits it: one condition per line,
//   [(...]Field Operator "value"[)...][ AND|OR]
// joined by a line feed. Everything here works on the lines only, so the
// builder's buttons and the checks of its OK can be tested without widgets.
//
// Brackets and the join word are read only outside the quoted value: opening
// brackets before the first double quote, closing brackets and the join word
// after the last one. A value therefore never loses letters to a join word
// ("x ANDROID") nor counts its brackets.
#include <string>
#include <string_view>
#include <vector>

namespace rules {

using Lines = std::vector<std::string>;

inline constexpr int kQueryTextLimit = 2500;  // the joined text must stay below
inline constexpr int kQueryValueLimit = 255;

// The fields and operators the builder offers, and the 23 event names.
const std::vector<std::string>& QueryFields();
const std::vector<std::string>& QueryOperators();
const std::vector<std::string>& QueryEventNames();

// A line taken apart.
struct QueryLineParts {
  int opening = 0;     // "(" before the first double quote
  std::string body;    // field, operator and quoted value, trimmed
  int closing = 0;     // ")" after the last double quote
  std::string join;    // "AND", "OR" or empty
};
QueryLineParts SplitLine(const std::string& line);
std::string BuildLine(const QueryLineParts& parts);

// Field, operator and value of a body; false when no operator is found.
// Besides the builder's two operators, "Like" and "Excludes" are read.
struct QueryCondition {
  std::string field, op, value;
};
bool SplitCondition(const std::string& body, QueryCondition& condition);
std::string ConditionText(const std::string& field, const std::string& op, const std::string& value);

// Stored text to lines and back (a line feed between two lines).
Lines SplitQueryText(std::string_view text);
std::string JoinQueryLines(const Lines& lines);

// Empty when the value can go into a condition, else the reason. The
// server's evaluator splits a query at " AND " and " OR " and ends a value
// at a double quote, so such values would never match as typed.
std::string CheckConditionValue(const std::string& value);

// The builder's edits. Each works on a valid index only and returns false
// (changing nothing) otherwise.
void AppendCondition(Lines& lines, const std::string& condition, const std::string& join);
bool ReplaceCondition(Lines& lines, size_t index, const std::string& condition);
bool RemoveLine(Lines& lines, size_t index);
bool AddOpeningBracket(Lines& lines, size_t index);
bool AddClosingBracket(Lines& lines, size_t index);
bool RemoveOpeningBracket(Lines& lines, size_t index);
bool RemoveClosingBracket(Lines& lines, size_t index);
// Swaps the bodies of the line and its neighbour; brackets and join words
// stay where they are.
bool ShiftLine(Lines& lines, size_t index, bool up);
// Replaces the join word of a line that has one.
bool ChangeJoin(Lines& lines, size_t index, const std::string& join);
// The lines of a stored query appended after the current ones.
void AppendExisting(Lines& lines, std::string_view text, const std::string& join);

// Bracket check of the builder's OK; empty when the brackets pair up, else
// the message.
std::string CheckBrackets(const Lines& lines);
// True when the joined text stays below kQueryTextLimit characters.
bool QueryLengthAllowed(const Lines& lines);

}  // namespace rules
