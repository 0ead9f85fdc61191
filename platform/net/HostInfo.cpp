/*
 * Wraps the C library's resolver, services, interface and error-text calls so that callers get
 * plain strings and numbers. A failed lookup gives an empty result or 0 and the cause is not
 * passed on. The lookups accept IPv4 only, and a dotted address is answered without asking the
 * resolver.
 */
#include "platform/net/HostInfo.h"

#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace platform::net {

namespace {

// strerror_r comes in two forms; each overload takes one of them.
[[maybe_unused]] const char* StrerrorResult(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
[[maybe_unused]] const char* StrerrorResult(const char* text, const char*) { return text; }

std::string Trim(const std::string& s) {
  const char* space = " \t\r\n";
  size_t begin = s.find_first_not_of(space);
  if (begin == std::string::npos) return std::string();
  size_t end = s.find_last_not_of(space);
  // For "  ab\n" begin is 2 and end is 3, so the length is 3 - 2 + 1 = 2.
  return s.substr(begin, end - begin + 1);
}

}  // namespace

std::string FormatError(int errnoCode) {
  char buf[256] = {0};
  // The return type of strerror_r picks the overload at compile time. The GNU form may return a
  // fixed string and leave buf untouched, so use the returned pointer, not buf.
  const char* text = StrerrorResult(::strerror_r(errnoCode, buf, sizeof(buf)), buf);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(errnoCode);
  return Trim(text);
}

std::string ResolveIPv4(const std::string& name) {
  if (name.empty()) return std::string();
  in_addr literal{};
  char text[INET_ADDRSTRLEN] = {0};
  if (::inet_pton(AF_INET, name.c_str(), &literal) == 1) {
    return ::inet_ntop(AF_INET, &literal, text, sizeof(text)) ? std::string(text) : std::string();
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type getaddrinfo lists an address once for each type it supports.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return std::string();
  const auto* addr = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  std::string result = ::inet_ntop(AF_INET, &addr->sin_addr, text, sizeof(text)) ? std::string(text) : std::string();
  ::freeaddrinfo(list);
  return result;
}

std::vector<std::string> ResolveAllIPv4(const std::string& name) {
  std::vector<std::string> out;
  if (name.empty()) return out;
  char text[INET_ADDRSTRLEN] = {0};
  in_addr literal{};
  if (::inet_pton(AF_INET, name.c_str(), &literal) == 1) {
    if (::inet_ntop(AF_INET, &literal, text, sizeof(text))) out.emplace_back(text);
    return out;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return out;
  for (const addrinfo* it = list; it != nullptr; it = it->ai_next) {
    const auto* addr = reinterpret_cast<const sockaddr_in*>(it->ai_addr);
    if (::inet_ntop(AF_INET, &addr->sin_addr, text, sizeof(text)) == nullptr) continue;
    bool seen = false;
    // A linear search rather than a set, so the resolver's order is kept.
    for (const std::string& s : out) seen = seen || s == text;
    if (!seen) out.emplace_back(text);
  }
  ::freeaddrinfo(list);
  return out;
}

uint16_t ServicePort(const std::string& name) {
  if (name.empty()) return 0;
  servent entry{};
  servent* found = nullptr;
  char buf[4096];
  // The strings that entry points to live in buf. No match is reported as success with found left
  // null, hence both tests.
  if (::getservbyname_r(name.c_str(), nullptr, &entry, buf, sizeof(buf), &found) != 0 || found == nullptr) return 0;
  // s_port is in network order: port 80 reads as 0x5000 on a little-endian machine until it is
  // swapped.
  return ntohs(static_cast<uint16_t>(found->s_port));
}

std::vector<std::string> LocalIPv4Addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // The list has one entry per address, and an interface without an address can appear with a
    // null ifa_addr, so test that first.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* addr = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    if ((ntohl(addr->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {0};
    if (::inet_ntop(AF_INET, &addr->sin_addr, text, sizeof(text))) out.emplace_back(text);
  }
  ::freeifaddrs(list);
  return out;
}

std::string ShortHostName() {
  char buf[HOST_NAME_MAX + 1] = {0};
  // A truncated name may come back without a terminator; the last byte, held back here, stays zero
  // and ends it.
  if (::gethostname(buf, sizeof(buf) - 1) != 0) return std::string();
  std::string name(buf);
  size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace platform::net
