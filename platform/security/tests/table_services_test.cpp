/*
 * Checks the table-backed versions of account lookup, object probing and DACL reading. Each test
 * fills a table through the object's own setters and then asks it for both known and unknown keys.
 */
#include <gtest/gtest.h>

#include "platform/security/AccountResolver.h"
#include "platform/security/DaclReader.h"
#include "platform/security/ObjectProbe.h"

namespace platform::security {
namespace {

TEST(TableAccountResolverTest, AnswersPerSystemWithSharedEntriesAsFallback) {
  TableAccountResolver resolver;
  ASSERT_TRUE(resolver.Add("S-1-5-32-544", {"BUILTIN", "Administrators"}));
  // An entry added with a system name answers for that system alone; one added without is shared
  // by all systems.
  ASSERT_TRUE(resolver.Add("S-1-5-21-1-2-3-1001", {"CORP", "alice"}, "\\\\FAS01"));
  ASSERT_TRUE(resolver.Add("S-1-5-32-544", {"FAS01", "Administrators"}, "\\\\FAS01"));
  ASSERT_TRUE(resolver.Add("S-1-1-0", {"", "Everyone"}));
  // Add wants the S-1 form of a SID and refuses an alias.
  EXPECT_FALSE(resolver.Add("BA", {"BUILTIN", "Administrators"}));

  Account account;
  ASSERT_TRUE(resolver.LookupSid("\\\\FAS01", *Sid::Parse("S-1-5-32-544"), &account));
  EXPECT_EQ(account.FullName(), "FAS01\\Administrators");
  // OTHER has no entry of its own for this SID, so the shared one answers; for FAS01 above, the
  // system's own entry came first.
  ASSERT_TRUE(resolver.LookupSid("\\\\OTHER", *Sid::Parse("S-1-5-32-544"), &account));
  EXPECT_EQ(account.FullName(), "BUILTIN\\Administrators");
  EXPECT_FALSE(resolver.LookupSid("\\\\OTHER", *Sid::Parse("S-1-5-21-1-2-3-1001"), &account));
  ASSERT_TRUE(resolver.LookupSid("", *Sid::Parse("S-1-1-0"), &account));
  EXPECT_EQ(account.FullName(), "Everyone");

  // Lookups are logged in call order whether or not they succeed, so OTHER stands here twice: once
  // for the shared entry and once for the failed lookup.
  std::vector<std::string> expected = {"\\\\FAS01", "\\\\OTHER", "\\\\OTHER", ""};
  EXPECT_EQ(resolver.systemsAsked(), expected);
}

TEST(TableObjectProbeTest, UnknownPathsCannotBeReached) {
  TableObjectProbe probe;
  probe.Set("\\\\FAS01\\vol\\a.txt", ObjectKind::kFile);
  probe.Set("\\\\FAS01\\vol\\docs", ObjectKind::kFolder);
  EXPECT_EQ(probe.Probe("\\\\FAS01\\vol\\a.txt"), ObjectKind::kFile);
  EXPECT_EQ(probe.Probe("\\\\FAS01\\vol\\docs"), ObjectKind::kFolder);
  EXPECT_EQ(probe.Probe("\\\\FAS01\\vol\\b.txt"), ObjectKind::kUnreachable);
  // A removed path must answer like one that was never set.
  probe.Remove("\\\\FAS01\\vol\\a.txt");
  EXPECT_EQ(probe.Probe("\\\\FAS01\\vol\\a.txt"), ObjectKind::kUnreachable);
}

TEST(TableDaclReaderTest, GivesTextOrTheErrorCode) {
  TableDaclReader reader;
  reader.Set("\\\\FAS01\\vol\\a.txt", "D:(A;;FA;;;BA)");
  reader.SetError("\\\\FAS01\\vol\\secret", DaclReadError::kAccessDenied);

  std::string sddl;
  uint32_t error = 0;
  ASSERT_TRUE(reader.ReadDacl("\\\\FAS01\\vol\\a.txt", &sddl, &error));
  EXPECT_EQ(sddl, "D:(A;;FA;;;BA)");
  EXPECT_FALSE(reader.ReadDacl("\\\\FAS01\\vol\\secret", &sddl, &error));
  EXPECT_EQ(error, DaclReadError::kAccessDenied);
  // A path without an entry gives kFileNotFound by itself; other codes have to be set with
  // SetError.
  EXPECT_FALSE(reader.ReadDacl("\\\\FAS01\\vol\\missing", &sddl, &error));
  EXPECT_EQ(error, DaclReadError::kFileNotFound);
  reader.Remove("\\\\FAS01\\vol\\a.txt");
  EXPECT_FALSE(reader.ReadDacl("\\\\FAS01\\vol\\a.txt", &sddl, &error));
}

}  // namespace
}  // namespace platform::security
