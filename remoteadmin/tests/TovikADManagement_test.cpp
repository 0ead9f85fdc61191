/*
 * Checks the part of CTovikADManagement that works on text and host names: telling an address from
 * a name, resolving either into the other, and the error texts. ResolveHostName picks the
 * direction by what IsIpAddressText accepts. A failure leaves its text in the object, and a later
 * success does not clear it, so callers have to judge by the returned name.
 */
#include "remoteadmin/TovikADManagement.h"

#include <gtest/gtest.h>

namespace {

// Only names the hosts file answers, so the tests need no name server.
TEST(TovikADManagementTest, AddressGivesShortNameAndNameGivesAddress) {
  CTovikADManagement ad;
  EXPECT_EQ(ad.GetLastErrorText(), "");
  EXPECT_EQ(ad.ResolveHostName("127.0.0.1"), "localhost");
  EXPECT_EQ(ad.ResolveHostName("localhost"), "127.0.0.1");
  EXPECT_EQ(ad.ResolveHostName("  localhost \t"), "127.0.0.1");  // a name is trimmed
  EXPECT_EQ(ad.ResolveHostName("127.0.0.1 and more"), "localhost");  // an address is read up to its fourth number
  EXPECT_EQ(ad.AddressToHostName("127.0.0.1"), "localhost");
  EXPECT_EQ(ad.HostNameToAddress(" localhost "), "127.0.0.1");
  EXPECT_EQ(ad.GetLastErrorText(), "");
}

TEST(TovikADManagementTest, UnresolvableTextGivesEmptyAndError) {
  CTovikADManagement ad;
  for (const std::string text : {"", "no such host!", "256.1.2.3 x", "1.2.3.256"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ad.ResolveHostName(text), "");
    const std::string error = ad.GetLastErrorText();
    // The code depends on the machine's resolver, so either a numbered text or the general one is
    // accepted.
    EXPECT_TRUE(error.rfind("Err:", 0) == 0 || error == "Unable to resolve server.") << error;
    // Cleared so that the next text in the loop cannot pass on the error of this one.
    ad.SetErrorText("");
  }
  // A success leaves an earlier failure's text in place.
  ad.SetErrorText("earlier");
  EXPECT_EQ(ad.ResolveHostName("localhost"), "127.0.0.1");
  EXPECT_EQ(ad.GetLastErrorText(), "earlier");
}

TEST(TovikADManagementTest, AddressTextIsFourNumbersBelow256) {
  struct Case {
    const char* text;
    bool address;
  } cases[] = {
      {"10.1.2.3", true},   {"0.0.0.0", true},     {"255.255.255.255", true}, {"1.2.3.4 x", true},
      {" 1.2.3.4", true},   {"1.2.3.4.5", true},   {"1.2.3.256", false},      {"1.2.3", false},
      {"1..2.3", false},    {"a.b.c.d", false},    {"", false},               {"fs01", false},
      {"1.2.3.-4", false},  {"99999999999.1.1.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CTovikADManagement::IsIpAddressText(c.text), c.address);
  }
}

TEST(TovikADManagementTest, SocketErrorTexts) {
  EXPECT_EQ(CTovikADManagement::SocketErrorText(11001), "Err:11001. Authoritative answer file server not found.");
  EXPECT_EQ(CTovikADManagement::SocketErrorText(11004), "Err:11004. Valid name, no data record of requested type.");
  // The blank at the end belongs to the text.
  EXPECT_EQ(CTovikADManagement::SocketErrorText(10061), "Err:10061. Connection refused. ");
  EXPECT_EQ(CTovikADManagement::SocketErrorText(997), "Err:997. Overlapped operations will complete later. ");
  // Codes without a text of their own, and 0, give the general message without a number.
  EXPECT_EQ(CTovikADManagement::SocketErrorText(12345), "Unable to resolve server.");
  EXPECT_EQ(CTovikADManagement::SocketErrorText(0), "Unable to resolve server.");
}

TEST(TovikADManagementTest, NarrowingKeepsTheLowByteOfEachUnit) {
  EXPECT_EQ(CTovikADManagement::ToNarrowText("fs01"), "fs01");
  EXPECT_EQ(CTovikADManagement::ToNarrowText("\xC3\x84x"), "\xC4x");  // U+00C4 -> 0xC4
  // The narrowing loses information: U+20AC and U+00AC both end up as 0xAC.
  EXPECT_EQ(CTovikADManagement::ToNarrowText("\xE2\x82\xAC"), "\xAC");  // U+20AC -> 0xAC
}

}  // namespace
