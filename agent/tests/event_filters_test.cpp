// The pipeline's own decisions, without threads: file filters and the Office
// save, duplicates, the pending-read reduction, and the worker's steps on a
// CEventPipeline.
#include <gtest/gtest.h>

#include "agent/EventFilters.h"
#include "agent/EventPipeline.h"
#include "agent/EventTime.h"
#include "agent/MonitoringTime.h"
#include "agent/PendingReads.h"
#include "agent/tests/AgentTestFiles.h"

namespace {

using namespace EventOperation;

// OLE dates count days in a double, so a second is 1/86400 of one. At(0) is 10:00:00 and At(10) is
// 10:00:10 on the same day, which lets the tables state plain seconds.
double At(int second) { return *MakeOleDate(CivilDate{2024, 3, 5}, 10, 0, 0) + second / 86400.0; }

// The status must be kValid here, because the duplicate walk stops at a node whose time is not
// valid.
EventDateTime Time(int second) { return EventDateTime{At(second), EventDateTime::kValid}; }

// Each row sends one event through the filters. A dropped row leaves operationAfter and pathAfter
// at 0 and "", and these are not compared, so only kept rows say what the event looks like
// afterwards.
TEST(FileFiltersTest, Table) {
  struct Case {
    const char* name;
    int32_t isFolder;
    int32_t operation;
    const char* path;
    const char* newPath;
    int32_t scope;
    // The path of an Office rename remembered earlier, the one SaveOfficeRename would have stored;
    // "" means nothing was remembered. A rename from .tmp back to a name is kept only if that name
    // is the saved one and an Office file.
    const char* savedPath;
    bool kept;
    int32_t operationAfter;
    const char* pathAfter;
  };
  // The prefix is in lower case, yet the row with FAS01 and Temp is dropped too, so a path's case
  // does not matter. Folder events below the prefix are dropped as well, unlike the tilde and .tmp
  // rules, which spare folders.
  const std::vector<std::string> prefixes = {"\\\\fas01\\vol0\\temp"};
  const Case cases[] = {
      {"plain create", 0, kCreate, "\\\\fas01\\vol0\\a.doc", "", 0, "", true, kCreate, "\\\\fas01\\vol0\\a.doc"},
      {"scope 1 keeps", 0, kCreate, "\\\\fas01\\vol0\\a.doc", "", 1, "", true, kCreate, "\\\\fas01\\vol0\\a.doc"},
      {"scope 2 drops", 0, kCreate, "\\\\fas01\\vol0\\a.doc", "", 2, "", false, 0, ""},
      {"desktop.ini", 0, kModify, "\\\\fas01\\vol0\\Desktop.INI", "", 0, "", false, 0, ""},
      {"desktop.ini renamed", 0, kRename, "\\\\fas01\\vol0\\desktop.ini", "\\\\fas01\\vol0\\x.ini", 0, "", false, 0,
       ""},
      {"tilde file", 0, kCreate, "\\\\fas01\\vol0\\~$report.doc", "", 0, "", false, 0, ""},
      {"tilde folder kept", 1, kCreate, "\\\\fas01\\vol0\\~old", "", 0, "", true, kCreate, "\\\\fas01\\vol0\\~old"},
      {"tmp delete", 0, kDelete, "\\\\fas01\\vol0\\a.TMP", "", 0, "", false, 0, ""},
      {"lnk create", 0, kCreate, "\\\\fas01\\vol0\\x.lnk", "", 0, "", false, 0, ""},
      {"tmp folder kept", 1, kDelete, "\\\\fas01\\vol0\\x.tmp", "", 0, "", true, kDelete, "\\\\fas01\\vol0\\x.tmp"},
      {"no extension", 0, kCreate, "\\\\fas01\\vol0\\tmp", "", 0, "", true, kCreate, "\\\\fas01\\vol0\\tmp"},
      {"office save back", 0, kRename, "\\\\fas01\\vol0\\ppt2B4.tmp", "\\\\fas01\\vol0\\Report.ppt", 0,
       "\\\\fas01\\vol0\\Report.ppt", true, kModify, "\\\\fas01\\vol0\\Report.ppt"},
      {"tmp rename, nothing saved", 0, kRename, "\\\\fas01\\vol0\\ppt2B4.tmp", "\\\\fas01\\vol0\\Report.ppt", 0, "",
       false, 0, ""},
      {"tmp rename, saved not office", 0, kRename, "\\\\fas01\\vol0\\a.tmp", "\\\\fas01\\vol0\\b.txt", 0,
       "\\\\fas01\\vol0\\b.txt", false, 0, ""},
      {"tilde tmp rename", 0, kRename, "\\\\fas01\\vol0\\~WRD0000.tmp", "\\\\fas01\\vol0\\Report.doc", 0,
       "\\\\fas01\\vol0\\Report.doc", false, 0, ""},
      {"temp folder", 0, kCreate, "\\\\FAS01\\vol0\\Temp\\a.doc", "", 0, "", false, 0, ""},
      {"temp folder, folder event", 1, kCreate, "\\\\fas01\\vol0\\temp\\sub", "", 0, "", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ST_EVENT_INFO e;
    e.isFolder = c.isFolder;
    e.operation = c.operation;
    e.path = c.path;
    e.newPath = c.newPath;
    ST_EVENT_WORK saved;
    saved.path = c.savedPath;
    // The filter edits the event in place and returns whether to keep it, so a fresh event is
    // built for every row.
    EXPECT_EQ(ApplyFileFilters(e, c.scope, saved, prefixes), c.kept);
    if (c.kept) {
      EXPECT_EQ(e.operation, c.operationAfter);
      EXPECT_EQ(e.path, c.pathAfter);
      // Only the Office save back ends as kModify: ppt2B4.tmp renamed to Report.ppt becomes a
      // modify of Report.ppt. The new path has moved into path, so newPath must be empty.
      if (c.operationAfter == kModify) {
        EXPECT_EQ(e.newPath, "");
      }
    }
  }
}

// The first half of an Office save, where the document is renamed away to a .tmp name. The
// setting, a file, a plain rename, an Office extension and a .tmp target must all hold; every
// failing row breaks exactly one of them.
TEST(FileFiltersTest, OfficeRenameIsSavedOnlyWhenItQualifies) {
  struct Case {
    int32_t renameAndDelete, isFile, operation;
    const char *path, *newPath;
    bool saved;
  };
  const Case cases[] = {
      {1, 1, kRename, "\\\\f\\v\\report.PPT", "\\\\f\\v\\ppt1A3.tmp", true},
      {1, 1, kRename, "\\\\f\\v\\book.xlsx", "\\\\f\\v\\x.TMP", true},
      {0, 1, kRename, "\\\\f\\v\\report.ppt", "\\\\f\\v\\ppt1A3.tmp", false},
      {1, 0, kRename, "\\\\f\\v\\report.ppt", "\\\\f\\v\\ppt1A3.tmp", false},
      {1, 1, kMove, "\\\\f\\v\\report.ppt", "\\\\f\\w\\ppt1A3.tmp", false},
      {1, 1, kRename, "\\\\f\\v\\report.txt", "\\\\f\\v\\ppt1A3.tmp", false},
      {1, 1, kRename, "\\\\f\\v\\report.doc", ".tmp", false},  // ".tmp" must follow the first character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ST_EVENT_WORK e;
    e.isFile = c.isFile;
    e.operation = c.operation;
    e.path = c.path;
    e.newPath = c.newPath;
    ST_EVENT_WORK saved;
    // A rename that does not qualify must leave the earlier saved path alone instead of clearing
    // it. Starting from "before" makes a wrongly cleared value show up.
    saved.path = "before";
    SaveOfficeRename(e, c.renameAndDelete, saved);
    EXPECT_EQ(saved.path, c.saved ? c.path : "before");
  }
}

// Fills a node with the same result and process name that Incoming gives an event, so a pair
// differs only in what the case varies. An empty user is meaningful: it ends the duplicate walk.
ST_EVENT_NODE Queued(int32_t operation, const std::string& path, const std::string& user, int second) {
  ST_EVENT_NODE n;
  n.operation = operation;
  n.result = EventResult::kAllowed;
  n.path = path;
  n.userName = user;
  n.processName = "system";
  n.eventTime = Time(second);
  return n;
}

ST_EVENT_INFO Incoming(int32_t operation, const std::string& path, const std::string& user, int second) {
  ST_EVENT_INFO e;
  e.operation = operation;
  e.result = EventResult::kAllowed;
  e.path = path;
  e.userName = user;
  e.processName = "system";
  e.eventTime = Time(second);
  return e;
}

// The walk goes from the newest node back to the oldest, looking for the same operation on the
// same path within the hold time. Besides the time, a node without a user or a valid time stops
// it, even if a match lies further back.
TEST(DuplicateCheckTest, Table) {
  const std::string p = "\\\\f\\v\\a.doc";
  struct Case {
    const char* name;
    std::vector<ST_EVENT_NODE> queue;  // oldest first
    ST_EVENT_INFO event;
    bool duplicate;
  };
  std::vector<Case> cases;
  // The gap is exactly the hold time of 10 seconds and still counts, while 11 seconds in the next
  // case does not. The user differs, so users play no part in the match.
  cases.push_back({"another user within the hold time", {Queued(kModify, p, "D\\a", 0)}, Incoming(kModify, p, "D\\b", 10), true});
  cases.push_back({"after the hold time", {Queued(kModify, p, "D\\a", 0)}, Incoming(kModify, p, "D\\a", 11), false});
  cases.push_back({"owner changes never repeat", {Queued(kSecurityOwner, p, "D\\a", 0)}, Incoming(kSecurityOwner, p, "D\\a", 1), false});
  // A gap of 20 seconds is past the ordinary 10 but inside the 25 that copies have.
  cases.push_back({"copies: 25 seconds", {Queued(kCopy, p, "D\\a", 0)}, Incoming(kCopy, p, "D\\a", 20), true});
  cases.push_back({"other path", {Queued(kModify, p, "D\\a", 0)}, Incoming(kModify, p + "x", "D\\a", 1), false});
  cases.push_back({"path compared exactly", {Queued(kModify, p, "D\\a", 0)}, Incoming(kModify, "\\\\f\\v\\A.doc", "D\\a", 1), false});
  cases.push_back({"other operation", {Queued(kModify, p, "D\\a", 0)}, Incoming(kDelete, p, "D\\a", 1), false});
  cases.push_back({"walk passes other events", {Queued(kModify, p, "D\\a", 0), Queued(kCreate, "\\\\f\\v\\b", "D\\a", 1)},
                   Incoming(kModify, p, "D\\a", 2), true});
  // Same queue as the case before except for the empty user at second 1. The walk meets that node
  // first and never gets to the matching modify at second 0.
  cases.push_back({"a node without user ends the walk",
                   {Queued(kModify, p, "D\\a", 0), Queued(kCreate, "\\\\f\\v\\b", "", 1)}, Incoming(kModify, p, "D\\a", 2),
                   false});
  {
    ST_EVENT_NODE invalid = Queued(kCreate, "\\\\f\\v\\b", "D\\a", 1);
    invalid.eventTime.status = EventDateTime::kInvalid;
    cases.push_back({"a node without a valid time ends the walk", {Queued(kModify, p, "D\\a", 0), invalid},
                     Incoming(kModify, p, "D\\a", 2), false});
  }
  {
    // Both renames start from the same path one second apart, so only the new path, b.doc against
    // c.doc, keeps them from being duplicates.
    ST_EVENT_INFO renamed = Incoming(kRename, p, "D\\a", 1);
    renamed.newPath = "\\\\f\\v\\b.doc";
    ST_EVENT_NODE queued = Queued(kRename, p, "D\\a", 0);
    queued.newPath = "\\\\f\\v\\c.doc";
    cases.push_back({"other new path", {queued}, renamed, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEventQueue queue;
    for (const ST_EVENT_NODE& n : c.queue) queue.push_back(n);
    // The ordinary hold time is passed in seconds as a plain number, the one for copies as a
    // duration.
    EXPECT_EQ(queue.IsDuplicate(c.event, 10, std::chrono::seconds(25)), c.duplicate);
  }
}

struct Read {
  int32_t operation;
  const char* user;
  const char* client;
  int second;
  const char* process;
};

// Parks the reads in the order given (oldest first) and merges them.
CPackedEvents Reduce(const std::vector<Read>& reads) {
  CPendingReads pending;
  for (const Read& r : reads) {
    // The path is the same for every read, so whether two merge depends on operation, user, client
    // and time alone.
    ST_EVENT_INFO e = Incoming(r.operation, "\\\\f\\v\\a.doc", r.user, r.second);
    e.clientHost = r.client;
    e.processName = r.process;
    // The rule id carries the second of its read, so the test can tell whose rule a survivor kept.
    pending.Park(e, "rule-" + std::to_string(r.second));
  }
  // TakeMerged hands over the merged events and leaves nothing parked, which the next line checks.
  CPackedEvents queue = pending.TakeMerged();
  EXPECT_TRUE(pending.empty());
  return queue;
}

TEST(PendingReadsTest, Table) {
  struct Expected {
    int32_t operation;
    int second;
    const char* process;
  };
  struct Case {
    const char* name;
    std::vector<Read> reads;
    std::vector<Expected> survivors;  // in queue order: newest first
  };
  // Trace the second case: the read at 29 absorbs the one at 15, 14 seconds older, but 15 and 0
  // are 15 seconds apart, so 29 and 0 survive. Absorbing a different kind of read works over
  // longer gaps, 60 seconds in these rows. The content view replaces Explorer.EXE with winword.exe
  // from the read at 0, not with "system" from the one at 30.
  const std::vector<Case> cases = {
      {"three reads within 15 s: the newest",
       {{kRead, "D\\a", "c1", 0, "system"}, {kRead, "D\\a", "c1", 2, "system"}, {kRead, "D\\a", "c1", 4, "system"}},
       {{kRead, 4, "system"}}},
      {"14 s apart merge, 15 s apart do not",
       {{kRead, "D\\a", "c1", 0, "system"}, {kRead, "D\\a", "c1", 15, "system"}, {kRead, "D\\a", "c1", 29, "system"}},
       {{kRead, 29, "system"}, {kRead, 0, "system"}}},
      {"a read absorbs the basic-information read",
       {{kReadBasicInfo, "D\\a", "c1", 0, "system"}, {kRead, "D\\a", "c1", 60, "system"}},
       {{kRead, 60, "system"}}},
      {"a content view absorbs both, taking the program's name from explorer",
       {{kRead, "D\\a", "c1", 0, "winword.exe"},
        {kReadBasicInfo, "D\\a", "c1", 30, "system"},
        {kContentView, "D\\a", "c1", 60, "Explorer.EXE"}},
       {{kContentView, 60, "winword.exe"}}},
      {"a failed open makes the content view moot",
       {{kContentView, "D\\a", "c1", 0, "system"}, {kOpenFail, "D\\a", "c1", 60, "system"}},
       {{kOpenFail, 60, "system"}}},
      {"two users stay apart", {{kRead, "D\\a", "c1", 0, "system"}, {kRead, "D\\b", "c1", 1, "system"}},
       {{kRead, 1, "system"}, {kRead, 0, "system"}}},
      {"two clients stay apart", {{kRead, "D\\a", "c1", 0, "system"}, {kRead, "D\\a", "c2", 1, "system"}},
       {{kRead, 1, "system"}, {kRead, 0, "system"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CPackedEvents queue = Reduce(c.reads);
    // Must stop the case on a mismatch, since the loop below indexes survivors by the queue's
    // size.
    ASSERT_EQ(queue.size(), c.survivors.size());
    for (size_t i = 0; i < queue.size(); ++i) {
      EXPECT_EQ(queue[i].operation, c.survivors[i].operation);
      EXPECT_DOUBLE_EQ(queue[i].eventTime.value, At(c.survivors[i].second));
      EXPECT_EQ(queue[i].processName, c.survivors[i].process);
      EXPECT_EQ(queue[i].ruleId, "rule-" + std::to_string(c.survivors[i].second));
      EXPECT_EQ(queue[i].newPath, "");
      EXPECT_EQ(queue[i].isShared, 1);
    }
  }
}

// The worker's steps on the pipeline object itself.
class PipelineStepsTest : public ::testing::Test {
 protected:
  // The security services are left empty, which the last test depends on. The one policy is what
  // lets CORP\alice's events reach the queue, and its fields are filled in before the set is moved
  // into the pipeline.
  PipelineStepsTest() : pipeline_(AgentTimings{}, FilerSecurityServices{}, {}) {
    CRulesSet rules;
    CUserPolicy* p = rules.AddRules()->AddUserPolicy();
    p->userName = "Any Live User";
    p->usersMode = 0;
    p->policyName = "Audit All";
    p->ruleId = "R1";
    pipeline_.SetRuleSetLocked(std::move(rules));
  }

  TmpEventNode Event(int32_t operation, const std::string& path, const std::string& newPath = "") {
    TmpEventNode n;
    n.operation = operation;
    n.processName = "system";
    n.isFile = 1;
    n.result = EventResult::kAllowed;
    n.path = path;
    n.newPath = newPath;
    n.userName = "CORP\\alice";
    n.clientHost = "10.0.0.7";
    // File times count 100-nanosecond ticks, 10000000 to a second. The first event lies 600
    // seconds back, the next 599, so events follow each other in the order they are made.
    n.eventTime = CurrentFileTime() - 600 * 10000000ULL + (seq_++) * 10000000ULL;
    return n;
  }

  // Flattens each queued event to its operation and "path>newPath", oldest first. An event without
  // a new path therefore ends in ">".
  std::vector<std::pair<int32_t, std::string>> Queue() {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const ST_EVENT_NODE& n : pipeline_.QueueLocked()) out.emplace_back(n.operation, n.path + ">" + n.newPath);
    return out;
  }

  CEventPipeline pipeline_;
  int seq_ = 0;
};

// The rename away is queued and its path saved; the rename back from ppt2B4.tmp matches it and is
// queued as a modify. The third rename comes from a tilde name and is dropped, saved path or not.
TEST_F(PipelineStepsTest, OfficeSaveBecomesOneModify) {
  pipeline_.SetCommSettingsLocked(10, 1);
  pipeline_.ProcessEvent(Event(kRename, "\\\\f\\v\\report.ppt", "\\\\f\\v\\ppt1A3.tmp"));
  pipeline_.ProcessEvent(Event(kRename, "\\\\f\\v\\ppt2B4.tmp", "\\\\f\\v\\report.ppt"));
  pipeline_.ProcessEvent(Event(kRename, "\\\\f\\v\\~WRD0000.tmp", "\\\\f\\v\\report.ppt"));
  using V = std::vector<std::pair<int32_t, std::string>>;
  EXPECT_EQ(Queue(), (V{{kRename, "\\\\f\\v\\report.ppt>\\\\f\\v\\ppt1A3.tmp"}, {kModify, "\\\\f\\v\\report.ppt>"}}));
}

// The setting governs only whether a rename is saved, not whether a saved one is matched. With it
// off, x1.tmp is not remembered and x2.tmp is dropped; x3.tmp is remembered while it is on, so
// x4.tmp still becomes a modify after it is off again.
TEST_F(PipelineStepsTest, OfficeSaveOffStillHonoursARenameSavedBefore) {
  pipeline_.SetCommSettingsLocked(10, 0);
  pipeline_.ProcessEvent(Event(kRename, "\\\\f\\v\\book.xls", "\\\\f\\v\\x1.tmp"));
  pipeline_.ProcessEvent(Event(kRename, "\\\\f\\v\\x2.tmp", "\\\\f\\v\\book.xls"));  // nothing saved: dropped
  pipeline_.SetCommSettingsLocked(std::nullopt, 1);
  pipeline_.ProcessEvent(Event(kRename, "\\\\f\\v\\book.xls", "\\\\f\\v\\x3.tmp"));
  pipeline_.SetCommSettingsLocked(std::nullopt, 0);
  pipeline_.ProcessEvent(Event(kRename, "\\\\f\\v\\x4.tmp", "\\\\f\\v\\book.xls"));  // the saved one still holds
  using V = std::vector<std::pair<int32_t, std::string>>;
  EXPECT_EQ(Queue(), (V{{kRename, "\\\\f\\v\\book.xls>\\\\f\\v\\x1.tmp"},
                        {kRename, "\\\\f\\v\\book.xls>\\\\f\\v\\x3.tmp"},
                        {kModify, "\\\\f\\v\\book.xls>"}}));
}

// Folders are compared without regard to case, so A to a stays a rename and a to b becomes a move;
// the queued paths keep their own spelling. Surrounding blanks are trimmed, and a path with
// nothing left is dropped.
TEST_F(PipelineStepsTest, RenameAcrossFoldersIsAMoveAndBlankPathsAreDropped) {
  pipeline_.ProcessEvent(Event(kRename, "\\\\f\\v\\A\\x.doc", "\\\\f\\v\\a\\y.doc"));  // same folder, other case
  pipeline_.ProcessEvent(Event(kRename, "\\\\f\\v\\a\\x.doc", "\\\\f\\v\\b\\x.doc"));
  pipeline_.ProcessEvent(Event(kCreate, "   \t"));
  pipeline_.ProcessEvent(Event(kCreate, "  \\\\f\\v\\c.doc  "));
  using V = std::vector<std::pair<int32_t, std::string>>;
  EXPECT_EQ(Queue(), (V{{kRename, "\\\\f\\v\\A\\x.doc>\\\\f\\v\\a\\y.doc"},
                        {kMove, "\\\\f\\v\\a\\x.doc>\\\\f\\v\\b\\x.doc"},
                        {kCreate, "\\\\f\\v\\c.doc>"}}));
}

// For a denied request the isFile flag is not believed, so both events carry the wrong one. An
// extension on the last name means a file: a.txt is one, while sub is a folder although its parent
// dir.x has a dot.
TEST_F(PipelineStepsTest, DeniedRequestGuessesFileOrFolderFromTheName) {
  TmpEventNode file = Event(kDelete, "\\\\f\\v\\dir\\a.txt");
  file.result = EventResult::kDenied;
  file.isFile = 0;
  TmpEventNode folder = Event(kDelete, "\\\\f\\v\\dir.x\\sub");
  folder.result = EventResult::kDenied;
  folder.isFile = 1;
  pipeline_.ProcessEvent(file);
  pipeline_.ProcessEvent(folder);
  ASSERT_EQ(pipeline_.QueueLocked().size(), 2u);
  EXPECT_EQ(pipeline_.QueueLocked()[0].isFolder, 0);
  EXPECT_EQ(pipeline_.QueueLocked()[1].isFolder, 1);
}

// The owner change has its flag and both texts, but the fixture's pipeline was built with empty
// security services, so nothing may reach the queue.
TEST_F(PipelineStepsTest, SecurityChangesWithoutTheFilersServicesAreDropped) {
  TmpEventNode owner = Event(kSecurityOwner, "\\\\f\\v\\a.doc");
  owner.ownerChange = 1;
  owner.securityText = "CORP\\alice";
  owner.securityText2 = "CORP\\bob";
  pipeline_.ProcessEvent(owner);
  EXPECT_TRUE(pipeline_.QueueLocked().empty());
}

}  // namespace
