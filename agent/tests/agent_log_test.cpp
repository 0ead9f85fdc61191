/*
 * Checks the agent log through its real file: each test writes lines with WriteAgentLog in a
 * folder fixture, then reads the whole file back to check line format, size limit and concurrent
 * writes.
 */
#include "agent/AgentLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "agent/tests/AgentTestFiles.h"

namespace {

using namespace agent_testing;

TEST(AgentLogTest, OneLinePerCallWithDateAndTime) {
  AgentFolderFixture f;
  EXPECT_EQ(AgentLogPath(), f.File("ZyrAgentLog.txt"));
  WriteAgentLog("first");
  WriteAgentLog("second line");
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}  (first|second line))");
  std::istringstream in(f.Log());
  std::string l;
  int count = 0;
  while (std::getline(in, l)) {
    EXPECT_TRUE(std::regex_match(l, line)) << l;
    ++count;
  }
  EXPECT_EQ(count, 2);
}

TEST(AgentLogTest, StartsAfreshOnceTooLarge) {
  AgentFolderFixture f;
  WriteBytes(f.File("ZyrAgentLog.txt"), std::string(kAgentLogMaxBytes, 'x'));
  WriteAgentLog("kept");  // not above the limit yet
  EXPECT_GT(f.Log().size(), static_cast<size_t>(kAgentLogMaxBytes));
  // The previous call left the file above the limit, so this one drops the old content: 19
  // characters of time, two spaces, "fresh" and a newline make 27 bytes.
  WriteAgentLog("fresh");
  const std::string log = f.Log();
  EXPECT_LT(log.size(), 100u);
  EXPECT_NE(log.find("  fresh\n"), std::string::npos);
}

TEST(AgentLogTest, LinesFromManyThreadsStayWhole) {
  AgentFolderFixture f;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while earlier threads still run.
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) WriteAgentLog("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream in(f.Log());
  std::string l;
  int count = 0;
  // The date and time take 19 characters; interleaved writes would break the match or the count of
  // 4 * 200 lines.
  const std::regex line(R"(.{19}  thread \d line \d+)");
  while (std::getline(in, l)) {
    EXPECT_TRUE(std::regex_match(l, line)) << l;
    ++count;
  }
  EXPECT_EQ(count, 800);
}

}  // namespace
