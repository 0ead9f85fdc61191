#pragma once
// Endpoint texts and the host facts the FPolicy side needs: where the agent
// is reached from the filer, the callback key, and a client's host name.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::fpolicy {

// "host:port" ("[v6]:port" for IPv6 literals).
std::string FormatHostPort(const std::string& host, uint16_t port);
// False unless the text has a host and a port from 1 to 65535.
bool ParseHostPort(std::string_view text, std::string* host, uint16_t* port);

// The local address this host sends from toward `host` (a literal or a
// name), as a literal; empty when there is no route or no such host.
std::string LocalAddressToward(const std::string& host);

// 32 hex digits from the system's random source; empty when it fails.
std::string RandomKey();

// The host name of a dotted IPv4 address by reverse look-up; empty when it
// has none (or the text is not an address).
std::string ReverseLookupIPv4(const std::string& dotted);

}  // namespace platform::fpolicy
