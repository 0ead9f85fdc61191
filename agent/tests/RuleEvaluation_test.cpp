/*
 * Checks how EvaluateRuleSet decides whether an event is kept, and under which rule id and scope.
 * Cases start from a record that lets events through and change the one part under test; MakeSet
 * turns entries into a CRulesSet, Ev describes the event, and RunCases converts it, evaluates it
 * and compares the verdict. The cases share no state, so their order does not matter. The clock is
 * passed in as a number of seconds since midnight, which keeps the results independent of when the
 * tests run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "agent/MonitoringTime.h"
#include "agent/RuleEvaluation.h"

namespace {

constexpr int kHour = 3600;

// A record whose every part lets any event through.
ST_POLICY_RULES OpenRecord() {
  ST_POLICY_RULES r;
  r.objectListName = "All Objects";
  r.time.listName = "Default Monitoring Time List";
  // The include flag counts even though the list is empty: with 0 here, C:\Data\Reports\q1.doc is
  // dropped and only a file in a drive root, such as C:\q1.doc, is still kept.
  r.directories = {"Default Directory List", {}, 1};
  r.drives = {"Default Drive List", {}, 0};
  // The flag comes before the patterns here, while directories, drives, file types and processes
  // take it after them. Keep the order in mind when copying one of these initializers.
  r.fileNames = {"Default File Name List", 0, {}};
  r.fileTypes = {"Default File Type List", {}, 0};
  r.processes = {"Default Process List", {}, 1};
  // Of the two lists after the flag, the first holds operations on files and the second operations
  // on folders.
  r.events = {"Default Event List", 1, {}, {}};
  return r;
}

struct Entry {
  std::string user;
  // The cases use mode 3 for "everyone but the listed users"; there the entries of one CRules act
  // together, so that with alice and bob listed, carol matches and bob does not.
  int32_t usersMode = 0;
  std::string policy = "Mine";
  std::string ruleId;
  std::vector<ST_POLICY_RULES> records;
};

// One CRules per inner list of entries.
CRulesSet MakeSet(const std::vector<std::vector<Entry>>& rules) {
  CRulesSet set;
  for (const auto& entries : rules) {
    CRules* r = set.AddRules();
    for (const Entry& e : entries) {
      CUserPolicy* p = r->AddUserPolicy();
      p->userName = e.user;
      // A new CUserPolicy starts with usersMode -1, so the mode must be written even when the
      // entry leaves it at 0.
      p->usersMode = e.usersMode;
      p->policyName = e.policy;
      p->ruleId = e.ruleId;
      // AddPolicyRules hands back the new, empty record inside the policy, and the assignment
      // copies the whole test record over it. An entry with no records leaves the policy empty,
      // which the borrowing cases depend on.
      for (const ST_POLICY_RULES& rec : e.records) *p->AddPolicyRules() = rec;
    }
  }
  return set;
}

ST_POLICY_RULES With(std::function<void(ST_POLICY_RULES&)> change) {
  // Each call starts from a fresh open record, so a change made for one case cannot reach another,
  // and a drop can be put down to the changed part.
  ST_POLICY_RULES r = OpenRecord();
  change(r);
  return r;
}

// An event by DOM\alice; the setters change one field each.
struct Ev {
  std::string user = "DOM\\alice";
  int32_t op = EventOperation::kCreate;
  std::string path = "C:\\Data\\Reports\\q1.doc";
  int32_t isFolder = 0;
  std::string newPath;
  std::string process = "system";
  CivilDate date{2024, 2, 26};  // a Monday
  bool validTime = true;

  // Setters return the object itself so that calls can be chained on a temporary; the chain's
  // result is copied into the Case before that temporary ends.
  Ev& User(std::string v) { user = std::move(v); return *this; }
  Ev& Op(int32_t v) { op = v; return *this; }
  Ev& Path(std::string v) { path = std::move(v); return *this; }
  Ev& Folder() { isFolder = 1; return *this; }
  Ev& NewPath(std::string v) { newPath = std::move(v); return *this; }
  Ev& Process(std::string v) { process = std::move(v); return *this; }
  Ev& Date(CivilDate v) { date = v; return *this; }
  Ev& InvalidTime() { validTime = false; return *this; }
};

ST_EVENT_INFO MakeEvent(const Ev& e) {
  ST_EVENT_INFO info;
  info.userName = e.user;
  info.operation = e.op;
  info.path = e.path;
  info.isFolder = e.isFolder;
  info.newPath = e.newPath;
  info.processName = e.process;
  info.result = EventResult::kAllowed;
  // The time of day is fixed at 10:00:00 and only the date varies. Daily hours go by the clock
  // passed in instead: with hours of 08:00 to 18:00 this event is still dropped when the clock
  // reads 18:00:01.
  info.eventTime.value = MakeOleDate(e.date, 10, 0, 0).value();
  // The value stays a real date even when marked invalid. That gives the weekly case its meaning:
  // the date is a listed Monday, so only the status can cause the drop.
  info.eventTime.status = e.validTime ? EventDateTime::kValid : EventDateTime::kInvalid;
  return info;
}

struct Case {
  const char* name;
  CRulesSet set;
  Ev event;
  RuleVerdict expected;
  // Seconds since midnight, noon (43200) unless a case says otherwise. It stands last so that
  // cases without an interest in the clock can leave it out.
  int now = 12 * kHour;
};

RuleVerdict Kept(const char* id, int32_t scope) { return {true, id, scope}; }
// The empty id is compared too, so a dropped verdict must not name a rule.
RuleVerdict Dropped(int32_t scope = RuleScope::kNone) { return {false, "", scope}; }

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // All rows of a table run inside one test, so the name is attached to each failure to tell
    // which row it came from. The checks below do not stop the loop, and later rows still run.
    SCOPED_TRACE(c.name);
    const RuleVerdict got = EvaluateRuleSet(c.set, MakeEvent(c.event), c.now);
    EXPECT_EQ(got.kept, c.expected.kept);
    EXPECT_EQ(got.ruleId, c.expected.ruleId);
    // The scope has a meaning only for a kept event; whatever a dropped verdict carries there is
    // not compared.
    if (c.expected.kept) {
      EXPECT_EQ(got.scope, c.expected.scope);
    }
  }
}

using namespace EventOperation;

// Covers which entry speaks for the user, and the three built-in policy names, which set the scope
// themselves: "Audit All" gives 0, "Audit Shares Only" 1 and "Audit all but Shares" 2. Names of
// users and policies match in any letter case.
TEST(RuleEvaluation, UsersAndBuiltInScopes) {
  const ST_POLICY_RULES defaultEvents = OpenRecord();
  const ST_POLICY_RULES excludedDefaultEvents = With([](auto& r) { r.events.include = 0; });
  // Two rules need care when changing the evaluator. An entry without records uses those of the
  // first entry in its CRules, and the verdict then carries the lender's id and scope: bob's "r2"
  // entry yields "r1" with scope 1. A built-in first entry for another user ends everything, so
  // the second CRules is not tried, although a user-made first entry for another user does let it
  // be tried.
  RunCases({
      {"empty set keeps nothing", CRulesSet{}, {}, Dropped()},
      {"user with domain", MakeSet({{{"dom\\ALICE", 0, "Mine", "r1", {OpenRecord()}}}}), {}, Kept("r1", 0)},
      {"user with another domain", MakeSet({{{"OTHER\\alice", 0, "Mine", "r1", {OpenRecord()}}}}), {}, Dropped()},
      {"bare user matches any domain", MakeSet({{{"Alice", 0, "Mine", "r1", {OpenRecord()}}}}),
       Ev().User("ELSE\\alice"), Kept("r1", 0)},
      {"Any Live User", MakeSet({{{"any live user", 1, "Mine", "r1", {OpenRecord()}}}}), Ev().User("X\\zed"),
       Kept("r1", 0)},
      {"Audit All", MakeSet({{{"alice", 0, "Audit All", "b1", {defaultEvents}}}}), {}, Kept("b1", 0)},
      {"Audit Shares Only", MakeSet({{{"alice", 0, "audit shares only", "b2", {}}}}), {}, Kept("b2", 1)},
      {"Audit all but Shares", MakeSet({{{"alice", 0, "Audit all but Shares", "b3", {}}}}), {}, Kept("b3", 2)},
      {"built-in ignores excluded default event list", MakeSet({{{"alice", 0, "Audit All", "b1", {excludedDefaultEvents}}}}),
       {}, Kept("b1", 0)},
      {"built-in never keeps read basic information",
       MakeSet({{{"Any Live User", 0, "Audit All", "b1", {defaultEvents}}}}), Ev().Op(kReadBasicInfo), Dropped()},
      {"built-in without default event list keeps read basic information",
       MakeSet({{{"alice", 0, "Audit All", "b1", {With([](auto& r) { r.events.listName = "Mine"; })}}}}),
       Ev().Op(kReadBasicInfo), Kept("b1", 0)},
      {"first built-in entry for another user ends the evaluation",
       MakeSet({{{"bob", 0, "Audit All", "b1", {}}}, {{"Any Live User", 0, "Mine", "r2", {OpenRecord()}}}}), {},
       Dropped()},
      {"user-made entries before a built-in one", MakeSet({{{"bob", 0, "Mine", "r1", {OpenRecord()}},
                                                            {"alice", 0, "Audit Shares Only", "b2", {defaultEvents}}}}),
       {}, Kept("b2", 1)},
      {"a built-in entry without records borrows a user-made first entry",
       MakeSet({{{"bob", 0, "Mine", "r1", {OpenRecord()}}, {"alice", 0, "Audit Shares Only", "b2", {}}}}), {},
       Kept("r1", 0)},
      {"all users but the listed: a third user",
       MakeSet({{{"alice", 3, "Mine", "r1", {OpenRecord()}}, {"bob", 3, "Mine", "r1", {}}}}), Ev().User("D\\carol"),
       Kept("r1", 0)},
      {"all users but the listed: a listed user",
       MakeSet({{{"alice", 3, "Mine", "r1", {OpenRecord()}}, {"bob", 3, "Mine", "r1", {}}}}), Ev().User("D\\bob"),
       Dropped()},
      {"an entry without records borrows the first entry's",
       MakeSet({{{"alice", 0, "Mine", "r1", {With([](auto& r) { r.objectListName = "Shared Objects Only"; })}},
                 {"bob", 0, "Other", "r2", {}}}}),
       Ev().User("D\\bob"), Kept("r1", 1)},
      {"the next CRules is tried when the first lets nothing through",
       MakeSet({{{"bob", 0, "Mine", "r1", {OpenRecord()}}}, {{"alice", 0, "Mine", "r2", {OpenRecord()}}}}), {},
       Kept("r2", 0)},
  });
}

TEST(RuleEvaluation, ScopesOfUserMadePolicies) {
  // Names scope 1 but fails on the process, since the event comes from "system". Followed by the
  // unnamed record in the same entry, the result is scope 1, not 3: a failed record still leaves
  // its scope behind. In a new entry the scope starts over and the result is 3.
  const ST_POLICY_RULES blockedShared = With([](auto& r) {
    r.objectListName = "Shared Objects Only";
    r.processes = {"Procs", {"winword.exe"}, 1};
  });
  // An object list name that is none of the known ones gives scope 3, unless an earlier record of
  // the entry has already set one.
  const ST_POLICY_RULES unnamed = With([](auto& r) { r.objectListName = "My Objects"; });
  RunCases({
      {"no object list named", MakeSet({{{"alice", 0, "Mine", "r1", {unnamed}}}}), {}, Kept("r1", 3)},
      {"Exclude Shared Objects", MakeSet({{{"alice", 0, "Mine", "r1",
                                            {With([](auto& r) { r.objectListName = "exclude shared objects"; })}}}}),
       {}, Kept("r1", 2)},
      {"a scope carries over to later records", MakeSet({{{"alice", 0, "Mine", "r1", {blockedShared, unnamed}}}}), {},
       Kept("r1", 1)},
      {"the scope does not carry over to the next entry",
       MakeSet({{{"alice", 0, "Mine", "r1", {blockedShared}}, {"alice", 0, "Mine", "r2", {unnamed}}}}), {},
       Kept("r2", 3)},
  });
}

TEST(RuleEvaluation, FoldersFileNamesProcessesAndOperations) {
  auto one = [](ST_POLICY_RULES r) { return MakeSet({{{"alice", 0, "Mine", "r1", {r}}}}); };
  const auto docsOnly = one(With([](auto& r) { r.fileNames = {"Docs", 1, {"*.DOC", "budget??.xls"}}; }));
  const auto noTmp = one(With([](auto& r) { r.fileNames = {"NoTmp", 0, {"*.tmp"}}; }));
  // A pattern without a path is tried against the folder names on the way to the object: Data and
  // Reports for the default event. A folder event adds its own name, the drive does not count, and
  // the target path is considered for a move but not for a rename.
  const auto reportsFolder = one(With([](auto& r) { r.directories = {"Dirs", {"rep*"}, 1}; }));
  // A pattern that is a full path covers the folder itself and everything below it, at any depth
  // and in any letter case.
  const auto fullPath = one(With([](auto& r) { r.directories = {"Dirs", {"C:\\Data\\Reports"}, 1}; }));
  const auto notReports = one(With([](auto& r) { r.directories = {"Dirs", {"reports"}, 0}; }));
  const auto defaultDirsExcluded = one(With([](auto& r) { r.directories.include = 0; }));
  const auto word = one(With([](auto& r) { r.processes = {"Procs", {"WINWORD.EXE"}, 1}; }));
  // Here "*.*" stands for any process: it lets "system" through although that name has no dot.
  const auto anyProcess = one(With([](auto& r) { r.processes = {"Procs", {"*.*"}, 1}; }));
  const auto notWord = one(With([](auto& r) { r.processes = {"Procs", {"winword.exe"}, 0}; }));
  const auto creates = one(With([](auto& r) {
    // The same operation can bear different names: a failed open is "Open/Modify (Fail)" for a
    // file and "Open (Fail)" for a folder. Share Create is looked up in the folder list even when
    // the event is for a file, which is why it appears only there.
    r.events = {"Ops", 1, {"create", "Open/Modify (Fail)"}, {"Open (Fail)", "Share Create"}};
  }));
  const auto notDeletes = one(With([](auto& r) { r.events = {"Ops", 0, {"Delete"}, {}}; }));
  // Used mainly for lists named "-", which drop the event although the rest of the record is open.
  // The time part is the exception: its name is ignored and its type decides.
  const auto dash = [&](std::function<void(ST_POLICY_RULES&)> f) { return one(With(f)); };
  // In the row with accented letters each one takes two bytes in UTF-8, so a ? that took a single
  // byte would miss the name.
  RunCases({
      {"file mask matches", docsOnly, {}, Kept("r1", 0)},
      {"file mask with ? matches", docsOnly, Ev().Path("C:\\x\\Budget07.XLS"), Kept("r1", 0)},
      {"? stands for one character, also beyond ASCII",
       one(With([](auto& r) { r.fileNames = {"Docs", 1, {"R?SUM?.doc"}}; })),
       Ev().Path("C:\\x\\r\xC3\xA9sum\xC3\xA9.DOC"), Kept("r1", 0)},
      {"file mask misses", docsOnly, Ev().Path("C:\\x\\notes.txt"), Dropped()},
      {"rename to a matching name", docsOnly, Ev().Op(kRename).Path("C:\\x\\a.tmp").NewPath("C:\\x\\a.doc"),
       Kept("r1", 0)},
      {"modify does not look at the new name", docsOnly,
       Ev().Op(kModify).Path("C:\\x\\a.tmp").NewPath("C:\\x\\a.doc"), Dropped()},
      {"exclude mask drops", noTmp, Ev().Path("C:\\x\\a.tmp"), Dropped()},
      {"exclude mask keeps others", noTmp, {}, Kept("r1", 0)},
      {"folder name pattern", reportsFolder, {}, Kept("r1", 0)},
      {"folder name pattern misses", reportsFolder, Ev().Path("C:\\Data\\Other\\q1.doc"), Dropped()},
      {"drive is not a folder name", reportsFolder, Ev().Path("C:\\q1.doc"), Dropped()},
      {"folder event matches its own name", reportsFolder, Ev().Path("C:\\Data\\Reports").Folder(),
       Kept("r1", 0)},
      {"move into a matching folder", reportsFolder,
       Ev().Op(kMove).Path("C:\\Data\\Other\\q1.doc").NewPath("C:\\Data\\Reports\\q1.doc"), Kept("r1", 0)},
      {"rename does not look at the new folder", reportsFolder,
       Ev().Op(kRename).Path("C:\\Data\\Other\\q1.doc").NewPath("C:\\Data\\Reports\\q1.doc"), Dropped()},
      {"full path: file inside", fullPath, Ev().Path("c:\\data\\reports\\sub\\x.doc"), Kept("r1", 0)},
      {"full path: folder itself", fullPath, Ev().Path("C:\\DATA\\Reports").Folder(), Kept("r1", 0)},
      {"full path: elsewhere", fullPath, Ev().Path("C:\\Data\\x.doc"), Dropped()},
      {"exclude folder", notReports, {}, Dropped()},
      {"exclude folder keeps others", notReports, Ev().Path("C:\\Data\\Other\\q1.doc"), Kept("r1", 0)},
      {"excluded default folders: file in a drive root", defaultDirsExcluded, Ev().Path("C:\\q1.doc"), Kept("r1", 0)},
      {"excluded default folders: deeper file", defaultDirsExcluded, {}, Dropped()},
      {"process named", word, Ev().Process("winword.exe"), Kept("r1", 0)},
      {"process not named", word, {}, Dropped()},
      {"any process", anyProcess, {}, Kept("r1", 0)},
      {"excluded process", notWord, Ev().Process("WinWord.exe"), Dropped()},
      {"operation in the file list", creates, {}, Kept("r1", 0)},
      {"operation not in the file list", creates, Ev().Op(kDelete), Dropped()},
      {"folder operations use the folder list", creates, Ev().Op(kCreate).Folder(), Dropped()},
      {"open fail of a folder", creates, Ev().Op(kOpenFail).Folder(), Kept("r1", 0)},
      {"open fail of a file", creates, Ev().Op(kOpenFail), Kept("r1", 0)},
      {"share create of a file looks in the folder list", creates, Ev().Op(kShareCreate), Kept("r1", 0)},
      {"excluded operation", notDeletes, Ev().Op(kDelete), Dropped()},
      {"operation not excluded", notDeletes, Ev().Op(kModify), Kept("r1", 0)},
      {"default event list never keeps read basic information", one(OpenRecord()), Ev().Op(kReadBasicInfo),
       Dropped()},
      {"a named list may keep read basic information",
       dash([](auto& r) { r.events = {"Ops", 1, {"Read (Basic Information)"}, {}}; }), Ev().Op(kReadBasicInfo),
       Kept("r1", 0)},
      {"folders named -", dash([](auto& r) { r.directories.listName = "-"; }), {}, Dropped()},
      {"file names named -", dash([](auto& r) { r.fileNames.listName = "-"; }), {}, Dropped()},
      {"processes named -", dash([](auto& r) { r.processes.listName = "-"; }), {}, Dropped()},
      {"events named -", dash([](auto& r) { r.events.listName = "-"; }), {}, Dropped()},
      {"time named - goes by its type", dash([](auto& r) { r.time.listName = "-"; }), {}, Kept("r1", 0)},
  });
}

TEST(RuleEvaluation, MonitoringTimes) {
  // Gives the time list a name of its own and leaves the rest of the record open, so that the time
  // settings alone decide.
  auto timed = [](std::function<void(ST_RULE_TIME&)> f) {
    return MakeSet({{{"alice", 0, "Mine", "r1", {With([&](auto& r) {
                        r.time.listName = "Times";
                        f(r.time);
                      })}}}});
  };
  // Both ends belong to the window: 28800 and 64800 seconds are kept, 28799 and 64801 are dropped.
  const auto officeHours = timed([](auto& t) {
    t.type = ST_RULE_TIME::kDaily;
    t.startTime = "08:00:00";
    t.endTime = "18:00:00";
  });
  // Older 12-hour texts, with or without seconds, are read as well. "6:00 PM" must become 18:00:
  // read as 06:00, it would wrongly drop the row at 17:00.
  const auto legacyHours = timed([](auto& t) {
    t.type = ST_RULE_TIME::kDaily;
    t.startTime = "8:00:00 AM";
    t.endTime = "6:00 PM";
  });
  // The start lies after the end, and the window is not wrapped round midnight: 23:00 is past the
  // end and 03:00 is before the start, so both are dropped.
  const auto overnight = timed([](auto& t) {
    t.type = ST_RULE_TIME::kDaily;
    t.startTime = "22:00:00";
    t.endTime = "06:00:00";
  });
  // A start that cannot be read drops the event instead of counting as midnight; at noon the end
  // alone would have let it through.
  const auto unreadable = timed([](auto& t) {
    t.type = ST_RULE_TIME::kDaily;
    t.startTime = "eight";
    t.endTime = "18:00:00";
  });
  // The hours span the whole day, so only the day of the week, taken from the event's date,
  // decides.
  const auto weekdays = timed([](auto& t) {
    t.type = ST_RULE_TIME::kWeekly;
    t.days = "Monday, Wednesday";
    t.startTime = "00:00:00";
    t.endTime = "23:59:59";
  });
  // For the monthly type the days text lists months, separated by blanks here and by a comma in
  // day29. Mode 1 picks the day by weekOfMonth; March 25, 2024 is also a last Monday, so that row
  // fails on the month alone.
  const auto lastMondayOfFeb = timed([](auto& t) {
    t.type = ST_RULE_TIME::kMonthly;
    t.days = "Jan Feb";
    t.monthlyMode = 1;
    t.weekOfMonth = "Last-monday";
    t.startTime = "00:00:00";
    t.endTime = "23:59:59";
  });
  // The Mondays of February 2024 are the 5th, 12th, 19th and 26th. The 27th lies in the same week
  // of the month but is a Tuesday, which shows that week and weekday must both match.
  const auto fourthMonday = timed([](auto& t) {
    t.type = ST_RULE_TIME::kMonthly;
    t.days = "Feb";
    t.monthlyMode = 1;
    t.weekOfMonth = "Fourth-Monday";
    t.startTime = "00:00:00";
    t.endTime = "23:59:59";
  });
  // The monthly mode keeps its default, so dayOfMonth is used and weekOfMonth is not needed.
  const auto day29 = timed([](auto& t) {
    t.type = ST_RULE_TIME::kMonthly;
    t.days = "Feb,Mar";
    t.dayOfMonth = 29;
    t.startTime = "00:00:00";
    t.endTime = "23:59:59";
  });
  // The event is dated February 26, 2024. The year-first form and the older month/day/year form
  // are both read; a date in another form drops the event.
  auto once = [&](const char* date) {
    return timed([date](auto& t) {
      t.type = ST_RULE_TIME::kOneTime;
      t.oneTimeDate = date;
      t.startTime = "00:00:00";
      t.endTime = "23:59:59";
    });
  };
  // The drop comes from the type alone: a record with the default type 0 and equally empty times
  // is kept.
  const auto badType = timed([](auto& t) { t.type = 9; });
  // February 2016 has Mondays on the 22nd and the 29th. The rows keep the 22nd and drop the 29th,
  // because the last week of February is taken to end on the 28th even in a leap year.
  const CivilDate leapMonday2016{2016, 2, 29};
  RunCases({
      {"daily: start is inclusive", officeHours, {}, Kept("r1", 0), 8 * kHour},
      {"daily: end is inclusive", officeHours, {}, Kept("r1", 0), 18 * kHour},
      {"daily: after the end", officeHours, {}, Dropped(), 18 * kHour + 1},
      {"daily: before the start", officeHours, {}, Dropped(), 8 * kHour - 1},
      {"daily: legacy 12-hour forms", legacyHours, {}, Kept("r1", 0), 17 * kHour},
      {"daily: legacy 12-hour forms, evening", legacyHours, {}, Dropped(), 19 * kHour},
      {"daily: the agent's clock, not the event's", officeHours, Ev().InvalidTime(), Kept("r1", 0), 9 * kHour},
      {"across midnight, late", overnight, {}, Dropped(), 23 * kHour},
      {"across midnight, early", overnight, {}, Dropped(), 3 * kHour},
      {"unreadable start", unreadable, {}, Dropped()},
      {"weekly: a listed day", weekdays, Ev().Date(CivilDate{2024, 2, 28}), Kept("r1", 0)},
      {"weekly: another day", weekdays, Ev().Date(CivilDate{2024, 2, 27}), Dropped()},
      {"weekly: event time invalid", weekdays, Ev().InvalidTime(), Dropped()},
      {"monthly: last Monday of February", lastMondayOfFeb, Ev().Date(CivilDate{2024, 2, 26}), Kept("r1", 0)},
      {"monthly: Monday February 22 counts as the last week", lastMondayOfFeb, Ev().Date(CivilDate{2016, 2, 22}),
       Kept("r1", 0)},
      {"monthly: February 29 is never in the last week", lastMondayOfFeb, Ev().Date(leapMonday2016), Dropped()},
      {"monthly: last Monday of January", lastMondayOfFeb, Ev().Date(CivilDate{2024, 1, 29}), Kept("r1", 0)},
      {"monthly: not the last week", lastMondayOfFeb, Ev().Date(CivilDate{2024, 1, 22}), Dropped()},
      {"monthly: month not listed", lastMondayOfFeb, Ev().Date(CivilDate{2024, 3, 25}), Dropped()},
      {"monthly: fourth Monday", fourthMonday, Ev().Date(CivilDate{2024, 2, 26}), Kept("r1", 0)},
      {"monthly: fourth week but a Tuesday", fourthMonday, Ev().Date(CivilDate{2024, 2, 27}), Dropped()},
      {"monthly: day of the month", day29, Ev().Date(CivilDate{2024, 2, 29}), Kept("r1", 0)},
      {"monthly: another day", day29, Ev().Date(CivilDate{2024, 3, 28}), Dropped()},
      {"one time: that day", once("2024-02-26"), {}, Kept("r1", 0)},
      {"one time: legacy date form", once("2/26/2024"), {}, Kept("r1", 0)},
      {"one time: another day", once("2024-02-27"), {}, Dropped()},
      {"one time: unreadable date", once("26.02.2024"), {}, Dropped()},
      {"unknown type", badType, {}, Dropped()},
  });
}

// These are the texts that event lists are matched against, so changing one would stop existing
// lists from matching. The flag selects the folder name, and a number with no name for that kind
// gives an empty text.
TEST(RuleEvaluation, OperationNames) {
  EXPECT_EQ(OperationRuleName(kSecurityOwner, false), "Security Change (Owner)");
  EXPECT_EQ(OperationRuleName(kOpenFail, true), "Open (Fail)");
  EXPECT_EQ(OperationRuleName(kOpenFail, false), "Open/Modify (Fail)");
  EXPECT_EQ(OperationRuleName(8, false), "");
  EXPECT_EQ(OperationRuleName(17, true), "");
}

}  // namespace
