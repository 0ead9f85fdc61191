/*
 * Checks FreeLoopbackAddress against real listeners, with the port held first on one address and
 * then on all of them.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>

#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "platform/net/testing/LoopbackAddress.h"

namespace {

using platform::net::TcpListener;
using platform::net::TcpSocket;
using platform::net::testing::FreeLoopbackAddress;

TEST(FreeLoopbackAddress, AnAddressWhereThePortIsFreeAndNoneWhereEveryAddressHoldsIt) {
  // Held on this machine's own address: the helper's address serves it.
  TcpListener own;
  ASSERT_TRUE(own.Listen("127.0.0.1", 0, 4).ok());
  const uint16_t port = own.LocalPort();
  const std::string address = FreeLoopbackAddress(port);
  in_addr parsed{};
  ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
  // rfind from position 0 can match only at the start, so 0 means the text has that prefix.
  EXPECT_EQ(address.rfind("127.", 0), 0u) << address;
  EXPECT_NE(address.rfind("127.0.", 0), 0u) << address;
  TcpListener server;
  ASSERT_TRUE(server.Listen(address, port, 4).ok()) << address;
  // Nobody calls Accept; the kernel completes the handshake and queues the client.
  const TcpSocket client = TcpSocket::Connect(address, port, std::chrono::seconds(5));
  EXPECT_TRUE(client.IsOpen()) << client.ErrorText();

  // Held on every address: no loopback address has it free.
  TcpListener everywhere;
  ASSERT_TRUE(everywhere.Listen("0.0.0.0", 0, 4).ok());
  EXPECT_EQ(FreeLoopbackAddress(everywhere.LocalPort()), "");
}

}  // namespace
