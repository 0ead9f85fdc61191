// The modem peer: its AT dialogue, and the program on a real pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "peers/modem/ModemSession.h"
#include "peers/modem/testing/ModemPeerProcess.h"

namespace {

using modempeer::ModemSession;
using modempeer::SessionOptions;

TEST(ModemSessionTest, TextModeMessageIsStoredAndConfirmed) {
  ModemSession modem(SessionOptions{});
  EXPECT_EQ(modem.Feed("AT\r"), "AT\r\r\nOK\r\n");  // echo on at first
  EXPECT_EQ(modem.Feed("ATE0\r"), "ATE0\r\r\nOK\r\n");
  EXPECT_EQ(modem.Feed("AT+CMGS=\"+4911\"\r"), "\r\nERROR\r\n");  // not in text mode yet
  EXPECT_EQ(modem.Feed("AT+CMGF=1\r"), "\r\nOK\r\n");
  EXPECT_EQ(modem.Feed("AT+CMGS=\"+4911\"\r"), "\r\n> ");
  EXPECT_EQ(modem.Feed("line 1\nline 2\x1A"), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
  const auto messages = modem.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].number, "+4911");
  EXPECT_EQ(messages[0].text, "line 1\nline 2");
  EXPECT_EQ(modem.TakeCommands(),
            (std::vector<std::string>{"AT", "ATE0", "AT+CMGS=\"+4911\"", "AT+CMGF=1", "AT+CMGS=\"+4911\""}));
}

TEST(ModemSessionTest, EscapeCancelsRejectedNumbersFailAndRefuseAllRefuses) {
  SessionOptions options;
  options.rejected = {"999"};
  ModemSession modem(options);
  modem.Feed("ATE0\rAT+CMGF=1\r");
  EXPECT_EQ(modem.Feed("AT+CMGS=\"1\"\rabc\x1B"), "\r\n> \r\nOK\r\n");
  EXPECT_EQ(modem.Feed("AT+CMGS=\"999\"\rabc\x1A"), "\r\n> \r\n+CMS ERROR: 500\r\n");
  EXPECT_TRUE(modem.TakeMessages().empty());

  SessionOptions refuse;
  refuse.refuseAll = true;
  ModemSession dead(refuse);
  EXPECT_EQ(dead.Feed("AT\r"), "AT\r\r\nERROR\r\n");
}

TEST(ModemPeerProcessTest, AnswersOnItsLinkedTerminal) {
  char tmpl[] = "/tmp/vmpXXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string folder = tmpl;
  modempeer::testing::ModemPeerProcess peer({folder + "/dev/COM2", folder, {}, false});
  ASSERT_TRUE(peer.running()) << peer.error();

  const int fd = ::open((folder + "/dev/COM2").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "AT\r", 3), 3);
  std::string answer;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (answer.find("OK") == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) answer.append(buffer, size_t(n));
  }
  ::close(fd);
  EXPECT_NE(answer.find("\r\nOK\r\n"), std::string::npos) << answer;
  peer.Stop();
  EXPECT_EQ(peer.Commands(), std::vector<std::string>{"AT"});
  EXPECT_FALSE(std::filesystem::exists(folder + "/dev/COM2"));
  std::filesystem::remove_all(folder);
}

}  // namespace
