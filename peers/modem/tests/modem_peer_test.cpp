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
#include "peers/modem/SubmitPdu.h"
#include "peers/modem/testing/ModemPeerProcess.h"
#include "platform/paths/TestSysRoot.h"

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

TEST(SubmitPduTest, ReadsDestinationCodingTextAndPartHeader) {
  struct Case {
    const char* hex;
    const char* number;
    const char* coding;
    const char* text;
    int octets, reference, parts, sequence;
  };
  const Case cases[] = {
      // The textbook example: relative validity period, GSM 7-bit "hellohello".
      {"0011000B916407281553F80000AA0AE8329BFD4697D9EC37", "+46708251358", "GSM7", "hellohello", 23, -1, 1, 1},
      // UCS-2 "Тест" to a national number; broken forms of it.
      {"000100048180510008080422043504410442", "0815", "UCS2", "\u0422\u0435\u0441\u0442", 17, -1, 1, 1},
      {"00010004818051000808042204350441044", nullptr, nullptr, nullptr, 0, 0, 0, 0},
      {"0001000481805100080804220435044G0442", nullptr, nullptr, nullptr, 0, 0, 0, 0},
      {"000100048180510008080422043504", nullptr, nullptr, nullptr, 0, 0, 0, 0},
      // An odd digit count is padded with F; "*" and "#" are digits A and B.
      {"00010005812A5BF3000000", "*2#53", "GSM7", "", 10, -1, 1, 1},
      // Part 2 of 3 of a concatenated message, reference 7.
      {"0041000481805100080A05000307030204220435", "0815", "UCS2", "\u0422\u0435", 19, 7, 3, 2},
      // A lone high surrogate at the end of a part cannot be shown.
      {"000100048180510008040422D83D", "0815", "UCS2", "\u0422\uFFFD", 13, -1, 1, 1},
      // An SMS-DELIVER is no submit.
      {"000000048180510008020422", nullptr, nullptr, nullptr, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto part = modempeer::DecodeSubmit(c.hex);
    if (c.number == nullptr) {
      EXPECT_FALSE(part.has_value()) << c.hex;
      continue;
    }
    ASSERT_TRUE(part.has_value()) << c.hex;
    EXPECT_EQ(part->number, c.number) << c.hex;
    EXPECT_EQ(part->coding, c.coding) << c.hex;
    EXPECT_EQ(part->text, c.text) << c.hex;
    EXPECT_EQ(part->tpduOctets, c.octets) << c.hex;
    EXPECT_EQ(part->reference, c.reference) << c.hex;
    EXPECT_EQ(part->parts, c.parts) << c.hex;
    EXPECT_EQ(part->sequence, c.sequence) << c.hex;
  }
  std::string tooLong = "0001000481805100088E";  // 142 octets of UCS-2
  tooLong.append(142 * 2, '0');
  EXPECT_FALSE(modempeer::DecodeSubmit(tooLong).has_value());
}

TEST(ModemSessionTest, PduModeChecksTheLengthAndJoinsThePartsOfAMessage) {
  SessionOptions options;
  options.rejected = {"999"};
  ModemSession modem(options);
  modem.Feed("ATE0\r");
  EXPECT_EQ(modem.Feed("AT+CMGF=0\r"), "\r\nOK\r\n");
  EXPECT_EQ(modem.Feed("AT+CMGS=\"0815\"\r"), "\r\nERROR\r\n");  // PDU mode takes a length
  // The length AT+CMGS names must be the PDU's, service centre octet left out.
  EXPECT_EQ(modem.Feed("AT+CMGS=18\r"), "\r\n> ");
  EXPECT_EQ(modem.Feed("000100048180510008080422043504410442\x1A"), "\r\n+CMS ERROR: 304\r\n");
  EXPECT_EQ(modem.Feed("AT+CMGS=17\r000100048180510008080422043504410442\x1A"),
            "\r\n> \r\n+CMGS: 1\r\n\r\nOK\r\n");
  // A rejected number, then three parts out of order: one message at the last.
  EXPECT_EQ(modem.Feed("AT+CMGS=17\r000100038199F90008080422043504410442\x1A"), "\r\n> \r\n+CMS ERROR: 500\r\n");
  modem.Feed("AT+CMGS=19\r0041000481805100080A05000307030304410442\x1A");
  modem.Feed("AT+CMGS=19\r0041000481805100080A05000307030104220435\x1A");
  auto messages = modem.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "\u0422\u0435\u0441\u0442");
  EXPECT_EQ(messages[0].coding, "UCS2");
  modem.Feed("AT+CMGS=19\r0041000481805100080A05000307030220\x1A");  // malformed part: refused, not joined
  EXPECT_TRUE(modem.TakeMessages().empty());
  modem.Feed("AT+CMGS=19\r0041000481805100080A05000307030200200021\x1A");
  messages = modem.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].number, "0815");
  EXPECT_EQ(messages[0].text, "\u0422\u0435 !\u0441\u0442");
  EXPECT_EQ(messages[0].parts, 3);
}

TEST(ModemPeerProcessTest, AnswersOnItsLinkedTerminal) {
  std::string tmpl = platform::paths::TestTempTemplate("vmp");
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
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
