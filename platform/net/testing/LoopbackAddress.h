#pragma once
// Test support: a loopback address of the test's own for a server that must
// answer on a fixed port (a directory's ldaps 636). Any other server on this
// machine, or a second copy of the suite, holds that port on other
// addresses only.
#include <cstdint>
#include <string>

namespace platform::net::testing {

// A random address 127.a.b.c (a >= 1: away from 127.0.x.x, where the tests'
// fixed addresses and the system's own name live) on which `port` could be
// bound when asked; empty when none of the tried ones could (a listener on
// every address holds it, or no right to bind a low port).
std::string FreeLoopbackAddress(uint16_t port);

}  // namespace platform::net::testing
