/*
 * Evaluates a text query against the facts of one event by rewriting the query. EvaluateAlertQuery
 * picks a closed group, evaluates the text inside it, puts TRUE or FALSE in its place and starts
 * again until no group is left. EvaluateFlat then splits what remains at its connectors and hands
 * each term to EvaluateCondition, which compares lower-case text and uses MatchFileSpec for
 * wildcards. Callers pass a query through NormalizeAlertQuery first, because the evaluator
 * brackets only the event description. No state is kept between calls.
 */
#include "alertquery/AlertQuery.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/text/Text.h"

namespace {

constexpr size_t npos = std::string::npos;

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty search text is found at every position, so the loop below would never end.
  if (from.empty()) return;
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t p = text.find(from); p != npos; p = text.find(from, p + to.size())) text.replace(p, from.size(), to);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != npos; }

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// One alternative of a file patterns against a name, both already lower case.
bool MatchWildcard(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  // Position of the latest "*" and the name position where the text after it is being tried.
  size_t starP = npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != npos) {
      // On a mismatch the latest "*" takes one more character and the rest of the pattern is
      // retried. For "abcbd" against "a*bd", "b" matches first at 1, "d" fails on "c", and the
      // retry succeeds from the second "b".
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over here still needs characters: "a?" does not match "a".
  return p == pattern.size();
}

// The text before the last "\" (empty when there is none).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == npos ? std::string() : path.substr(0, slash);
}

// A flat query: terms and connectors only, combined left to right.
bool EvaluateFlat(const std::string& query, const ST_ALERT_EVENT_INFO& facts) {
  // Empty until the first term is read, so that term sets the result without being combined with a
  // made-up starting value.
  std::optional<bool> result;
  bool andNext = false;  // the connector before the term being read
  std::string rest = query;
  std::string previous;
  for (;;) {
    const size_t orPos = rest.find(" OR ");
    const size_t andPos = rest.find(" AND ");
    std::string term;
    bool last = false;
    bool connectorAnd = false;
    // The nearer connector ends the term; 5 and 4 below are the lengths of " AND " and " OR ".
    if (andPos != npos && (orPos == npos || andPos < orPos)) {
      term = rest.substr(0, andPos);
      rest = rest.substr(andPos + 5);
      connectorAnd = true;
    } else if (orPos != npos) {
      term = rest.substr(0, orPos);
      rest = rest.substr(orPos + 4);
    } else {
      // Nothing after a trailing connector repeats the previous term: "TRUE AND " becomes TRUE AND
      // TRUE. An empty query has no previous term and gives an empty, false condition.
      term = rest.empty() ? previous : rest;
      last = true;
    }
    const bool value = EvaluateCondition(term, facts);
    if (!result) {
      result = value;
    } else if (andNext) {
      result = *result && value;
    } else {
      result = *result || value;
    }
    if (last) break;
    previous = term;
    // The connector just read stands after this term, so it applies to the next one.
    andNext = connectorAnd;
  }
  return result.value_or(false);
}

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerChar(c);
  return out;
}

bool MatchFileSpec(std::string_view name, std::string_view patterns) {
  const std::string lowerName = LowerAscii(name);
  size_t start = 0;
  // With "<=" an empty list still runs once, finds a blank alternative and matches nothing. After
  // the last alternative, start is size + 1, which ends the loop.
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == npos) end = patterns.size();
    std::string_view alternative = patterns.substr(start, end - start);
    while (!alternative.empty() && alternative.front() == ' ') alternative.remove_prefix(1);
    if (!alternative.empty()) {
      // Tested apart because as a wildcard it would demand a dot, and "noext" has to match too.
      if (alternative == "*.*") return true;
      if (MatchWildcard(lowerName, LowerAscii(alternative))) return true;
    }
    start = end + 1;
  }
  return false;
}

void DescribeEventCode(const std::string& codeIn, std::string& description, std::string& verdict) {
  // Order matters: the first entry found anywhere in the code wins, so "RERD" gives Rename. A code
  // with no entry, such as "MS", leaves just "File ".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kWords = {{
      {"CR", "Create"},
      {"DE", "Delete"},
      {"MV", "Move"},
      {"RE", "Rename"},
      {"RD", "Read"},
      {"MD", "Modify"},
      {"OP", "Open/Modify (Fail)"},
      {"DS", "Security Change (Permissions)"},
      {"OS", "Security Change (Owner)"},
      {"SS", "Security Change (Auditing)"},
      {"SC", "Share Create"},
      {"SD", "Share Remove"},
      {"CP", "Copy"},
      {"RB", "Read (Basic Information)"},
      {"RU", "Content View"},
  }};
  std::string code = codeIn;
  verdict = "Allowed";
  if (!code.empty() && code[0] == '!') {
    code.erase(0, 1);
    verdict = "Denied";
  }
  if (Contains(code, "F")) {
    description = "Folder ";
    code.erase(0, 1);
  } else {
    description = "File ";
  }
  // Taken now, before the event word is appended and the comparison stops holding.
  const bool folder = description == "Folder ";
  for (const auto& [part, word] : kWords) {
    if (Contains(code, part)) {
      // A folder is opened, never modified: the builder names this event
      // "Folder Open (Fail)".
      description += (folder && part == "OP") ? std::string_view("Open (Fail)") : word;
      break;
    }
  }
  if (Contains(code, "Z")) description += "(share)";
}

std::string NormalizeAlertQuery(std::string query) {
  for (char& c : query) {
    // Conditions are split at spaces, so a line break between operator and value has to become
    // one.
    if (c == '\n') c = ' ';
  }
  // The match is case-sensitive: "(permissions)" stays as written.
  ReplaceAll(query, "(Permissions)", "[Permissions]");
  ReplaceAll(query, "(Owner)", "[Owner]");
  ReplaceAll(query, "(Auditing)", "[Auditing]");
  return query;
}

bool EvaluateAlertQuery(const std::string& q, const ST_ALERT_EVENT_INFO& facts) {
  // The ")" that closes the first group: one followed by a connector before
  // any double quote, or by nothing of either; others lie inside a value.
  size_t close = npos;
  for (size_t p = q.find(')', 1); p != npos; p = q.find(')', p + 1)) {
    // In "c:\data (old)" AND ..., the quote follows this ")" before the connector does, so the ")"
    // belongs to the value and is passed over.
    const size_t quote = q.find('"', p);
    const size_t orPos = q.find("OR", p);
    const size_t andPos = q.find("AND", p);
    const bool nothing = quote == npos && orPos == npos && andPos == npos;
    const bool connectorFirst =
        quote != npos && ((orPos != npos && orPos < quote) || (andPos != npos && andPos < quote));
    if (nothing || connectorFirst) {
      close = p;
      break;
    }
  }
  if (close == npos) return EvaluateFlat(q, facts);

  // Its "(": the nearest one not inside a quoted value.
  size_t open = npos;
  // The decrement sits in the test so that the unsigned index reaches 0 without wrapping.
  for (size_t s = close; s-- > 0;) {
    if (q[s] != '(') continue;
    if (s == 0) {
      open = 0;
      break;
    }
    const std::string_view before(q.data(), s);
    const size_t quote = before.rfind('"');
    const size_t orPos = before.rfind("OR");
    const size_t andPos = before.rfind("ND");
    const bool any = quote != npos || orPos != npos || andPos != npos;
    const bool orInside = orPos == npos || (quote != npos && orPos < quote);
    const bool andInside = andPos == npos || (quote != npos && andPos < quote);
    // A "(" is passed over when a quote precedes it with no connector in between, as in a value.
    // After a connector, or with neither before it, it opens a group.
    if (!(any && orInside && andInside)) {
      open = s;
      break;
    }
  }
  // A ")" without its "(" would never be replaced: such a query never matches.
  if (open == npos) return false;

  const std::string inner = q.substr(open + 1, close - open - 1);
  const bool value = EvaluateAlertQuery(inner, facts);
  // Each round removes at least this ")", so the recursion ends.
  std::string next = q;
  // "TRUE OR (FALSE AND FALSE)" becomes "TRUE OR FALSE". Identical groups are replaced in the same
  // pass, as they have the same value for the same facts.
  ReplaceAll(next, "(" + inner + ")", value ? "TRUE" : "FALSE");
  return EvaluateAlertQuery(next, facts);
}

bool EvaluateCondition(const std::string& condition, const ST_ALERT_EVENT_INFO& facts) {
  const std::string text = platform::text::TrimWhite(condition);
  if (text == "TRUE") return true;
  if (text == "FALSE") return false;

  const size_t space1 = text.find(' ');
  if (space1 == npos) return false;
  const size_t space2 = text.find(' ', space1 + 1);
  if (space2 == npos) return false;
  const size_t space3 = text.find(' ', space2 + 1);
  if (space3 == npos) return false;
  // A field name is two words, so it ends at the second space and the operator at the third.
  const std::string field = text.substr(0, space2);
  const std::string op = text.substr(space2 + 1, space3 - space2 - 1);
  size_t valueStart = space3 + 1;
  if (op == "Equals") {
    // "Equals" is followed by "to", which is skipped to reach the value.
    const size_t space4 = text.find(' ', space3 + 1);
    if (space4 == npos) return false;
    valueStart = space4 + 1;
  } else if (op != "Contains") {
    return false;
  }
  // The value runs to the end of the term, so spaces inside it are kept.
  std::string value = LowerAscii(text.substr(valueStart));
  // The enclosing quotes.
  value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
  const bool equals = op == "Equals";

  if (field == "File Mask") {
    if (facts.folderFlag != 0) return false;
    const size_t slash = facts.path.rfind('\\');
    const std::string name = LowerAscii(slash == npos ? facts.path : facts.path.substr(slash + 1));
    if (equals) return name == value;
    return Contains(name, value) || MatchFileSpec(name, value);
  }
  if (field == "File Type") {
    if (facts.folderFlag != 0) return false;
    const size_t dot = facts.path.rfind('.');
    const std::string extension = LowerAscii(dot == npos ? facts.path : facts.path.substr(dot));
    if (equals) {
      // The extension keeps its dot, so "doc" is compared as ".doc".
      if (!value.empty() && value[0] != '.') value = "." + value;
      return extension == value;
    }
    return Contains(extension, value);
  }
  if (field == "Process Name") {
    const std::string process = LowerAscii(facts.process);
    return equals ? process == value : Contains(process, value);
  }
  if (field == "Event Name") {
    // Gives the description the same brackets as a normalised query; without them the security
    // events would not compare equal.
    std::string event = NormalizeAlertQuery(facts.eventDescription);
    event = LowerAscii(event);
    ReplaceAll(event, "(share)", "");
    return equals ? event == value : Contains(event, value);
  }
  if (field == "Path Name") {
    const std::string folder = LowerAscii(FolderOf(facts.path));
    if (equals) return folder == value;
    // True when the value names this folder or something below it: "c:\data\sub" matches a file in
    // "C:\data".
    if (Contains(value, folder)) return true;
    size_t start = 0;
    while (start <= folder.size()) {
      size_t end = folder.find('\\', start);
      if (end == npos) end = folder.size();
      // Each piece between backslashes has to match as a whole: "finance" does not match
      // "financial", but "fin*" does.
      if (MatchFileSpec(folder.substr(start, end - start), value)) return true;
      start = end + 1;
    }
    return false;
  }
  return false;
}
