// Strangers on the agent's callback endpoint: thousands of connections that
// say no proper hello must leave the FPolicy log and the agent log within a
// bound, so that they neither fill the disk nor push the agent log past its
// size (which starts it afresh and takes the agent's history with it).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "agent/AgentLog.h"
#include "agent/FpolicyLog.h"
#include "agent/tests/AgentProgram.h"
#include "agent/tests/FpolicyRig.h"
#include "platform/fpolicy/Endpoint.h"
#include "platform/net/TcpSocket.h"

namespace {

using namespace agent_testing;

// The callback port the agent announced in its registration.
uint16_t AnnouncedPort(const filerpeer::testing::FilerPeerProcess& filer) {
  const auto lines = filer.Lines("REGISTER id=1");
  if (lines.empty()) return 0;
  const std::string& line = lines.front();
  const auto at = line.find(" endpoint=");
  if (at == std::string::npos) return 0;
  const auto end = line.find(' ', at + 10);
  std::string host;
  uint16_t port = 0;
  if (!platform::fpolicy::ParseHostPort(line.substr(at + 10, end == std::string::npos ? end : end - at - 10), &host, &port))
    return 0;
  return port;
}

TEST(StrangersCannotGrowTheLogs, ThousandsOfRefusedConnectionsCostAFewLinesAndNoHistory) {
  AgentFolderFixture f;
  // An agent log with history, a little below its size: the lines of one
  // refused connection each would push it past and start it afresh.
  const std::string history = "2026-01-01 00:00:00  the agent's earlier history\n";
  std::string earlier = history;
  const std::string filler = "2026-01-01 00:00:01  an earlier line of the agent's own\n";
  while (earlier.size() + filler.size() < static_cast<size_t>(kAgentLogMaxBytes) - 64 * 1024) earlier += filler;
  WriteBytes(f.File(kAgentLogFileName), earlier);

  const std::string go = f.File("go");
  WriteBytes(f.File("filer-script.txt"), "wait-register 1\nwait-file " + go + " 300\nshutdown\n");
  filerpeer::testing::FilerPeerProcess filer({f.File("filer-script.txt"), f.File("filer-journal.txt"), "FAS01", 0, 0});
  ASSERT_TRUE(filer.running()) << filer.error();
  WriteBytes(f.File(kFilerAgentInfoFileName), FpolicyInfo(filer.port()));
  AgentProgram agent(f, {});
  ASSERT_TRUE(agent.running());
  ASSERT_TRUE(filer.WaitFor("REGISTER id=1", 1, std::chrono::seconds(60))) << ReadBytes(f.File("filer-journal.txt"));
  const uint16_t port = AnnouncedPort(filer);
  ASSERT_NE(port, 0) << ReadBytes(f.File("filer-journal.txt"));

  const size_t fpolicyBefore = ReadBytes(f.File(kFpolicyLogFileName)).size();
  const size_t agentBefore = f.Log().size();
  const auto started = std::chrono::steady_clock::now();
  constexpr int kStrangers = 3000;
  const std::string garbage[] = {std::string("\x10\x00\x00\x00garbage-garbage!", 20), std::string("\xff\xff\xff\xff", 4)};
  int closedOnUs = 0;
  for (int i = 0; i < kStrangers; ++i) {
    auto s = platform::net::TcpSocket::Connect("127.0.0.1", port, std::chrono::seconds(5));
    ASSERT_TRUE(s.IsOpen()) << i;
    const std::string& bytes = garbage[i % 2];
    s.SendAll(bytes.data(), bytes.size(), std::chrono::seconds(5));
    char buf[16];
    closedOnUs += s.Recv(buf, sizeof buf, std::chrono::seconds(10)) == 0 ? 1 : 0;
  }
  EXPECT_EQ(closedOnUs, kStrangers);
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - started);

  WriteBytes(go, "");
  EXPECT_EQ(agent.Wait(std::chrono::seconds(60)), 0);

  // One line for the address per minute the flood took, and the count of
  // the rest at the end: a few hundred bytes, where one line each was
  // hundreds of kilobytes.
  const std::string fpolicyLog = ReadBytes(f.File(kFpolicyLogFileName));
  const std::string flood = fpolicyLog.substr(std::min(fpolicyBefore, fpolicyLog.size()));
  const size_t lines = Occurrences(flood, "connection refused from 127.0.0.1");
  EXPECT_GE(lines, 1u) << flood;
  EXPECT_LE(lines, static_cast<size_t>(minutes.count()) + 1) << flood;
  EXPECT_NE(flood.find("more lines about 127.0.0.1"), std::string::npos) << flood;
  EXPECT_LT(flood.size(), 16u * 1024u) << flood.substr(0, 2000);

  const std::string agentLog = f.Log();
  EXPECT_EQ(agentLog.rfind(earlier, 0), 0u) << "the agent log was started afresh";
  EXPECT_LT(agentLog.size() - std::min(agentBefore, agentLog.size()), 16u * 1024u);
}

}  // namespace
