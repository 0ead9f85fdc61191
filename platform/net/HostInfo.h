#pragma once
// Facts about names, addresses and this host, and error texts.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

// The system's text for an errno code, without trailing white space.
std::string FormatError(int errnoCode);

// Dotted text of the first IPv4 address of `name` (a dotted address is
// returned as it reads); empty when there is none.
std::string ResolveIPv4(const std::string& name);
// Every IPv4 address of `name` in the resolver's order, without repeats (a
// dotted address gives itself); empty when there is none.
std::vector<std::string> ResolveAllIPv4(const std::string& name);

// Port of a service name from the services database (any protocol); 0 when
// there is none.
uint16_t ServicePort(const std::string& name);

// The non-loopback IPv4 addresses of the interfaces that are up, in
// interface order.
std::vector<std::string> LocalIPv4Addresses();

// This host's name cut before its first "."; empty when it cannot be read.
std::string ShortHostName();

}  // namespace platform::net
