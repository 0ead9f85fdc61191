/*
 * Draws random 127.x.y.z addresses and tries up to 64 of them by really listening there. The probe
 * closes before the caller gets the address, so the port can be bound again.
 */
#include "platform/net/testing/LoopbackAddress.h"

#include <random>

#include "platform/net/TcpListener.h"

namespace platform::net::testing {

std::string FreeLoopbackAddress(uint16_t port) {
  std::random_device random;
  std::uniform_int_distribution<int> second(1, 254), third(0, 255), fourth(1, 254);
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::string address = "127." + std::to_string(second(random)) + "." + std::to_string(third(random)) + "." +
                                std::to_string(fourth(random));
    TcpListener probe;
    if (probe.Listen(address, port, 1)) return address;
  }
  return std::string();
}

}  // namespace platform::net::testing
