/*
 * Turns endpoints into text and back, and asks the operating system for the local address toward a
 * host, random key text and the name behind an IPv4 address. The functions share no state and can
 * be called in any order. Failure shows in the result alone: the parser returns false and the
 * look-ups and the key return an empty string, so callers have to test for that before using the
 * value.
 */
#include "platform/fpolicy/Endpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace platform::fpolicy {

// Any colon in the host marks it as an IPv6 literal: "::1" with port 80 gives "[::1]:80". The
// brackets let ParseHostPort find the port again.
std::string FormatHostPort(const std::string& host, uint16_t port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
  return host + ":" + std::to_string(port);
}

// The outputs are written only on success. For "[::1]:445" the bracket closes at index 4, so the
// host is the three characters from index 1 and the port text starts at index 6.
bool ParseHostPort(std::string_view text, std::string* host, uint16_t* port) {
  std::string_view h;
  std::string_view p;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    h = text.substr(1, close - 1);
    p = text.substr(close + 2);
  } else {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
    // A second colon without brackets is refused, because in "::1:80" the end of the address
    // cannot be told from the port.
    if (h.find(':') != std::string_view::npos) return false;
  }
  unsigned value = 0;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
  // from_chars stops at the first character that is no digit, so comparing `end` refuses "80x". It
  // skips no blanks and sets ec on overflow.
  if (h.empty() || p.empty() || ec != std::errc() || end != p.data() + p.size() || value == 0 || value > 65535) {
    return false;
  }
  *host = std::string(h);
  *port = static_cast<uint16_t>(value);
  return true;
}

std::string LocalAddressToward(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), "9", &hints, &list) != 0 || list == nullptr) return std::string();
  std::string result;
  for (addrinfo* a = list; a != nullptr && result.empty(); a = a->ai_next) {
    // Connecting a datagram socket sends nothing; it only picks the route.
    const int fd = ::socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    // Once connected, the socket has the source address the kernel chose, which getsockname reads.
    // An address that cannot be connected leaves `result` empty and the loop tries the next one.
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      sockaddr_storage local{};
      socklen_t len = sizeof local;
      char text[INET6_ADDRSTRLEN] = {0};
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
        if (local.ss_family == AF_INET) {
          ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, text, sizeof text);
        } else if (local.ss_family == AF_INET6) {
          ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr, text, sizeof text);
        }
        result = text;
      }
    }
    ::close(fd);
  }
  ::freeaddrinfo(list);
  return result;
}

std::string RandomKey() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from `got` until the buffer is full.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string();
    }
    got += static_cast<size_t>(n);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

std::string ReverseLookupIPv4(const std::string& dotted) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (::inet_pton(AF_INET, dotted.c_str(), &addr.sin_addr) != 1) return std::string();
  char name[NI_MAXHOST] = {0};
  // NI_NAMEREQD makes the call fail when there is no name. Without it the dotted address would
  // come back as if it were one.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), sizeof addr, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0) {
    return std::string();
  }
  return name;
}

}  // namespace platform::fpolicy
