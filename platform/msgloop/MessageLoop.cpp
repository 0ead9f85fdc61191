/*
 * Runs the work of one thread: other threads queue sends, posts and timers under mu_ and signal
 * wake_, and Run takes them one at a time, unlocking around each handler or callback so that it
 * may call back into the loop. Waiting sends go before due timers, and due timers before posts.
 * Once ended, a loop never runs again and refuses new work, and sends still queued at that point
 * return without a result.
 */
#include "platform/msgloop/MessageLoop.h"

#include <utility>

namespace platform::msgloop {

MessageLoop::MessageLoop() = default;

MessageLoop::~MessageLoop() {
  // Declared before the lock, so it is destroyed after the unlock and payload destructors run
  // without the mutex.
  std::deque<Posted> dropped;
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ != State::kEnded) dropped = EndLocked();
}

void MessageLoop::SetHandler(Handler handler) {
  auto shared = std::make_shared<const Handler>(std::move(handler));
  std::lock_guard<std::mutex> lock(mu_);
  handler_ = std::move(shared);
}

int64_t MessageLoop::Dispatch(const Message& msg) {
  // The shared copy keeps the handler alive for this call even if SetHandler replaces it
  // meanwhile.
  std::shared_ptr<const Handler> handler;
  {
    std::lock_guard<std::mutex> lock(mu_);
    handler = handler_;
  }
  if (!handler || !*handler) return 0;
  return (*handler)(msg);
}

int MessageLoop::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  // A loop runs once: a second call, or one made from inside a handler, gets -1.
  if (state_ != State::kIdle) return -1;
  state_ = State::kRunning;
  loopThread_ = std::this_thread::get_id();
  sendDone_.notify_all();  // senders that came before Run() may be waiting

  // Ends the loop even when a handler throws, so that no sender waits forever.
  struct EndGuard {
    MessageLoop* loop;
    std::unique_lock<std::mutex>& lock;
    // A handler that throws leaves the mutex unlocked, while the ordinary exits arrive holding it;
    // EndLocked needs it held.
    ~EndGuard() {
      if (!lock.owns_lock()) lock.lock();
      std::deque<Posted> dropped = loop->EndLocked();
      lock.unlock();  // payloads are released outside the lock
    }
  } guard{this, lock};

  while (!quitRequested_) {
    if (!sent_.empty()) {
      // Points into the sender's stack, which stays valid because SendMessage cannot return before
      // done is set.
      SendRequest* req = sent_.front();
      sent_.pop_front();
      lock.unlock();
      int64_t result = Dispatch(req->msg);
      lock.lock();
      req->result = result;
      req->done = true;
      sendDone_.notify_all();
      continue;
    }

    auto now = std::chrono::steady_clock::now();
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (next == timers_.end() || it->second.due < next->second.due) next = it;
    }
    if (next != timers_.end() && next->second.due <= now) {
      uint32_t id = next->first;
      TimerCallback callback = std::move(next->second.callback);
      // Timers fire once. Erasing before the callback runs lets it set the same id again.
      timers_.erase(next);
      lock.unlock();
      if (callback) {
        callback();
      } else {
        Message msg;
        msg.id = kTimerMessage;
        msg.wparam = id;
        Dispatch(msg);
      }
      lock.lock();
      continue;
    }

    if (!posted_.empty()) {
      Posted item = std::move(posted_.front());
      posted_.pop_front();
      if (item.quit) {
        exitCode_ = item.exitCode;
        break;
      }
      lock.unlock();
      Dispatch(item.msg);
      item.msg.payload.reset();  // release outside the lock
      lock.lock();
      continue;
    }

    // The lock has been held since the scan, so next is still the earliest timer. Any wake-up,
    // even a spurious one, goes round and checks everything again.
    if (next != timers_.end()) {
      wake_.wait_until(lock, next->second.due);
    } else {
      wake_.wait(lock);
    }
  }
  return exitCode_;
}

std::deque<MessageLoop::Posted> MessageLoop::EndLocked() {
  state_ = State::kEnded;
  loopThread_ = std::thread::id();
  for (SendRequest* req : sent_) req->done = true;  // result stays nullopt
  sent_.clear();
  std::deque<Posted> dropped;
  dropped.swap(posted_);
  timers_.clear();
  sendDone_.notify_all();
  return dropped;
}

bool MessageLoop::PostMessage(Message msg) {
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ == State::kEnded) return false;
  posted_.push_back(Posted{std::move(msg), false, 0});
  wake_.notify_one();
  return true;
}

std::optional<int64_t> MessageLoop::SendMessage(Message msg) {
  std::unique_lock<std::mutex> lock(mu_);
  if (state_ == State::kEnded) return std::nullopt;
  // Waiting here on the loop's own thread would block the thread that has to answer, so the
  // handler is called directly.
  if (state_ == State::kRunning && loopThread_ == std::this_thread::get_id()) {
    lock.unlock();
    return Dispatch(msg);
  }
  SendRequest req;
  req.msg = std::move(msg);
  sent_.push_back(&req);
  wake_.notify_one();
  sendDone_.wait(lock, [&] { return req.done; });
  return req.result;
}

bool MessageLoop::SetTimer(uint32_t timerId, std::chrono::milliseconds delay, TimerCallback callback) {
  if (delay.count() < 0) delay = std::chrono::milliseconds(0);
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ == State::kEnded) return false;
  // Setting an id again replaces its timer. The signal makes a sleeping loop work out its deadline
  // afresh.
  timers_[timerId] = Timer{std::chrono::steady_clock::now() + delay, std::move(callback)};
  wake_.notify_one();
  return true;
}

bool MessageLoop::KillTimer(uint32_t timerId) {
  std::lock_guard<std::mutex> lock(mu_);
  return timers_.erase(timerId) > 0;
}

// Overtakes everything still queued, whereas PostQuit waits behind earlier posts. The first call
// wins: Quit(1) then Quit(2) ends with 1.
void MessageLoop::Quit(int exitCode) {
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ == State::kEnded || quitRequested_) return;
  quitRequested_ = true;
  exitCode_ = exitCode;
  wake_.notify_one();
}

bool MessageLoop::PostQuit(int exitCode) {
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ == State::kEnded) return false;
  posted_.push_back(Posted{Message{}, true, exitCode});
  wake_.notify_one();
  return true;
}

bool MessageLoop::IsLoopThread() const {
  std::lock_guard<std::mutex> lock(mu_);
  return state_ == State::kRunning && loopThread_ == std::this_thread::get_id();
}

bool MessageLoop::HasEnded() const {
  std::lock_guard<std::mutex> lock(mu_);
  return state_ == State::kEnded;
}

}  // namespace platform::msgloop
