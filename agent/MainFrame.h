#pragma once
// The agent's hidden main frame: the message loop the view lives on and the
// threads that reach the view through it.
//   StartupThread   starts FpolicyThread, waits startMessageDelay, then sends
//                   the start message (1125);
//   FpolicyThread   reads the filer settings, then serves until the stop;
//   ControlPipeThread serves the stop pipe named after the agent folder: a
//                   client's connection alone is a stop request; after the
//                   view has handled the stop (1128) the client gets the 8
//                   bytes "F\0I\0N\0I\0".
// The loop ends when the view, having stopped, posts its end.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "agent/AgentTimings.h"
#include "agent/EventPipeline.h"
#include "agent/TovikZyrAgentView.h"
#include "platform/base/Result.h"
#include "platform/msgloop/MessageLoop.h"
#include "platform/pipe/PipeServer.h"

class CFilerServices;
class CFpolicyServer;
class CTovikZyrAgentApp;

// The stop pipe's answer: the first four UTF-16 units of "FINISHED".
inline constexpr char kStopPipeReply[8] = {'F', 0, 'I', 0, 'N', 0, 'I', 0};

class CMainFrame {
 public:
  // With `filer`, FpolicyThread serves the filer through it (and `services`
  // should be the filer's); without, it only reads the filer settings.
  CMainFrame(CTovikZyrAgentApp& app, const AgentTimings& timings, FilerSecurityServices services = {},
             CFilerServices* filer = nullptr);
  // Ends and joins the frame's threads (Run() must have returned or never
  // have been called).
  ~CMainFrame();
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // Creates the view and starts StartupThread and ControlPipeThread.
  platform::Result Create();

  // Runs the message loop on the calling thread until the view has stopped;
  // then ends the frame's threads. Returns the loop's exit code.
  int Run();

  // Any thread: a message to the view, waiting for its handling. The event
  // message (payload: TmpEventNode) is queued for the worker at once,
  // without the loop. nullopt when the loop has ended.
  std::optional<int64_t> SendToView(uint32_t message, int64_t lparam = 0, std::shared_ptr<void> payload = nullptr);

  CTovikZyrAgentView& View() { return *view_; }
  platform::msgloop::MessageLoop& Loop() { return loop_; }
  // True while the stop pipe is served.
  bool PipeListening() const;

 private:
  void StartupThread();
  void FpolicyThread();
  void ControlPipeThread();
  // Waits up to `delay`; false when the frame is ending.
  bool WaitUnlessEnding(std::chrono::milliseconds delay);
  void EndThreads();

  CTovikZyrAgentApp& app_;
  AgentTimings timings_;
  FilerSecurityServices services_;
  CFilerServices* filer_;
  std::unique_ptr<CFpolicyServer> fpolicy_;
  platform::msgloop::MessageLoop loop_;
  std::unique_ptr<CTovikZyrAgentView> view_;

  platform::pipe::PipeServer pipe_;
  mutable std::mutex mutex_;
  std::condition_variable endingChanged_;
  bool ending_ = false;
  bool pipeListening_ = false;

  std::thread startupThread_;
  std::thread fpolicyThread_;
  std::thread controlPipeThread_;
};
