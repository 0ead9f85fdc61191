#pragma once
// Turning host texts into socket addresses, shared by the socket and the
// listener.
#include <cstdint>
#include <string>

#include <sys/socket.h>

namespace platform::net::detail {

struct SockAddr {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family() const { return storage.ss_family; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// A dotted IPv4 or IPv6 literal, without any lookup.
bool ParseLiteral(const std::string& host, uint16_t port, SockAddr& out);

// A literal, else the name's first IPv4 address, else its first IPv6 one.
// On failure `error` says why.
bool Resolve(const std::string& host, uint16_t port, SockAddr& out, std::string& error);

}  // namespace platform::net::detail
