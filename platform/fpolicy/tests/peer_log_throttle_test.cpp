// The throttle of lines that peers cause: one line per address per interval
// with the count left out, a bounded table whose overflow shares one entry,
// and the counts told at the end.
#include <gtest/gtest.h>

#include "platform/fpolicy/PeerLogThrottle.h"

using platform::fpolicy::PeerLogThrottle;
using namespace std::chrono_literals;

namespace {

TEST(PeerLogThrottleTest, OneLinePerAddressPerIntervalWithTheCountLeftOut) {
  PeerLogThrottle throttle({60s, 4});
  const auto t0 = PeerLogThrottle::Clock::now();
  EXPECT_EQ(throttle.Line("10.0.0.1", "refused a", t0), "refused a");
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(throttle.Line("10.0.0.1", "refused b", t0 + 59s).has_value());
  EXPECT_EQ(throttle.Line("10.0.0.2", "refused c", t0 + 1s), "refused c");  // its own entry
  EXPECT_EQ(throttle.Line("10.0.0.1", "refused d", t0 + 60s),
            "refused d [1000 more lines about 10.0.0.1 left out since the last]");
  EXPECT_FALSE(throttle.Line("10.0.0.1", "refused e", t0 + 61s).has_value());
  EXPECT_EQ(throttle.Flush(), std::vector<std::string>{"1 more lines about 10.0.0.1 were left out"});
  EXPECT_EQ(throttle.Addresses(), 0u);
}

TEST(PeerLogThrottleTest, ManyAddressesShareOneEntryAndTheTableStaysBounded) {
  PeerLogThrottle throttle({60s, 4});
  const auto t0 = PeerLogThrottle::Clock::now();
  size_t written = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::string address = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                                std::to_string(i % 256);
    written += throttle.Line(address, "refused", t0 + std::chrono::milliseconds(i % 50000)).has_value() ? 1 : 0;
  }
  // Four addresses of their own and the shared entry, one line each.
  EXPECT_EQ(written, 5u);
  EXPECT_LE(throttle.Addresses(), 4u);
  // Past the interval the table makes room again; the counts of the
  // addresses it let go are told with the shared entry's next line.
  for (int i = 0; i < 3; ++i) throttle.Line("10.0.0.0", "again", t0 + 30s);
  EXPECT_EQ(throttle.Line("192.168.1.1", "new", t0 + 70s), "new");
  const auto shared = throttle.Line("192.168.1.2", "x", t0 + 71s);  // another new one, the table has room
  EXPECT_EQ(shared, "x");
  std::vector<std::string> counts = throttle.Flush();
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), "99998 more lines about other addresses were left out");
}

TEST(PeerLogThrottleTest, AZeroIntervalWritesEveryLine) {
  PeerLogThrottle throttle({0ms, 1});
  const auto t0 = PeerLogThrottle::Clock::now();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(throttle.Line("a", "x", t0), "x");
  EXPECT_TRUE(throttle.Flush().empty());
}

}  // namespace
