// CSms against the modem peer on a real pseudo-terminal, reached through the
// COM<n> link under the test's system root.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "peers/modem/testing/ModemPeerProcess.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "server/Sms.h"

namespace {

using modempeer::testing::ModemPeerProcess;

class SmsTest : public ::testing::Test {
 protected:
  std::string Store() {
    const std::string store = root_.path() + "/modem";
    std::filesystem::create_directories(store);
    return store;
  }

  platform::paths::TestSysRoot root_;
};

TEST_F(SmsTest, SendsInTextModeOnTheConfiguredPort) {
  ModemPeerProcess modem({CSms::DevicePath(3), Store(), {}, false});
  ASSERT_TRUE(modem.running()) << modem.error();
  EXPECT_EQ(CSms::DevicePath(3), root_.path() + "/dev/COM3");

  CSms sms;
  sms.InitSMSSettings(20, 9600, 3, 115200);
  ASSERT_EQ(sms.Connect(), "connected");
  EXPECT_TRUE(sms.SendSMS("+491701234567", "Rule Name: R\nWhat changed:  File Delete (Denied)\n"));
  // Ctrl-Z would end the message early and Esc cancel it: both go as blanks.
  EXPECT_TRUE(sms.SendSMS("0815", "a\x1A" "b\x1B" "c"));
  EXPECT_TRUE(sms.DisConnect());

  const auto messages = modem.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].number, "+491701234567");
  EXPECT_EQ(messages[0].text, "Rule Name: R\nWhat changed:  File Delete (Denied)\n");
  EXPECT_EQ(messages[1].text, "a b c");
  const auto commands = modem.Commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(commands[2], "AT+CMGF=1");
  EXPECT_EQ(commands[3], "AT+CMGS=\"+491701234567\"");
}

TEST_F(SmsTest, TextsInAnyScriptArriveWholeInPduModeAndAsciiStaysInTextMode) {
  ModemPeerProcess modem({CSms::DevicePath(5), Store(), {}, false});
  ASSERT_TRUE(modem.running()) << modem.error();
  std::string cyrillic;
  for (int i = 0; i < 10; ++i) cyrillic += "\u041E\u0442\u0447\u0451\u0442 \u2116" + std::to_string(i) + " ";
  struct Case {
    std::string text;
    std::string coding;  // as the peer read it
    int parts;
  };
  const Case cases[] = {
      {"File/Folder: \u043E\u0442\u0447\u0451\u0442_2025.xlsx\n", "UCS2", 1},
      {"Who changed: CORP\\\u03A3\u03BF\u03C6\u03AF\u03B1 \U0001F4C4 \u6587\u4EF6\n", "UCS2", 1},
      // Past 67 units a part, with an emoji on the cut and the text in three parts.
      {std::string(66, 'x') + "\U0001F600" + cyrillic, "UCS2", 3},
      {"\u00C4rger \u00FCber \u00A3 und \u20AC: \u0394 {x}", "GSM7", 1},
      {std::string(152, '-') + "[ends]" + std::string(200, '.'), "GSM7", 3},
      {"plain ASCII again", "text", 1},
  };
  CSms sms;
  sms.InitSMSSettings(20, 9600, 5, 9600);
  ASSERT_EQ(sms.Connect(), "connected");
  for (const Case& c : cases) EXPECT_TRUE(sms.SendSMS("+79161234567", c.text.c_str())) << sms.GetLastErrorText();
  sms.DisConnect();

  const auto messages = modem.Messages();
  ASSERT_EQ(messages.size(), std::size(cases));
  int submits = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].number, "+79161234567");
    EXPECT_EQ(messages[i].text, cases[i].text);
    EXPECT_EQ(messages[i].coding, cases[i].coding) << i;
    EXPECT_EQ(messages[i].parts, cases[i].parts) << i;
    submits += cases[i].parts;
  }
  // One switch to PDU mode and one back; a command per part.
  const auto commands = modem.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT+CMGF=0"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT+CMGF=1"), 2);  // at Connect and for the last
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                          [](const std::string& c) { return c.rfind("AT+CMGS=", 0) == 0; }),
            submits);
  EXPECT_EQ(commands.back(), "AT+CMGS=\"+79161234567\"");
}

TEST_F(SmsTest, RefusedNumbersAndRecipientsDoNotStopTheNext) {
  ModemPeerProcess modem({CSms::DevicePath(1), Store(), {"666"}, false});
  ASSERT_TRUE(modem.running()) << modem.error();
  CSms sms;  // COM1 by default
  sms.InitSMSSettings(20, 9600, 0, 0);
  ASSERT_EQ(sms.Connect(), "connected");
  EXPECT_FALSE(sms.SendSMS("666", "x"));
  EXPECT_NE(sms.GetLastErrorText().find("666"), std::string::npos);
  // A number that would leave the quotes of the command is never sent.
  EXPECT_FALSE(sms.SendSMS("1\";+CMGD=1", "x"));
  EXPECT_FALSE(sms.SendSMS("", "x"));
  EXPECT_FALSE(sms.SendSMS(std::string(50, '1').c_str(), "x"));
  // The same in PDU mode: refused by the modem, or a number a PDU cannot hold.
  EXPECT_FALSE(sms.SendSMS("666", "\u043E\u0442\u0447\u0451\u0442"));
  EXPECT_NE(sms.GetLastErrorText().find("666"), std::string::npos);
  EXPECT_FALSE(sms.SendSMS("12+3", "\u043E\u0442\u0447\u0451\u0442"));
  EXPECT_TRUE(sms.SendSMS("777", "after the failures"));
  EXPECT_TRUE(sms.SendSMS("778", "\u043E\u0442\u0447\u0451\u0442 after the failures"));
  sms.DisConnect();
  const auto messages = modem.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].number, "777");
  EXPECT_EQ(messages[1].number, "778");
  for (const std::string& command : modem.Commands()) EXPECT_EQ(command.find("CMGD"), std::string::npos);
}

TEST_F(SmsTest, ConnectReportsAModemThatIsNotReadyOrMissing) {
  CSms sms;
  sms.InitSMSSettings(2, 9600, 4, 9600);
  const std::string missing = sms.Connect();
  EXPECT_NE(missing, "connected");
  EXPECT_NE(missing.find("COM4"), std::string::npos);
  EXPECT_FALSE(sms.SendSMS("1", "x"));

  ModemPeerProcess modem({CSms::DevicePath(4), Store(), {}, true});
  ASSERT_TRUE(modem.running()) << modem.error();
  const std::string refused = sms.Connect();
  EXPECT_NE(refused, "connected");
  EXPECT_NE(refused.find("AT"), std::string::npos);
  EXPECT_TRUE(modem.Messages().empty());
}

}  // namespace
