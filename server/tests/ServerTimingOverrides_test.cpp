// VARNEL_SERVER_TIMINGS: what the AuditServer program takes from outside.
#include <gtest/gtest.h>

#include "server/ServerTimingOverrides.h"

namespace {

using std::chrono::milliseconds;

// "x" and "-1" are refused and keep the product's values, while 0 is a valid period. A refused
// entry does not stop the list: receiveTimeout comes last and still applies.
TEST(ServerTimingOverridesTest, NamedPeriodsChangeAndEverythingElseKeepsTheProductsValue) {
  const ServerTimings product;
  const ServerTimings t =
      ApplyServerTimingOverrides(product, "bindDelay=0,settingsReloadPeriod=1500,stopGrace=x,agentSilence=-1,"
                                          "maxConnections=2,receiveTimeout=800");
  EXPECT_EQ(t.bindDelay, milliseconds(0));
  EXPECT_EQ(t.settingsReloadPeriod, milliseconds(1500));
  EXPECT_EQ(t.receiveTimeout, milliseconds(800));
  EXPECT_EQ(t.stopGrace, product.stopGrace);
  EXPECT_EQ(t.agentSilence, product.agentSilence);
  EXPECT_EQ(t.agentPollPeriod, product.agentPollPeriod);
  // Only periods: limits are not for outside.
  EXPECT_EQ(t.maxConnections, product.maxConnections);
}

TEST(ServerTimingOverridesTest, TheVariableIsReadWhenSet) {
  ::unsetenv(kServerTimingsEnv);
  EXPECT_EQ(ServerTimingsFromEnvironment().bindDelay, ServerTimings().bindDelay);
  ::setenv(kServerTimingsEnv, "bindDelay=10", 1);
  // The variable is read on each call, so the change shows at once. It is removed before and
  // after, so neither an outer setting nor this one affects other tests.
  EXPECT_EQ(ServerTimingsFromEnvironment().bindDelay, milliseconds(10));
  ::unsetenv(kServerTimingsEnv);
}

}  // namespace
