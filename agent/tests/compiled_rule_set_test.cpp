// The compiled rule set against the evaluation it replaced (kept in
// ReferenceRuleEvaluation.h): random rule sets over a small vocabulary that
// reaches every branch (case variants of the built-in names, "-" parts,
// wildcards, full paths, non-ASCII names, every time type with readable and
// unreadable times, include values other than 0 and 1), random events, and
// every verdict compared.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "agent/MonitoringTime.h"
#include "agent/RuleEvaluation.h"
#include "agent/tests/ReferenceRuleEvaluation.h"

namespace {

// All random choices come from this one engine, so adding, removing or moving a draw changes every
// set and event after it. A fixed seed repeats a run only with the same toolchain, because the
// standard leaves the algorithm of uniform_int_distribution open.
class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}

  // Both ends are included.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Int(0, 99) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    // The list must not be empty: the upper bound would be -1, below the lower one, which the
    // distribution does not allow.
    return v[static_cast<size_t>(Int(0, static_cast<int>(v.size()) - 1))];
  }
  std::string PickText(const std::vector<std::string>& v) { return Pick(v); }

  // Draws with replacement, so an entry can come twice, and a length of 0 is as likely as any
  // other up to maxCount.
  std::vector<std::string> Some(const std::vector<std::string>& v, int maxCount) {
    std::vector<std::string> out;
    for (int n = Int(0, maxCount); n > 0; --n) out.push_back(Pick(v));
    return out;
  }

 private:
  std::mt19937 rng_;
};

// Several names differ only in case or in having a domain part. When adding escaped bytes, mind
// that a hex escape takes in every hex digit that follows, so a letter from a to f must not come
// directly after one.
const std::vector<std::string> kUsers = {"Any Live User", "any live user", "CORP\\alice", "corp\\ALICE", "alice",
                                         "Bob",           "OTHER\\bob",    "",           "j\xC3\xBCrgen",
                                         "CORP\\j\xC3\xBCrgen"};
// "Audit Al" is one letter short of a built-in name, so a comparison that accepts a prefix would
// show.
const std::vector<std::string> kPolicyNames = {"Audit All", "AUDIT ALL", "Audit Shares Only", "audit all but shares",
                                               "Mine",      "Docs",      "Audit Al"};
const std::vector<std::string> kObjectLists = {"All Objects", "shared objects only", "Exclude Shared Objects",
                                               "Mine", ""};
const std::vector<std::string> kDirLists = {"Default Directory List", "default directory list", "-", "Dirs", ""};
// The capital and small forms of the non-ASCII letter differ in their second byte, so folding
// ASCII letters alone leaves them unequal.
const std::vector<std::string> kDirItems = {"docs",          "Docs",       "d*",           "*s",
                                            "vol?",          "c:\\data",   "C:\\Data\\a",  "\\\\fas01\\vol\\docs",
                                            "x:\\",          "\\vol:",     "m\xC3\xBCnchen", "M\xC3\x9C*",
                                            "",              "*",          "?",            "data"};
const std::vector<std::string> kFileLists = {"Default File Name List", "DEFAULT FILE NAME LIST", "-", "Files"};
const std::vector<std::string> kMasks = {"*.doc", "*.DOC", "a*",  "?.txt", "*",   "report.doc",
                                         "*.*",   "",      "*b*", "b??.*", "\xC3\xA4*"};
const std::vector<std::string> kProcessLists = {"Default Process List", "default process list", "-", "Procs"};
const std::vector<std::string> kProcesses = {"*.*", "system", "SYSTEM", "winword.exe", "Explorer.exe", ""};
const std::vector<std::string> kEventLists = {"Default Event List", "default event list", "-", "Events"};
const std::vector<std::string> kEventNames = {"Create", "create", "Delete", "Move", "Rename", "Read", "Modify",
                                              "Open (Fail)", "Open/Modify (Fail)", "Security Change (Permissions)",
                                              "Security Change (Owner)", "Security Change (Auditing)", "Share Create",
                                              "Share Remove", "Copy", "Read (Basic Information)", "Content View", ""};
const std::vector<std::string> kTimeLists = {"Default Monitoring Time List", "default monitoring time list", "-",
                                             "Times"};
// The last three cannot be read as times. The others mix forms with and without seconds and with
// am or pm.
const std::vector<std::string> kTimes = {"00:00:00", "23:59:59", "08:00", "8:00 AM", "10:30:15 pm", "12:00:00",
                                         "25:00",    "",         "x"};
// Weekday and month names share one field and are drawn without regard to the time type, so a
// record can hold the kind its type does not use.
const std::vector<std::string> kDays = {"Monday,Friday", "Sunday Saturday", "Tuesday Wednesday Thursday", "monday",
                                        "Jan,Feb,Mar",   "Dec Nov",         "Jun Jul Aug Sep Oct Apr May", ""};
// "Last" lacks the day and "-Monday" lacks the week, so the split at the dash meets both halves
// missing.
const std::vector<std::string> kWeeksOfMonth = {"First-Monday", "Second-tuesday", "Third-Wednesday", "Fourth-Thursday",
                                             "Last-Friday",  "Last-Saturday",  "Last-Sunday",     "first-Monday",
                                             "Last",         "-Monday",        ""};
// The readable dates all occur among the event dates in RandomEvent, otherwise a one-time date
// could never match.
const std::vector<std::string> kDates = {"2024-02-29", "2024-03-04", "3/4/2024", "2023-12-31", "bad", ""};

ST_POLICY_RULES RandomRecord(Gen& g) {
  ST_POLICY_RULES r;
  r.objectListName = g.PickText(kObjectLists);
  r.time.listName = g.PickText(kTimeLists);
  r.time.type = g.Int(0, 5);
  // Start and end are drawn separately, so the end may come before the start, as in 23:59:59 to
  // 08:00.
  r.time.startTime = g.PickText(kTimes);
  r.time.endTime = g.PickText(kTimes);
  r.time.days = g.PickText(kDays);
  r.time.monthlyMode = g.Int(0, 1);
  r.time.dayOfMonth = g.Int(1, 31);
  r.time.weekOfMonth = g.PickText(kWeeksOfMonth);
  r.time.oneTimeDate = g.PickText(kDates);
  r.directories.listName = g.PickText(kDirLists);
  r.directories.include = g.Int(0, 2);
  r.directories.items = g.Some(kDirItems, 3);
  r.fileNames.listName = g.PickText(kFileLists);
  r.fileNames.include = g.Int(0, 2);
  r.fileNames.masks = g.Some(kMasks, 3);
  r.processes.listName = g.PickText(kProcessLists);
  r.processes.include = g.Int(0, 2);
  r.processes.items = g.Some(kProcesses, 2);
  r.events.listName = g.PickText(kEventLists);
  r.events.include = g.Int(0, 2);
  r.events.fileEvents = g.Some(kEventNames, 4);
  r.events.folderEvents = g.Some(kEventNames, 4);
  // Lists that let most events through, so that later records and entries
  // are reached too.
  if (g.Chance(40)) r.time.listName = "Default Monitoring Time List";
  // Mind the field order in these braces: include comes second in events and fileNames, but last
  // in directories and processes.
  if (g.Chance(30)) r.events = {"Default Event List", 1, {}, {}};
  if (g.Chance(30)) r.processes = {"Default Process List", {}, 1};
  if (g.Chance(30)) {
    // Everything open but the monitoring time, which then decides.
    r.directories = {"Default Directory List", {}, 1};
    r.fileNames = {"Default File Name List", 0, {}};
    r.processes = {"Default Process List", {}, 1};
    r.events = {"Default Event List", 1, {}, {}};
    // Takes back the default list that the 40 percent draw above may have set, since the times and
    // days are meant to count here.
    if (r.time.listName == "Default Monitoring Time List") r.time.listName = "Times";
    // A window over the whole day leaves the decision to the day, week or date instead of the
    // clock.
    if (g.Chance(70)) {
      r.time.startTime = "00:00:00";
      r.time.endTime = "23:59:59";
    }
  }
  return r;
}

CRulesSet RandomSet(Gen& g) {
  CRulesSet set;
  for (int k = g.Int(0, 4); k > 0; --k) {
    CRules* rules = set.AddRules();
    for (int n = g.Int(1, 3); n > 0; --n) {
      CUserPolicy* p = rules->AddUserPolicy();
      p->userName = g.PickText(kUsers);
      // Mode 3 comes only from the 25 percent draw; the other draw ends at 2.
      p->usersMode = g.Chance(25) ? 3 : g.Int(0, 2);
      p->policyName = g.Chance(20) ? g.PickText(kPolicyNames) : "Mine";
      p->ruleId = "R" + std::to_string(g.Int(1, 99));
      // One policy in five gets no records at all.
      for (int m = g.Chance(20) ? 0 : g.Int(1, 3); m > 0; --m) *p->AddPolicyRules() = RandomRecord(g);
    }
  }
  return set;
}

const std::vector<std::string> kPaths = {"\\\\fas01\\vol\\docs\\report.doc",
                                         "\\\\FAS01\\Vol\\Docs\\A.TXT",
                                         "\\\\fas01\\vol\\data\\b12.txt",
                                         "c:\\data\\a",
                                         "C:\\Data\\a\\x.doc",
                                         "\\\\fas01\\vol\\m\xC3\xBCnchen\\\xC3\xA4rger.doc",
                                         "\\\\fas01\\vol\\docs",
                                         "ab\\c",
                                         "abc",
                                         "",
                                         "\\\\fas01\\vol\\docs\\~tmp.doc",
                                         "\\\\fas01\\vol\\x:\\data\\y"};
// "X\\Y\\Bob" has two backslashes: cutting at the last gives "Bob", which is in kUsers, cutting at
// the first gives "Y\\Bob", which is not.
const std::vector<std::string> kEventUsers = {"CORP\\alice", "corp\\Alice", "OTHER\\alice", "alice", "CORP\\bob",
                                              "",            "CORP\\j\xC3\xBCrgen", "X\\Y\\Bob"};

ST_EVENT_INFO RandomEvent(Gen& g) {
  ST_EVENT_INFO e;
  e.userName = g.PickText(kEventUsers);
  e.isFolder = g.Int(0, 1);
  e.path = g.PickText(kPaths);
  e.newPath = g.Chance(50) ? g.PickText(kPaths) : std::string();
  // One event in twenty draws from a wider range that also holds negative and too large operation
  // numbers.
  e.operation = g.Chance(5) ? g.Int(-2, 40) : g.Int(1, 18);
  e.result = g.Chance(90) ? 111 : 112;
  e.processName = g.PickText(kProcesses);
  e.clientHost = "10.0.0.1";
  // Dates around month ends, leap days and weekdays.
  static const std::vector<CivilDate> kEventDates = {{2024, 2, 29}, {2023, 2, 28}, {2024, 3, 4},
                                                     {2024, 3, 31}, {2023, 12, 31}, {2024, 1, 1}};
  const CivilDate d = g.Pick(kEventDates);
  // The order in which the three time draws run is up to the compiler, so the same seed can give
  // other times elsewhere.
  e.eventTime.value = MakeOleDate(d, g.Int(0, 23), g.Int(0, 59), g.Int(0, 59)).value_or(0.0);
  // An invalid status still comes with a usable value, so code that skips the status check would
  // give another verdict.
  e.eventTime.status = g.Chance(10) ? EventDateTime::kInvalid : EventDateTime::kValid;
  return e;
}

TEST(CompiledRuleSetTest, GivesTheVerdictsOfTheEvaluationItReplaced) {
  Gen g(20261217);
  // It passes through 3000 times 40, or 120000, evaluations over changing sets, so anything left
  // from an earlier event can show as a wrong verdict.
  RuleEventScratch scratch;  // reused, as the worker does
  int kept = 0;
  int compared = 0;
  for (int s = 0; s < 3000; ++s) {
    const CRulesSet set = RandomSet(g);
    const auto compiled = CCompiledRuleSet::Compile(set);
    for (int i = 0; i < 40; ++i) {
      const ST_EVENT_INFO event = RandomEvent(g);
      // Seconds since midnight, the same for both evaluations and independent of the event's own
      // time; half of the runs use noon, 43200.
      const int now = g.Chance(50) ? g.Int(0, 86399) : 12 * 3600;
      const RuleVerdict expected = reference::EvaluateRuleSet(set, event, now);
      const RuleVerdict got = compiled->Evaluate(event, now, scratch);
      ++compared;
      if (expected.kept) ++kept;
      ASSERT_EQ(got, expected) << "set " << s << " event " << i << " op " << event.operation << " path " << event.path
                               << " user " << event.userName;
    }
  }
  // The vocabulary must reach both outcomes often enough to mean something.
  EXPECT_GT(kept, compared / 20);
  // With 120000 comparisons, kept must lie above 6000 and below 114000.
  EXPECT_LT(kept, compared - compared / 20);
}

TEST(CompiledRuleSetTest, EmptySetKeepsNothingAndCountsItsRules) {
  RuleEventScratch scratch;
  ST_EVENT_INFO e;
  e.operation = EventOperation::kCreate;
  e.path = "\\\\f\\v\\a.doc";
  EXPECT_FALSE(CCompiledRuleSet::Compile(CRulesSet{})->Evaluate(e, 0, scratch).kept);
  CRulesSet two;
  two.AddRules()->AddUserPolicy()->policyName = "Audit All";
  two.AddRules();
  // The second rules object has no policy and still counts.
  EXPECT_EQ(CCompiledRuleSet::Compile(two)->RuleCount(), 2u);
}

}  // namespace
