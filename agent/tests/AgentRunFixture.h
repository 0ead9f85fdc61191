#pragma once
// Test support for the whole agent: an in-process agent (frame, view, worker
// and timers with shortened periods) on a private system root, the files the
// console puts beside it, and builders of events and spool records.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "agent/AgentTimings.h"
#include "agent/AgentViewMessage.h"
#include "agent/EventSpoolFile.h"
#include "agent/EventTime.h"
#include "agent/FilerSettings.h"
#include "agent/MainFrame.h"
#include "agent/RuleSetFile.h"
#include "agent/TovikZyrAgentApp.h"
#include "agent/tests/AgentTestFiles.h"
#include "platform/security/AccountResolver.h"
#include "platform/security/DaclReader.h"
#include "platform/security/ObjectProbe.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/text/Int32File.h"

namespace agent_testing {

using namespace std::chrono_literals;

// Short periods; the waits for peers stay generous.
inline AgentTimings FastTimings() {
  AgentTimings t;
  t.flushPeriod = 30ms;
  t.uploadPeriod = 40ms;
  t.ruleReloadPeriod = 30ms;
  t.startMessageDelay = 0ms;
  t.startNoticeDelay = 0ms;
  t.fpolicyStartDelay = 0ms;
  t.daclSettleDelay = 0ms;
  t.connectTimeout = 5000ms;
  t.sendTimeout = 10000ms;
  t.receiveTimeout = 10000ms;
  t.closeDelay = 0ms;
  return t;
}

// Polls until `condition` holds; false after `timeout`.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = 20000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// One entry that keeps every event of every user, with the file filters.
inline CRulesSet AuditAllRules(const std::string& ruleId) {
  CRulesSet set;
  CUserPolicy* p = set.AddRules()->AddUserPolicy();
  p->userName = "Any Live User";
  p->usersMode = 0;
  p->policyName = "Audit All";
  p->ruleId = ruleId;
  return set;
}

inline void WriteFilerInfo(const std::string& programFolder, const std::string& address, const std::string& name) {
  WriteBytes(platform::paths::Join(programFolder, kFilerAgentInfoFileName),
             "[FilerInfo]\n{SERVERNAME} =" + name + "\n{SERVERIP} =" + address +
                 "\n{SERVERDOMAIN} =CORP\n{RESUST} =1\n");
}

// A FILETIME `secondsAgo` before now, on a whole second.
inline FileTime SecondsAgo(long long secondsAgo) {
  return FileTimeFromUnix(static_cast<std::time_t>(std::time(nullptr) - secondsAgo));
}

// Field 1 of a spooled event at that FILETIME.
inline std::string SpoolTimeOf(FileTime ft) {
  const std::time_t t = static_cast<std::time_t>(ft / 10000000ULL - kFileTimeUnixEpochSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "'%Y-%m-%dT%H:%M:%S'", &tm);
  return buf;
}

// A record as the spool holds it: int32 unit count, then UTF-16LE.
inline std::string SpoolRecord(const std::string& text) {
  return CountedText(text);
}

inline TmpEventNode FileEvent(int32_t operation, const std::string& path, FileTime when,
                              const std::string& user = "CORP\\alice") {
  TmpEventNode n;
  n.operation = operation;
  n.processName = "system";
  n.isFile = 1;
  n.result = EventResult::kAllowed;
  n.path = path;
  n.userName = user;
  n.clientHost = "10.0.0.7";
  n.eventTime = when;
  return n;
}

// Names every account but one, whose look-up fails with an exception.
class FailingResolver : public platform::security::AccountResolver {
 public:
  static constexpr const char* kThrowingSid = "S-1-5-21-1-2-3-666";
  bool LookupSid(const std::string&, const platform::security::Sid& sid,
                 platform::security::Account* account) override {
    if (sid.ToString() == kThrowingSid) throw std::runtime_error("no memory for the name");
    *account = platform::security::Account{"CORP", "ann"};
    return true;
  }
};

// The filer agent for the folder "filer1", running in-process. Its program
// folder is its agent folder, as in a deployed agent.
class InProcessAgent {
 public:
  explicit InProcessAgent(const AgentFolderFixture& folder, AgentTimings timings = FastTimings())
      : folder_(folder), timings_(timings) {
    app_.InitInstance(folder.folder());
  }
  ~InProcessAgent() {
    if (frame_ && loop_.joinable()) Stop();
  }

  void Start() {
    // The frame's FPolicy thread reads the same file; with the start delay
    // shortened to nothing the start notice would otherwise race it.
    FilerSettings settings;
    FilerTexts texts;
    if (ReadFilerSettings(app_.ProgramFolder(), settings, texts)) app_.SetFilerSettings(settings, texts);
    FilerSecurityServices services{&objects, daclReader != nullptr ? daclReader : &dacls,
                                   accountResolver != nullptr ? accountResolver : &accounts};
    frame_ = std::make_unique<CMainFrame>(app_, timings_, services);
    ASSERT_TRUE(frame_->Create());
    loop_ = std::thread([this] { exitCode_ = frame_->Run(); });
  }

  // Stops through the stop message and waits until the agent has ended.
  void Stop() {
    frame_->SendToView(AgentViewMessage::kStop);
    Join();
  }
  // Stops as the service host does; returns the pipe's answer.
  std::string StopThroughPipe() {
    std::string reply;
    platform::Result r = platform::pipe::CallPipe(app_.AgentFolderName(), "", reply, 20000ms);
    EXPECT_TRUE(r) << r.error();
    Join();
    return reply;
  }
  void Join() {
    if (loop_.joinable()) loop_.join();
  }

  void Post(TmpEventNode node) {
    frame_->SendToView(AgentViewMessage::kEvent, 0, std::make_shared<TmpEventNode>(std::move(node)));
  }
  // As a screen request goes: into the crash journal before its completion
  // and again once finished, then handed over.
  void PostScreened(TmpEventNode node) {
    CEventJournal& journal = frame_->View().Journal();
    node.journalSeq = journal.Record(node);
    journal.Finish(node.journalSeq, node);
    Post(std::move(node));
  }

  // True once the worker has taken every event handed over and the pipeline
  // holds no event in `queued` + pending reads (under the agent lock).
  size_t QueuedEvents() {
    std::lock_guard<std::mutex> lock(Pipeline().AgentLock());
    return Pipeline().QueueLocked().size() + Pipeline().PendingReadsLocked().size();
  }

  CEventPipeline& Pipeline() { return frame_->View().Pipeline(); }
  CMainFrame& Frame() { return *frame_; }
  CTovikZyrAgentApp& App() { return app_; }
  int ExitCode() const { return exitCode_; }

  platform::security::TableObjectProbe objects;
  platform::security::TableDaclReader dacls;
  platform::security::TableAccountResolver accounts;
  // Another reader of the current DACLs in place of `dacls`, set before Start.
  platform::security::DaclReader* daclReader = nullptr;
  // Another resolver of account names in place of `accounts`, set before Start.
  platform::security::AccountResolver* accountResolver = nullptr;

 private:
  const AgentFolderFixture& folder_;
  AgentTimings timings_;
  CTovikZyrAgentApp app_;
  std::unique_ptr<CMainFrame> frame_;
  std::thread loop_;
  int exitCode_ = -1;
};

// The whole records of a spool or batch, as texts.
inline std::vector<std::string> SpoolTexts(const std::string& bytes) {
  std::vector<std::string> out;
  platform::text::ByteReader reader(bytes);
  while (auto text = reader.ReadCountedUtf16(reader.Remaining() / 2)) out.push_back(platform::text::Utf16ToUtf8(*text));
  return out;
}

}  // namespace agent_testing
