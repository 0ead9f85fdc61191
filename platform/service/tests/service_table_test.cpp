/*
 * Checks how services are stored, written as systemd units and tied to local accounts. The table
 * tests each make a TestSysRoot first, then work on the files in its services folder, both through
 * ServiceTable and directly on disk. Sample supplies a valid configuration that tests alter in a
 * few fields, and ExpectSame compares what is read back. The unit test only searches generated
 * text, while the account test asks the user database of the machine it runs on.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/Account.h"
#include "platform/service/ServiceTable.h"
#include "platform/service/SystemdUnit.h"
#include "platform/service/testing/ServiceTesting.h"

namespace {

using namespace platform::service;

ServiceConfig Sample() {
  ServiceConfig c;
  c.name = "AuditServer";
  c.displayName = "Varnel Zyr Service";
  c.description = "Geting events from agents and store them into central data store and perform messaging operation.";
  c.programPath = "/opt/varnel/bin/ServerService";
  // An argument with a space and an empty one in the middle survive storage only if the boundaries
  // between arguments are kept.
  c.arguments = {"first arg", "", "x=y"};
  c.startType = StartType::kAutomatic;
  c.account = "auditsvc";
  return c;
}

// Uses EXPECT, not ASSERT, so one run reports all differing fields. A new field of ServiceConfig
// has to be added here, or its loss in storage goes unnoticed.
void ExpectSame(const ServiceConfig& a, const ServiceConfig& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.displayName, b.displayName);
  EXPECT_EQ(a.description, b.description);
  EXPECT_EQ(a.programPath, b.programPath);
  EXPECT_EQ(a.arguments, b.arguments);
  EXPECT_EQ(a.startType, b.startType);
  EXPECT_EQ(a.account, b.account);
}

TEST(ServiceTableTest, KeepsEntriesPrivateAndFindsThemWithoutCase) {
  platform::paths::TestSysRoot root;
  ServiceTable table;
  ASSERT_TRUE(table.Add(Sample()).ok());
  ServiceConfig back;
  ASSERT_TRUE(table.Find("auditserver", back).ok());
  // The name is compared exactly, so the lookup ignores case but the stored spelling stays
  // "AuditServer".
  ExpectSame(back, Sample());

  ServiceConfig clash = Sample();
  clash.name = "AUDITSERVER";
  platform::Result again = table.Add(clash);
  EXPECT_EQ(again.error(), kErrServiceExists);

  struct stat st;
  ASSERT_EQ(::stat((root.path() + "/services").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: the folder and its
  // entries are for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((root.path() + "/services/auditserver.service").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(table.Remove("AuditSERVER").ok());
  EXPECT_EQ(table.Remove("AuditServer").error(), kErrNoSuchService);
  EXPECT_EQ(table.Find("AuditServer", back).error(), kErrNoSuchService);
}

TEST(ServiceTableTest, RefusesConfigurationsThatCannotBeStoredOrRun) {
  platform::paths::TestSysRoot root;
  ServiceTable table;
  // Each copy is valid except for one field, so a refusal can only come from that field.
  std::vector<ServiceConfig> bad(6, Sample());
  bad[0].name = "";
  bad[1].name = "../etc";
  bad[2].name = ".hidden";
  bad[3].programPath = "relative/ServerService";
  bad[4].description = "two\nlines";
  bad[5].arguments = {"a\rb"};
  for (const ServiceConfig& c : bad) {
    EXPECT_FALSE(table.Add(c).ok()) << c.name << " " << c.programPath;
  }
  EXPECT_TRUE(table.All().empty());
}

TEST(ServiceTableTest, ListsSortedAndSkipsDamagedEntries) {
  platform::paths::TestSysRoot root;
  ServiceTable table;
  ServiceConfig a = Sample();
  ServiceConfig b = Sample();
  // Sorts before "AuditServer" but is added after it, so the expected order cannot come from the
  // order of adding.
  b.name = "AuditAgent";
  b.arguments.clear();
  b.account.clear();
  b.startType = StartType::kDemand;
  ASSERT_TRUE(table.Add(a).ok());
  ASSERT_TRUE(table.Add(b).ok());
  // This file has a name and a start value but no program path, and the next is no entry at all.
  // Neither may hide the good entries.
  std::ofstream(root.path() + "/services/broken.service") << "VarnelService 1\nname=broken\nstart=9\n";
  std::ofstream(root.path() + "/services/other.service") << "not a service\n";
  // A file whose name does not match the entry inside is not trusted.
  std::ofstream(root.path() + "/services/renamed.service") << ServiceTable::Format(a);
  const std::vector<ServiceConfig> all = table.All();
  ASSERT_EQ(all.size(), 2u);
  ExpectSame(all[0], b);
  ExpectSame(all[1], a);
}

TEST(SystemdUnitTest, UnitStopsTheHostFirstAndWaitsLongerThanItsHandshakes) {
  ServiceConfig c = Sample();
  // systemd expands % and $ in ExecStart, so both must be doubled to arrive unchanged: "100%"
  // becomes "100%%". Quotes get a backslash.
  c.arguments = {"100%", "$HOME", "say \"hi\""};
  const std::string unit = FormatUnitFile(c, "/var/lib/varnel");
  EXPECT_EQ(UnitName("AuditServer"), "varnel-auditserver.service");
  // The line end is part of each searched text, so "TimeoutStopSec=420" would not match a longer
  // number.
  for (const char* line :
       {"Type=exec\n", "KillMode=mixed\n", "TimeoutStopSec=420\n", "Restart=no\n", "User=auditsvc\n",
        "WorkingDirectory=/opt/varnel/bin\n", "Description=Varnel Zyr Service\n",
        "Environment=\"VARNEL_SERVICE_NAME=AuditServer\"\n", "Environment=\"VARNEL_SYSROOT=/var/lib/varnel\"\n",
        "ExecStart=\"/opt/varnel/bin/ServerService\" \"100%%\" \"$$HOME\" \"say \\\"hi\\\"\"\n"}) {
    EXPECT_NE(unit.find(line), std::string::npos) << line << "\n" << unit;
  }
  c.account.clear();
  EXPECT_EQ(FormatUnitFile(c, "/r").find("User="), std::string::npos);
}

TEST(AccountTest, ResolvesLocalAccountsAndRefusesUnknownOnes) {
  passwd* me = ::getpwuid(::geteuid());
  ASSERT_NE(me, nullptr);
  // Copied because getpwuid returns static storage that later lookups may overwrite.
  const std::string user = me->pw_name;
  std::string name;
  ASSERT_TRUE(ResolveAccount(user, ".", name).ok());
  EXPECT_EQ(name, user);
  ASSERT_TRUE(ResolveAccount(user, "", name).ok());
  EXPECT_EQ(name, user);
  // A domain that is not this machine needs the domain's own form.
  EXPECT_FALSE(ResolveAccount(user, "CORP-NOT-HERE", name).ok());
  EXPECT_FALSE(ResolveAccount("no-such-user-here", ".", name).ok());
  // A backslash in the user name is refused even when the domain means this machine.
  EXPECT_FALSE(ResolveAccount("a\\b", ".", name).ok());

  AccountIds ids;
  ASSERT_TRUE(LookUpAccount(user, ids).ok());
  EXPECT_EQ(ids.uid, ::geteuid());
  EXPECT_FALSE(LookUpAccount("no-such-user-here", ids).ok());
}

}  // namespace
