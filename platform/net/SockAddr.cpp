/*
 * Turns a host text and a port into a socket address ready for bind or connect. Resolve tries
 * ParseLiteral first, which needs no lookup, then LookUp for IPv4 and after that for IPv6. Each
 * success leaves the family, the port in network byte order and the length set.
 */
#include "platform/net/SockAddr.h"

#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

namespace platform::net::detail {

bool ParseLiteral(const std::string& host, uint16_t port, SockAddr& out) {
  out = SockAddr();
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    out.length = sizeof(sockaddr_in);
    return true;
  }
  // Starts again from zeros, so the IPv6 flow and scope fields hold nothing from the IPv4 try.
  out = SockAddr();
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
  if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    out.length = sizeof(sockaddr_in6);
    return true;
  }
  out = SockAddr();
  return false;
}

namespace {

bool LookUp(const std::string& host, int family, uint16_t port, SockAddr& out, int& gaiError) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  gaiError = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (gaiError != 0 || list == nullptr) return false;
  out = SockAddr();
  std::memcpy(&out.storage, list->ai_addr, list->ai_addrlen);
  out.length = list->ai_addrlen;
  ::freeaddrinfo(list);
  // getaddrinfo was given no service, so the port in its result is unset and goes in here.
  if (out.family() == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&out.storage)->sin_port = htons(port);
  } else {
    reinterpret_cast<sockaddr_in6*>(&out.storage)->sin6_port = htons(port);
  }
  return true;
}

}  // namespace

bool Resolve(const std::string& host, uint16_t port, SockAddr& out, std::string& error) {
  if (host.empty()) {
    error = "empty host name";
    return false;
  }
  if (ParseLiteral(host, port, out)) return true;
  int gaiError = 0;
  if (LookUp(host, AF_INET, port, out, gaiError)) return true;
  int v6Error = 0;
  if (LookUp(host, AF_INET6, port, out, v6Error)) return true;
  // When both lookups fail, the text gives the IPv4 lookup's reason; v6Error is dropped.
  error = "cannot resolve " + host + ": " + ::gai_strerror(gaiError);
  return false;
}

}  // namespace platform::net::detail
