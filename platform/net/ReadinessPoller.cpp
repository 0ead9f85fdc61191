/*
 * Watches many descriptors through one epoll instance and hands back the caller's keys for those
 * that are ready. An eventfd sits in the same set under a reserved key, so another thread can end
 * a Wait() early. The set is level-triggered: a descriptor left unread is reported again by the
 * next Wait().
 */
#include "platform/net/ReadinessPoller.h"

#include <cerrno>
#include <algorithm>
#include <climits>

#include <sys/epoll.h>
#include <unistd.h>

#include "platform/net/HostInfo.h"

namespace platform::net {

namespace {

// The wake-up descriptor's key: no caller key can be all ones and mean it,
// since callers count their keys up from small numbers.
constexpr uint64_t kWakeKey = ~uint64_t{0};

// With no interest the mask is 0, yet epoll still reports errors and hang-ups.
uint32_t EpollEvents(uint32_t interest) {
  uint32_t events = 0;
  if (interest & ReadinessPoller::kRead) events |= EPOLLIN | EPOLLRDHUP;
  if (interest & ReadinessPoller::kWrite) events |= EPOLLOUT;
  return events;
}

}  // namespace

ReadinessPoller::ReadinessPoller() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_ >= 0 && wake_.Valid()) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeKey;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_.fd(), &event);
  }
}

ReadinessPoller::~ReadinessPoller() {
  if (epoll_ >= 0) ::close(epoll_);
}

platform::Result ReadinessPoller::Add(int fd, uint32_t interest, uint64_t key) {
  epoll_event event{};
  event.events = EpollEvents(interest);
  event.data.u64 = key;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
    return platform::Result::Fail("epoll_ctl add failed: " + FormatError(errno));
  }
  return platform::Result::Ok();
}

// Replaces the key as well as the interest, so pass the old key again to keep it.
platform::Result ReadinessPoller::Change(int fd, uint32_t interest, uint64_t key) {
  epoll_event event{};
  event.events = EpollEvents(interest);
  event.data.u64 = key;
  if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event) != 0) {
    return platform::Result::Fail("epoll_ctl mod failed: " + FormatError(errno));
  }
  return platform::Result::Ok();
}

void ReadinessPoller::Remove(int fd) { ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr); }

bool ReadinessPoller::Wait(std::vector<Ready>& ready, std::chrono::milliseconds timeout, size_t max) {
  ready.clear();
  // epoll_wait rejects a count of 0; the upper bound limits the buffer allocated on each call.
  if (max == 0) max = 1;
  if (max > 4096) max = 4096;
  std::vector<epoll_event> events(max);
  const long long ms = timeout.count() < 0 ? -1 : std::min<long long>(timeout.count(), INT_MAX);
  int n = 0;
  do {
    n = ::epoll_wait(epoll_, events.data(), static_cast<int>(max), static_cast<int>(ms));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  for (int i = 0; i < n; ++i) {
    const epoll_event& e = events[static_cast<size_t>(i)];
    // The wake-up is consumed here, not reported, so Wait() can return true with an empty list. It
    // does use one of the max slots.
    if (e.data.u64 == kWakeKey) {
      wake_.Reset();
      continue;
    }
    Ready r;
    r.key = e.data.u64;
    // Errors and hang-ups count as readable so that the caller's next read meets them; an error
    // alone sets both flags.
    r.readable = (e.events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
    r.writable = (e.events & (EPOLLOUT | EPOLLERR)) != 0;
    ready.push_back(r);
  }
  return true;
}

// A wake sent before Wait() is kept and makes the next one return at once; several before it merge
// into one.
void ReadinessPoller::Wake() { wake_.Signal(); }

}  // namespace platform::net
