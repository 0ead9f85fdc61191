/*
 * Holds what both ends of the message layer must agree on: the folder, the socket file names, the
 * bytes of requests and replies, and a table of endpoints served by this process. Writer and
 * Reader are the base of the encoders and decoders; numbers travel lowest byte first whatever the
 * host's order. Encoder and decoder of a pair list the same fields in the same order and must be
 * changed together. The table is shared by all threads under one mutex, while handlers run outside
 * it.
 */
#include "platform/ipc/IpcWire.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/Paths.h"

namespace platform::ipc::detail {

namespace {

// Written lowest byte first, 0x43504956 goes out as 56 49 50 43, which reads "VIPC".
constexpr uint32_t kRequestMagic = 0x43504956;  // "VIPC"
constexpr uint32_t kReplyMagic = 0x52504956;    // "VIPR"
constexpr uint8_t kVersion = 1;

class Writer {
 public:
  template <typename T>
  void Put(T value) {
    // Widening to 64 bits first keeps the shifts valid for narrow types. Put<uint32_t>(0x4A)
    // appends 4A 00 00 00.
    for (size_t i = 0; i < sizeof(T); ++i) out_.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
  }
  void Bytes(std::string_view b) { out_.append(b); }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads from the front and moves on only when a read succeeds. pos_ never passes the end, so the
// size left, in_.size() - pos_, cannot wrap around.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  template <typename T>
  bool Get(T& value) {
    if (in_.size() - pos_ < sizeof(T)) return false;
    uint64_t v = 0;
    // Without the cast to unsigned char, a byte such as 0xE9 could be sign-extended and set the
    // higher bits of v.
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(in_[pos_ + i])) << (8 * i);
    pos_ += sizeof(T);
    value = static_cast<T>(v);
    return true;
  }
  bool Bytes(size_t n, std::string& out) {
    if (in_.size() - pos_ < n) return false;
    out.assign(in_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == in_.size(); }

 private:
  std::string_view in_;
  size_t pos_ = 0;
};

}  // namespace

std::string IpcFolder() { return platform::paths::Join(platform::paths::RunFolder(), "ipc"); }

platform::Result EnsureIpcFolder(std::string& folder) {
  // Filled in before the checks, so the caller has the path even on failure; only an Ok result
  // means it is usable.
  folder = IpcFolder();
  platform::Result run = platform::paths::EnsureFolder(platform::paths::RunFolder(), 0700);
  if (!run) return run;
  platform::Result made = platform::paths::EnsureFolder(folder, 0700);
  if (!made) return made;
  struct stat st;
  // lstat does not follow a symbolic link, so a link in place of the folder fails the next check.
  if (::lstat(folder.c_str(), &st) != 0) return platform::Result::Fail("cannot read " + folder + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return platform::Result::Fail(folder + " is not a folder");
  if (st.st_uid != ::geteuid()) return platform::Result::Fail(folder + " belongs to another user");
  // Any right for group or others counts: 0755 & 0077 is 0055, so the mode is set to 0700.
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return platform::Result::Fail("cannot make " + folder + " private: " + std::strerror(errno));
  }
  return platform::Result::Ok();
}

// XORs in each byte, then multiplies modulo 2^64. An empty caption gives the start value, "a"
// gives af63dc4c8601ec8c. Senders and endpoints find each other through this value, so both must
// compute it alike.
std::string CaptionHash(std::string_view caption) {
  // FNV-1a, 64 bits: short, stable, and the caption travels in every request.
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : caption) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char buf[17];
  std::snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Start time 255 and pid 42 give "<hash>-00000000000000ff-42.sock". The fixed width of the first
// two parts lets the parser work by position.
std::string FormatEndpointName(const EndpointName& name) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "-%016llx-%d.sock", static_cast<unsigned long long>(name.startNs), static_cast<int>(name.pid));
  return name.hash + buf;
}

std::optional<EndpointName> ParseEndpointName(std::string_view fileName) {
  // 16 hex, '-', 16 hex, '-', decimal pid, ".sock"
  constexpr std::string_view kSuffix = ".sock";
  // At least 40 characters. This check comes first because the fixed positions used below depend
  // on it.
  if (fileName.size() < 16 + 1 + 16 + 1 + 1 + kSuffix.size()) return std::nullopt;
  if (fileName.substr(fileName.size() - kSuffix.size()) != kSuffix) return std::nullopt;
  if (fileName[16] != '-' || fileName[33] != '-') return std::nullopt;
  EndpointName name;
  name.hash = std::string(fileName.substr(0, 16));
  for (char c : name.hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  std::string_view start = fileName.substr(17, 16);
  auto [p1, e1] = std::from_chars(start.data(), start.data() + start.size(), name.startNs, 16);
  // from_chars stops at the first character it can't use, so the end pointer must be compared too;
  // otherwise "12x4" would pass as 0x12.
  if (e1 != std::errc() || p1 != start.data() + start.size()) return std::nullopt;
  // With pid 42 the name has 41 characters, and 41 - 34 - 5 leaves the two digits.
  std::string_view pid = fileName.substr(34, fileName.size() - 34 - kSuffix.size());
  int value = 0;
  auto [p2, e2] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
  // from_chars accepts a minus sign. Zero and negative values are refused because kill(), which
  // the sender calls with this pid, takes them as process groups.
  if (e2 != std::errc() || p2 != pid.data() + pid.size() || value <= 0) return std::nullopt;
  name.pid = value;
  return name;
}

uint64_t MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

// A header of 42 bytes, then the caption and the data, whose lengths stand at the header's end.
// senderPid is not written; the receiver takes it from the kernel. A negative lParam travels as
// its two's complement, so -1 is eight FF bytes.
std::string EncodeRequest(const std::string& caption, const IpcMessage& message) {
  Writer w;
  w.Put<uint32_t>(kRequestMagic);
  w.Put<uint8_t>(kVersion);
  w.Put<uint8_t>(static_cast<uint8_t>(message.kind));
  w.Put<uint32_t>(message.message);
  w.Put<uint64_t>(message.wParam);
  w.Put<uint64_t>(static_cast<uint64_t>(message.lParam));
  w.Put<uint64_t>(message.dwData);
  w.Put<uint32_t>(static_cast<uint32_t>(caption.size()));
  w.Put<uint32_t>(static_cast<uint32_t>(message.data.size()));
  w.Bytes(caption);
  w.Bytes(message.data);
  return w.Take();
}

// On failure caption and message may be partly filled, so use them only after Ok.
platform::Result DecodeRequest(std::string_view bytes, std::string& caption, IpcMessage& message) {
  Reader r(bytes);
  uint32_t magic = 0, captionLen = 0, dataLen = 0;
  uint8_t version = 0, kind = 0;
  uint64_t lParam = 0;
  // The || chain reads in wire order and stops at the first failure. Lengths are checked against
  // their limits before anything is copied, kind is checked before it is cast to the enum, and
  // AtEnd() refuses trailing bytes.
  if (!r.Get(magic) || magic != kRequestMagic || !r.Get(version) || version != kVersion || !r.Get(kind) ||
      kind > static_cast<uint8_t>(IpcKind::kActivate) || !r.Get(message.message) || !r.Get(message.wParam) ||
      !r.Get(lParam) || !r.Get(message.dwData) || !r.Get(captionLen) || !r.Get(dataLen) ||
      captionLen > kMaxCaption || dataLen > kMaxCopyData || !r.Bytes(captionLen, caption) ||
      !r.Bytes(dataLen, message.data) || !r.AtEnd()) {
    return platform::Result::Fail("malformed message");
  }
  message.kind = static_cast<IpcKind>(kind);
  message.lParam = static_cast<int64_t>(lParam);
  return platform::Result::Ok();
}

// Always 13 bytes: magic, status, result. The sender reads with a limit of 64.
std::string EncodeReply(ReplyStatus status, int64_t result) {
  Writer w;
  w.Put<uint32_t>(kReplyMagic);
  w.Put<uint8_t>(static_cast<uint8_t>(status));
  w.Put<uint64_t>(static_cast<uint64_t>(result));
  return w.Take();
}

platform::Result DecodeReply(std::string_view bytes, ReplyStatus& status, int64_t& result) {
  Reader r(bytes);
  uint32_t magic = 0;
  uint8_t s = 0;
  uint64_t value = 0;
  // Only 0 and 1 are ReplyStatus values; a new status needs this limit raised. The outputs stay
  // untouched unless the whole reply is good.
  if (!r.Get(magic) || magic != kReplyMagic || !r.Get(s) || s > 1 || !r.Get(value) || !r.AtEnd()) {
    return platform::Result::Fail("malformed reply");
  }
  status = static_cast<ReplyStatus>(s);
  result = static_cast<int64_t>(value);
  return platform::Result::Ok();
}

}  // namespace platform::ipc::detail

namespace platform::ipc::detail {

namespace {

struct LocalEndpoint {
  std::string caption;
  IpcHandler handler;
  std::thread::id thread;
};

// A static inside a function is built on first use, even when threads race for it, so an endpoint
// created during static initialisation finds it ready.
std::mutex& LocalMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, LocalEndpoint>& LocalTable() {
  static std::map<std::string, LocalEndpoint> table;
  return table;
}

}  // namespace

void RegisterLocalEndpoint(const std::string& path, const std::string& caption, const IpcHandler& handler) {
  std::lock_guard<std::mutex> lock(LocalMutex());
  // Stores the calling thread's id, which later decides whether DispatchLocal() may call the
  // handler directly.
  LocalTable()[path] = LocalEndpoint{caption, handler, std::this_thread::get_id()};
}

void UnregisterLocalEndpoint(const std::string& path) {
  std::lock_guard<std::mutex> lock(LocalMutex());
  LocalTable().erase(path);
}

std::optional<int64_t> DispatchLocal(const std::string& path, const IpcMessage& message) {
  IpcHandler handler;
  {
    std::lock_guard<std::mutex> lock(LocalMutex());
    auto it = LocalTable().find(path);
    // Another thread of this process also gets nullopt and goes through the socket, so the handler
    // still runs on the endpoint's thread.
    if (it == LocalTable().end() || it->second.thread != std::this_thread::get_id()) return std::nullopt;
    handler = it->second.handler;  // called outside the lock: it may send again
  }
  IpcMessage local = message;
  local.senderPid = static_cast<int>(::getpid());
  // A missing handler gives 0, which means handled; nullopt would send the caller to the socket.
  return handler ? handler(local) : 0;
}

}  // namespace platform::ipc::detail
