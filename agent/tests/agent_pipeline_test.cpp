// The agent end to end, in-process: events handed to the view, the worker,
// the timers with shortened periods, the spool, and uploads and notices to a
// real receiver on 127.0.0.1.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <set>

#include "agent/AgentNotices.h"
#include "agent/tests/AgentRunFixture.h"
#include "peers/receiver/AgentMessageReceiver.h"
#include "platform/text/FileReplace.h"

namespace {

using namespace agent_testing;
using namespace EventOperation;
using peers::receiver::AgentMessageReceiver;
using peers::receiver::PayloadKind;
using peers::receiver::ReceiverAction;

constexpr const char* kAlice = "CORP\\alice";
// SIDs the filer knows.
constexpr const char* kAliceSid = "S-1-5-21-1-2-3-1001";
constexpr const char* kBobSid = "S-1-5-21-1-2-3-1002";

class AgentPipelineTest : public ::testing::Test {
 protected:
  AgentPipelineTest() {
    WriteFilerInfo(f_.folder(), "10.20.30.40", "fas01");
    // Notices have tests of their own; here the update marker keeps them
    // out of the way.
    WriteBytes(f_.File(kAgentUpdateMarkerFileName), "");
    SetRules(AuditAllRules("R1"));
  }

  void SetRules(const CRulesSet& set) { ASSERT_TRUE(StoreRuleSetFile(f_.File(kAgentRuleSetFileName), set)); }
  void SetUpload(int32_t flag) { ASSERT_TRUE(platform::text::WriteInt32File(AgentUploadFlagPath(f_.folder()), flag)); }
  void PointAt(uint16_t port, int32_t holdSeconds = 10) {
    WriteBytes(f_.File(kAgentCommSettingsFileName), CommSettBytes("", "127.0.0.1", std::to_string(port), holdSeconds, 0));
  }
  std::string Spool() { return ReadBytes(f_.File(kAgentEventSpoolFileName)); }
  size_t SpoolRecords() { return SpoolTexts(Spool()).size(); }
  // What the agent keeps on disk: a side file of an unfinished upload
  // (older), then the spool.
  std::vector<std::string> Kept() {
    std::vector<std::string> texts = SpoolTexts(ReadBytes(f_.File(kAgentEventSideFileName)));
    for (std::string& t : SpoolTexts(Spool())) texts.push_back(std::move(t));
    return texts;
  }

  AgentFolderFixture f_;
};

AgentTimings SlowFlush() {
  AgentTimings t = FastTimings();
  t.flushPeriod = std::chrono::hours(1);  // only the stop writes the spool
  return t;
}

// ---------------------------------------------------------------- coding

TEST_F(AgentPipelineTest, EventsReachTheSpoolCodedAsTheyHappened) {
  InProcessAgent agent(f_, SlowFlush());
  // Permission and owner changes are coded against the filer's view of the
  // object and its accounts.
  const std::string budget = "\\\\fas01\\vol0\\docs\\budget.xls";
  agent.objects.Set(budget, platform::security::ObjectKind::kFile);
  agent.accounts.Add(kAliceSid, {"CORP", "alice"}, "fas01");
  agent.accounts.Add(kBobSid, {"CORP", "bob"}, "fas01");
  agent.dacls.Set(budget, std::string("D:(A;;FA;;;") + kAliceSid + ")(A;;FR;;;" + kBobSid + ")");
  agent.Start();

  // Younger than the hold time: only the stop writes them.
  const FileTime t0 = SecondsAgo(2);
  const FileTime s = 10000000ULL;
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\docs\\plan.doc", t0));
  TmpEventNode folderDelete = FileEvent(kDelete, "\\\\fas01\\vol0\\old", t0 + s);
  folderDelete.isFile = 0;
  agent.Post(folderDelete);
  TmpEventNode rename = FileEvent(kRename, "\\\\fas01\\vol0\\docs\\plan.doc", t0 + 2 * s);
  rename.newPath = "\\\\fas01\\vol0\\docs\\plan2.doc";
  agent.Post(rename);
  TmpEventNode move = FileEvent(kRename, "\\\\fas01\\vol0\\docs\\plan2.doc", t0 + 3 * s);
  move.newPath = "\\\\fas01\\vol0\\archive\\plan2.doc";
  agent.Post(move);
  for (int i = 0; i < 3; ++i) {
    TmpEventNode read = FileEvent(kRead, budget, t0 + (4 + i) * s);
    read.processName = i == 2 ? "explorer.exe" : "excel.exe";
    agent.Post(read);
  }
  TmpEventNode permissions = FileEvent(kSecurityPermissions, budget, t0 + 7 * s);
  permissions.daclChange = 1;
  permissions.securityText = std::string("D:(A;;FR;;;") + kAliceSid + ")(A;;FR;;;" + kBobSid + ")";
  permissions.securityText2 = "fas01";
  agent.Post(permissions);
  TmpEventNode owner = FileEvent(kSecurityOwner, budget, t0 + 8 * s);
  owner.ownerChange = 1;
  owner.securityText = "CORP\\alice";
  owner.securityText2 = "CORP\\bob";
  owner.clientUnknown = 1;
  agent.Post(owner);

  EXPECT_EQ(agent.StopThroughPipe(), std::string("F\0I\0N\0I\0", 8));

  auto record = [&](FileTime at, const std::string& rest) { return SpoolRecord(SpoolTimeOf(at) + "|" + rest); };
  const std::string expected =
      record(t0, "CORP\\alice|CRZ|\\\\fas01\\vol0\\docs\\plan.doc||system|R1|10.0.0.7|(null)##") +
      record(t0 + s, "CORP\\alice|FDEZ|\\\\fas01\\vol0\\old||system|R1|10.0.0.7|(null)##") +
      record(t0 + 2 * s,
             "CORP\\alice|REZ|\\\\fas01\\vol0\\docs\\plan.doc|\\\\fas01\\vol0\\docs\\plan2.doc|system|R1|10.0.0.7|"
             "(null)##") +
      record(t0 + 3 * s,
             "CORP\\alice|MVZ|\\\\fas01\\vol0\\docs\\plan2.doc|\\\\fas01\\vol0\\archive\\plan2.doc|system|R1|10.0.0.7|"
             "(null)##") +
      // Read -> full control: every file right that was not allowed before.
      record(t0 + 7 * s, "CORP\\alice|DSZ|" + budget + "||system|R1|10.0.0.7|CORP\\alice|11|2032127|0##") +
      record(t0 + 8 * s, "CORP\\alice|OSZ|" + budget + "||system|R1|<Unknown>|CORP\\alice|*O*|CORP\\bob##") +
      // The three reads, merged at the stop into the newest, which keeps
      // the program's name rather than explorer's.
      record(t0 + 6 * s, "CORP\\alice|RDZ|" + budget + "||excel.exe|R1|10.0.0.7|(null)##");
  const std::string spool = Spool();
  EXPECT_EQ(spool, expected);
  if (spool != expected) {
    for (const std::string& text : SpoolTexts(spool)) ADD_FAILURE() << text;
  }
  EXPECT_EQ(agent.ExitCode(), 0);
}

TEST_F(AgentPipelineTest, EventWithoutTimeTakesTheAgentsClockAndLogsIt) {
  InProcessAgent agent(f_, SlowFlush());
  agent.Start();
  const std::time_t before = std::time(nullptr);
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\a.doc", 0));
  ASSERT_TRUE(WaitUntil([&] { return agent.QueuedEvents() == 1; }));
  const std::time_t after = std::time(nullptr);
  agent.Stop();

  const std::vector<std::string> texts = SpoolTexts(Spool());
  ASSERT_EQ(texts.size(), 1u);
  const std::string timeField = texts[0].substr(0, texts[0].find('|'));
  std::set<std::string> allowed;
  for (std::time_t t = before; t <= after; ++t) allowed.insert(SpoolTimeOf(FileTimeFromUnix(t)));
  EXPECT_TRUE(allowed.count(timeField)) << timeField;
  EXPECT_NE(f_.Log().find("the agent's clock is used: \\\\fas01\\vol0\\a.doc"), std::string::npos) << f_.Log();
}

TEST_F(AgentPipelineTest, DuplicatesWithinTheHoldTimeAreDroppedButNotOwnerChanges) {
  InProcessAgent agent(f_, SlowFlush());
  agent.objects.Set("\\\\fas01\\vol0\\a.doc", platform::security::ObjectKind::kFile);
  agent.Start();
  const FileTime t0 = SecondsAgo(60);
  const FileTime s = 10000000ULL;
  agent.Post(FileEvent(kModify, "\\\\fas01\\vol0\\a.doc", t0));
  agent.Post(FileEvent(kModify, "\\\\fas01\\vol0\\a.doc", t0 + 10 * s, "CORP\\bob"));  // repeat: dropped
  agent.Post(FileEvent(kModify, "\\\\fas01\\vol0\\a.doc", t0 + 21 * s));              // 11 s after the last kept
  for (int i = 0; i < 2; ++i) {
    TmpEventNode owner = FileEvent(kSecurityOwner, "\\\\fas01\\vol0\\a.doc", t0 + 22 * s);
    owner.ownerChange = 1;
    owner.securityText = "CORP\\alice";
    owner.securityText2 = "CORP\\bob";
    agent.Post(owner);
  }
  agent.Stop();
  const std::vector<std::string> texts = SpoolTexts(Spool());
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_NE(texts[1].find("|MDZ|"), std::string::npos);
  EXPECT_NE(texts[1].find(SpoolTimeOf(t0 + 21 * s)), std::string::npos);
  EXPECT_NE(texts[2].find("|OSZ|"), std::string::npos);
  EXPECT_NE(texts[3].find("|OSZ|"), std::string::npos);
}

// ----------------------------------------------------------- rule verdicts

CUserPolicy* AddPolicy(CRules* rules, const std::string& user, const std::string& policy, const std::string& id) {
  CUserPolicy* p = rules->AddUserPolicy();
  p->userName = user;
  p->usersMode = 0;
  p->policyName = policy;
  p->ruleId = id;
  return p;
}

// A user-made policy record that lets everything through, with the object
// list given.
ST_POLICY_RULES* AddOpenRecord(CUserPolicy* p, const std::string& objectList) {
  ST_POLICY_RULES* r = p->AddPolicyRules();
  r->objectListName = objectList;
  r->time.listName = "Default Monitoring Time List";
  r->directories.listName = "Default Directory List";
  r->directories.include = 1;
  r->fileNames.listName = "Masks";
  r->fileNames.include = 1;
  r->fileNames.masks = {"*.*"};
  r->processes.listName = "Default Process List";
  r->processes.include = 1;
  r->events.listName = "Default Event List";
  r->events.include = 1;
  return r;
}

TEST(AgentRuleVerdictTest, TableOfRuleSets) {
  struct Case {
    const char* name;
    std::function<CRulesSet()> rules;
    TmpEventNode event;
    const char* ruleId;  // nullptr: not kept
  };
  const FileTime old = SecondsAgo(120);
  const std::string doc = "\\\\fas01\\vol0\\a.doc";
  const std::string tmp = "\\\\fas01\\vol0\\a.tmp";
  std::vector<Case> cases;
  cases.push_back({"an empty set keeps nothing", [] { return CRulesSet(); }, FileEvent(kCreate, doc, old), nullptr});
  cases.push_back({"audit all for any user", [] { return AuditAllRules("R7"); }, FileEvent(kCreate, doc, old), "R7"});
  cases.push_back({"the first built-in entry decides, whoever it names",
                   [] {
                     CRulesSet set;
                     AddPolicy(set.AddRules(), "CORP\\alice", "Audit All", "RA");
                     AddPolicy(set.AddRules(), "Any Live User", "Audit All", "RB");
                     return set;
                   },
                   FileEvent(kCreate, doc, old, "CORP\\bob"), nullptr});
  cases.push_back({"a user without domain matches any domain",
                   [] {
                     CRulesSet set;
                     AddPolicy(set.AddRules(), "bob", "Audit All", "RB");
                     return set;
                   },
                   FileEvent(kCreate, doc, old, "OTHER\\Bob"), "RB"});
  cases.push_back({"all but shares drops",
                   [] {
                     CRulesSet set;
                     AddPolicy(set.AddRules(), "Any Live User", "Audit all but Shares", "RS");
                     return set;
                   },
                   FileEvent(kCreate, doc, old), nullptr});
  cases.push_back({"a basic-information read never passes the default event list",
                   [] {
                     CRulesSet set;
                     CUserPolicy* p = AddPolicy(set.AddRules(), "Any Live User", "Audit All", "RD");
                     p->AddPolicyRules()->events.listName = "Default Event List";
                     p->policyRules.back().events.include = 1;
                     return set;
                   },
                   FileEvent(kReadBasicInfo, doc, old), nullptr});
  cases.push_back({"a user-made policy without an object list skips the file filters",
                   [] {
                     CRulesSet set;
                     AddOpenRecord(AddPolicy(set.AddRules(), "Any Live User", "My policy", "RU"), "Somewhere");
                     return set;
                   },
                   FileEvent(kCreate, tmp, old), "RU"});
  cases.push_back({"the same with all objects filters the temporary file",
                   [] {
                     CRulesSet set;
                     AddOpenRecord(AddPolicy(set.AddRules(), "Any Live User", "My policy", "RU"), "All Objects");
                     return set;
                   },
                   FileEvent(kCreate, tmp, old), nullptr});
  cases.push_back({"a part named - never lets the policy through",
                   [] {
                     CRulesSet set;
                     AddOpenRecord(AddPolicy(set.AddRules(), "Any Live User", "My policy", "RU"), "All Objects")
                         ->processes.listName = "-";
                     return set;
                   },
                   FileEvent(kCreate, doc, old), nullptr});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentFolderFixture f;
    WriteBytes(f.File(kAgentUpdateMarkerFileName), "");
    ASSERT_TRUE(StoreRuleSetFile(f.File(kAgentRuleSetFileName), c.rules()));
    InProcessAgent agent(f, SlowFlush());
    agent.Start();
    agent.Post(c.event);
    agent.Stop();
    const std::vector<std::string> texts = SpoolTexts(ReadBytes(f.File(kAgentEventSpoolFileName)));
    if (c.ruleId == nullptr) {
      EXPECT_TRUE(texts.empty()) << texts.front();
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_NE(texts[0].find(std::string("|system|") + c.ruleId + "|"), std::string::npos) << texts[0];
    }
  }
}

// --------------------------------------------------------- rule-set reload

TEST_F(AgentPipelineTest, RuleSetReloadReplacesOnlyOnACleanParse) {
  InProcessAgent agent(f_);
  agent.Start();
  auto rulesAre = [&](const CRulesSet& expected) {
    return WaitUntil([&] {
      std::lock_guard<std::mutex> lock(agent.Pipeline().AgentLock());
      return agent.Pipeline().RuleSetLocked() == expected;
    });
  };
  ASSERT_TRUE(rulesAre(AuditAllRules("R1")));

  // Rewritten within the same second, the new set still takes over.
  SetRules(AuditAllRules("R2"));
  ASSERT_TRUE(rulesAre(AuditAllRules("R2")));

  // A damaged file keeps the set in force and is parsed and logged once per
  // version of the file, not at every tick. Each version replaces the file
  // whole, as the console writes it: written in place, the agent may read the
  // emptied file between the truncation and the write, and an empty file is
  // an empty rule set.
  auto storeDamaged = [&](const std::string& bytes) {
    ASSERT_TRUE(platform::text::ReplaceFileContents(f_.File(kAgentRuleSetFileName), bytes).ok());
  };
  std::string damaged = SerializeRuleSet(AuditAllRules("R3"));
  damaged.resize(damaged.size() - 3);
  storeDamaged(damaged);
  auto failures = [&] {
    const std::string log = f_.Log();
    size_t n = 0;
    for (size_t pos = log.find("Rule set file could not be read"); pos != std::string::npos;
         pos = log.find("Rule set file could not be read", pos + 1))
      ++n;
    return n;
  };
  // (A version that replaces the file between the agent's look at its stamp
  // and its read is parsed under the old stamp: at most one more.)
  const auto tick = FastTimings().ruleReloadPeriod;
  ASSERT_TRUE(WaitUntil([&] { return failures() >= 1; }));
  std::this_thread::sleep_for(20 * tick);
  const size_t afterFirst = failures();
  EXPECT_LE(afterFirst, 2u);
  std::this_thread::sleep_for(20 * tick);
  EXPECT_EQ(failures(), afterFirst);
  EXPECT_TRUE(rulesAre(AuditAllRules("R2")));
  damaged.resize(damaged.size() - 1);  // another damaged version is logged again
  storeDamaged(damaged);
  ASSERT_TRUE(WaitUntil([&] { return failures() > afterFirst; }));
  std::this_thread::sleep_for(20 * tick);
  EXPECT_LE(failures(), afterFirst + 2);
  EXPECT_TRUE(rulesAre(AuditAllRules("R2")));

  SetRules(AuditAllRules("R4"));
  ASSERT_TRUE(rulesAre(AuditAllRules("R4")));
  const size_t failuresAfterRepair = failures();

  // A missing file keeps the set; a 0-byte file empties it.
  std::filesystem::remove(f_.File(kAgentRuleSetFileName));
  ASSERT_TRUE(rulesAre(AuditAllRules("R4")));
  WriteBytes(f_.File(kAgentRuleSetFileName), "");
  ASSERT_TRUE(rulesAre(CRulesSet()));
  EXPECT_EQ(failures(), failuresAfterRepair);
  agent.Stop();
}

// ------------------------------------------------------------ spool, flush

TEST_F(AgentPipelineTest, FlushWritesWhatIsPastTheHoldTime) {
  PointAt(1, 3600);  // an hour's hold time
  InProcessAgent agent(f_);
  agent.Start();
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\old.doc", SecondsAgo(7200)));
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\new.doc", SecondsAgo(0)));
  ASSERT_TRUE(WaitUntil([&] { return SpoolRecords() == 1; }));
  EXPECT_EQ(agent.QueuedEvents(), 1u);  // the young one waits
  EXPECT_NE(SpoolTexts(Spool())[0].find("old.doc"), std::string::npos);
  agent.Stop();
  const std::vector<std::string> texts = SpoolTexts(Spool());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find("new.doc"), std::string::npos);
}

// ----------------------------------------------------------------- upload

class AgentUploadTest : public AgentPipelineTest {
 protected:
  void SetUp() override { ASSERT_TRUE(receiver_.Start()); }
  AgentMessageReceiver receiver_;
};

TEST_F(AgentUploadTest, UploadCarriesTheFilerInTheHeaderAndEmptiesTheSpool) {
  PointAt(receiver_.Port());
  SetUpload(1);
  InProcessAgent agent(f_);
  agent.Start();
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\a.doc", SecondsAgo(60)));
  agent.Post(FileEvent(kDelete, "\\\\fas01\\vol0\\b.doc", SecondsAgo(59)));
  ASSERT_TRUE(WaitUntil([&] { return receiver_.AcknowledgedRecords().size() == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return !Exists(f_.File(kAgentEventSpoolFileName)); }));
  // The receiver counts the records before the agent reads the final
  // acknowledgement and deletes the side file.
  EXPECT_TRUE(WaitUntil([&] { return !Exists(agent.Frame().View().Spool().SidePath()); }));
  agent.Stop();

  const auto messages = receiver_.AcknowledgedMessages();
  ASSERT_GE(messages.size(), 1u);
  const auto& m = messages[0];
  EXPECT_EQ(m.kind, PayloadKind::kEventBatch);
  EXPECT_EQ(m.field1, "10.20.30.40");  // the filer's address in the host-name field
  EXPECT_EQ(m.field2, "fas01");        // and its name in the address field
  EXPECT_EQ(m.field3.rfind("N/A(", 0), 0u) << m.field3;
  EXPECT_NE(m.field3.find('~'), std::string::npos);
  const auto records = receiver_.AcknowledgedRecords();
  EXPECT_EQ(records[0].fields.at(2), "CRZ");
  EXPECT_EQ(records[0].fields.at(3), "\\\\fas01\\vol0\\a.doc");
  EXPECT_EQ(records[1].fields.at(2), "DEZ");
}

TEST_F(AgentUploadTest, NoUploadUnlessTheFlagSaysOne) {
  PointAt(receiver_.Port());
  SetUpload(2);
  InProcessAgent agent(f_);
  agent.Start();
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\a.doc", SecondsAgo(60)));
  ASSERT_TRUE(WaitUntil([&] { return SpoolRecords() == 1; }));
  SetUpload(1);
  ASSERT_TRUE(WaitUntil([&] { return receiver_.AcknowledgedRecords().size() == 1; }));
  agent.Stop();
  EXPECT_EQ(receiver_.Messages().size(), 1u);
}

TEST_F(AgentUploadTest, DeniedEmptiesTheRuleSetAndKeepsTheSpool) {
  receiver_.SetDefaultAction(ReceiverAction::kDeny);
  PointAt(receiver_.Port());
  SetUpload(1);
  InProcessAgent agent(f_);
  agent.Start();
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\a.doc", SecondsAgo(60)));
  ASSERT_TRUE(WaitUntil([&] { return !receiver_.Messages().empty(); }));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::file_size(f_.File(kAgentRuleSetFileName)) == 0; }));
  // The emptied file empties the rules at the next reload...
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(agent.Pipeline().AgentLock());
    return agent.Pipeline().RuleSetLocked().rules.empty();
  }));
  // ...so nothing more is kept.
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\b.doc", SecondsAgo(50)));
  agent.Stop();
  const std::vector<std::string> texts = Kept();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("a.doc"), std::string::npos);
  EXPECT_TRUE(receiver_.AcknowledgedMessages().empty());
}

TEST_F(AgentUploadTest, ReceiverDownKeepsTheSpoolAndSendsItWholeLater) {
  // First nobody listens on the server's port...
  uint16_t deadPort = 0;
  {
    AgentMessageReceiver gone;
    ASSERT_TRUE(gone.Start());
    deadPort = gone.Port();
  }
  PointAt(deadPort);
  SetUpload(1);
  InProcessAgent agent(f_);
  agent.Start();
  for (int i = 0; i < 3; ++i)
    agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\f" + std::to_string(i) + ".doc", SecondsAgo(60 - i)));
  // An upload run moves the spool aside before it sends; a failed one leaves
  // it there.
  ASSERT_TRUE(WaitUntil([&] { return Exists(agent.Frame().View().Spool().SidePath()) && Kept().size() == 3; }));

  // ...then a server takes the connection and answers nothing, again and again.
  receiver_.SetDefaultAction(ReceiverAction::kCloseWithoutReply);
  PointAt(receiver_.Port());
  ASSERT_TRUE(WaitUntil([&] { return receiver_.Messages().size() >= 2; }));
  // More events join the spool meanwhile.
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\f3.doc", SecondsAgo(30)));
  ASSERT_TRUE(WaitUntil([&] { return Kept().size() == 4; }));
  EXPECT_TRUE(receiver_.AcknowledgedRecords().empty());

  receiver_.SetDefaultAction(ReceiverAction::kAcknowledge);
  ASSERT_TRUE(WaitUntil([&] { return receiver_.AcknowledgedRecords().size() == 4; }));
  ASSERT_TRUE(WaitUntil([&] { return Kept().empty(); }));
  agent.Stop();
  std::multiset<std::string> paths;
  for (const auto& r : receiver_.AcknowledgedRecords()) paths.insert(r.fields.at(3));
  EXPECT_EQ(paths, (std::multiset<std::string>{"\\\\fas01\\vol0\\f0.doc", "\\\\fas01\\vol0\\f1.doc",
                                                "\\\\fas01\\vol0\\f2.doc", "\\\\fas01\\vol0\\f3.doc"}));
}

// The agent process dies (SIGKILL) between two exchanges of one upload run.
// The next agent sends what was not acknowledged, and nothing else again.
// (The agent runs in a child forked while this process has no other thread;
// the receiver starts after the fork.)
TEST_F(AgentPipelineTest, KillBetweenTwoExchangesSendsNothingTwiceButTheInterruptedPart) {
  SetUpload(1);
  // A spool left by an earlier run, large enough for three exchanges.
  constexpr int kRecords = 4500;
  {
    AgentEventSpoolFile spool(f_.folder());
    std::string bytes;
    for (int i = 0; i < kRecords; ++i) {
      ST_EVENT_NODE n;
      n.eventTime = EventDateTime{45000.5, EventDateTime::kValid};
      n.userName = kAlice;
      n.isFolder = 0;
      n.operation = kModify;
      n.result = EventResult::kAllowed;
      n.isShared = 1;
      n.path = "\\\\fas01\\vol0\\" + std::string(1000, 'p') + "\\" + std::to_string(i) + ".doc";
      n.processName = "system";
      n.ruleId = "R1";
      n.clientHost = "10.0.0.7";
      bytes += EncodeSpoolRecord(n);
    }
    ASSERT_GT(bytes.size(), 2 * kUploadPartMaxBytes);
    ASSERT_TRUE(spool.AppendRecords(bytes));
  }

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    CTovikZyrAgentApp app;
    app.InitInstance(f_.folder());
    FilerSettings settings;
    FilerTexts texts;
    ReadFilerSettings(f_.folder(), settings, texts);
    app.SetFilerSettings(settings, texts);
    CMainFrame frame(app, FastTimings());
    if (!frame.Create()) ::_exit(3);
    frame.Run();
    ::_exit(0);
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } reaper{child};

  // The second exchange arrives whole; the server holds its final "ACKNOW"
  // until the agent is dead.
  std::mutex m;
  std::condition_variable cv;
  int seen = 0;
  bool killed = false;
  AgentMessageReceiver receiver;
  receiver.SetOnMessage([&](const peers::receiver::ReceivedMessage& msg) {
    if (msg.kind != PayloadKind::kEventBatch) return;
    std::unique_lock<std::mutex> lock(m);
    if (++seen == 2) {
      cv.notify_all();
      cv.wait(lock, [&] { return killed; });
    }
  });
  ASSERT_TRUE(receiver.Start());
  PointAt(receiver.Port());
  {
    std::unique_lock<std::mutex> lock(m);
    const bool second = cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen >= 2; });
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    reaper.pid = 0;
    killed = true;
    cv.notify_all();
    ASSERT_TRUE(second);
    EXPECT_TRUE(WIFSIGNALED(status));
  }

  // The next agent.
  InProcessAgent agent(f_);
  agent.Start();
  ASSERT_TRUE(WaitUntil([&] { return Kept().empty(); }, std::chrono::seconds(60)));
  agent.Stop();
  receiver.Stop();

  // Every record arrived whole; only the second exchange's records may have
  // come twice.
  const auto messages = receiver.Messages();
  std::vector<const peers::receiver::ReceivedMessage*> complete;
  for (const auto& msg : messages)
    if (msg.complete && msg.kind == PayloadKind::kEventBatch) complete.push_back(&msg);
  ASSERT_GE(complete.size(), 3u);
  std::set<std::string> interrupted;
  for (const auto& r : complete[1]->batch.records) interrupted.insert(r.fields.at(3));
  std::map<std::string, int> times;
  for (const auto* msg : complete) {
    EXPECT_FALSE(msg->batch.cutShort);
    for (const auto& r : msg->batch.records) ++times[r.fields.at(3)];
  }
  ASSERT_EQ(times.size(), static_cast<size_t>(kRecords));
  for (const auto& [path, n] : times) {
    if (interrupted.count(path)) {
      EXPECT_LE(n, 2) << path.substr(path.size() - 12);
    } else {
      EXPECT_EQ(n, 1) << path.substr(path.size() - 12);
    }
  }
}

// The agent is killed after its duplicate check dropped a repeat of an event
// already in the spool, before any later flush: the next start must not
// bring the repeat back (nothing there knows its original any more).
TEST_F(AgentPipelineTest, ARepeatDroppedBeforeAKillStaysDropped) {
  const std::string path = "\\\\fas01\\vol0\\docs\\twice.doc";
  const FileTime when = SecondsAgo(1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    AgentTimings t = SlowFlush();
    // Past the limit at once: the event goes to the spool without waiting
    // out its hold time, and its entry stays for the duplicate check.
    t.heldEventBytesLimit = 1;
    InProcessAgent agent(f_, t);
    agent.Start();
    agent.PostScreened(FileEvent(kModify, path, when));
    if (!WaitUntil([&] { return SpoolRecords() == 1; })) ::_exit(3);
    CEventJournal& journal = agent.Frame().View().Journal();
    TmpEventNode repeat = FileEvent(kModify, path, when);
    repeat.journalSeq = journal.Record(repeat);
    journal.Finish(repeat.journalSeq, repeat);
    const uint64_t seq = repeat.journalSeq;
    agent.Post(std::move(repeat));
    if (!WaitUntil([&] { return journal.OldestUnsettled() > seq; })) ::_exit(4);
    ::kill(::getpid(), SIGKILL);
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child step " << WEXITSTATUS(status);

  InProcessAgent agent(f_, SlowFlush());
  agent.Start();
  agent.Stop();
  size_t found = 0;
  for (const std::string& text : SpoolTexts(Spool()))
    if (text.find(path) != std::string::npos) ++found;
  EXPECT_EQ(found, 1u) << Spool();
  EXPECT_NE(ReadBytes(AgentLogPath()).find("The agent did not end cleanly: 0 completed events"), std::string::npos);
}

// The agent died between an operation's completion and its second record:
// the operation comes back with the account name its look-up gives now, not
// the request's SID text.
TEST_F(AgentPipelineTest, AnOperationRecoveredBeforeItsLookupsIsNamed) {
  const std::string path = "\\\\fas01\\vol0\\docs\\unfinished.doc";
  {
    AgentEventSpoolFile spool(f_.folder());
    CEventJournal journal(f_.folder(), std::chrono::milliseconds(0));
    journal.Recover(spool.Path());
    // As the screen path records it before the completion.
    ASSERT_NE(journal.Record(FileEvent(kModify, path, SecondsAgo(1), kAliceSid)), 0u);
    ASSERT_NE(journal.Record(FileEvent(kModify, path + "x", SecondsAgo(1), "S-1-5-21-9-9-9-4242")), 0u);
  }  // never closed, as after a kill
  InProcessAgent agent(f_, SlowFlush());
  agent.accounts.Add(kAliceSid, {"CORP", "alice"}, "\\\\fas01");
  agent.Start();
  agent.Stop();
  const std::vector<std::string> texts = SpoolTexts(Spool());
  ASSERT_EQ(texts.size(), 2u) << Spool();
  EXPECT_NE(texts[0].find("|CORP\\alice|MDZ|" + path + "|"), std::string::npos) << texts[0];
  // An account nobody knows keeps its SID text, as the screen worker leaves it.
  EXPECT_NE(texts[1].find("|S-1-5-21-9-9-9-4242|MDZ|" + path + "x|"), std::string::npos) << texts[1];
}

// A look-up that throws at recovery (no memory for the name) costs the
// operation its name, not the agent: the SID stays, as the screen path
// leaves it, and the agent goes on. It runs in a child: an exception that
// escapes the worker ends the whole process.
TEST_F(AgentPipelineTest, ALookupThatThrowsAtRecoveryKeepsTheAgent) {
  const std::string path = "\\\\fas01\\vol0\\docs\\unfinished.doc";
  {
    AgentEventSpoolFile spool(f_.folder());
    CEventJournal journal(f_.folder(), std::chrono::milliseconds(0));
    journal.Recover(spool.Path());
    ASSERT_NE(journal.Record(FileEvent(kModify, path, SecondsAgo(1), FailingResolver::kThrowingSid)), 0u);
    ASSERT_NE(journal.Record(FileEvent(kModify, path + "x", SecondsAgo(1), kAliceSid)), 0u);
  }  // never closed, as after a kill
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    FailingResolver accounts;
    InProcessAgent agent(f_, SlowFlush());
    agent.accountResolver = &accounts;
    agent.Start();
    agent.PostScreened(FileEvent(kCreate, path + "y", SecondsAgo(0)));
    agent.Stop();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the agent ended on signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::vector<std::string> texts = SpoolTexts(Spool());
  ASSERT_EQ(texts.size(), 3u) << Spool();
  EXPECT_NE(texts[0].find(std::string("|") + FailingResolver::kThrowingSid + "|MDZ|" + path + "|"), std::string::npos)
      << texts[0];
  EXPECT_NE(texts[1].find("|CORP\\ann|MDZ|" + path + "x|"), std::string::npos) << texts[1];
  EXPECT_NE(texts[2].find("|CRZ|" + path + "y|"), std::string::npos) << texts[2];
  EXPECT_NE(ReadBytes(AgentLogPath()).find("no memory for the name"), std::string::npos) << ReadBytes(AgentLogPath());
}

// An operation that is never settled (here recorded and never handed over)
// keeps every later segment: the agent log says so once it has stayed
// longer than any event waits.
TEST_F(AgentPipelineTest, AJournalThatKeepsAnUnsettledOperationSaysSo) {
  AgentTimings t = FastTimings();
  t.copyDuplicateWindow = std::chrono::seconds(1);
  t.pendingReadMergeWindow = std::chrono::seconds(0);
  PointAt(1, /*holdSeconds=*/1);
  InProcessAgent agent(f_, t);
  agent.Start();
  CEventJournal& journal = agent.Frame().View().Journal();
  ASSERT_NE(journal.Record(FileEvent(kModify, "\\\\fas01\\vol0\\lost.doc", SecondsAgo(1))), 0u);
  const std::string line = "segments: its operation 1 has been neither spooled nor dropped for ";
  int i = 0;
  // Events go on meanwhile, each flush ends a segment and none can go.
  ASSERT_TRUE(WaitUntil([&] {
    agent.PostScreened(FileEvent(kCreate, "\\\\fas01\\vol0\\f" + std::to_string(i++) + ".doc", SecondsAgo(0)));
    return ReadBytes(AgentLogPath()).find(line) != std::string::npos;
  }));
  agent.Stop();
  const std::string log = ReadBytes(AgentLogPath());
  EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once";
  EXPECT_NE(log.find("Event journal keeps "), std::string::npos);
}

// ---------------------------------------------------------------- notices

TEST_F(AgentUploadTest, StartAndStopNoticesReachTheServer) {
  std::filesystem::remove(f_.File(kAgentUpdateMarkerFileName));
  PointAt(receiver_.Port());
  InProcessAgent agent(f_);
  agent.Start();
  ASSERT_TRUE(WaitUntil([&] { return receiver_.Messages().size() == 1; }));
  agent.Stop();
  const auto messages = receiver_.AcknowledgedMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].kind, PayloadKind::kStartNotice);
  EXPECT_EQ(messages[0].payload, std::string("STAT//AGNT") + std::string(40, '\0'));
  EXPECT_EQ(messages[1].kind, PayloadKind::kStopNotice);
  EXPECT_EQ(messages[1].payload, std::string("STOP//AGNT") + std::string(40, '\0'));
  for (const auto& m : messages) {
    EXPECT_EQ(m.field1, "10.20.30.40");
    EXPECT_EQ(m.field2, "fas01");
    EXPECT_EQ(m.field3, "N/A");
  }
  EXPECT_EQ(ReadBytes(f_.File(kAgentNoticeRecordFileName)),
            "127.0.0.1\n\n" + std::to_string(receiver_.Port()) + "\n1\n\n");
}

TEST_F(AgentUploadTest, UpdateMarkerSilencesTheNotices) {
  PointAt(receiver_.Port());
  InProcessAgent agent(f_);
  agent.Start();
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\a.doc", SecondsAgo(60)));
  ASSERT_TRUE(WaitUntil([&] { return SpoolRecords() == 1; }));
  agent.Stop();
  EXPECT_TRUE(receiver_.Messages().empty());
  EXPECT_FALSE(Exists(f_.File(kAgentNoticeRecordFileName)));
}

// ------------------------------------------------------------------- stop

TEST_F(AgentPipelineTest, StopBeforeTheStartStillKeepsWhatWasHandedOver) {
  AgentTimings t = FastTimings();
  t.startMessageDelay = std::chrono::hours(1);
  InProcessAgent agent(f_, t);
  agent.Start();
  agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\a.doc", SecondsAgo(1)));
  TmpEventNode read = FileEvent(kRead, "\\\\fas01\\vol0\\b.doc", SecondsAgo(1));
  agent.Post(read);
  EXPECT_FALSE(agent.Frame().View().IsStarted());
  EXPECT_EQ(agent.StopThroughPipe(), std::string("F\0I\0N\0I\0", 8));
  EXPECT_EQ(agent.ExitCode(), 0);
  const std::vector<std::string> texts = SpoolTexts(Spool());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("|CRZ|"), std::string::npos);
  EXPECT_NE(texts[1].find("|RDZ|"), std::string::npos);
}

TEST_F(AgentPipelineTest, StopWritesEverythingQueuedAfterTheWorkerFinished) {
  AgentTimings t = SlowFlush();
  InProcessAgent agent(f_, t);
  agent.Start();
  constexpr int kEvents = 300;
  for (int i = 0; i < kEvents; ++i)
    agent.Post(FileEvent(kCreate, "\\\\fas01\\vol0\\f" + std::to_string(i) + ".doc", SecondsAgo(0)));
  // Stopping right away: the worker may not have seen most of them yet.
  agent.Stop();
  EXPECT_EQ(SpoolRecords(), static_cast<size_t>(kEvents));
}

}  // namespace

namespace {

TEST(AgentFrameTest, FrameThatNeverRanEndsItsThreads) {
  AgentFolderFixture f;
  WriteBytes(f.File(kAgentUpdateMarkerFileName), "");
  CTovikZyrAgentApp app;
  app.InitInstance(f.folder());
  {
    CMainFrame frame(app, FastTimings());
    ASSERT_TRUE(frame.Create());
    EXPECT_TRUE(frame.PipeListening());
    // The start-up thread is by now waiting to send the start message.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The pipe went with the frame.
  EXPECT_FALSE(Exists(platform::paths::Join(platform::paths::RunFolder(), "filer1")));
}

}  // namespace
