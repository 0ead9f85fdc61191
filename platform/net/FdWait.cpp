/*
 * Turns a time-out into a fixed end point and waits with poll() until the descriptor, the stop
 * descriptor or that end point decides. Because the end point does not move, a caller can pass one
 * Deadline to several waits and they share the same time. StopSignal wraps an eventfd whose
 * descriptor can serve as the stop descriptor.
 */
#include "platform/net/FdWait.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::net::detail {

Deadline::Deadline(std::chrono::milliseconds timeout)
    : infinite_(timeout.count() < 0), end_(std::chrono::steady_clock::now() + (infinite_ ? std::chrono::milliseconds(0) : timeout)) {}

int Deadline::RemainingMs() const {
  if (infinite_) return -1;
  // Rounds up: with 0.4 ms left poll() gets 1, not 0, so it sleeps instead of spinning.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

WaitResult WaitFd(int fd, short events, const Deadline& deadline, int stopFd, int* err) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    int rc = ::poll(fds, stopFd >= 0 ? 2 : 1, deadline.RemainingMs());
    if (rc < 0) {
      if (errno == EINTR) continue;
      if (err != nullptr) *err = errno;
      return WaitResult::kError;
    }
    // Tested first, so a stop wins over data that is ready at the same moment.
    if (stopFd >= 0 && (fds[1].revents & POLLIN)) return WaitResult::kStopped;
    if (rc == 0) {
      if (deadline.RemainingMs() == 0) return WaitResult::kTimeout;
      continue;  // woke early (rounding); wait for the rest
    }
    if (fds[0].revents & POLLNVAL) {
      if (err != nullptr) *err = EBADF;
      return WaitResult::kError;
    }
    // POLLERR and POLLHUP count as ready: the following call reports them.
    return WaitResult::kReady;
  }
}

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void StopSignal::Signal() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  // The counter only grows; a full counter (EAGAIN) is still signalled.
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof(one));
}

bool StopSignal::Signalled() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void StopSignal::Reset() {
  if (fd_ < 0) return;
  uint64_t value;
  // One read sets the counter back to zero however many signals came; non-blocking, so it returns
  // at once when there were none.
  [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof(value));
}

}  // namespace platform::net::detail
