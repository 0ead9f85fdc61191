/*
 * Drives MessageLoop from outside through real threads and checks order, thread identity, answers
 * and shutdown. Handlers and callbacks record into plain locals on the loop thread, and the test
 * thread reads them after a join, an answered send or a promise has made those writes visible.
 * Where a test needs the loop to be busy, one promise reports that the handler was entered and
 * another holds it there until the test has set the scene. Some tests call Run() on the test
 * thread itself, with the work and the quit arranged beforehand so that it returns.
 */
#include "platform/msgloop/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using platform::msgloop::MessageLoop;
using namespace std::chrono_literals;

namespace {

// The payload stays empty; a test that needs one sets it on the returned message.
MessageLoop::Message Msg(uint32_t id, uint64_t w = 0, int64_t l = 0) {
  MessageLoop::Message m;
  m.id = id;
  m.wparam = w;
  m.lparam = l;
  return m;
}

// Runs a loop on a thread of its own for the length of a test.
class LoopThread {
 public:
  explicit LoopThread(MessageLoop& loop) : loop_(loop), thread_([this] { exitCode_ = loop_.Run(); }) {}
  // Quits as well as joins, so a failed ASSERT that leaves the test early still stops the thread.
  // Declare the LoopThread after its loop: it is then destroyed first, and the loop is no longer
  // running when its own destructor starts.
  ~LoopThread() { Join(); }
  // Quits the loop (unless told to wait for a quit already posted) and joins.
  int Join(bool quit = true) {
    // A second Join() skips both steps and returns the same exit code, so the destructor may
    // follow an explicit Join().
    if (thread_.joinable()) {
      if (quit) loop_.Quit();
      thread_.join();
    }
    return exitCode_;
  }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  MessageLoop& loop_;
  int exitCode_ = 0;
  // Declared last because members are initialised in this order: the thread uses loop_ at once and
  // writes exitCode_ when Run() returns, so both must be set up before it starts.
  std::thread thread_;
};

TEST(MessageLoop, PostedMessagesAreHandledInOrderOnTheLoopThread) {
  MessageLoop loop;
  std::vector<uint64_t> seen;
  std::vector<std::thread::id> threads;
  loop.SetHandler([&](const MessageLoop::Message& m) {
    seen.push_back(m.wparam);
    threads.push_back(std::this_thread::get_id());
    return 0;
  });
  // Posted before Run(): they wait in the queue.
  for (uint64_t i = 0; i < 500; ++i) ASSERT_TRUE(loop.PostMessage(Msg(1, i)));
  // Queued behind the 500 posts, so Run() handles them all before it returns 7.
  ASSERT_TRUE(loop.PostQuit(7));
  std::thread::id loopId;
  int code = -99;
  std::thread t([&] {
    loopId = std::this_thread::get_id();
    code = loop.Run();
  });
  t.join();
  EXPECT_EQ(code, 7);
  ASSERT_EQ(seen.size(), 500u);
  for (uint64_t i = 0; i < 500; ++i) EXPECT_EQ(seen[i], i);
  for (auto id : threads) EXPECT_EQ(id, loopId);
  EXPECT_TRUE(loop.HasEnded());
  EXPECT_FALSE(loop.PostMessage(Msg(1)));
  EXPECT_FALSE(loop.SendMessage(Msg(1)).has_value());
  EXPECT_EQ(loop.Run(), -1);  // a loop runs once
}

TEST(MessageLoop, PostsFromSeveralThreadsKeepEachThreadsOrder) {
  MessageLoop loop;
  // One vector for each sender, indexed by wparam. Only the loop thread appends, and the test
  // reads after the join, so no lock is needed.
  std::vector<std::vector<int64_t>> perSender(4);
  loop.SetHandler([&](const MessageLoop::Message& m) {
    perSender[m.wparam].push_back(m.lparam);
    return 0;
  });
  LoopThread lt(loop);
  std::vector<std::thread> senders;
  for (uint64_t s = 0; s < 4; ++s) {
    senders.emplace_back([&, s] {
      for (int64_t i = 0; i < 1000; ++i) loop.PostMessage(Msg(1, s, i));
    });
  }
  for (auto& t : senders) t.join();
  loop.PostQuit();  // behind every post, so all of them are handled
  // With the default argument Join() would call Quit(), which may overtake posts still in the
  // queue and leave sequences shorter than 1000.
  lt.Join(false);
  for (auto& seq : perSender) {
    ASSERT_EQ(seq.size(), 1000u);
    for (int64_t i = 0; i < 1000; ++i) EXPECT_EQ(seq[i], i);
  }
}

TEST(MessageLoop, SendFromAnotherThreadReturnsTheHandlersAnswer) {
  MessageLoop loop;
  std::thread::id handledOn;
  loop.SetHandler([&](const MessageLoop::Message& m) {
    handledOn = std::this_thread::get_id();
    return static_cast<int64_t>(m.wparam) * 2 + m.lparam;
  });
  LoopThread lt(loop);
  auto r = loop.SendMessage(Msg(5, 20, 1));
  ASSERT_TRUE(r.has_value());
  // 20 * 2 + 1 = 41, so both wparam and lparam reached the handler and the full answer came back.
  EXPECT_EQ(*r, 41);
  EXPECT_EQ(handledOn, lt.id());
  EXPECT_FALSE(loop.IsLoopThread());
}

TEST(MessageLoop, SendBeforeRunWaitsForTheLoop) {
  MessageLoop loop;
  loop.SetHandler([](const MessageLoop::Message&) { return 99; });
  // The launch policy matters: a deferred task would not start until get(), and wait_for() would
  // report deferred instead of timeout.
  auto answer = std::async(std::launch::async, [&] { return loop.SendMessage(Msg(1)); });
  EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);
  LoopThread lt(loop);
  auto r = answer.get();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 99);
}

TEST(MessageLoop, SendOnTheLoopThreadRunsInline) {
  MessageLoop loop;
  std::vector<int> order;
  std::optional<int64_t> inner;
  bool wasLoopThread = false;
  loop.SetHandler([&](const MessageLoop::Message& m) -> int64_t {
    if (m.id == 1) {
      wasLoopThread = loop.IsLoopThread();
      order.push_back(1);
      // The handler is re-entered here: the outer call has pushed 1, the nested call pushes 2 and
      // answers 123, then the outer call pushes 3.
      inner = loop.SendMessage(Msg(2));  // would deadlock if queued
      order.push_back(3);
      loop.Quit();
    } else {
      order.push_back(2);
      return 123;
    }
    return 0;
  });
  loop.PostMessage(Msg(1));
  loop.Run();
  EXPECT_TRUE(wasLoopThread);
  ASSERT_TRUE(inner.has_value());
  EXPECT_EQ(*inner, 123);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MessageLoop, QuitWhileSendersWaitReleasesThemWithoutAnswer) {
  MessageLoop loop;
  std::promise<void> entered;
  std::promise<void> release;
  auto releaseFuture = release.get_future().share();
  std::atomic<int> handledAfterQuit{0};
  std::shared_ptr<int> payloadWatch = std::make_shared<int>(1);
  loop.SetHandler([&](const MessageLoop::Message& m) -> int64_t {
    if (m.id == 1) {
      entered.set_value();
      releaseFuture.wait();
      return 11;
    }
    ++handledAfterQuit;
    return 22;
  });
  LoopThread lt(loop);
  // The first sender is being handled when Quit comes; the others are queued.
  auto first = std::async(std::launch::async, [&] { return loop.SendMessage(Msg(1)); });
  // From here the loop thread is held inside the handler for message 1, so whatever is sent or
  // posted next cannot be dispatched before release.
  entered.get_future().wait();
  std::vector<std::future<std::optional<int64_t>>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::async(std::launch::async, [&] { return loop.SendMessage(Msg(2)); }));
  }
  MessageLoop::Message withPayload = Msg(3);
  withPayload.payload = payloadWatch;
  loop.PostMessage(withPayload);
  // Gives up this copy's reference, leaving payloadWatch and the queued message as owners. A count
  // of 1 at the end therefore means that the queue let go of its share.
  withPayload.payload.reset();
  // Gives the three senders time to queue. One that comes later still gets nullopt, so the result
  // does not hang on the timing.
  std::this_thread::sleep_for(20ms);
  // Must come before the release; otherwise the loop could go on to the queued messages and
  // handledAfterQuit would not stay 0.
  loop.Quit(4);
  release.set_value();
  auto r = first.get();
  ASSERT_TRUE(r.has_value());  // it was handled, so it has its answer
  EXPECT_EQ(*r, 11);
  for (auto& w : waiting) EXPECT_FALSE(w.get().has_value());
  // Join() calls Quit() again with code 0, yet the code of the first Quit, 4, is expected to
  // stand. The join also has to precede the payload check, since Run() has then returned and
  // dropped its queue.
  EXPECT_EQ(lt.Join(), 4);
  EXPECT_EQ(handledAfterQuit.load(), 0);
  EXPECT_EQ(payloadWatch.use_count(), 1);  // the dropped post released its payload
  // After the end nothing blocks.
  EXPECT_FALSE(loop.SendMessage(Msg(2)).has_value());
  EXPECT_FALSE(loop.SetTimer(1, 0ms));
}

TEST(MessageLoop, QuitBeforeRunEndsAtOnce) {
  MessageLoop loop;
  int handled = 0;
  loop.SetHandler([&](const MessageLoop::Message&) { return ++handled; });
  loop.PostMessage(Msg(1));
  // Quit() does not take a place in the queue, so the message posted before it is dropped, unlike
  // with PostQuit().
  loop.Quit(3);
  EXPECT_EQ(loop.Run(), 3);
  EXPECT_EQ(handled, 0);
}

TEST(MessageLoop, PostQuitDropsWhatWasPostedAfterIt) {
  MessageLoop loop;
  std::vector<uint32_t> seen;
  loop.SetHandler([&](const MessageLoop::Message& m) {
    seen.push_back(m.id);
    return 0;
  });
  loop.PostMessage(Msg(1));
  loop.PostQuit();
  loop.PostMessage(Msg(2));
  loop.Run();
  EXPECT_EQ(seen, (std::vector<uint32_t>{1}));
}

TEST(MessageLoop, TimersFireOnceOnTheLoopThread) {
  MessageLoop loop;
  std::vector<uint64_t> timerMessages;
  std::thread::id handlerThread;
  loop.SetHandler([&](const MessageLoop::Message& m) -> int64_t {
    if (m.id == MessageLoop::kTimerMessage) {
      timerMessages.push_back(m.wparam);
      handlerThread = std::this_thread::get_id();
    }
    return 0;
  });
  int callbackCount = 0;
  std::thread::id callbackThread;
  std::thread::id loopId;
  std::promise<void> fired;
  std::thread t([&] {
    loopId = std::this_thread::get_id();
    loop.Run();
  });
  // The new thread may not have entered Run() yet; timers are accepted before that too.
  ASSERT_TRUE(loop.SetTimer(7, 5ms));  // delivered as a message
  ASSERT_TRUE(loop.SetTimer(8, 10ms, [&] {
    ++callbackCount;
    callbackThread = std::this_thread::get_id();
    // A timer set from its own callback fires again: one more then stop.
    if (callbackCount == 1) {
      loop.SetTimer(8, 1ms, [&] {
        ++callbackCount;
        fired.set_value();
      });
    }
  }));
  fired.get_future().wait();
  // Give any wrongly repeating timer a chance to show itself.
  std::this_thread::sleep_for(50ms);
  // The answer shows that the loop is still running and that the callback which set the promise
  // has returned.
  auto flushed = loop.SendMessage(Msg(0));
  ASSERT_TRUE(flushed.has_value());
  loop.Quit();
  t.join();
  EXPECT_EQ(callbackCount, 2);
  EXPECT_EQ(timerMessages, (std::vector<uint64_t>{7}));
  EXPECT_EQ(callbackThread, loopId);
  EXPECT_EQ(handlerThread, loopId);
}

TEST(MessageLoop, KilledAndReplacedTimers) {
  MessageLoop loop;
  std::vector<std::string> fired;
  LoopThread lt(loop);
  // Killed before it is due: never fires.
  loop.SetTimer(1, 10s, [&] { fired.push_back("killed"); });
  EXPECT_TRUE(loop.KillTimer(1));
  EXPECT_FALSE(loop.KillTimer(1));
  // Re-set with the same id: only the second one fires. Timer 3 is due after
  // it, and due timers fire earliest first.
  loop.SetTimer(2, 10s, [&] { fired.push_back("first"); });
  loop.SetTimer(2, 1ms, [&] { fired.push_back("second"); });
  std::promise<void> done;
  // Set after timer 2 and with a longer delay, so once this callback runs the replaced timer has
  // already had its turn.
  loop.SetTimer(3, 30ms, [&] { done.set_value(); });
  done.get_future().wait();
  // No handler is set, so this answers 0. It returns only after timer 3's callback has finished,
  // which keeps the promise from being destroyed while set_value() is still at work on it.
  loop.SendMessage(Msg(0));  // flush
  EXPECT_EQ(fired, (std::vector<std::string>{"second"}));
}

TEST(MessageLoop, TimersAreCancelledByQuit) {
  MessageLoop loop;
  bool fired = false;
  // Due as soon as the loop starts, so only the earlier Quit() can keep it from firing.
  loop.SetTimer(1, 0ms, [&] { fired = true; });
  loop.Quit();
  loop.Run();
  EXPECT_FALSE(fired);
}

TEST(MessageLoop, HandlerExceptionEndsTheLoopAndReleasesSenders) {
  MessageLoop loop;
  std::promise<void> entered;
  std::promise<void> release;
  auto releaseFuture = release.get_future().share();
  loop.SetHandler([&](const MessageLoop::Message& m) -> int64_t {
    if (m.id == 1) {
      entered.set_value();
      releaseFuture.wait();
      throw std::runtime_error("handler failed");
    }
    return 0;
  });
  bool threw = false;
  // LoopThread would not do here: an exception that leaves a thread's function terminates the
  // process, so this thread catches what Run() lets through.
  std::thread t([&] {
    try {
      loop.Run();
    } catch (const std::runtime_error&) {
      threw = true;
    }
  });
  loop.PostMessage(Msg(1));
  entered.get_future().wait();
  auto waiting = std::async(std::launch::async, [&] { return loop.SendMessage(Msg(2)); });
  std::this_thread::sleep_for(20ms);
  release.set_value();
  // Checked before the join: the sender must be released by the exception ending the loop,
  // although its message was never handled.
  EXPECT_FALSE(waiting.get().has_value());
  t.join();
  EXPECT_TRUE(threw);
}

}  // namespace
