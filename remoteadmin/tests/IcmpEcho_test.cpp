/*
 * Checks that an echo succeeds for a dotted address whose port a local TCP listener holds, and
 * fails for a name that cannot resolve, an empty one and a null one.
 */
#include "remoteadmin/IcmpEcho.h"

#include <gtest/gtest.h>

#include "platform/net/TcpListener.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "remoteadmin/SshHost.h"

namespace {

TEST(IcmpEchoTest, ADottedAddressIsUsedAsGiven) {
  platform::paths::TestSysRoot root;
  CIcmpEcho echo;
  ASSERT_TRUE(echo.IsReady());
  // 127.0.0.2 has no name in the resolver; its SSH port is the listener's.
  platform::net::TcpListener listener;
  // Port 0 lets the system pick a free port, so LocalPort() is read after Listen() succeeds.
  ASSERT_TRUE(listener.Listen("127.0.0.2", 0, 4).ok());
  ASSERT_TRUE(platform::registry::WriteDword(std::string(kRemoteHostsKey) + "\\127.0.0.2", "SshPort",
                                             listener.LocalPort())
                  .ok());
  EXPECT_TRUE(echo.Ping("127.0.0.2"));
  EXPECT_TRUE(OpenRemoteHost("127.0.0.2")->Ping());
}

TEST(IcmpEchoTest, NamesThatDoNotResolveDoNotAnswer) {
  CIcmpEcho echo;
  EXPECT_FALSE(echo.Ping("no-such-host.invalid"));
  EXPECT_FALSE(echo.Ping(""));
  EXPECT_FALSE(echo.Ping(nullptr));
}

}  // namespace
