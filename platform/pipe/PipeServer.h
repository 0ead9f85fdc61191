#pragma once
// The serving end of a named pipe: a listening SOCK_SEQPACKET socket at
// <run folder>/<name>, mode 0600, in a run folder of mode 0700.
//
// A live server holds an flock on <run folder>/<name>.lock for as long as it
// listens. A second server for the same name is refused while the lock is
// held; once it is free, a socket file left behind by a crashed server is
// stale and is replaced. (Probing the socket by connecting would itself be a
// client to the live server; to the agent's stop pipe a connection alone is a
// stop request.)
#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>

#include "platform/base/Result.h"
#include "platform/net/FdWait.h"
#include "platform/pipe/PipeConnection.h"

namespace platform::pipe {

class PipeServer {
 public:
  PipeServer();
  ~PipeServer();  // Close()
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  platform::Result Listen(const std::string& name);

  // Waits up to `timeout` (negative: forever) for a client. nullopt on
  // time-out, after Stop(), or on failure (see Stopped() and LastError()).
  std::optional<PipeConnection> Accept(std::chrono::milliseconds timeout);

  // Any thread: wakes a waiting Accept; later Accepts return nullopt at once
  // until Close().
  void Stop();
  bool Stopped() const;

  // Removes the socket file (when it is still ours) and releases the name.
  void Close();

  // Removes the name's lock file when no server holds it (the name will not
  // be served again, e.g. its service was deleted). A server that took the
  // lock on the removed file sees it and gives up (see Listen).
  static void RemoveUnusedName(const std::string& name);

  bool IsListening() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  const std::string& LastError() const { return lastError_; }

 private:
  int fd_ = -1;
  int lockFd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::string path_;
  std::string lastError_;
  net::detail::StopSignal stop_;
};

}  // namespace platform::pipe
