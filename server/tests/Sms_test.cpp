// CSms against the modem peer on a real pseudo-terminal, reached through the
// COM<n> link under the test's system root.
#include <filesystem>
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
  EXPECT_TRUE(sms.SendSMS("777", "after the failures"));
  sms.DisConnect();
  const auto messages = modem.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].number, "777");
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
