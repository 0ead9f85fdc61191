// What the server reads: registry values, the settings database's agent
// hosts, the audit database settings, and the sender check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/DbSQLite.h"
#include "auditdb/AuditDbInfoFile.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "server/AuditDbSettingsCache.h"
#include "server/IdentityCaches.h"
#include "server/SenderCheck.h"
#include "server/ServerPaths.h"
#include "server/ServerRegistry.h"
#include "server/SettingDBManagement.h"

namespace fs = std::filesystem;

namespace {

// The first two reads come before any write, so they show what an absent value gives: port "3000"
// as text and a hold time of 10 as a number. An empty port, written further down, must count as
// absent too.
TEST(ServerRegistry, AgentPortAndHoldTimeWithTheirDefaults) {
  platform::paths::TestSysRoot root;
  const std::string key = platform::registry::kProductKey;
  EXPECT_EQ(CServerRegistry::AgentPort(), "3000");
  EXPECT_EQ(CServerRegistry::ReadHoldTime(), 10);

  struct Case {
    // A number at the start of the text counts and what follows it is dropped, so "7s" reads as 7.
    // Text with no number in front ("x5", ""), zero and negatives all fall back to 10.
    const char* value;
    int32_t hold;
  } holds[] = {{"0", 10}, {"", 10}, {"25", 25}, {"7s", 7}, {"x5", 10}, {"-5", 10}};
  // Each pass overwrites the same registry value and reads it back, so this also shows that
  // ReadHoldTime goes to the registry on each call and keeps no earlier result.
  for (const Case& c : holds) {
    ASSERT_TRUE(platform::registry::WriteString(key, "Duplicate Entry", c.value).ok());
    EXPECT_EQ(CServerRegistry::ReadHoldTime(), c.hold) << c.value;
  }
  ASSERT_TRUE(platform::registry::WriteString(key, "Agent Communication Port", "").ok());
  EXPECT_EQ(CServerRegistry::AgentPort(), "3000");
  ASSERT_TRUE(platform::registry::WriteString(key, "Agent Communication Port", "4321").ok());
  EXPECT_EQ(CServerRegistry::AgentPort(), "4321");
}

// Gives each test its own root and a settings database with one row for each way a host can be
// matched. HostType decides: type 0 (winfs) is known by its host name alone, type 1 also needs the
// caller to name the row's agent, and type 2 (odd) never matches.
class SettingsDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SQLite creates a missing database file but not the folder that holds it, so the folder has
    // to come first.
    fs::create_directories(root_.path() + "/DBSetting");
    CDbSQLite db;
    ASSERT_TRUE(db.Open(server_paths::SettingsDatabasePath()));
    ASSERT_TRUE(db.ExecuteDirect(
        "CREATE TABLE AgentHostsInfo (Host_Name TEXT, HostType INTEGER, AgentName TEXT, ConnectionType INTEGER, "
        "UserName TEXT, AgentPwd TEXT, Extra_Info TEXT)"));
    ASSERT_TRUE(db.ExecuteDirect("INSERT INTO AgentHostsInfo VALUES ('winfs', 0, '', 0, '', '', '')"));
    ASSERT_TRUE(db.ExecuteDirect("INSERT INTO AgentHostsInfo VALUES ('10.0.0.7', 1, 'Agent01', 0, '', '', '')"));
    ASSERT_TRUE(db.ExecuteDirect("INSERT INTO AgentHostsInfo VALUES ('filer-two', 1, 'AGENT02', 0, '', '', '')"));
    ASSERT_TRUE(db.ExecuteDirect("INSERT INTO AgentHostsInfo VALUES ('odd', 2, 'x', 0, '', '', '')"));
    // Filers whose agent system was entered as this machine.
    ASSERT_TRUE(db.ExecuteDirect("INSERT INTO AgentHostsInfo VALUES ('10.0.0.8', 1, '127.0.0.3', 0, '', '', '')"));
    ASSERT_TRUE(db.ExecuteDirect("INSERT INTO AgentHostsInfo VALUES ('filer-four', 1, 'LocalHost', 0, '', '', '')"));
  }
  // Built with the fixture, before SetUp runs, because SetUp already needs its path.
  platform::paths::TestSysRoot root_;
};

TEST_F(SettingsDatabaseTest, KnownAgentHosts) {
  CSettingDBManagement reader;
  ASSERT_TRUE(reader.OpenDatabase(server_paths::SettingsDatabasePath())) << reader.GetErrorText();
  using Check = CSettingDBManagement::HostCheck;
  struct Case {
    const char* host;
    const char* name1;
    const char* name2;
    Check expected;
    bool here = false;  // the agent names this computer
  } cases[] = {
      {"winfs", "", "", Check::kKnown},
      {"WINFS", "", "", Check::kKnown},  // found again in lower case
      {"10.0.0.7", "agent01", "10.0.0.5", Check::kKnown},
      {"10.0.0.7", "other", "AGENT01", Check::kKnown},
      {"10.0.0.7", "", "Agent01", Check::kUnknown},  // a filer agent must name itself
      {"10.0.0.7", "other", "10.0.0.5", Check::kUnknown},
      {"FILER-TWO", "agent02", "", Check::kKnown},
      {"odd", "x", "x", Check::kUnknown},
      {"nobody", "", "", Check::kUnknown},
      {"x' OR '1'='1", "", "", Check::kUnknown},
      // An agent system entered as a loopback address or "localhost" is the
      // agent on this computer, whatever name and address it reports.
      {"10.0.0.8", "vm", "10.1.1.1", Check::kKnown, true},
      {"10.0.0.8", "vm", "10.1.1.1", Check::kUnknown, false},
      {"filer-four", "vm", "", Check::kKnown, true},
      {"filer-four", "elsewhere", "10.1.1.1", Check::kUnknown, false},
      // A named agent system stays that system, here or not.
      {"10.0.0.7", "other", "10.0.0.5", Check::kUnknown, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reader.CheckAgentHost(c.host, c.name1, c.name2, c.here), c.expected) << c.host << " " << c.name1;
    // IsValidAgentHost has no argument for an agent on this computer, so it is compared only where
    // that flag is false. There it must be true exactly when CheckAgentHost gives kKnown.
    if (!c.here) { EXPECT_EQ(reader.IsValidAgentHost(c.host, c.name1, c.name2), c.expected == Check::kKnown); }
  }
}

// A caller must be able to tell "this host is not listed" from "the list could not be read", so
// the failures here have to give kUnreadable and never kUnknown.
TEST_F(SettingsDatabaseTest, AnUnreadableDatabaseIsNotAnUnknownHost) {
  CSettingDBManagement reader;
  using Check = CSettingDBManagement::HostCheck;
  // A missing file is neither created nor taken for an empty one.
  EXPECT_FALSE(reader.OpenDatabase(root_.path() + "/DBSetting/none.db"));
  // SQLite's usual open would leave an empty file behind, which later opens would then take for a
  // real database.
  EXPECT_FALSE(fs::exists(root_.path() + "/DBSetting/none.db"));
  // The failed open leaves the reader without a database. Asking it anyway is allowed and gives
  // kUnreadable, even for a host the real database lists.
  EXPECT_EQ(reader.CheckAgentHost("winfs", "", ""), Check::kUnreadable);
  // The next open tries again.
  ASSERT_TRUE(reader.OpenDatabase(server_paths::SettingsDatabasePath()));
  EXPECT_EQ(reader.CheckAgentHost("winfs", "", ""), Check::kKnown);

  // A second connection removes the table while the reader stays open. The reader found winfs a
  // moment ago, but the next check must query again and report the failure instead of repeating
  // the earlier answer.
  CDbSQLite db;
  ASSERT_TRUE(db.Open(server_paths::SettingsDatabasePath()));
  ASSERT_TRUE(db.ExecuteDirect("DROP TABLE AgentHostsInfo"));
  EXPECT_EQ(reader.CheckAgentHost("winfs", "", ""), Check::kUnreadable);
}

TEST(AuditDbSettingsCache, ByHostThenAddressCachedUntilTheFileChanges) {
  platform::paths::TestSysRoot root;
  fs::create_directories(root.path() + "/SettingsConsole");
  // The cache is built while the file does not exist yet. That must do no harm: the file is looked
  // for at each lookup, and a missing one only makes the lookup return false.
  CAuditDbSettingsCache cache(server_paths::AuditDbInfoPath());
  AuditDbSettingsRecord record;
  EXPECT_FALSE(cache.GetAuditDbSettings("filer1", "10.0.0.7", record));  // no file

  // The section is written under the address, and no section is called "filer1". The lookups below
  // therefore succeed through their second argument until the host name is cached.
  AuditDbInfoFile info("10.0.0.7");
  // The password holds ";" and "}", which have a meaning in connection strings; the file must give
  // them back unchanged.
  ASSERT_TRUE(info.WriteConnection({"db-one:5432", "audit", "sa", "S3cret;}", "1"})) << info.GetErrorText();
  // This has to run before the first successful lookup, since afterwards "filer1" is cached and
  // the address no longer matters. The next line asks for the same host with the file unchanged
  // and succeeds, so a miss is not remembered.
  EXPECT_FALSE(cache.GetAuditDbSettings("filer1", "10.9.9.9", record));  // no section
  ASSERT_TRUE(cache.GetAuditDbSettings("filer1", "10.0.0.7", record));
  EXPECT_EQ(record.server, "db-one:5432");
  EXPECT_EQ(record.database, "audit");
  EXPECT_EQ(record.user, "sa");
  EXPECT_EQ(record.password, "S3cret;}");
  EXPECT_EQ(record.authentication, "1");
  // WriteConnection was given no timeouts, yet both read as 60.
  EXPECT_EQ(record.connectionTimeout, "60");
  EXPECT_EQ(record.queryTimeout, "60");

  // Served from the cache under the host name: a file that cannot be read
  // does not matter while it is unchanged.
  const std::string path = server_paths::AuditDbInfoPath();
  // Taken before the permissions change, which leaves the write time alone, so the cache still
  // sees the file as unchanged. It is also the base for the later stamps.
  const auto stamp = fs::last_write_time(path);
  fs::permissions(path, fs::perms::none);
  // With an empty address only the host name can find the entry.
  ASSERT_TRUE(cache.GetAuditDbSettings("filer1", "", record));
  EXPECT_EQ(record.server, "db-one:5432");
  // The writes below need access to the file again.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);

  // A changed file is read again.
  ASSERT_TRUE(info.WriteConnection({"db-two:5432", "audit", "sa", "x", "1"}));
  // Two writes in quick succession can carry the same time on a coarse file system clock. Moving
  // the stamp 5 seconds ahead makes the change certain to show; the next write uses 10 so that it
  // differs from this one as well.
  fs::last_write_time(path, stamp + std::chrono::seconds(5));
  ASSERT_TRUE(cache.GetAuditDbSettings("filer1", "10.0.0.7", record));
  EXPECT_EQ(record.server, "db-two:5432");
  ASSERT_TRUE(info.WriteTimeouts("30", ""));
  fs::last_write_time(path, stamp + std::chrono::seconds(10));
  ASSERT_TRUE(cache.GetAuditDbSettings("filer1", "10.0.0.7", record));
  // An empty timeout that was written stays empty and does not turn back into 60.
  EXPECT_EQ(record.queryTimeout, "");
}

TEST(SenderCheck, ParsesTheThirdHeaderText) {
  struct Case {
    const char* third;
    bool hasNA;
    const char* domain;
    const char* name;
    const char* address;
  } cases[] = {
      {"N/A(AGENT01~10.0.0.5", true, "N/A", "AGENT01", "10.0.0.5"},
      {"N/A(AGENT01", true, "N/A", "", "AGENT01"},
      {"N/A", true, "", "", ""},
      {"CORP", false, "CORP", "", ""},
      {"", false, "", "", ""},
      {"N/A(A~B~C", true, "N/A", "A", "B~C"},
  };
  // The text after "N/A(" is split at its first "~", so "A~B~C" gives the name "A" and the address
  // "B~C". Without a "~" all of it is the address and the name stays empty. A bare "N/A" sets
  // hasNA but leaves the domain empty, while text without the mark is a domain as a whole.
  for (const Case& c : cases) {
    const SenderField f = ParseSenderField(c.third);
    EXPECT_EQ(f.hasNA, c.hasNA) << c.third;
    EXPECT_EQ(f.domain, c.domain) << c.third;
    EXPECT_EQ(f.agentName, c.name) << c.third;
    EXPECT_EQ(f.agentAddress, c.address) << c.third;
  }
}

TEST(SenderCheck, ThePeerMustBeAnAddressOfTheSender) {
  // The lookups are passed in as functions, so the results depend on the tables here and not on
  // the name service or addresses of the machine running the test.
  AddressFacts facts;
  std::vector<std::string> looked;
  facts.resolve = [&looked](const std::string& name) -> std::vector<std::string> {
    // Records each lookup, so that the end of the test can show that none was made.
    looked.push_back(name);
    if (name == "AGENT01") return {"10.0.0.5", "10.0.1.5"};
    if (name == "filer-one") return {"10.0.0.7"};
    if (name == "winfs") return {"192.168.5.5"};
    if (name == "10.0.0.7" || name == "10.0.0.5" || name == "192.168.5.5") return {name};
    return {};
  };
  facts.localAddresses = [] { return std::vector<std::string>{"192.168.5.5"}; };
  facts.localName = [] { return std::string("central"); };

  const SenderField filerAgent = ParseSenderField("N/A(AGENT01~10.0.0.5");
  const SenderField windowsAgent = ParseSenderField("CORP");
  struct Case {
    const char* peer;
    const char* host;
    const char* address;
    // A reference, so both parsed senders above must outlive the table.
    const SenderField& sender;
    bool expected;
  } cases[] = {
      {"10.0.0.5", "10.0.0.7", "filer-one", filerAgent, true},   // reported address
      {"10.0.1.5", "10.0.0.7", "filer-one", filerAgent, true},   // another address of the agent's name
      {"10.0.0.7", "10.0.0.7", "filer-one", filerAgent, true},   // the file server itself
      {"10.0.0.9", "10.0.0.7", "filer-one", filerAgent, false},
      {"127.0.0.1", "10.0.0.7", "filer-one", filerAgent, false},  // the agent is not on this machine
      {"127.0.0.1", "winfs", "192.168.5.5", windowsAgent, true},  // it is
      {"192.168.5.5", "winfs", "192.168.5.5", windowsAgent, true},
      {"10.0.0.5", "winfs", "192.168.5.5", windowsAgent, false},
      {"", "winfs", "192.168.5.5", windowsAgent, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPeerOfSender(c.peer, c.host, c.address, c.sender, facts), c.expected) << c.peer << " " << c.host;
  }
  // A reported address that equals the peer needs no lookup.
  looked.clear();
  EXPECT_TRUE(IsPeerOfSender("10.0.0.5", "10.0.0.7", "filer-one", filerAgent, facts));
  EXPECT_TRUE(looked.empty());

  const SenderField local = ParseSenderField("N/A(central~10.9.9.9");
  EXPECT_TRUE(IsPeerOfSender("127.0.0.1", "10.0.0.7", "filer-one", local, facts));
  // AGENTX is unknown to resolve; here the reported address itself equals the peer.
  const SenderField loopback = ParseSenderField("N/A(AGENTX~127.0.0.1");
  EXPECT_TRUE(IsPeerOfSender("127.0.0.1", "10.0.0.7", "filer-one", loopback, facts));
}

// An agent on this machine names it and connects from one of its addresses;
// another machine that reports this machine's name is not one.
TEST(SenderCheck, AnAgentOnThisMachineNamesItAndConnectsFromIt) {
  AddressFacts facts;
  // With no name resolving, the answers rest on localName and localAddresses alone.
  facts.resolve = [](const std::string&) { return std::vector<std::string>(); };
  facts.localAddresses = [] { return std::vector<std::string>{"192.168.5.5"}; };
  facts.localName = [] { return std::string("central"); };
  const struct {
    const char* field;
    const char* peer;
    bool expected;
  } cases[] = {
      {"N/A(central~192.168.5.5", "127.0.0.1", true},
      {"N/A(CENTRAL~10.9.9.9", "192.168.5.5", true},
      {"N/A(central~10.9.9.9", "10.9.9.9", false},  // the name and address it reports are its own word
      {"N/A(agent01~192.168.5.5", "127.0.0.1", false},
      {"N/A(central~192.168.5.5", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAgentOnThisMachine(ParseSenderField(c.field), c.peer, facts), c.expected) << c.field << " " << c.peer;
  }
}

TEST(IdentityCaches, FullCachesDropTheSmallestKey) {
  CIdentityCaches caches;
  for (int i = 0; i < static_cast<int>(CIdentityCaches::kMaxEntries); ++i) {
    // Counting from 1000 makes "user1000" the smallest key in text order. Ids are i + 1, so
    // "user1001" holds 2.
    caches.Insert(IdentityKind::kUser, {"filer", "user" + std::to_string(1000 + i)}, i + 1);
  }
  // The cache is full, so this insert pushes out "user1000" and the size stays at the limit.
  caches.Insert(IdentityKind::kUser, {"filer", "zzz"}, 5000);
  EXPECT_EQ(caches.Size(IdentityKind::kUser), CIdentityCaches::kMaxEntries);
  EXPECT_FALSE(caches.Find(IdentityKind::kUser, {"filer", "user1000"}).has_value());
  EXPECT_EQ(caches.Find(IdentityKind::kUser, {"filer", "user1001"}), 2);
  EXPECT_EQ(caches.Find(IdentityKind::kUser, {"filer", "zzz"}), 5000);
  // Each kind has its own entries; the same key under another kind is not found.
  EXPECT_FALSE(caches.Find(IdentityKind::kProcess, {"filer", "zzz"}).has_value());

  // Ids of zero or below are not stored.
  caches.Insert(IdentityKind::kHost, {"filer", "10.0.0.7"}, 0);
  caches.Insert(IdentityKind::kHost, {"filer", "10.0.0.8"}, -1);
  EXPECT_EQ(caches.Size(IdentityKind::kHost), 0u);
  caches.Clear();
  EXPECT_EQ(caches.Size(IdentityKind::kUser), 0u);
}

TEST(IdentityCaches, OnlyCommittedIdsArePublished) {
  CIdentityCaches caches;
  IdentityOverlay overlay;
  overlay.Insert(IdentityKind::kUser, {"filer", "ann"}, 1);
  // Marks the overlay after "ann"; whatever is inserted later goes when the overlay is rolled back
  // to here.
  const IdentityOverlay::Mark mark = overlay.CurrentMark();
  overlay.Insert(IdentityKind::kUser, {"filer", "bob"}, 2);
  overlay.Insert(IdentityKind::kProcess, {"filer", "word.exe"}, 3);
  overlay.Insert(IdentityKind::kProcess, {"filer", "bad.exe"}, 0);
  // Ids still waiting for a commit can be found in the overlay itself.
  EXPECT_EQ(overlay.Find(IdentityKind::kUser, {"filer", "bob"}), 2);
  overlay.RollbackTo(mark);  // the savepoint of those lookups was rolled back
  EXPECT_FALSE(overlay.Find(IdentityKind::kUser, {"filer", "bob"}).has_value());
  // Only "ann" is left by now. The rollback covered both kinds, so neither "bob" nor "word.exe"
  // reaches the shared caches.
  overlay.PublishTo(caches);
  EXPECT_EQ(caches.Find(IdentityKind::kUser, {"filer", "ann"}), 1);
  EXPECT_FALSE(caches.Find(IdentityKind::kUser, {"filer", "bob"}).has_value());
  EXPECT_FALSE(caches.Find(IdentityKind::kProcess, {"filer", "word.exe"}).has_value());
  EXPECT_FALSE(caches.Find(IdentityKind::kProcess, {"filer", "bad.exe"}).has_value());
}

}  // namespace
