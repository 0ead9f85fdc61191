#pragma once
// The agent view: the hub of the event pipeline. It lives on the frame's
// message loop, which delivers the AgentViewMessage messages and the view's
// one-shot timers:
//   104 rule-set reload (loop thread), every ruleReloadPeriod;
//   105 spool upload when the upload flag says 1 (a thread of its own);
//   106 pending-read reduction, then the spool writer (a thread of its own).
// Each timer is re-armed when its work ends. Events (1126) bypass the loop:
// PostEvent puts them straight onto the worker's queue from the caller's
// thread, and the one worker thread runs them through the pipeline.
//
// Stop, in this order: the stop notice; an end marker behind the events
// already handed over, and the worker finishing them (for workerStopWait at
// most); the flush and upload threads joined; the pending reads merged;
// every queued event written to the spool whatever its age; the rule set
// freed and the loop told to end. Nothing that was kept is lost. A worker
// that has not finished within workerStopWait (held by the filer, say) is
// given up: what it had not taken is lost, the rest is written as always,
// and the process ends with exit code 99 when the view is destroyed (a
// thread cannot be ended on its own, and it still uses the view).
//
// The flush writes the spool outside the agent lock, under the spool lock,
// which the upload takes to move the spool aside: the worker never waits for
// the disk. Past the held-events limit the worker asks for a flush at once,
// and the flush writes events before their hold time is up (logged once per
// episode).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/AgentTimings.h"
#include "agent/EventJournal.h"
#include "agent/EventPipeline.h"
#include "agent/EventSpoolFile.h"
#include "agent/EventWorkQueue.h"
#include "platform/msgloop/MessageLoop.h"

class CTovikZyrAgentApp;

class CTovikZyrAgentView {
 public:
  CTovikZyrAgentView(platform::msgloop::MessageLoop& loop, const CTovikZyrAgentApp& app, const AgentTimings& timings,
                     FilerSecurityServices services);
  // Ends whatever still runs when the view was never stopped; writes
  // nothing (only the stop sequence spools).
  ~CTovikZyrAgentView();
  CTovikZyrAgentView(const CTovikZyrAgentView&) = delete;
  CTovikZyrAgentView& operator=(const CTovikZyrAgentView&) = delete;

  // The loop's handler for AgentViewMessage (loop thread).
  int64_t OnMessage(const platform::msgloop::MessageLoop::Message& msg);

  // Message 1126 from any thread: queues the record for the worker and
  // returns at once. False once the stop has begun (the record is dropped).
  bool PostEvent(TmpEventNode node);

  bool IsStarted() const { return started_.load(); }
  bool IsStopped() const { return stopped_.load(); }
  // True when the stop gave the worker up.
  bool WorkerGivenUp() const { return workerGivenUp_.load(); }
  // What ends the process when the view of a given-up worker is destroyed
  // (std::_Exit(99) unless replaced; tests replace it).
  void SetForcedEnd(std::function<void()> forcedEnd) { forcedEnd_ = std::move(forcedEnd); }

  // Before the agent registers with the filer (and at the latest at the
  // start): what the crash journal holds that never reached the spool goes
  // back through the pipeline, ahead of any new event. Once.
  void RecoverJournal();
  CEventJournal& Journal() { return journal_; }

  CEventPipeline& Pipeline() { return pipeline_; }
  AgentEventSpoolFile& Spool() { return spool_; }
  const std::string& RuleSetPath() const { return ruleSetPath_; }

 private:
  void OnStart();
  void OnStop();
  void SendNotice(bool start);

  void ReloadRuleSet(bool rearm);
  void OnUploadTimer();
  void OnFlushTimer();
  void RunUpload();
  void RunFlush();

  // Merges the pending reads and writes the due events (all of them at the
  // stop; more than those past the memory limit). False when the spool
  // could not be written (the events stay queued).
  bool FlushQueue(bool atStop);
  void RequestEarlyFlush();
  // The parked reads the merge absorbed are settled in the journal.
  void SettleMergedReads(std::vector<uint64_t>& parkedSeqs, const CPackedEvents& merged);
  // After a flush's checkpoint: logs once when the journal's oldest
  // unsettled operation has stayed so far longer than any event waits.
  void WatchJournalBacklog();
  // After each flush: how many completed operations the journal could not
  // take are still held in memory alone, and once more when none is left.
  void LogMemoryOnly();

  void StartWorker();
  // A recovered operation's user still named by its SID text gets the name
  // its look-up gives now.
  void NameRecoveredUser(TmpEventNode& node);
  // Waits for the worker to end, at most `limit`; false when it did not.
  bool WaitForWorker(std::chrono::milliseconds limit);
  // Arms a view timer unless the stop has begun; any thread.
  void Rearm(uint32_t timerId, std::chrono::milliseconds delay);
  // Stops the timers and waits for the flush and upload threads.
  void EndPeriodicWork();

  platform::msgloop::MessageLoop& loop_;
  const CTovikZyrAgentApp& app_;
  AgentTimings timings_;
  std::string agentFolder_;
  std::string programFolder_;
  std::string ruleSetPath_;

  CEventJournal journal_;
  FilerSecurityServices services_;
  CEventPipeline pipeline_;
  AgentEventSpoolFile spool_;
  bool journalRecovered_ = false;        // loop thread, or before the loop runs
  std::vector<TmpEventNode> recovered_;  // the worker takes them first
  std::mutex spoolLock_;  // the spool file: the flush's writes, the upload's move
  CEventWorkQueue workQueue_;
  std::thread worker_;
  std::mutex workerMutex_;
  std::condition_variable workerEnded_;
  bool workerDone_ = false;
  std::atomic<bool> workerGivenUp_{false};
  std::function<void()> forcedEnd_;

  std::string ruleSetStamp_;  // loop thread only

  std::mutex timerMutex_;  // orders re-arming against the stop
  bool timersEnded_ = false;
  bool flushRunning_ = false;     // guarded by timerMutex_
  bool earlyFlushWanted_ = false;  // guarded by timerMutex_
  bool overLimitEpisode_ = false;  // the flush thread's (one at a time)
  // The flush thread's: the oldest unsettled journal number and since when.
  uint64_t backlogSeq_ = 0;
  std::chrono::steady_clock::time_point backlogSince_;
  bool backlogLogged_ = false;
  bool memoryOnlyLogged_ = false;  // the flush thread's
  std::thread flushThread_;   // loop thread starts and joins
  std::thread uploadThread_;  // loop thread starts and joins

  std::atomic<bool> started_{false};
  std::atomic<bool> stopped_{false};
};
