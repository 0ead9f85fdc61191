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
// already handed over, and the worker finishing them; the flush and upload
// threads joined; the pending reads reduced; every queued event written to
// the spool whatever its age; the rule set freed and the loop told to end.
// Nothing that was kept is lost.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "agent/AgentTimings.h"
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

  void StartWorker();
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

  CEventPipeline pipeline_;
  AgentEventSpoolFile spool_;
  CEventWorkQueue workQueue_;
  std::thread worker_;

  std::string ruleSetStamp_;  // loop thread only

  std::mutex timerMutex_;  // orders re-arming against the stop
  bool timersEnded_ = false;
  std::thread flushThread_;   // loop thread starts and joins
  std::thread uploadThread_;  // loop thread starts and joins

  std::atomic<bool> started_{false};
  std::atomic<bool> stopped_{false};
};
