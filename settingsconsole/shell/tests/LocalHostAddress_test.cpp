/*
 * Checks how the console picks the address it gives to agents, first as a pure choice among given
 * candidates and then with this machine's real name, interfaces and registry.
 */
#include "settingsconsole/shell/LocalHostAddress.h"

#include <gtest/gtest.h>

#include "platform/net/HostInfo.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"

namespace {

using Strings = std::vector<std::string>;

TEST(ConsoleAddressTest, ConfiguredThenResolvedThenInterfacesThenWhatever) {
  struct Case {
    std::string configured, resolved;
    Strings interfaces;
    std::string want;
  } cases[] = {
      {"10.0.0.9", "192.168.1.5", {"192.168.1.5"}, "10.0.0.9"},
      {" 10.0.0.9 ", "127.0.1.1", {}, "10.0.0.9"},
      {"console.corp", "192.168.1.5", {"172.16.0.2"}, "192.168.1.5"},  // only an address is taken
      {"", "192.168.1.5", {"172.16.0.2"}, "192.168.1.5"},
      {"", "127.0.1.1", {"172.16.0.2", "10.1.1.1"}, "172.16.0.2"},  // Debian's own-name entry
      {"", "", {"172.16.0.2"}, "172.16.0.2"},
      {"", "127.0.1.1", {}, "127.0.1.1"},  // agents on this machine still reach it
      {"", "", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseConsoleAddress(c.configured, c.resolved, c.interfaces), c.want)
        << c.configured << "|" << c.resolved;
  }
}

TEST(ConsoleAddressTest, LocalHostAddressUsesTheProductKey) {
  platform::paths::TestSysRoot root;
  std::string address = "unset", name = "unset";
  GetLocalHostAddress(address, name);
  EXPECT_EQ(name, platform::net::ShortHostName());
  EXPECT_EQ(address, ChooseConsoleAddress("", platform::net::ResolveIPv4(name), platform::net::LocalIPv4Addresses()));
  // Exactly one side may be true: with a network interface the address must not be loopback, and
  // without one it must be.
  EXPECT_NE(address.rfind("127.", 0) == 0, !platform::net::LocalIPv4Addresses().empty());

  ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, kConsoleAddressValue, "10.20.30.40").ok());
  GetLocalHostAddress(address, name);
  EXPECT_EQ(address, "10.20.30.40");
}

}  // namespace
