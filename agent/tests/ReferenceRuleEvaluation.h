/*
 * Decides whether an event is kept, under which rule id and with which object scope, by walking
 * rules, policy entries and records in order until one settles it. For each entry EvaluateRuleSet
 * matches the user and picks the policy; a built-in policy then decides at once, while a user-made
 * one passes its records to RecordLetsThrough, which applies the time, folder, file name, process
 * and operation tests in turn. A refusal there only moves on to the next record or entry. The time
 * of day comes in as a parameter, but weekday and date come from the event. No function keeps
 * state between calls.
 */
#pragma once
// The rule evaluation as it was before the compiled rule set: every rule
// tried converts and lower-cases the event's texts again. Kept here only as
// the reference the compiled set is compared with.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "agent/MonitoringTime.h"
#include "agent/RuleEvaluation.h"
#include "platform/text/Text.h"

namespace reference {
namespace detail {


using platform::text::EqualsNoCaseAscii;

constexpr std::string_view kAuditAll = "Audit All";
constexpr std::string_view kAuditSharesOnly = "Audit Shares Only";
constexpr std::string_view kAuditAllButShares = "Audit all but Shares";
constexpr std::string_view kAnyLiveUser = "Any Live User";
constexpr std::string_view kAllObjects = "All Objects";
constexpr std::string_view kSharedObjectsOnly = "Shared Objects Only";
constexpr std::string_view kExcludeSharedObjects = "Exclude Shared Objects";
// A list under one of these names answers its test without its items being read, but not alike:
// time, process and event lists match, the file name list does not, and the directory list depends
// on `include`.
constexpr std::string_view kDefaultTimeList = "Default Monitoring Time List";
constexpr std::string_view kDefaultDirectoryList = "Default Directory List";
constexpr std::string_view kDefaultFileNameList = "Default File Name List";
constexpr std::string_view kDefaultProcessList = "Default Process List";
constexpr std::string_view kDefaultEventList = "Default Event List";
constexpr std::string_view kBlockedList = "-";  // a part that never lets a user-made rule through

// Indexed by OleDateParts::dayOfWeek, so Sunday must stay at 0. The spelling matters too, as the
// names are searched for in the rule's `days` text with case respected.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Case folding is over A-Z only, as the names and paths were compared before.
inline std::string Lower(std::string_view s) {
  // Bytes outside A-Z stay as they are, so UTF-8 sequences survive.
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Text before the last backslash; empty when there is none.
inline std::string_view FolderPart(std::string_view path) {
  // "C:\a\b.txt" gives "C:\a", and "C:\b.txt" gives "C:", without the backslash.
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Text after the last backslash; the whole path when there is none.
inline std::string_view NamePart(std::string_view path) {
  // Serves account names too: "CORP\alice" gives "alice".
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "*" any run, "?" one UTF-16 unit; both sides already in lower case.
inline bool WildcardMatch(std::u16string_view p, std::u16string_view t) {
  // Only the latest "*" is remembered. On a mismatch it takes in one more unit and matching
  // resumes behind it: "*.txt" against "a.b.txt" fails at the first dot, and the star grows until
  // it covers "a.b".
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
  // What is left of the pattern may only be stars, which match nothing. An empty pattern thus
  // matches only an empty text.
  return pi == p.size();
}

// Counts in UTF-16 units, so a character outside the basic plane needs two "?" in a pattern.
inline std::u16string Lower16(std::string_view s) { return platform::text::Utf8ToUtf16(Lower(s)); }

// With 1 the list names what passes, with 0 what is held back. Any other value refuses, whatever
// matched.
inline bool IncludeRule(int32_t include, bool matched) {
  if (include == 1) return matched;
  if (include == 0) return !matched;
  return false;
}

// Both ends belong to the span: with an end of "18:00:00", 64800 passes and 64801 does not. An
// unreadable start or end refuses.
inline bool TimeOfDayTest(const ST_RULE_TIME& time, int now) {
  const std::optional<int> start = ParseTimeOfDay(time.startTime);
  const std::optional<int> end = ParseTimeOfDay(time.endTime);
  // A span across midnight (start after end) never matches.
  return start && end && *start <= now && now <= *end;
}

// Week of the month by day: First 1-7 ... Fourth 22-28, Last the month's last
// seven days with February always counted as 28 days.
inline bool InWeekOfMonth(std::string_view which, const CivilDate& date) {
  // Weeks can overlap: 25 January is in both Fourth and Last (25-31). Days 29 to 31 can only be in
  // Last, and 29 February is in none.
  const int d = date.day;
  if (which == "First") return d >= 1 && d <= 7;
  if (which == "Second") return d >= 8 && d <= 14;
  if (which == "Third") return d >= 15 && d <= 21;
  if (which == "Fourth") return d >= 22 && d <= 28;
  if (which == "Last") {
    static constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int last = kMonthDays[static_cast<size_t>(date.month - 1)];
    return d > last - 7 && d <= last;
  }
  return false;
}

// The default list, "always" and daily rules are settled before the event's date is needed, so
// they also work for an event without a valid time.
inline bool TimeTest(const ST_RULE_TIME& time, const ST_EVENT_INFO& event, int now) {
  if (EqualsNoCaseAscii(time.listName, kDefaultTimeList)) return true;
  if (time.type == ST_RULE_TIME::kAlways) return true;
  if (time.type == ST_RULE_TIME::kDaily) return TimeOfDayTest(time, now);

  // The other types look at the event's date.
  std::optional<OleDateParts> when;
  if (event.eventTime.valid()) when = SplitOleDate(event.eventTime.value);
  if (!when) return false;
  switch (time.type) {
    case ST_RULE_TIME::kWeekly:
      // Weekday from the event, time of day from `now`.
      return Contains(time.days, kWeekdays[static_cast<size_t>(when->dayOfWeek)]) && TimeOfDayTest(time, now);
    case ST_RULE_TIME::kMonthly: {
      if (!Contains(time.days, kMonths[static_cast<size_t>(when->date.month - 1)])) return false;
      if (time.monthlyMode != 0) {
        const std::string_view weekText = time.weekOfMonth;
        // "First-Monday" splits into "First" and "Monday". Without a dash the weekday stays empty,
        // equals no name, and the rule refuses.
        const size_t dash = weekText.find('-');
        const std::string_view which = weekText.substr(0, dash);
        const std::string_view weekday = dash == std::string_view::npos ? std::string_view() : weekText.substr(dash + 1);
        if (!EqualsNoCaseAscii(kWeekdays[static_cast<size_t>(when->dayOfWeek)], weekday)) return false;
        if (!InWeekOfMonth(which, when->date)) return false;
      } else if (when->date.day != time.dayOfMonth) {
        return false;
      }
      return TimeOfDayTest(time, now);
    }
    case ST_RULE_TIME::kOneTime: {
      // A date that cannot be parsed refuses.
      const std::optional<CivilDate> date = ParseMonitoringDate(time.oneTimeDate);
      return date && *date == when->date && TimeOfDayTest(time, now);
    }
    default:
      return false;
  }
}

inline bool FolderTest(const ST_RULE_ITEMS& dirs, std::string_view path, bool isFolder) {
  // False only for a file directly in a drive's root under an excluding list: the folder part of
  // "C:\x.txt" is "C:", two units. IncludeRule turns that into a pass, while each other path is
  // held back.
  if (EqualsNoCaseAscii(dirs.listName, kDefaultDirectoryList))
    return !(dirs.include == 0 && !isFolder && platform::text::Utf8ToUtf16(FolderPart(path)).size() == 2);

  const std::string lowerPath = Lower(path);
  const size_t slash = lowerPath.rfind('\\');
  // Folder part with its final backslash, for full-path entries.
  const std::string_view lowerFolderWithSlash =
      slash == std::string::npos ? std::string_view() : std::string_view(lowerPath).substr(0, slash + 1);
  // The folder names that name patterns are matched against.
  const std::u16string folders = Lower16(isFolder ? path : FolderPart(path));
  for (const std::string& item : dirs.items) {
    const std::string entry = Lower(item);
    // An entry with both a backslash and a colon is a full path, searched for as plain text:
    // "c:\data" is also found in "c:\database\x.txt". A file may equal the entry outright;
    // otherwise only its folder part is searched. The final backslash kept there lets the entry
    // "c:\data\" match files directly in that folder.
    if (Contains(entry, "\\") && Contains(entry, ":")) {
      if (isFolder ? Contains(lowerPath, entry) : (lowerPath == entry || Contains(lowerFolderWithSlash, entry)))
        return true;
      continue;
    }
    // A name pattern: matched against each folder name below the first three
    // characters (the drive).
    const std::u16string pattern = platform::text::Utf8ToUtf16(entry);
    std::u16string_view rest = folders;
    // The min keeps a text shorter than three units, such as "c:", from being cut past its end.
    rest.remove_prefix(std::min<size_t>(3, rest.size()));
    while (!rest.empty()) {
      const size_t next = rest.find(u'\\');
      const std::u16string_view piece = rest.substr(0, next);
      // For "c:\a\b\x.txt" the pieces are "a" and "b"; for a folder event its own name is a piece
      // too. Empty pieces are passed over, as "*" would match them.
      if (!piece.empty() && WildcardMatch(pattern, piece)) return true;
      rest.remove_prefix(next == std::u16string_view::npos ? rest.size() : next + 1);
    }
  }
  return false;
}

inline bool FileNameTest(const ST_RULE_FILE_MASKS& names, std::string_view path) {
  // No match under the default list means that an excluding rule lets each name through and an
  // including one none.
  if (EqualsNoCaseAscii(names.listName, kDefaultFileNameList)) return false;
  const std::u16string name = Lower16(NamePart(path));
  for (const std::string& mask : names.masks)
    if (WildcardMatch(Lower16(mask), name)) return true;
  return false;
}

inline bool ProcessTest(const ST_RULE_ITEMS& processes, std::string_view processName) {
  if (EqualsNoCaseAscii(processes.listName, kDefaultProcessList)) return true;
  // "*.*" is compared as literal text and stands for any process; other wildcards have no effect
  // here.
  for (const std::string& item : processes.items)
    if (item == "*.*" || EqualsNoCaseAscii(item, processName)) return true;
  return false;
}

inline bool OperationTest(const ST_RULE_EVENTS& events, int32_t operation, bool isFolder) {
  if (EqualsNoCaseAscii(events.listName, kDefaultEventList)) return true;
  const std::string name = OperationRuleName(operation, isFolder);
  // Share creation and removal are looked up among the folder events even when the event is not
  // marked as a folder.
  const bool folderList =
      isFolder || operation == EventOperation::kShareCreate || operation == EventOperation::kShareRemove;
  for (const std::string& entry : folderList ? events.folderEvents : events.fileEvents)
    if (EqualsNoCaseAscii(entry, name)) return true;
  return false;
}

// The five verdicts of one record of a user-made policy.
inline bool RecordLetsThrough(const ST_POLICY_RULES& s, const ST_EVENT_INFO& event, int now) {
  const bool isFolder = event.isFolder != 0;
  const int32_t op = event.operation;

  if (!TimeTest(s.time, event, now)) return false;

  // The blocked mark has to be tested before the list is used: an excluding list that matches
  // nothing would otherwise let the event pass. The same holds for the three checks like it below.
  if (s.directories.listName == kBlockedList) return false;
  bool m = FolderTest(s.directories, event.path, isFolder);
  // The target of a move gets a second try only under an including list; an excluding one looks at
  // the source alone. Renames are treated the same way for file names.
  if (!m && s.directories.include == 1 && op == EventOperation::kMove)
    m = FolderTest(s.directories, event.newPath, isFolder);
  if (!IncludeRule(s.directories.include, m)) return false;

  if (s.fileNames.listName == kBlockedList) return false;
  m = FileNameTest(s.fileNames, event.path);
  if (!m && s.fileNames.include == 1 && op == EventOperation::kRename) m = FileNameTest(s.fileNames, event.newPath);
  if (!IncludeRule(s.fileNames.include, m)) return false;

  if (s.processes.listName == kBlockedList) return false;
  if (!IncludeRule(s.processes.include, ProcessTest(s.processes, event.processName))) return false;

  if (s.events.listName == kBlockedList) return false;
  // An operation that is not listed passes only under an excluding list, and a listed one only
  // under an including list. The default list matches each operation, so with `include` 0 it lets
  // none through.
  if (!OperationTest(s.events, op, isFolder)) return s.events.include == 0;
  if (s.events.include != 1) return false;
  return !(EqualsNoCaseAscii(s.events.listName, kDefaultEventList) && op == EventOperation::kReadBasicInfo);
}

}  // namespace detail

using namespace detail;

inline RuleVerdict EvaluateRuleSet(const CRulesSet& set, const ST_EVENT_INFO& event, int nowSecondsOfDay) {
  for (const CRules& rules : set.rules) {
    for (const CUserPolicy& p : rules.policies) {
      // A policy user without a domain matches the account under any domain.
      std::string_view eventUser = event.userName;
      // The form used is fixed by this entry and also holds for the comparison with the other
      // entries below. A policy user "CORP\alice" is compared with the full account name.
      if (!Contains(p.userName, "\\")) eventUser = NamePart(eventUser);

      bool userMatches;
      if (p.usersMode == CUserPolicy::kAllUsersExceptListed) {
        userMatches = true;
        // The loop covers `p` itself, so the entry's own user is among those excepted.
        for (const CUserPolicy& other : rules.policies)
          if (EqualsNoCaseAscii(other.userName, eventUser)) userMatches = false;
      } else {
        userMatches = EqualsNoCaseAscii(p.userName, eventUser) || EqualsNoCaseAscii(p.userName, kAnyLiveUser);
      }

      // An entry without records borrows the first entry's policy.
      const CUserPolicy& q = p.policyRules.empty() ? rules.policies.front() : p;

      int32_t scope = RuleScope::kNone;
      bool builtIn = true;
      if (EqualsNoCaseAscii(q.policyName, kAuditAll)) scope = RuleScope::kAllObjects;
      else if (EqualsNoCaseAscii(q.policyName, kAuditSharesOnly)) scope = RuleScope::kSharedOnly;
      else if (EqualsNoCaseAscii(q.policyName, kAuditAllButShares)) scope = RuleScope::kAllButShared;
      else builtIn = false;

      if (builtIn) {
        // The first built-in entry decides, whether or not its user matches.
        std::optional<bool> kept;
        // Only a record whose event list has exactly the default name, case included, can set
        // `kept`. Such a record refuses basic-info reads even for a matching user. With `include`
        // 0 it leaves the decision to the next record, and in the end to the user match.
        for (const ST_POLICY_RULES& s : q.policyRules) {
          if (s.events.listName != kDefaultEventList) continue;
          if (event.operation == EventOperation::kReadBasicInfo) kept = false;
          else if (userMatches && s.events.include != 0) kept = true;
          if (kept.has_value()) break;
        }
        RuleVerdict verdict;
        verdict.kept = kept.value_or(userMatches);
        // The scope is reported for a refusal too, the rule id only for a kept event.
        verdict.scope = scope;
        if (verdict.kept) verdict.ruleId = q.ruleId;
        return verdict;
      }

      for (const ST_POLICY_RULES& s : q.policyRules) {
        // `scope` is not reset between records: one with an unknown object list name keeps the
        // scope of the record before it, or none if it is the first.
        if (EqualsNoCaseAscii(s.objectListName, kAllObjects)) scope = RuleScope::kAllObjects;
        else if (EqualsNoCaseAscii(s.objectListName, kSharedObjectsOnly)) scope = RuleScope::kSharedOnly;
        else if (EqualsNoCaseAscii(s.objectListName, kExcludeSharedObjects)) scope = RuleScope::kAllButShared;
        // The first record that passes wins, so the order of entries and records matters.
        if (userMatches && RecordLetsThrough(s, event, nowSecondsOfDay)) return {true, q.ruleId, scope};
      }
    }
  }
  return {};
}

}  // namespace reference
