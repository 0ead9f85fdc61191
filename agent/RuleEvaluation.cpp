/*
 * Decides whether an event is kept, under which rule id and with which scope. Compile does the
 * work that depends on the rules alone: it lowers names, parses times, turns event lists into bit
 * masks and gathers exact folder names in one sorted index. Evaluate then walks the rules and
 * their policies in order and returns at the first one that decides. What changes during an
 * evaluation lives in the caller's scratch, which Reset ties to one event and which works out
 * dates and path forms when a test first asks for them. The scratch points to the event, so the
 * event has to outlive the evaluation.
 */
#include "agent/RuleEvaluation.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/text/Text.h"

namespace {

using platform::text::EqualsNoCaseAscii;

constexpr std::string_view kAuditAll = "Audit All";
constexpr std::string_view kAuditSharesOnly = "Audit Shares Only";
constexpr std::string_view kAuditAllButShares = "Audit all but Shares";
constexpr std::string_view kAnyLiveUser = "Any Live User";
constexpr std::string_view kAllObjects = "All Objects";
constexpr std::string_view kSharedObjectsOnly = "Shared Objects Only";
constexpr std::string_view kExcludeSharedObjects = "Exclude Shared Objects";
constexpr std::string_view kDefaultTimeList = "Default Monitoring Time List";
constexpr std::string_view kDefaultDirectoryList = "Default Directory List";
constexpr std::string_view kDefaultFileNameList = "Default File Name List";
constexpr std::string_view kDefaultProcessList = "Default Process List";
constexpr std::string_view kDefaultEventList = "Default Event List";
constexpr std::string_view kBlockedList = "-";  // a part that never lets a user-made rule through

// A name's place here is its bit in Time::weekdays and is compared with the date's dayOfWeek, so
// Sunday has to stay at 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The places match the case numbers in InWeekOfMonth; reordering the names would shift the weeks.
constexpr std::array<std::string_view, 5> kWeeksOfMonth = {"First", "Second", "Third", "Fourth", "Last"};

// Operations whose rule names are looked up in a table; every other code
// has the empty name.
constexpr int32_t kOperationTableSize = 32;

// Case folding is over A-Z only, as the names and paths were compared before.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Lowering keeps the byte length, so an offset found in the original text also holds in the
// lowered one. RuleEventScratch::Path relies on this for folderWithSlash.
void AssignLower(std::string& out, std::string_view s) {
  out.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = LowerAscii(s[i]);
}

std::string Lower(std::string_view s) {
  std::string out;
  AssignLower(out, s);
  return out;
}

// The lower-case UTF-16 of UTF-8 text, into a reused buffer.
void AssignLower16(std::u16string& out, std::string_view s) {
  // ASCII text gives one unit per byte, so this size is final unless a byte of 0x80 or more turns
  // up; then the whole text is converted afresh and replaces what was written so far.
  out.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      // Not ASCII: the converter decides (and replaces bad sequences).
      out = platform::text::Utf8ToUtf16(Lower(s));
      return;
    }
    out[i] = static_cast<char16_t>(LowerAscii(static_cast<char>(b)));
  }
}

size_t Utf16Units(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return platform::text::Utf8ToUtf16(s).size();
  return s.size();
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Text before the last backslash; empty when there is none.
std::string_view FolderPart(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Text after the last backslash; the whole path when there is none.
std::string_view NamePart(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool HasWildcard(std::u16string_view p) { return p.find_first_of(u"*?") != std::u16string_view::npos; }

// "*" any run, "?" one UTF-16 unit; both sides already in lower case.
bool WildcardMatch(std::u16string_view p, std::u16string_view t) {
  // On a mismatch the last "*" takes one more unit and matching resumes behind it; earlier stars
  // never need another try. With "*.txt" against "a.b.txt" the first dot matches, "t" fails on
  // "b", and the star grows until it holds "a.b".
  size_t pi = 0, ti = 0;
  size_t star = std::u16string_view::npos, resume = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == u'?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == u'*') {
      star = pi++;
      resume = ti;
    } else if (star != std::u16string_view::npos) {
      pi = star + 1;
      ti = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  // Pattern text left over after trailing stars means no match: "*.*" does not match "readme",
  // because its dot finds no partner.
  return pi == p.size();
}

// 1 makes the list one of what to keep, 0 one of what to leave out; with other values the part
// rejects every event, matched or not.
bool IncludeRule(int32_t include, bool matched) {
  if (include == 1) return matched;
  if (include == 0) return !matched;
  return false;
}

// Week of the month by day: First 1-7 ... Fourth 22-28, Last the month's last
// seven days with February always counted as 28 days.
bool InWeekOfMonth(int which, const CivilDate& date) {
  const int d = date.day;
  switch (which) {
    case 0: return d >= 1 && d <= 7;
    case 1: return d >= 8 && d <= 14;
    case 2: return d >= 15 && d <= 21;
    case 3: return d >= 22 && d <= 28;
    case 4: {
      static constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      const int last = kMonthDays[static_cast<size_t>(date.month - 1)];
      // In April (last is 30) days 24 to 30 pass, so the 24th to the 28th count as both Fourth and
      // Last. The month must be 1 to 12, since it indexes the table.
      return d > last - 7 && d <= last;
    }
    default: return false;
  }
}

// A name pattern of a folder list or a file-name mask; without wildcards a
// plain comparison decides.
struct Pattern {
  std::u16string text;  // lower case
  bool wildcard = false;
  bool Matches(std::u16string_view piece) const { return wildcard ? WildcardMatch(text, piece) : text == piece; }
};

}  // namespace

struct CCompiledRuleSet::Items {  // the folder list
  bool blocked = false;
  bool isDefault = false;
  int32_t include = 0;
  std::vector<std::string> fullPaths;  // lower case; entries with "\" and ":"
  bool exactNames = false;             // names without wildcards: in the set's folder-name index
  std::vector<Pattern> names;          // name patterns with wildcards
};

struct CCompiledRuleSet::Masks {  // the file-name list
  bool blocked = false;
  bool isDefault = false;
  int32_t include = 0;
  std::vector<Pattern> masks;
};

// The list texts are resolved into bits at compile time, so testing an operation takes one shift
// and no string comparison. The two empty-name flags answer for codes that have no bit.
struct CCompiledRuleSet::Events {
  bool blocked = false;
  bool isDefault = false;  // ignoring case
  int32_t include = 0;
  // Whether the operation's name is found, by operation code, for files and
  // for folders; codes outside the table have the empty name.
  uint32_t fileMatches = 0;
  uint32_t folderMatches = 0;
  bool fileListHasEmpty = false;
  bool folderListHasEmpty = false;
};

// A start or end that does not parse stays empty, and a type that needs the time of day then never
// matches.
struct CCompiledRuleSet::Time {
  bool isDefault = false;
  int32_t type = ST_RULE_TIME::kAlways;
  std::optional<int> start;
  std::optional<int> end;
  uint8_t weekdays = 0;  // bit per weekday named in `days`
  uint16_t months = 0;   // bit per month named in `days`
  int32_t monthlyMode = 0;
  int32_t dayOfMonth = 0;
  int which = -1;    // First..Last, -1 for any other text
  int weekday = -1;  // of weekOfMonth, -1 for none
  std::optional<CivilDate> oneTimeDate;
};

struct CCompiledRuleSet::Record {
  // Indexes RuleEventScratch::PathForms::hits and is what the folder-name index stores, so it must
  // be unique across all rules of the set.
  uint32_t number = 0;  // in the whole set
  int32_t scope = -1;   // the scope its object list sets, -1 none
  Time time;
  Items directories;
  Masks fileNames;
  struct {
    bool blocked = false;
    bool isDefault = false;
    bool anyProcess = false;  // an entry "*.*"
    int32_t include = 0;
    std::vector<std::string> names;  // lower case
  } processes;
  Events events;
};

// Matching the user goes by the entry itself, while the rule id, the built-in verdict and the
// records are read through `source`. An entry that borrows therefore reports the first entry's
// rule id.
struct CCompiledRuleSet::Policy {
  std::string lowerUser;
  bool userHasDomain = false;  // a backslash in the user name
  bool anyLiveUser = false;
  bool allExceptListed = false;  // usersMode 3
  size_t source = 0;             // the entry whose policy and records apply
  // As the rule source:
  std::string ruleId;
  bool builtIn = false;
  int32_t builtInScope = RuleScope::kNone;
  bool hasDefaultEventListRecord = false;  // exact name
  std::vector<Record> records;
};

struct CCompiledRuleSet::Rules {
  std::vector<Policy> policies;
  std::vector<std::string> lowerUsers;  // of every entry, for usersMode 3
};

namespace {

using Compiled = CCompiledRuleSet;

Compiled::Time CompileTime(const ST_RULE_TIME& t) {
  Compiled::Time c;
  c.isDefault = EqualsNoCaseAscii(t.listName, kDefaultTimeList);
  c.type = t.type;
  c.start = ParseTimeOfDay(t.startTime);
  c.end = ParseTimeOfDay(t.endTime);
  // The names are searched for as parts of the text, with case: "Monday,Friday" sets bits 1 and 5,
  // which is 34. Months come from the same field, and a full name such as "March" sets its bit
  // too.
  for (size_t i = 0; i < kWeekdays.size(); ++i)
    if (Contains(t.days, kWeekdays[i])) c.weekdays |= static_cast<uint8_t>(1u << i);
  for (size_t i = 0; i < kMonths.size(); ++i)
    if (Contains(t.days, kMonths[i])) c.months |= static_cast<uint16_t>(1u << i);
  c.monthlyMode = t.monthlyMode;
  c.dayOfMonth = t.dayOfMonth;
  const std::string_view week = t.weekOfMonth;
  // "Second-Tuesday" gives which 1 and weekday 2. Without a dash the weekday stays -1 and equals
  // no date's weekday. The week must match in case, the weekday need not.
  const size_t dash = week.find('-');
  const std::string_view which = week.substr(0, dash);
  const std::string_view weekday = dash == std::string_view::npos ? std::string_view() : week.substr(dash + 1);
  for (size_t i = 0; i < kWeeksOfMonth.size(); ++i)
    if (which == kWeeksOfMonth[i]) c.which = static_cast<int>(i);
  for (size_t i = 0; i < kWeekdays.size(); ++i)
    if (EqualsNoCaseAscii(kWeekdays[i], weekday)) c.weekday = static_cast<int>(i);
  c.oneTimeDate = ParseMonitoringDate(t.oneTimeDate);
  return c;
}

Pattern CompilePattern(std::string_view lowerUtf8) {
  Pattern p;
  p.text = platform::text::Utf8ToUtf16(lowerUtf8);
  p.wildcard = HasWildcard(p.text);
  return p;
}

// Exact folder names go to `exactNames` (name, record number).
Compiled::Items CompileDirectories(const ST_RULE_ITEMS& d, uint32_t record,
                                   std::vector<std::pair<std::u16string, uint32_t>>& exactNames) {
  Compiled::Items c;
  c.blocked = d.listName == kBlockedList;
  c.isDefault = EqualsNoCaseAscii(d.listName, kDefaultDirectoryList);
  c.include = d.include;
  for (const std::string& item : d.items) {
    std::string entry = Lower(item);
    // "c:\data" goes to fullPaths, "tmp*" to the record's own patterns, and "temp" to the index
    // shared by all records, where one lookup per folder name serves every record.
    if (Contains(entry, "\\") && Contains(entry, ":")) {
      c.fullPaths.push_back(std::move(entry));
      continue;
    }
    Pattern pattern = CompilePattern(entry);
    if (pattern.wildcard) {
      c.names.push_back(std::move(pattern));
    } else if (!pattern.text.empty()) {  // an empty name matches no folder
      c.exactNames = true;
      exactNames.emplace_back(std::move(pattern.text), record);
    }
  }
  return c;
}

Compiled::Masks CompileFileNames(const ST_RULE_FILE_MASKS& f) {
  Compiled::Masks c;
  c.blocked = f.listName == kBlockedList;
  c.isDefault = EqualsNoCaseAscii(f.listName, kDefaultFileNameList);
  c.include = f.include;
  // An empty mask is kept, unlike an empty folder name: it equals the empty name of a path that
  // ends in a backslash.
  for (const std::string& mask : f.masks) c.masks.push_back(CompilePattern(Lower(mask)));
  return c;
}

bool ListHas(const std::vector<std::string>& list, std::string_view name) {
  for (const std::string& entry : list)
    if (EqualsNoCaseAscii(entry, name)) return true;
  return false;
}

Compiled::Events CompileEvents(const ST_RULE_EVENTS& e) {
  Compiled::Events c;
  c.blocked = e.listName == kBlockedList;
  c.isDefault = EqualsNoCaseAscii(e.listName, kDefaultEventList);
  c.include = e.include;
  for (int32_t op = 0; op < kOperationTableSize; ++op) {
    // Share operations are looked up in the folder list even for events not marked as folders, so
    // both masks get the same answer for them.
    const bool shares = op == EventOperation::kShareCreate || op == EventOperation::kShareRemove;
    if (ListHas(shares ? e.folderEvents : e.fileEvents, OperationRuleName(op, false))) c.fileMatches |= 1u << op;
    if (ListHas(e.folderEvents, OperationRuleName(op, true))) c.folderMatches |= 1u << op;
  }
  c.fileListHasEmpty = ListHas(e.fileEvents, "");
  c.folderListHasEmpty = ListHas(e.folderEvents, "");
  return c;
}

Compiled::Record CompileRecord(const ST_POLICY_RULES& s, uint32_t number,
                               std::vector<std::pair<std::u16string, uint32_t>>& exactNames) {
  Compiled::Record c;
  c.number = number;
  // With any other list name the scope stays -1, and Evaluate carries on with the scope of an
  // earlier record of the policy.
  if (EqualsNoCaseAscii(s.objectListName, kAllObjects)) c.scope = RuleScope::kAllObjects;
  else if (EqualsNoCaseAscii(s.objectListName, kSharedObjectsOnly)) c.scope = RuleScope::kSharedOnly;
  else if (EqualsNoCaseAscii(s.objectListName, kExcludeSharedObjects)) c.scope = RuleScope::kAllButShared;
  c.time = CompileTime(s.time);
  c.directories = CompileDirectories(s.directories, number, exactNames);
  c.fileNames = CompileFileNames(s.fileNames);
  c.processes.blocked = s.processes.listName == kBlockedList;
  c.processes.isDefault = EqualsNoCaseAscii(s.processes.listName, kDefaultProcessList);
  c.processes.include = s.processes.include;
  for (const std::string& item : s.processes.items) {
    if (item == "*.*") c.processes.anyProcess = true;
    c.processes.names.push_back(Lower(item));
  }
  c.events = CompileEvents(s.events);
  return c;
}

// Both ends belong to the span: with start 32400 and end 61200, a `now` of 61200 passes and 61201
// does not.
bool TimeOfDayTest(const Compiled::Time& t, int now) {
  // A span across midnight (start after end) never matches.
  return t.start && t.end && *t.start <= now && now <= *t.end;
}

const std::optional<OleDateParts>& EventDate(RuleEventScratch& scratch) {
  // The flag is set before the outcome is known, so an invalid event time is also looked at just
  // once per event. The reset keeps the previous event's date from showing through.
  if (!scratch.dateDone) {
    scratch.dateDone = true;
    scratch.date.reset();
    if (scratch.event->eventTime.valid()) scratch.date = SplitOleDate(scratch.event->eventTime.value);
  }
  return scratch.date;
}

// The date is the event's, but the time of day is the `now` handed in by the caller. Default,
// always and daily times are settled before the date is needed, so they can pass an event whose
// time is invalid.
bool TimeTest(const Compiled::Time& t, RuleEventScratch& scratch, int now) {
  if (t.isDefault) return true;
  if (t.type == ST_RULE_TIME::kAlways) return true;
  if (t.type == ST_RULE_TIME::kDaily) return TimeOfDayTest(t, now);

  // The other types look at the event's date.
  const std::optional<OleDateParts>& when = EventDate(scratch);
  if (!when) return false;
  switch (t.type) {
    case ST_RULE_TIME::kWeekly:
      return ((t.weekdays >> when->dayOfWeek) & 1u) != 0 && TimeOfDayTest(t, now);
    case ST_RULE_TIME::kMonthly:
      if (((t.months >> (when->date.month - 1)) & 1u) == 0) return false;
      // A mode other than 0 asks for a weekday within a week: "Second-Tuesday" passes on the
      // Tuesday between the 8th and the 14th. Mode 0 asks for the day number, so a dayOfMonth of
      // 31 never matches in a shorter month.
      if (t.monthlyMode != 0) {
        if (t.weekday != when->dayOfWeek) return false;
        if (!InWeekOfMonth(t.which, when->date)) return false;
      } else if (when->date.day != t.dayOfMonth) {
        return false;
      }
      return TimeOfDayTest(t, now);
    case ST_RULE_TIME::kOneTime:
      return t.oneTimeDate && *t.oneTimeDate == when->date && TimeOfDayTest(t, now);
    default:
      return false;
  }
}

// Calls `f` with each folder name that name patterns are matched against:
// the pieces between backslashes below the first three characters (the
// drive); true as soon as `f` is.
template <class F>
bool AnyFolderName(std::u16string_view folders, F f) {
  // "c:\data\logs" loses "c:\" and yields "data" and then "logs". Empty pieces are passed over, so
  // doubled or trailing backslashes call `f` for nothing.
  std::u16string_view rest = folders;
  rest.remove_prefix(std::min<size_t>(3, rest.size()));
  while (!rest.empty()) {
    const size_t next = rest.find(u'\\');
    const std::u16string_view piece = rest.substr(0, next);
    if (!piece.empty() && f(piece)) return true;
    rest.remove_prefix(next == std::u16string_view::npos ? rest.size() : next + 1);
  }
  return false;
}

bool FolderTest(const Compiled::Record& s, const CCompiledRuleSet::FolderNameIndex& index,
                RuleEventScratch::PathForms& p, bool isFolder) {
  const Compiled::Items& dirs = s.directories;
  // The default list matches everything, with one exception: when it excludes, a file directly in
  // a drive's root does not match and so passes. For "C:\a.txt" the folder is "C:", two units
  // long.
  if (dirs.isDefault) return !(dirs.include == 0 && !isFolder && p.folderUnits == 2);

  const std::string_view lowerPath = p.lower;
  // Folder part with its final backslash, for full-path entries.
  const std::string_view lowerFolderWithSlash = lowerPath.substr(0, p.folderWithSlash);
  for (const std::string& entry : dirs.fullPaths) {
    // For a file the entry is looked for in the folder part and otherwise must equal the whole
    // path, so text in the file name alone cannot match. Because the final backslash is kept, the
    // entry "c:\data\" matches "c:\data\a.txt".
    if (isFolder ? Contains(lowerPath, entry) : (lowerPath == entry || Contains(lowerFolderWithSlash, entry)))
      return true;
  }
  if (dirs.exactNames) {
    if (!p.hitsDone) {
      // Once per path: the records that name one of its folders exactly.
      p.hitsDone = true;
      // The marks are not cleared between paths: a record is hit only if its mark equals the
      // current stamp, so raising the stamp voids all older marks at once. New places hold 0,
      // which is why the stamp must skip 0 when it wraps, and why old marks are wiped then, lest
      // one equal a reused stamp.
      if (p.hits.size() < index.records) p.hits.resize(index.records, 0);
      if (++p.stamp == 0) {
        std::fill(p.hits.begin(), p.hits.end(), 0);
        p.stamp = 1;
      }
      // The callback returns false even on a hit, so that every folder name of the path is looked
      // up; later records reuse these marks without another walk.
      AnyFolderName(p.folders, [&](std::u16string_view piece) {
        const auto it = std::lower_bound(index.names.begin(), index.names.end(), piece,
                                         [](const auto& entry, std::u16string_view key) { return entry.first < key; });
        if (it != index.names.end() && it->first == piece)
          for (uint32_t record : it->second) p.hits[record] = p.stamp;
        return false;
      });
    }
    if (p.hits[s.number] == p.stamp) return true;
  }
  if (dirs.names.empty()) return false;
  return AnyFolderName(p.folders, [&](std::u16string_view piece) {
    for (const Pattern& pattern : dirs.names)
      if (pattern.Matches(piece)) return true;
    return false;
  });
}

bool FileNameTest(const Compiled::Masks& names, const RuleEventScratch::PathForms& p) {
  // The default file name list counts as no match, where the default process and event lists count
  // as a match. The event therefore gets past this part only when the list excludes.
  if (names.isDefault) return false;
  for (const Pattern& mask : names.masks)
    if (mask.Matches(p.name)) return true;
  return false;
}

bool ProcessTest(const Compiled::Record& s, const RuleEventScratch& scratch) {
  if (s.processes.isDefault) return true;
  if (s.processes.anyProcess) return true;
  for (const std::string& name : s.processes.names)
    if (name == scratch.lowerProcess) return true;
  return false;
}

bool OperationTest(const Compiled::Events& e, int32_t operation, bool isFolder) {
  if (e.isDefault) return true;
  if (operation < 0 || operation >= kOperationTableSize) return isFolder ? e.folderListHasEmpty : e.fileListHasEmpty;
  const uint32_t matches = isFolder ? e.folderMatches : e.fileMatches;
  return ((matches >> operation) & 1u) != 0;
}

// The five verdicts of one record of a user-made policy.
bool RecordLetsThrough(const Compiled::Record& s, const CCompiledRuleSet::FolderNameIndex& index,
                       RuleEventScratch& scratch, int now) {
  const ST_EVENT_INFO& event = *scratch.event;
  const bool isFolder = event.isFolder != 0;
  const int32_t op = event.operation;

  // Time is tested first because it needs no path; a record outside its hours costs no path
  // conversion.
  if (!TimeTest(s.time, scratch, now)) return false;

  if (s.directories.blocked) return false;
  bool m = FolderTest(s, index, scratch.Path(false), isFolder);
  // A move into a listed folder counts too: with an including list of "d:\keep", a move from
  // "c:\tmp" to "d:\keep" passes on its new path. An excluding list looks at the old path only.
  if (!m && s.directories.include == 1 && op == EventOperation::kMove) m = FolderTest(s, index, scratch.Path(true), isFolder);
  if (!IncludeRule(s.directories.include, m)) return false;

  if (s.fileNames.blocked) return false;
  m = FileNameTest(s.fileNames, scratch.Path(false));
  // The same second chance for a rename: an including mask may match the new name instead of the
  // old one.
  if (!m && s.fileNames.include == 1 && op == EventOperation::kRename) m = FileNameTest(s.fileNames, scratch.Path(true));
  if (!IncludeRule(s.fileNames.include, m)) return false;

  if (s.processes.blocked) return false;
  if (!IncludeRule(s.processes.include, ProcessTest(s, scratch))) return false;

  if (s.events.blocked) return false;
  // An operation that is not listed passes an excluding list; from here on the operation is listed
  // and needs an including one.
  if (!OperationTest(s.events, op, isFolder)) return s.events.include == 0;
  if (s.events.include != 1) return false;
  // The default event list matches every operation, so a basic-information read has to be turned
  // away here.
  return !(s.events.isDefault && op == EventOperation::kReadBasicInfo);
}

}  // namespace

// Clears flags and leaves the buffers alone, so a scratch used for many events keeps the memory it
// has grown. Without the cleared flags the tests would read the previous event's paths and date.
void RuleEventScratch::Reset(const ST_EVENT_INFO& e) {
  event = &e;
  AssignLower(lowerUser, e.userName);
  AssignLower(lowerUserName, NamePart(e.userName));
  AssignLower(lowerProcess, e.processName);
  dateDone = false;
  path.done = false;
  newPath.done = false;
}

// For the file "C:\Data\A.txt": lower is "c:\data\a.txt", folderWithSlash 8, folderUnits 7,
// folders "c:\data" and name "a.txt". For a folder event, folders is the whole path, so the
// folder's own name can match a name pattern as well.
RuleEventScratch::PathForms& RuleEventScratch::Path(bool ofNewPath) {
  PathForms& p = ofNewPath ? newPath : path;
  if (p.done) return p;
  p.done = true;
  p.hitsDone = false;
  const std::string_view text = ofNewPath ? event->newPath : event->path;
  AssignLower(p.lower, text);
  const size_t slash = text.rfind('\\');
  p.folderWithSlash = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view folder = FolderPart(text);
  p.folderUnits = Utf16Units(folder);
  AssignLower16(p.folders, event->isFolder != 0 ? text : folder);
  AssignLower16(p.name, NamePart(text));
  return p;
}

std::shared_ptr<const CCompiledRuleSet> CCompiledRuleSet::Compile(const CRulesSet& set) {
  auto compiled = std::make_shared<CCompiledRuleSet>();
  compiled->rules_.reserve(set.rules.size());
  std::vector<std::pair<std::u16string, uint32_t>> exactNames;
  uint32_t records = 0;
  for (const CRules& rules : set.rules) {
    Rules r;
    // Filled before any policy is compiled, since an all-except-listed policy must know the users
    // of every entry of its rule, later ones and itself included.
    for (const CUserPolicy& p : rules.policies) r.lowerUsers.push_back(Lower(p.userName));
    for (const CUserPolicy& p : rules.policies) {
      Policy c;
      c.lowerUser = Lower(p.userName);
      c.userHasDomain = Contains(p.userName, "\\");
      c.anyLiveUser = EqualsNoCaseAscii(p.userName, kAnyLiveUser);
      c.allExceptListed = p.usersMode == CUserPolicy::kAllUsersExceptListed;
      // An entry without records borrows the first entry's policy.
      c.source = p.policyRules.empty() ? 0 : r.policies.size();
      c.ruleId = p.ruleId;
      // Assumed until the last else finds a name that is none of the three.
      c.builtIn = true;
      if (EqualsNoCaseAscii(p.policyName, kAuditAll)) c.builtInScope = RuleScope::kAllObjects;
      else if (EqualsNoCaseAscii(p.policyName, kAuditSharesOnly)) c.builtInScope = RuleScope::kSharedOnly;
      else if (EqualsNoCaseAscii(p.policyName, kAuditAllButShares)) c.builtInScope = RuleScope::kAllButShared;
      else c.builtIn = false;
      for (const ST_POLICY_RULES& s : p.policyRules) {
        if (s.events.listName == kDefaultEventList) c.hasDefaultEventListRecord = true;
        // Built-in policies never look at records, so theirs are not compiled and use up no
        // numbers. The numbers thus run without gaps from 0, and `records` ends up as the size the
        // hit marks need.
        if (!c.builtIn) c.records.push_back(CompileRecord(s, records++, exactNames));
      }
      r.policies.push_back(std::move(c));
    }
    compiled->rules_.push_back(std::move(r));
  }
  // Sorting brings equal names together, and equal records within a name, so comparing with the
  // last item is enough to group and drop duplicates: ("logs", 0), ("logs", 0), ("logs", 3) become
  // "logs" with 0 and 3. FolderTest's binary search needs the order too.
  std::sort(exactNames.begin(), exactNames.end());
  FolderNameIndex& index = compiled->folderNames_;
  index.records = records;
  for (auto& [name, record] : exactNames) {
    if (index.names.empty() || index.names.back().first != name) index.names.emplace_back(std::move(name), std::vector<uint32_t>());
    std::vector<uint32_t>& list = index.names.back().second;
    if (list.empty() || list.back() != record) list.push_back(record);
  }
  return compiled;
}

RuleVerdict CCompiledRuleSet::Evaluate(const ST_EVENT_INFO& event, int nowSecondsOfDay,
                                       RuleEventScratch& scratch) const {
  scratch.Reset(event);
  for (const Rules& rules : rules_) {
    for (const Policy& p : rules.policies) {
      // A policy user without a domain matches the account under any domain.
      const std::string& eventUser = p.userHasDomain ? scratch.lowerUser : scratch.lowerUserName;
      bool userMatches;
      if (p.allExceptListed) {
        userMatches = std::find(rules.lowerUsers.begin(), rules.lowerUsers.end(), eventUser) == rules.lowerUsers.end();
      } else {
        userMatches = p.lowerUser == eventUser || p.anyLiveUser;
      }

      // The index is valid because a borrowing entry points at place 0, which exists whenever
      // there is an entry at all.
      const Policy& q = rules.policies[p.source];
      if (q.builtIn) {
        // The first built-in entry decides, whether or not its user matches;
        // a record with the default event list never keeps a basic-information
        // read.
        RuleVerdict verdict;
        verdict.kept = (event.operation == EventOperation::kReadBasicInfo && q.hasDefaultEventListRecord)
                           ? false
                           : userMatches;
        // Set for a rejected event as well; the rule id is filled in only for a kept one. The
        // return ends the whole evaluation, so later policies and rules are not asked.
        verdict.scope = q.builtInScope;
        if (verdict.kept) verdict.ruleId = q.ruleId;
        return verdict;
      }
      if (!userMatches) continue;

      // The scope runs on from record to record, even from those that reject the event: if the
      // first names "Shared Objects Only" and fails, and the second names no scope and passes, the
      // verdict is still shared-only. It starts afresh with each policy.
      int32_t scope = RuleScope::kNone;
      for (const Record& s : q.records) {
        if (s.scope >= 0) scope = s.scope;
        if (RecordLetsThrough(s, folderNames_, scratch, nowSecondsOfDay)) return {true, q.ruleId, scope};
      }
    }
  }
  return {};
}

// The texts are keys that the rules' event lists are matched against, ignoring case; changing one
// would stop lists that hold the old text from matching. Open failures alone are named differently
// for files and folders.
std::string OperationRuleName(int32_t operation, bool isFolder) {
  switch (operation) {
    case EventOperation::kCreate: return "Create";
    case EventOperation::kDelete: return "Delete";
    case EventOperation::kMove: return "Move";
    case EventOperation::kRename: return "Rename";
    case EventOperation::kRead: return "Read";
    case EventOperation::kModify: return "Modify";
    case EventOperation::kOpenFail: return isFolder ? "Open (Fail)" : "Open/Modify (Fail)";
    case EventOperation::kSecurityPermissions: return "Security Change (Permissions)";
    case EventOperation::kSecurityOwner: return "Security Change (Owner)";
    case EventOperation::kSecurityAuditing: return "Security Change (Auditing)";
    case EventOperation::kShareCreate: return "Share Create";
    case EventOperation::kShareRemove: return "Share Remove";
    case EventOperation::kCopy: return "Copy";
    case EventOperation::kReadBasicInfo: return "Read (Basic Information)";
    case EventOperation::kContentView: return "Content View";
    default: return {};
  }
}

// Defined here because Rules is completed in this file, and creating or destroying the rules_
// member needs the complete type.
CCompiledRuleSet::CCompiledRuleSet() = default;
CCompiledRuleSet::~CCompiledRuleSet() = default;
size_t CCompiledRuleSet::RuleCount() const { return rules_.size(); }

// Compiles the whole set for one event; a caller with many events should keep the compiled set and
// a scratch instead.
RuleVerdict EvaluateRuleSet(const CRulesSet& set, const ST_EVENT_INFO& event, int nowSecondsOfDay) {
  RuleEventScratch scratch;
  return CCompiledRuleSet::Compile(set)->Evaluate(event, nowSecondsOfDay, scratch);
}

// The time of day is that of the call, not of the event, so an event evaluated late is held
// against the later hour.
RuleVerdict EvaluateRuleSet(const CRulesSet& set, const ST_EVENT_INFO& event) {
  return EvaluateRuleSet(set, event, CurrentLocalSecondsOfDay());
}
