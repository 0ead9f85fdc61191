/*
 * Runs one refresh at a time: Start sets running_, and only the call queued at the thread's end
 * clears it, so IsRunning stays true until the owner's event loop has handled that call.
 */
#include "settingsconsole/shell/AgentRefreshWorker.h"

#include <QMetaObject>

#include "remoteadmin/ConsoleHooks.h"

namespace {

// The refresh asks the frame for nothing.
class SilentFrame : public console::IAgentActionsFrame {
 public:
  void ShowMessage(const std::string&, const std::string&, console::MessageIcon) override {}
  void RunAgentWizard(const console::AgentWizardRequest&) override {}
};

}  // namespace

CAgentRefreshWorker::CAgentRefreshWorker(CSettingDBManagement& store, console::AgentProber prober, QObject* parent)
    : QObject(parent), store_(store), prober_(std::move(prober)) {}

CAgentRefreshWorker::~CAgentRefreshWorker() {
  stop_.store(true);
  JoinRefusingQuestions(thread_);
}

bool CAgentRefreshWorker::Start() {
  if (running_.load()) return false;
  // running_ can already read false while the last thread is still leaving its function, so that
  // thread is dealt with before thread_ takes a new one.
  JoinRefusingQuestions(thread_);
  stop_.store(false);
  running_.store(true);
  thread_ = std::jthread([this] {
    SilentFrame frame;
    console::CAgentActions actions(store_, frame, prober_);
    const bool ok = actions.RefreshAgentStates(stop_, [this](const std::string& host) {
      const QString name = QString::fromStdString(host);
      QMetaObject::invokeMethod(this, [this, name] { emit serverProbed(name); }, Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(
        this,
        [this, ok] {
          // Cleared before the signal goes out, so a slot connected directly to finished may call
          // Start again.
          running_.store(false);
          emit finished(ok);
        },
        Qt::QueuedConnection);
  });
  return true;
}
