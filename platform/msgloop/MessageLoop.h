#pragma once
// One thread's message queue: what a hidden window gave the daemons. Other
// threads post messages (fire and forget) or send them (wait for the handler's
// answer); one-shot timers fire on the loop thread. Handlers therefore run one
// at a time on the loop thread and need no locking of their own.
//
// Order of work on the loop thread: sent messages first (a sender is blocked
// waiting), then timers that are due, then posted messages in the order they
// were posted.
//
// Ending: Quit() ends the loop once the handler that is running returns;
// PostQuit() ends it when the loop reaches the quit in the posted order. Either
// way, when Run() returns every message still queued is dropped (its payload
// released), every waiting SendMessage returns nullopt, every timer is
// cancelled, and later posts, sends and timers are refused. A loop runs once;
// a Quit() before Run() makes Run() return at once.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::msgloop {

class MessageLoop {
 public:
  struct Message {
    uint32_t id = 0;
    uint64_t wparam = 0;
    int64_t lparam = 0;
    std::shared_ptr<void> payload;  // released when handled or dropped
  };
  using Handler = std::function<int64_t(const Message&)>;
  using TimerCallback = std::function<void()>;

  // A timer set without a callback reaches the handler as this message with
  // wparam = timer id (the number of WM_TIMER).
  static constexpr uint32_t kTimerMessage = 0x0113;

  MessageLoop();
  // The loop must not be running on another thread, nor senders be waiting.
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // May be called at any time; the next message dispatched uses the new one.
  // Messages without a handler are consumed and answer 0.
  void SetHandler(Handler handler);

  // Runs on the calling thread until Quit()/PostQuit(); returns the exit code
  // given to them. Returns -1 at once if the loop already ran.
  int Run();

  // Any thread, never waits for the handler. False once the loop has ended.
  bool PostMessage(Message msg);

  // Waits until the handler has answered and returns its answer. On the loop
  // thread the handler runs inline. nullopt when the loop ended before the
  // message was handled. Called before Run() it waits for Run() to start.
  std::optional<int64_t> SendMessage(Message msg);

  // One-shot timer: fires once, on the loop thread, after `delay`. Setting an
  // id that is pending replaces it. False once the loop has ended.
  bool SetTimer(uint32_t timerId, std::chrono::milliseconds delay, TimerCallback callback = nullptr);
  // True when a pending timer was removed.
  bool KillTimer(uint32_t timerId);

  void Quit(int exitCode = 0);      // any thread, ends after the running handler
  bool PostQuit(int exitCode = 0);  // any thread, ends in the posted order

  bool IsLoopThread() const;  // true on the thread inside Run()
  bool HasEnded() const;

 private:
  enum class State { kIdle, kRunning, kEnded };
  struct SendRequest {
    Message msg;
    bool done = false;
    std::optional<int64_t> result;
  };
  struct Timer {
    std::chrono::steady_clock::time_point due;
    TimerCallback callback;
  };
  struct Posted {
    Message msg;
    bool quit = false;
    int exitCode = 0;
  };

  std::deque<Posted> EndLocked();  // returns the dropped posts

  int64_t Dispatch(const Message& msg);

  mutable std::mutex mu_;
  std::condition_variable wake_;       // loop thread waits for work
  std::condition_variable sendDone_;   // senders wait for their answer
  State state_ = State::kIdle;
  bool quitRequested_ = false;
  int exitCode_ = 0;
  std::thread::id loopThread_;
  std::shared_ptr<const Handler> handler_;
  std::deque<Posted> posted_;
  std::deque<SendRequest*> sent_;
  std::map<uint32_t, Timer> timers_;
};

}  // namespace platform::msgloop
