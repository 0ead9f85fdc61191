#pragma once
// The receiving end: what a top-level window with a caption was to other
// programs. Messages arrive on a listening socket in <root>/run/ipc (folder
// 0700, socket 0600); connections from other users are refused by the
// kernel's peer credentials. The owner handles them on its own thread:
// HandlePending() when fd() is readable (the Qt adapter does this from the
// event loop), or WaitAndHandle() on a thread without one.
//
// Several endpoints may share a caption (several copies of a program);
// senders pick their parent's, else the newest (see Sender.h).
#include <chrono>
#include <string>

#include "platform/base/Result.h"
#include "platform/ipc/IpcMessage.h"

namespace platform::ipc {

class Endpoint {
 public:
  explicit Endpoint(const IpcTimings& timings = {});
  ~Endpoint();  // Close()
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // Starts serving `caption`. The calling thread becomes the endpoint's
  // thread: a send from that same thread calls the handler directly, as
  // SendMessage to one's own window does.
  platform::Result Open(const std::string& caption, IpcHandler handler);
  // Stops serving and removes the socket file.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& caption() const { return caption_; }
  const std::string& path() const { return path_; }
  // Readable while connections wait; -1 when closed.
  int fd() const { return fd_; }

  // Handles every connection waiting now, on the calling thread. Returns the
  // number of messages handled.
  int HandlePending();
  // Waits up to `timeout` for a connection, then handles what waits.
  int WaitAndHandle(std::chrono::milliseconds timeout);

 private:
  void HandleConnection(int fd);

  IpcTimings timings_;
  int fd_ = -1;
  std::string caption_;
  std::string path_;
  IpcHandler handler_;
};

}  // namespace platform::ipc
