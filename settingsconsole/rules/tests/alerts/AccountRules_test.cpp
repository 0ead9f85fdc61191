// The address and number rules of the message-service and recipient dialogs.
#include <gtest/gtest.h>

#include "settingsconsole/rules/AccountRules.h"

namespace {

TEST(AccountRulesTest, EmailAddresses) {
  for (const char* good : {"a@b.c", "desk@example.com", "first.last@mail.example.org", "a_b-c@d-e.fg", "9@9.9"})
    EXPECT_TRUE(rules::IsValidEmailAddress(good)) << good;
  for (const char* bad : {"", "@b.c", "a@@b.c", "a@b@c.d", "a@.bc", "a@b.", ".a@b.c", "a@b.c.", "a..b@c.d",
                          "a b@c.d", "a@b", "a,b@c.d", "m\xC3\xBCller@x.de", "a@b.c,d@e.f", "a._b@c.d"})
    EXPECT_FALSE(rules::IsValidEmailAddress(bad)) << bad;
}

TEST(AccountRulesTest, NumbersAndPorts) {
  // Each case pairs typed text with what the filter keeps: "0044(0)20" loses only its brackets,
  // and text without digits becomes empty.
  struct Case {
    const char* typed;
    const char* kept;
  } mobiles[] = {
      {"+44 20-7946 0000", "+442079460000"},
      // Non-ASCII digits and letters are not digits for the modem.
      {"+49\xD9\xA1\xD9\xA2 34", "+4934"},
      {"0044(0)20", "0044020"},
      {"abc", ""},
  };
  for (const Case& c : mobiles) EXPECT_EQ(rules::FilterMobileNumber(c.typed), c.kept) << c.typed;

  for (const char* good : {"1", "0123456789"}) EXPECT_TRUE(rules::IsSmsAccountNumber(good)) << good;
  // Ten digits are the limit: "0123456789" passes above and one digit more fails, as does a plus
  // sign.
  for (const char* bad : {"", "01234567890", "+123", "12 3", "\xD9\xA1"}) EXPECT_FALSE(rules::IsSmsAccountNumber(bad)) << bad;

  for (const char* good : {"1", "25", "465", "65535"}) EXPECT_TRUE(rules::IsSmtpPort(good)) << good;
  // "00000" has a legal length but the value 0, and 65536 is one past the top.
  for (const char* bad : {"", "0", "00000", "65536", "99999", "2a", "-25", "123456"})
    EXPECT_FALSE(rules::IsSmtpPort(bad)) << bad;

  EXPECT_EQ(rules::WithoutForbiddenNameCharacters("a/b;c'd\"e"), "abcde");
}

}  // namespace
