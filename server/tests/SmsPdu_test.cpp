// The SMS coding choice and the SMS-SUBMIT PDUs CSms hands the modem. What
// the PDUs say is read back by the modem peer in Sms_test; here, the known
// packing, the number forms and where long texts are cut.
#include <string>

#include <gtest/gtest.h>

#include "server/SmsPdu.h"

namespace {

using sms::Coding;

// User data length of a PDU to a 4-digit number (the octet before the data).
int UserDataLength(const sms::SubmitPdu& pdu) { return std::stoi(pdu.hex.substr(18, 2), nullptr, 16); }

TEST(SmsPduTest, PacksSeptetsAndWritesTheNumberAsSemiOctets) {
  // The textbook "hellohello" to +46708251358, without a validity period.
  const auto pdus = sms::EncodeSubmit("+46708251358", u"hellohello", Coding::kGsm7, 0);
  ASSERT_EQ(pdus.size(), 1u);
  EXPECT_EQ(pdus[0].hex, "0001000B916407281553F800000AE8329BFD4697D9EC37");
  EXPECT_EQ(pdus[0].octets, 22);

  const auto ucs2 = sms::EncodeSubmit("*2#53", u"\u0422\U0001F600", Coding::kUcs2, 0);
  ASSERT_EQ(ucs2.size(), 1u);
  EXPECT_EQ(ucs2[0].hex, "00010005812A5BF3000806" "0422D83DDE00");
  EXPECT_EQ(ucs2[0].octets, 16);

  for (const char* bad : {"", "+", "12+3", "0049-171", "123456789012345678901"}) {
    EXPECT_TRUE(sms::EncodeSubmit(bad, u"x", Coding::kGsm7, 0).empty()) << bad;
  }
}

TEST(SmsPduTest, TextModeOnlyForShortAsciiOtherwiseTheNarrowestAlphabet) {
  struct Case {
    std::u16string text;
    Coding coding;
  };
  const Case cases[] = {
      {u"Rule Name: R\nWho changed: CORP\\ann\n", Coding::kText},
      {std::u16string(160, u'a'), Coding::kText},
      {std::u16string(161, u'a'), Coding::kGsm7},
      {std::u16string(80, u'\\'), Coding::kText},  // two septets each: 160
      {std::u16string(81, u'\\'), Coding::kGsm7},
      {u"Z\u00FCrich \u00E9t\u00E9 \u00A3 \u0394 \u20AC", Coding::kGsm7},  // the alphabet has them, ASCII not
      {u"\u043E\u0442\u0447\u0451\u0442_2025.xlsx", Coding::kUcs2},
      {u"\u03B1 lower-case Greek", Coding::kUcs2},  // only capitals are GSM
      {u"\u6587\u4EF6 \U0001F4C4", Coding::kUcs2},
      {std::u16string(161, u'`'), Coding::kUcs2},  // ASCII, but no GSM character
  };
  for (const Case& c : cases) EXPECT_EQ(sms::ChooseCoding(c.text), c.coding) << c.text.size();
}

TEST(SmsPduTest, LongTextsAreCutIntoPartsWithoutSplittingACharacter) {
  // GSM 7-bit: 160 septets fit one message; beyond, 153 per part. A "[" (two
  // septets) that would straddle the cut moves to the next part.
  EXPECT_EQ(sms::EncodeSubmit("0815", std::u16string(160, u'a'), Coding::kGsm7, 1).size(), 1u);
  std::u16string gsm(152, u'a');
  gsm += u"[" + std::u16string(10, u'b');
  const auto gsmParts = sms::EncodeSubmit("0815", gsm, Coding::kGsm7, 9);
  ASSERT_EQ(gsmParts.size(), 2u);
  EXPECT_EQ(UserDataLength(gsmParts[0]), 7 + 152);
  EXPECT_EQ(UserDataLength(gsmParts[1]), 7 + 2 + 10);
  for (size_t i = 0; i < gsmParts.size(); ++i) {
    EXPECT_EQ(gsmParts[i].hex.substr(2, 2), "41");  // user data header present
    EXPECT_EQ(gsmParts[i].hex.substr(20, 12), "05000309020" + std::to_string(i + 1));
  }

  // UCS-2: 70 units fit one message; beyond, 67 per part, and a surrogate
  // pair stays whole.
  EXPECT_EQ(sms::EncodeSubmit("0815", std::u16string(70, u'\u0436'), Coding::kUcs2, 1).size(), 1u);
  std::u16string ucs2(66, u'\u0436');
  ucs2 += u"\U0001F600" + std::u16string(5, u'\u0436');
  const auto ucs2Parts = sms::EncodeSubmit("0815", ucs2, Coding::kUcs2, 1);
  ASSERT_EQ(ucs2Parts.size(), 2u);
  EXPECT_EQ(UserDataLength(ucs2Parts[0]), 6 + 2 * 66);
  EXPECT_EQ(UserDataLength(ucs2Parts[1]), 6 + 2 * 7);
  EXPECT_EQ(ucs2Parts[1].octets, 9 + 6 + 14);

  // No more parts than the header can count.
  EXPECT_EQ(sms::EncodeSubmit("0815", std::u16string(67 * 300, u'\u0436'), Coding::kUcs2, 1).size(), 255u);
}

}  // namespace
