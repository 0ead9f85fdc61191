/*
 * Finds endpoints by caption and delivers messages to them. Candidates() scans the socket folder
 * and yields the live endpoints, newest first; ListEndpoints() and FindEndpoint() hand these out
 * as references. The four public message functions only fill in an IpcMessage and pass it to
 * Deliver(), which calls the handler directly if the calling thread serves the target, and
 * otherwise connects, writes one request and, except for a post, waits for one reply. A reference
 * is a snapshot: its endpoint may close before it is used, and delivery then fails.
 */
#include "platform/ipc/Sender.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/ipc/IpcWire.h"
#include "platform/net/FdWait.h"
#include "platform/paths/Paths.h"
#include "platform/pipe/PipeConnection.h"

namespace platform::ipc {

namespace {

struct Candidate {
  EndpointRef ref;
  uint64_t startNs = 0;
};

// Signal 0 only tests whether the process exists; EPERM means it does but may not be signalled.
// This proves only that some process has the pid, so Connect() checks who really serves the
// socket.
bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

std::vector<Candidate> Candidates(const std::string& caption) {
  std::vector<Candidate> out;
  // Open() refuses such captions, so no endpoint can have them.
  if (caption.empty() || caption.size() > kMaxCaption) return out;
  const std::string folder = detail::IpcFolder();
  const std::string hash = detail::CaptionHash(caption);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return out;
  while (dirent* entry = ::readdir(dir)) {
    // Entries such as "." and the ".new" staging files do not parse and are skipped.
    std::optional<detail::EndpointName> name = detail::ParseEndpointName(entry->d_name);
    if (!name || name->hash != hash) continue;
    const std::string path = platform::paths::Join(folder, entry->d_name);
    struct stat st;
    // Comes before the clean-up below, so that only sockets owned by this user are ever unlinked.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (!ProcessAlive(name->pid)) {
      ::unlink(path.c_str());  // left by a program that ended without closing
      continue;
    }
    out.push_back(Candidate{EndpointRef{caption, path, name->pid}, name->startNs});
  }
  ::closedir(dir);
  // Start times 100, 300, 200 become 300, 200, 100. FindEndpoint() depends on this order.
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.startNs > b.startNs; });
  return out;
}

// A connection to the target, checked to be served by this user and by the
// process the name promises.
platform::Result Connect(const EndpointRef& target, const IpcTimings& timings, pipe::PipeConnection& out) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (target.path.size() >= sizeof(addr.sun_path)) return platform::Result::Fail("socket path too long");
  std::memcpy(addr.sun_path, target.path.c_str(), target.path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return platform::Result::Fail(std::string("socket failed: ") + std::strerror(errno));
  // Holds the socket from here on, so the failure returns below need no close of their own. out is
  // set only on success.
  pipe::PipeConnection conn(fd);
  net::detail::Deadline deadline(timings.sendWait);
  // A non-blocking connect to a Unix socket with a full queue fails with EAGAIN and leaves nothing
  // to poll for, hence the retry every 5 ms until sendWait runs out. Other errors, except an
  // interrupted call, end the attempt at once.
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) break;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN) {  // the receiver's queue is full: wait for room
      if (deadline.RemainingMs() == 0) return platform::Result::Fail("\"" + target.caption + "\" is busy");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    return platform::Result::Fail("\"" + target.caption + "\" is not served: " + std::strerror(err));
  }
  ucred cred{};
  socklen_t len = sizeof(cred);
  // On the connecting side the kernel reports the process that called listen, so its pid must
  // match the one in the file name.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred) ||
      cred.uid != ::geteuid() || cred.pid != target.pid) {
    return platform::Result::Fail("\"" + target.caption + "\" is served by another user or process");
  }
  out = std::move(conn);
  return platform::Result::Ok();
}

platform::Result Deliver(const EndpointRef& target, const IpcMessage& message, int64_t* result,
                         const IpcTimings& timings) {
  // Set first, so a caller that ignores the returned failure reads 0 and not an old value.
  if (result != nullptr) *result = 0;
  // The receiver would drop a larger block without a reply, and the sender would learn only that
  // no answer came.
  if (message.data.size() > kMaxCopyData) return platform::Result::Fail("data block too large");
  // Over the socket, a send to the thread's own endpoint would wait for a reply that only this
  // thread can give. A post needs no reply, so it is queued on the socket even then and handled at
  // the next HandlePending().
  if (message.kind != IpcKind::kPost) {
    if (std::optional<int64_t> local = detail::DispatchLocal(target.path, message)) {
      if (result != nullptr) *result = *local;
      return platform::Result::Ok();
    }
  }
  pipe::PipeConnection conn;
  // Connecting, writing and reading are each given the full sendWait, so with the default of 60 s
  // a call may last about 180 s.
  platform::Result connected = Connect(target, timings, conn);
  if (!connected) return connected;
  if (conn.WriteMessage(detail::EncodeRequest(target.caption, message), timings.sendWait) != pipe::IoStatus::kOk) {
    return platform::Result::Fail("cannot reach \"" + target.caption + "\": " + conn.LastError());
  }
  // Ok for a post means the request was written, not that a handler saw it.
  if (message.kind == IpcKind::kPost) return platform::Result::Ok();
  std::string reply;
  const pipe::IoStatus read = conn.ReadMessage(reply, 64, timings.sendWait);
  // The request has already been sent, so the handler may still run after this failure; sending
  // again can make it run twice.
  if (read == pipe::IoStatus::kTimeout) return platform::Result::Fail("\"" + target.caption + "\" did not answer in time");
  if (read != pipe::IoStatus::kOk) return platform::Result::Fail("\"" + target.caption + "\" did not answer");
  detail::ReplyStatus status;
  int64_t value = 0;
  platform::Result decoded = detail::DecodeReply(reply, status, value);
  if (!decoded) return decoded;
  // Another caption with the same hash is served there; the handler was not called and *result
  // stays 0.
  if (status == detail::ReplyStatus::kWrongCaption) return platform::Result::Fail("\"" + target.caption + "\" is not served");
  if (result != nullptr) *result = value;
  return platform::Result::Ok();
}

}  // namespace

// Looking up also removes socket files whose process is gone, as Candidates() does.
std::vector<EndpointRef> ListEndpoints(const std::string& caption) {
  std::vector<EndpointRef> out;
  for (Candidate& c : Candidates(caption)) out.push_back(std::move(c.ref));
  return out;
}

// With parent 500 and candidates of pids 700, 500, 500, newest first, the second is chosen;
// without a match it is the one of 700.
std::optional<EndpointRef> FindEndpoint(const std::string& caption) {
  std::vector<Candidate> all = Candidates(caption);
  if (all.empty()) return std::nullopt;
  const pid_t parent = ::getppid();
  for (Candidate& c : all) {
    if (c.ref.pid == parent) return std::move(c.ref);  // newest first, so the parent's newest
  }
  return std::move(all.front().ref);
}

platform::Result PostIpcMessage(const EndpointRef& target, uint32_t message, uint64_t wParam, int64_t lParam,
                                const IpcTimings& timings) {
  IpcMessage m;
  m.kind = IpcKind::kPost;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return Deliver(target, m, nullptr, timings);
}

// result may be null when the caller does not need the answer; the call waits for the reply all
// the same.
platform::Result SendIpcMessage(const EndpointRef& target, uint32_t message, uint64_t wParam, int64_t lParam,
                                int64_t* result, const IpcTimings& timings) {
  IpcMessage m;
  m.kind = IpcKind::kSend;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return Deliver(target, m, result, timings);
}

// wParam and lParam stay 0; the receiver finds the caller's number in dwData and the block in
// data.
platform::Result SendCopyData(const EndpointRef& target, uint64_t dwData, std::string_view data, int64_t* result,
                              const IpcTimings& timings) {
  IpcMessage m;
  m.kind = IpcKind::kCopyData;
  m.message = kWmCopyData;
  m.dwData = dwData;
  m.data.assign(data);
  return Deliver(target, m, result, timings);
}

// Waits for the reply like a send but drops the result. The message number stays 0, so a handler
// must recognise this request by its kind.
platform::Result ActivateEndpoint(const EndpointRef& target, const IpcTimings& timings) {
  IpcMessage m;
  m.kind = IpcKind::kActivate;
  return Deliver(target, m, nullptr, timings);
}

}  // namespace platform::ipc
