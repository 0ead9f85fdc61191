// VARNEL_AGENT_TIMINGS: what the agent program takes from outside.
#include <gtest/gtest.h>

#include "agent/AgentTimingOverrides.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(AgentTimingOverridesTest, NamedPeriodsChangeAndEverythingElseKeepsTheProductsValue) {
  const AgentTimings product;
  const AgentTimings t = ApplyAgentTimingOverrides(
      product,
      "flushPeriod=500,uploadPeriod=0,fpolicy.probePeriod=250,pendingReadMergeWindow=2999,"
      "copyDuplicateWindow=1000,closeDelay=-5,receiveTimeout=12x,sendTimeout=,noSuchPeriod=1,ruleReloadPeriod");
  EXPECT_EQ(t.flushPeriod, milliseconds(500));
  // Zero is a valid period and is taken over; only values below zero are refused.
  EXPECT_EQ(t.uploadPeriod, milliseconds(0));
  EXPECT_EQ(t.fpolicy.probePeriod, milliseconds(250));
  // Windows kept in seconds take whole seconds.
  EXPECT_EQ(t.pendingReadMergeWindow, seconds(2));
  // 1000 ms is exactly one second, while the 2999 ms above lose their last 999 and become two.
  EXPECT_EQ(t.copyDuplicateWindow, seconds(1));
  // Negative, malformed, empty and unnamed values leave the product's.
  EXPECT_EQ(t.closeDelay, product.closeDelay);
  // A number with text after it is refused whole; "12x" does not count as 12.
  EXPECT_EQ(t.receiveTimeout, product.receiveTimeout);
  EXPECT_EQ(t.sendTimeout, product.sendTimeout);
  EXPECT_EQ(t.ruleReloadPeriod, product.ruleReloadPeriod);
  EXPECT_EQ(t.fpolicy.registerRetryPeriod, product.fpolicy.registerRetryPeriod);
  EXPECT_EQ(t.workerStopWait, product.workerStopWait);
}

// The environment belongs to the whole process, so the variable is cleared before the first read
// and again at the end, to keep its value from other tests.
TEST(AgentTimingOverridesTest, WithoutTheVariableTheProductsPeriodsHold) {
  ::unsetenv(kAgentTimingsEnv);
  const AgentTimings product;
  const AgentTimings t = AgentTimingsFromEnvironment();
  EXPECT_EQ(t.flushPeriod, product.flushPeriod);
  EXPECT_EQ(t.uploadPeriod, product.uploadPeriod);
  ::setenv(kAgentTimingsEnv, "uploadPeriod=700", 1);
  // The variable is read at each call, so a value set after the first call takes effect here.
  EXPECT_EQ(AgentTimingsFromEnvironment().uploadPeriod, milliseconds(700));
  ::unsetenv(kAgentTimingsEnv);
}

}  // namespace
