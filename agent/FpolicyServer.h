#pragma once
// The agent's side of the FPolicy connection: runs the filer coordinator when
// a policy operation is pending, reads the filer settings, registers the
// agent with the filer, serves the callback interface (FpolicyCallbacks),
// probes the filer every few seconds and registers again after the third
// failed probe. It keeps the FPolicy log and reports the connection's state
// to the central server as filer status texts.
//
// FpolicyServerMain runs on the agent's FpolicyThread; a probe thread, the
// callback server's threads and the screen workers run beside it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "agent/EventRecords.h"
#include "agent/FilerSettings.h"
#include "agent/FpolicyConnection.h"
#include "agent/FpolicyTimings.h"
#include "agent/ScreenCompletions.h"
#include "platform/fpolicy/CallPool.h"
#include "platform/fpolicy/RpcServer.h"

class CEventJournal;
class CFilerServices;
class CFpolicyCallbacks;
class CScreenLookups;

inline constexpr const char* kFilerCoordinatorProgram = "FilerCoordinator";
inline constexpr const char* kTestAccessFileName = "TestAccess.txt";
// Key of "AuditAgentInfo.ini" with the TCP port of the filer's FPolicy
// endpoint (the filer's named pipe had a fixed name); missing or empty: the
// well-known port.
inline constexpr const char* kFpolicyPortKey = "{FPOLICYPORT} ";

// The values of "{POLICYOPERATION} " and "{RESUST} " from the first section
// of the settings file; false when it cannot be loaded.
bool ReadPolicyOperationState(const std::string& programFolder, std::string* operation, std::string* result);

// The filer's FPolicy port from the settings file.
uint16_t ReadFpolicyPort(const std::string& programFolder);

struct FpolicyServerContext {
  std::string programFolder;
  FpolicyTimings timings;
  CFilerServices* filer = nullptr;  // required
  // The filer settings and texts, for the rest of the agent.
  std::function<void(const FilerSettings&, const FilerTexts&)> publishSettings;
  // SendFilerStatus to the central server.
  std::function<void(const std::string&)> sendFilerStatus;
  // Message 1126 to the view; false when it did not take the node.
  std::function<bool(TmpEventNode)> handOver;
  // Where each screened operation is written before its completion; none:
  // nowhere.
  CEventJournal* journal = nullptr;
  // Address the callback endpoint listens on; empty: every address.
  std::string callbackBindAddress;
};

class CFpolicyServer {
 public:
  // Results of FpolicyServerMain.
  static constexpr int kGaveUp = -1;        // the settings make FPolicy impossible
  static constexpr int kFilerShutdown = 0;  // the filer's shutdown message: the agent ends
  static constexpr int kStopped = 1;        // RequestStop

  explicit CFpolicyServer(FpolicyServerContext context);
  ~CFpolicyServer();  // RequestStop, then waits for every thread
  CFpolicyServer(const CFpolicyServer&) = delete;
  CFpolicyServer& operator=(const CFpolicyServer&) = delete;

  // Returns kGaveUp, kFilerShutdown (after every screen worker has handed
  // its event over) or kStopped. An operation word outside the table ends
  // the process with exit code -4.
  int FpolicyServerMain();

  // Any thread: makes FpolicyServerMain return soon.
  void RequestStop();

  // 0 when registered; else an RPC status or Windows error code, or 1.
  int RegisterWithFiler(const std::string& filerUncName);
  bool ConnectFilerShare(const std::string& filerUncName, const std::string& userName, const std::string& password,
                         std::string* error);
  int NotifyFilerShutdown();

  // For tests: the callback endpoint's port, 0 before the first attempt.
  uint16_t CallbackPort() const { return rpc_.Port(); }
  const CFpolicyConnection* Connection() const { return connection_.get(); }

 private:
  int Finish(int code);
  void ProbeFilerThread();
  void OnFilerShutdown();
  // Waits unless stopped; false when a stop or the filer's shutdown came.
  bool Wait(std::chrono::milliseconds period);
  bool Ending() const;
  void SendStatus(const std::string& text);

  FpolicyServerContext context_;
  FilerSettings settings_;
  std::string filerHost_;
  uint16_t filerPort_ = 0;
  std::string callbackKey_;
  bool endpointRegistered_ = false;

  std::unique_ptr<CFpolicyConnection> connection_;
  std::unique_ptr<CScreenLookups> lookups_;
  std::unique_ptr<CFpolicyCallbacks> callbacks_;
  platform::fpolicy::RpcServer rpc_;
  platform::fpolicy::CallPool pool_;
  CScreenCompletions completions_;
  std::thread probeThread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool filerShutdown_ = false;
};
