#include "agent/MainFrame.h"

#include <string_view>

#include "agent/AgentLog.h"
#include "agent/AgentViewMessage.h"
#include "agent/AgentNotices.h"
#include "agent/FilerSettings.h"
#include "agent/FpolicyServer.h"
#include "agent/TovikZyrAgentApp.h"

CMainFrame::CMainFrame(CTovikZyrAgentApp& app, const AgentTimings& timings, FilerSecurityServices services,
                       CFilerServices* filer)
    : app_(app), timings_(timings), services_(services), filer_(filer) {}

CMainFrame::~CMainFrame() {
  // A loop that never ran still has to release a thread waiting to send to
  // it: a loop told to quit runs no handler and ends at once.
  if (!loop_.HasEnded()) {
    loop_.Quit();
    loop_.Run();
  }
  EndThreads();
  view_.reset();
}

platform::Result CMainFrame::Create() {
  if (view_) return platform::Result::Fail("The frame is already created");
  view_ = std::make_unique<CTovikZyrAgentView>(loop_, app_, timings_, services_);
  loop_.SetHandler([this](const platform::msgloop::MessageLoop::Message& msg) { return view_->OnMessage(msg); });
  if (filer_ != nullptr) {
    FpolicyServerContext context;
    context.programFolder = app_.ProgramFolder();
    context.timings = timings_.fpolicy;
    context.filer = filer_;
    context.publishSettings = [this](const FilerSettings& s, const FilerTexts& t) { app_.SetFilerSettings(s, t); };
    context.sendFilerStatus = [this](const std::string& text) {
      SendFilerStatus(app_.ExchangeContext(timings_), text);
    };
    context.handOver = [this](TmpEventNode node) { return view_->PostEvent(std::move(node)); };
    context.journal = &view_->Journal();
    fpolicy_ = std::make_unique<CFpolicyServer>(std::move(context));
  }

  // The stop pipe exists before anything can be started, so that the
  // service host can always stop the agent. A pipe that cannot be created
  // leaves the agent running, to be ended from outside.
  platform::Result listening = pipe_.Listen(app_.AgentFolderName());
  if (listening) {
    std::lock_guard<std::mutex> lock(mutex_);
    pipeListening_ = true;
  } else {
    WriteAgentLog("Stop pipe cannot be created: " + listening.error());
  }

  // What the last run completed to the filer and never spooled is back in
  // the pipeline before the agent registers again.
  view_->RecoverJournal();
  startupThread_ = std::thread([this] { StartupThread(); });
  if (listening) controlPipeThread_ = std::thread([this] { ControlPipeThread(); });
  return platform::Result::Ok();
}

int CMainFrame::Run() {
  const int code = loop_.Run();
  EndThreads();
  return code;
}

std::optional<int64_t> CMainFrame::SendToView(uint32_t message, int64_t lparam, std::shared_ptr<void> payload) {
  if (!view_) return std::nullopt;
  if (message == AgentViewMessage::kEvent) {
    // The screen threads never wait for the loop thread.
    auto* node = static_cast<TmpEventNode*>(payload.get());
    if (node == nullptr) return 0;
    return view_->PostEvent(std::move(*node)) ? 1 : 0;
  }
  platform::msgloop::MessageLoop::Message msg;
  msg.id = message;
  msg.lparam = lparam;
  msg.payload = std::move(payload);
  return loop_.SendMessage(std::move(msg));
}

bool CMainFrame::PipeListening() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pipeListening_;
}

bool CMainFrame::WaitUnlessEnding(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !endingChanged_.wait_for(lock, delay, [&] { return ending_; });
}

void CMainFrame::StartupThread() {
  fpolicyThread_ = std::thread([this] { FpolicyThread(); });
  if (!WaitUnlessEnding(timings_.startMessageDelay)) return;
  SendToView(AgentViewMessage::kStart);
}

void CMainFrame::FpolicyThread() {
  if (!WaitUnlessEnding(timings_.fpolicyStartDelay)) return;
  if (fpolicy_) {
    // Returns when the settings make FPolicy impossible or the filer shut
    // down (every screened event handed over by then), or at the frame's end.
    if (fpolicy_->FpolicyServerMain() == CFpolicyServer::kStopped) return;
    SendToView(AgentViewMessage::kStop);
    return;
  }
  FilerSettings settings;
  FilerTexts texts;
  std::string error;
  if (ReadFilerSettings(app_.ProgramFolder(), settings, texts, &error)) {
    app_.SetFilerSettings(settings, texts);
  } else {
    WriteAgentLog("fileReader Failed : Input File Not Read Successfully (" + error + ")");
  }
  // The FPolicy server has nothing to serve yet: it waits for the stop.
  std::unique_lock<std::mutex> lock(mutex_);
  endingChanged_.wait(lock, [&] { return ending_; });
}

void CMainFrame::ControlPipeThread() {
  for (;;) {
    std::optional<platform::pipe::PipeConnection> client = pipe_.Accept(platform::pipe::kWaitForever);
    if (!client) {
      if (pipe_.Stopped()) return;
      // A failed wait gives way to the next one.
      WaitUnlessEnding(std::chrono::milliseconds(50));
      continue;
    }
    // Only root or the agent's own account may stop it (the socket's mode
    // keeps everyone else out already).
    if (!client->PeerIsRootOrSelf()) continue;
    // The client sends nothing: its connection is the request. The answer
    // follows the view's handling of the stop.
    SendToView(AgentViewMessage::kStop);
    client->WriteMessage(std::string_view(kStopPipeReply, sizeof kStopPipeReply), timings_.stopPipeReplyTimeout);
  }
}

void CMainFrame::EndThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  endingChanged_.notify_all();
  pipe_.Stop();
  if (fpolicy_) fpolicy_->RequestStop();
  if (startupThread_.joinable()) startupThread_.join();
  if (fpolicyThread_.joinable()) fpolicyThread_.join();
  fpolicy_.reset();
  if (controlPipeThread_.joinable()) controlPipeThread_.join();
  pipe_.Close();
  std::lock_guard<std::mutex> lock(mutex_);
  pipeListening_ = false;
}
