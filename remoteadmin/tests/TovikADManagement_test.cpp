#include "remoteadmin/TovikADManagement.h"

#include <gtest/gtest.h>

namespace {

// Only names the hosts file answers, so the tests need no name server.
TEST(TovikADManagementTest, AddressGivesShortNameAndNameGivesAddress) {
  CTovikADManagement ad;
  EXPECT_EQ(ad.GetLastErrorText(), "");
  EXPECT_EQ(ad.ResolveHostName("127.0.0.1"), "localhost");
  EXPECT_EQ(ad.ResolveHostName("localhost"), "127.0.0.1");
  EXPECT_EQ(ad.GetLastErrorText(), "");
}

TEST(TovikADManagementTest, UnresolvableTextGivesEmptyAndError) {
  CTovikADManagement ad;
  for (const std::string text : {"", "no such host!", "256.1.2.3 x"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ad.ResolveHostName(text), "");
    EXPECT_NE(ad.GetLastErrorText(), "");
  }
}

}  // namespace
