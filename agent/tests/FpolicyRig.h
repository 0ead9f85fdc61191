/*
 * StartAgent runs the server's main function on a thread of its own, and the callbacks given to it
 * store nodes, status texts and settings that the test thread reads back as copies, all under one
 * mutex. The end of a run shows in an atomic result, which leaves its running value once the main
 * function has returned. A test puts the settings text and, where it wants one, the filer process
 * in place before StartAgent, then polls the getters or calls Join. The text builder, the timings
 * and the substring counter keep no state.
 */
#pragma once
// Test support for the FPolicy side: a filer-peer process with a script, the
// settings file beside a program folder, and CFpolicyServer run in-process
// with short periods, collecting what it hands to the view and reports to
// the central server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/FilerServices.h"
#include "agent/FpolicyLog.h"
#include "agent/FpolicyServer.h"
#include "agent/tests/AgentRunFixture.h"
#include "peers/filer/testing/FilerPeerProcess.h"

namespace agent_testing {

// Settling and screening waits drop to zero and the two periods to 20 and 100 ms, while connecting
// and callback I/O keep 5 s. A field not set here keeps its default.
inline FpolicyTimings FastFpolicyTimings() {
  FpolicyTimings t;
  t.coordinatorSettle = std::chrono::milliseconds(0);
  t.registerRetryPeriod = std::chrono::milliseconds(20);
  t.probePeriod = std::chrono::milliseconds(100);
  t.shareCancelRetry = std::chrono::milliseconds(0);
  t.shareCancelSettle = std::chrono::milliseconds(0);
  t.screenDelay = std::chrono::milliseconds(0);
  t.connect = std::chrono::milliseconds(5000);
  t.call = std::chrono::milliseconds(400);
  t.callbackIo = std::chrono::milliseconds(5000);
  return t;
}

// The settings file: the filer FAS01 at 127.0.0.1 on the peer's port.
inline std::string FpolicyInfo(int port, const std::string& extra = "", const std::string& operations =
                                                                              "Create,rename,delete,setattr,write,read,open") {
  // `extra` goes in after the port's line as it stands, so each line in it needs its own newline.
  return "[FilerInfo]\n{SERVERNAME} =FAS01\n{SERVERIP} =127.0.0.1\n{SERVERDOMAIN} =CORP\n{USERNAME} =CORP\\svc\n"
         "{POLICYNAME} =pol\n{PIPENAME} =pol\n{OPERATIONS} =" +
         operations + "\n{VSRSION} =8.1\n{RESUST} =1\n{ASYNC} =TRUE\n{FPOLICYPORT} =" + std::to_string(port) + "\n" +
         extra;
}

// One rig serves one run: StartAgent does not reset result_, and a std::thread that is still
// joinable must not be assigned to.
class FpolicyRig {
 public:
  // The folder fixture has redirected only the agent log by now; the FPolicy log needs its own
  // call to land in the same folder.
  FpolicyRig() { SetFpolicyLogFolder(folder.folder()); }
  ~FpolicyRig() {
    // The thread runs inside server_ and the callbacks capture this rig, so the order is stop,
    // join, destroy. Both checks cover a test that never called StartAgent.
    if (server_) server_->RequestStop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }

  // Starts the filer with the script (empty: no script).
  void StartFiler(const std::string& script) {
    const std::string scriptPath = folder.File("filer-script.txt");
    if (!script.empty()) WriteBytes(scriptPath, script);
    filer = std::make_unique<filerpeer::testing::FilerPeerProcess>(filerpeer::testing::FilerPeerProcess::Options{
        script.empty() ? "" : scriptPath, folder.File("filer-journal.txt"), "FAS01", 0, 0});
    // A failed ASSERT leaves only StartFiler; the calling test runs on unless it checks for the
    // failure itself.
    ASSERT_TRUE(filer->running()) << filer->error();
  }

  void WriteInfo(const std::string& text) { WriteBytes(folder.File(kFilerAgentInfoFileName), text); }

  void StartAgent(FpolicyTimings timings = FastFpolicyTimings()) {
    FpolicyServerContext context;
    context.programFolder = folder.folder();
    context.timings = timings;
    context.filer = &services;
    context.publishSettings = [this](const FilerSettings& s, const FilerTexts&) {
      std::lock_guard<std::mutex> lock(mutex_);
      published_ = s;
    };
    context.sendFilerStatus = [this](const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      statuses_.push_back(text);
    };
    // Returning true tells the server that the node was taken; no node is turned away here.
    context.handOver = [this](TmpEventNode node) {
      std::lock_guard<std::mutex> lock(mutex_);
      nodes_.push_back(std::move(node));
      return true;
    };
    server_ = std::make_unique<CFpolicyServer>(std::move(context));
    // server_ is set before the thread starts, because the lambda reads it there.
    thread_ = std::thread([this] { result_ = server_->FpolicyServerMain(); });
  }

  // Waits for FpolicyServerMain's return (or stops it after the time-out).
  int Join(std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) {
    const bool ended = WaitUntil([&] { return result_ != kRunning; }, timeout);
    // The time-out bounds only the wait for an end of its own accord. After the stop request the
    // join waits without limit, and the result read after it is final.
    if (!ended) server_->RequestStop();
    thread_.join();
    return result_;
  }
  bool Ended() const { return result_ != kRunning; }
  void Stop() { server_->RequestStop(); }
  CFpolicyServer& Server() { return *server_; }

  // A copy, so that a test can walk it while the server goes on adding nodes.
  std::vector<TmpEventNode> Nodes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return nodes_;
  }
  std::vector<std::string> Statuses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
  }
  size_t CountStatus(const std::string& text) {
    size_t n = 0;
    for (const auto& s : Statuses()) n += s == text ? 1 : 0;
    return n;
  }
  std::string FpolicyLog() { return ReadBytes(folder.File(kFpolicyLogFileName)); }
  std::string AgentLog() { return folder.Log(); }

  AgentFolderFixture folder;
  CFilerServices services;
  std::unique_ptr<filerpeer::testing::FilerPeerProcess> filer;

 private:
  // Stands for "not returned yet", so it must stay a value that FpolicyServerMain does not return.
  static constexpr int kRunning = 1000;
  std::unique_ptr<CFpolicyServer> server_;
  std::thread thread_;
  std::atomic<int> result_{kRunning};
  std::mutex mutex_;
  std::vector<TmpEventNode> nodes_;
  std::vector<std::string> statuses_;
  FilerSettings published_;
};

// Occurrences of `part` in `text`.
inline size_t Occurrences(const std::string& text, const std::string& part) {
  // Matches do not overlap: "aa" occurs twice in "aaaa". `part` must not be empty, as the search
  // moves on by its length.
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace agent_testing
