/*
 * Edits an alert query held as text lines, and checks it. Most edits follow one path: SplitLine
 * takes a line apart into brackets, body and join word, one part is changed, and BuildLine writes
 * the line again in a uniform layout. A join word links a line to the one after it, so edits that
 * add or remove lines at the end also adjust the line before. The functions share no state; the
 * caller owns the lines and runs the value, bracket and length checks itself.
 */
#include "settingsconsole/rules/QueryLines.h"

#include <algorithm>

#include "platform/text/Text.h"

namespace rules {
namespace {

constexpr size_t npos = std::string::npos;

std::string Trim(std::string_view text) { return platform::text::TrimWhite(text); }

int Count(std::string_view text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

std::string Without(std::string_view text, char c) {
  std::string out;
  for (char ch : text) {
    if (ch != c) out += ch;
  }
  return out;
}

// Matches the whole word in capitals, so neither "and" nor "ANDROID" is a join word.
bool IsJoin(std::string_view word) { return word == "AND" || word == "OR"; }

// Characters as the user counts them (UTF-8 lead bytes).
size_t CharacterCount(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) {
    // Bytes of the form 10xxxxxx continue a character and are skipped: a letter stored as C3 A9
    // counts once, not twice.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

const std::vector<std::string>& QueryFields() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<std::string> fields = {"File Mask", "Process Name", "Path Name", "Event Name"};
  return fields;
}

const std::vector<std::string>& QueryOperators() {
  static const std::vector<std::string> operators = {"Equals to", "Contains"};
  return operators;
}

const std::vector<std::string>& QueryEventNames() {
  static const std::vector<std::string> names = {
      "File Content View", "File Open/Modify (Fail)", "File Read", "File Read (Basic Information)", "File Copy",
      "File Create", "File Delete", "File Move", "File Rename", "File Modify",
      "File Security Change (Permissions)", "File Security Change (Auditing)", "File Security Change (Owner)",
      "Folder Open (Fail)", "Folder Create", "Folder Delete", "Folder Move", "Folder Rename",
      "Folder Security Change (Permissions)", "Folder Security Change (Auditing)", "Folder Security Change (Owner)",
      "Folder Share Create", "Folder Share Remove"};
  return names;
}

// ((File Mask Equals to "a(b)") AND gives opening 2, body File Mask Equals to "a(b)", closing 1
// and join AND. The brackets inside the quotes stay in the body.
QueryLineParts SplitLine(const std::string& line) {
  QueryLineParts parts;
  const size_t first = line.find('"');
  const size_t last = line.rfind('"');
  std::string head, middle, tail;
  if (first == npos) {
    // No value: brackets at the ends, the join word as the last word.
    std::string rest = Trim(line);
    const size_t blank = rest.rfind(' ');
    // Needs a blank before the word, so a line that is just "AND" stays a body here.
    if (blank != npos && IsJoin(rest.substr(blank + 1))) {
      parts.join = rest.substr(blank + 1);
      rest = Trim(rest.substr(0, blank));
    }
    size_t begin = 0;
    while (begin < rest.size() && rest[begin] == '(') ++begin;
    // Stops at begin, so the two scans cannot overlap: "(((" gives three opening brackets, no
    // closing ones and an empty body.
    size_t end = rest.size();
    while (end > begin && rest[end - 1] == ')') --end;
    parts.opening = static_cast<int>(begin);
    parts.closing = static_cast<int>(rest.size() - end);
    parts.body = Trim(rest.substr(begin, end - begin));
    return parts;
  }
  head = line.substr(0, first);
  // With a single double quote, first equals last and the middle is that one character; the text
  // behind it is handled as tail.
  middle = line.substr(first, last - first + 1);
  tail = line.substr(last + 1);
  parts.opening = Count(head, '(');
  parts.closing = Count(tail, ')');
  // Closing brackets go first, so that in a tail such as ") AND" the join word is left standing
  // alone.
  std::string rest = Trim(Without(tail, ')'));
  const size_t blank = rest.rfind(' ');
  const std::string lastWord = blank == npos ? rest : rest.substr(blank + 1);
  if (IsJoin(lastWord)) {
    parts.join = lastWord;
    rest = Trim(blank == npos ? std::string() : rest.substr(0, blank));
  }
  // Text after the value that is not a join word is kept, set off by one blank, so splitting and
  // rebuilding does not drop it.
  parts.body = Trim(Without(head, '(') + middle + (rest.empty() ? std::string() : " " + rest));
  return parts;
}

// Puts the brackets directly against the body and one blank before the join word. Negative counts
// are treated as zero, which keeps the cast to size_t from producing a huge length.
std::string BuildLine(const QueryLineParts& parts) {
  std::string line(static_cast<size_t>(std::max(parts.opening, 0)), '(');
  line += parts.body;
  line += std::string(static_cast<size_t>(std::max(parts.closing, 0)), ')');
  if (!parts.join.empty()) line += " " + parts.join;
  return Trim(line);
}

bool SplitCondition(const std::string& body, QueryCondition& condition) {
  // Reset first, so a false return leaves an empty condition rather than the caller's old one.
  condition = {};
  // The operator is looked for before the value, so a value holding "Like"
  // or "Contains" stays whole.
  const size_t quote = body.find('"');
  const std::string head = quote == npos ? body : body.substr(0, quote);
  // Case-sensitive and tried in this order: if two operators occur before the quote, the one
  // listed first is taken, not the leftmost.
  for (const char* op : {"Equals to", "Like", "Contains", "Excludes"}) {
    const size_t at = head.find(op);
    if (at == npos) continue;
    // The position was found in head, but it is valid in body too, since head is its beginning.
    condition.field = Trim(body.substr(0, at));
    condition.op = op;
    std::string value = Trim(body.substr(at + std::string_view(op).size()));
    // The length test matters for a value that is one lone double quote, where front and back are
    // the same character.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    condition.value = value;
    return true;
  }
  return false;
}

// The value is inserted as it is, without escaping, so it should have passed CheckConditionValue
// first.
std::string ConditionText(const std::string& field, const std::string& op, const std::string& value) {
  return field + " " + op + " \"" + value + "\"";
}

Lines SplitQueryText(std::string_view text) {
  Lines lines;
  // Without this, empty text would become one empty line instead of none.
  if (text.empty()) return lines;
  size_t start = 0;
  for (size_t lf = text.find('\n'); lf != npos; lf = text.find('\n', start)) {
    lines.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  // The rest after the last line feed is a line even when empty: "a\n" gives "a" and "".
  lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinQueryLines(const Lines& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string CheckConditionValue(const std::string& value) {
  // The blanks are part of the search, so "ANDROID" is accepted.
  if (value.find('"') != npos || value.find(" AND ") != npos || value.find(" OR ") != npos)
    return "A value cannot contain a double quote, \" AND \" or \" OR \".";
  return {};
}

void AppendCondition(Lines& lines, const std::string& condition, const std::string& join) {
  if (!lines.empty()) {
    QueryLineParts parts = SplitLine(lines.back());
    // The join word goes on the former last line; the new line ends the query and is added as
    // passed.
    parts.join = join;
    lines.back() = BuildLine(parts);
  }
  lines.push_back(condition);
}

bool ReplaceCondition(Lines& lines, size_t index, const std::string& condition) {
  if (index >= lines.size()) return false;
  // Only the body is replaced, so the line keeps its brackets and join word.
  QueryLineParts parts = SplitLine(lines[index]);
  parts.body = Trim(condition);
  lines[index] = BuildLine(parts);
  return true;
}

bool RemoveLine(Lines& lines, size_t index) {
  if (index >= lines.size()) return false;
  // When the last line goes, the one before becomes the end of the query and must lose its join
  // word, which would have nothing to link to.
  if (index + 1 == lines.size() && index > 0) {
    QueryLineParts before = SplitLine(lines[index - 1]);
    before.join.clear();
    lines[index - 1] = BuildLine(before);
  }
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool AddOpeningBracket(Lines& lines, size_t index) {
  if (index >= lines.size()) return false;
  lines[index] = "(" + lines[index];
  return true;
}

bool AddClosingBracket(Lines& lines, size_t index) {
  if (index >= lines.size()) return false;
  QueryLineParts parts = SplitLine(lines[index]);
  // Counted and rebuilt rather than appended, so the bracket lands between value and join word:
  // "x" AND becomes "x") AND.
  ++parts.closing;
  lines[index] = BuildLine(parts);
  return true;
}

bool RemoveOpeningBracket(Lines& lines, size_t index) {
  if (index >= lines.size()) return false;
  std::string& line = lines[index];
  const size_t bracket = line.find('(');
  // A bracket after the first quote belongs to the value or beyond and is left alone. Without a
  // quote, find returns npos, the largest size_t, so the comparison lets the bracket through.
  if (bracket == npos || bracket > line.find('"')) return false;
  line.erase(bracket, 1);
  return true;
}

bool RemoveClosingBracket(Lines& lines, size_t index) {
  if (index >= lines.size()) return false;
  std::string& line = lines[index];
  const size_t bracket = line.rfind(')');
  const size_t quote = line.rfind('"');
  // Mirror of the opening case, but the quote needs its own npos test: npos as an upper value
  // would reject every bracket.
  if (bracket == npos || (quote != npos && bracket < quote)) return false;
  line.erase(bracket, 1);
  return true;
}

bool ShiftLine(Lines& lines, size_t index, bool up) {
  if (index >= lines.size()) return false;
  // The first line cannot move up nor the last one down.
  if (up ? index == 0 : index + 1 >= lines.size()) return false;
  const size_t other = up ? index - 1 : index + 1;
  QueryLineParts a = SplitLine(lines[index]);
  QueryLineParts b = SplitLine(lines[other]);
  std::swap(a.body, b.body);
  lines[index] = BuildLine(a);
  lines[other] = BuildLine(b);
  return true;
}

bool ChangeJoin(Lines& lines, size_t index, const std::string& join) {
  if (index >= lines.size() || !IsJoin(join)) return false;
  QueryLineParts parts = SplitLine(lines[index]);
  if (parts.join.empty() || parts.join == join) return false;
  parts.join = join;
  lines[index] = BuildLine(parts);
  return true;
}

void AppendExisting(Lines& lines, std::string_view text, const std::string& join) {
  if (!lines.empty()) {
    QueryLineParts parts = SplitLine(lines.back());
    parts.join = join;
    lines.back() = BuildLine(parts);
  }
  Lines added = SplitQueryText(text);
  // Stored text ending in a line feed splits into a final empty line, which would otherwise become
  // a line of the query.
  if (!added.empty() && added.back().empty()) added.pop_back();
  lines.insert(lines.end(), added.begin(), added.end());
}

std::string CheckBrackets(const Lines& lines) {
  int totalOpen = 0, totalClose = 0;
  int lastOpen = 0, lastClose = 0;
  for (const std::string& line : lines) {
    const size_t first = line.find('"');
    int o = 0, c = 0;
    if (first == npos) {
      o = Count(line, '(');
      c = Count(line, ')');
    } else {
      const size_t last = line.rfind('"');
      const std::string_view view(line);
      // Both kinds of bracket are counted on both sides of the quoted value, unlike SplitLine,
      // which counts one kind per side.
      o = Count(view.substr(0, first), '(') + Count(view.substr(last + 1), '(');
      c = Count(view.substr(0, first), ')') + Count(view.substr(last + 1), ')');
    }
    // A line carrying the same number of both, two or more, is refused: ((...)) fails while (...)
    // passes.
    if (o == c && c >= 2) return "Some extra brackets exist in query. Please remove them.";
    totalOpen += o;
    totalClose += c;
    lastOpen = o;
    lastClose = c;
  }
  // Tested before the totals, because a bracket opened on the last line has no later line to close
  // it.
  if (lastOpen > lastClose) return "Missing ).";
  if (totalOpen == totalClose) return {};
  if (totalOpen < totalClose) return "Missing (.";
  return "Missing ).";
}

bool QueryLengthAllowed(const Lines& lines) {
  // The line feeds between lines count as characters too, and the limit itself is excluded: 2499
  // passes, 2500 does not.
  return CharacterCount(JoinQueryLines(lines)) < static_cast<size_t>(kQueryTextLimit);
}

}  // namespace rules
