// File servers, their states and credentials, agent host information, the
// archive record of a host and name resolution.
#include "common/PasswordScramble.h"
#include "settingsstore/Hosts.h"
#include "settingsstore/tests/StoreFixture.h"

namespace {

// Follows the host table from empty to filled and back to one row, and fixes what callers get when
// there is nothing to find.
TEST_F(StoreTest, HostsAddListAndDelete) {
  Run("DELETE FROM HostsList");
  Strings names, domains, installed, audit, logons, passwords{"appended to"}, updates;
  EXPECT_TRUE(store_.GetAllHosts(names, domains, installed, audit, logons, passwords, updates));
  EXPECT_TRUE(names.empty());
  // Removes the entry put in at the start, so the exact comparison below does not depend on
  // whether the reader replaces or appends.
  passwords.clear();
  // With no hosts the result is false, yet the status and password lists each get one placeholder
  // entry while names and domains stay empty. The lists are therefore not parallel in this case,
  // and a caller must not index them by each other.
  EXPECT_FALSE(store_.GetAllHostsOrDefault(names, domains, installed, audit, logons, passwords, updates));
  EXPECT_TRUE(names.empty() && domains.empty());
  EXPECT_EQ(installed, Strings{"0"});
  EXPECT_EQ(passwords, Strings{""});

  EXPECT_FALSE(store_.AddHosts({}, {}));
  // The same name in two domains makes two separate rows, and rows come back in the order they
  // were given.
  ASSERT_TRUE(store_.AddHosts({"fs1", "fs2", "fs1"}, {"dom", "dom", "other"}));
  passwords.clear();
  ASSERT_TRUE(store_.GetAllHostsOrDefault(names, domains, installed, audit, logons, passwords, updates));
  EXPECT_EQ(names, (Strings{"fs1", "fs2", "fs1"}));
  EXPECT_EQ(installed, (Strings{"0", "0", "0"}));
  EXPECT_EQ(logons, (Strings{"", "", ""}));

  std::string domain = "unchanged";
  // Finding no row is still a success and leaves the output alone, so a caller has to set a
  // starting value to notice it.
  EXPECT_TRUE(store_.GetHostDomain("nope", domain));
  EXPECT_EQ(domain, "unchanged");
  EXPECT_TRUE(store_.GetHostDomain("fs2", domain));
  EXPECT_EQ(domain, "dom");

  // Deleting by name removes the server in every domain.
  ASSERT_TRUE(store_.DeleteHost("fs1"));
  EXPECT_EQ(Column("SELECT Host_Name FROM HostsList"), Strings{"fs2"});
}

// Gives each host a different pair of states, checks which hosts each selection returns, then
// checks that credentials belong to a host and domain together.
TEST_F(StoreTest, HostStatesAndCredentials) {
  Run("DELETE FROM HostsList");
  // The second "a" is never updated below, so it shows whether a status change leaks into another
  // domain.
  ASSERT_TRUE(store_.AddHosts({"a", "b", "c", "d", "a"}, {"dom", "dom", "dom", "dom", "other"}));
  struct Update {
    const char* host;
    int installed, audit;
  };
  for (const Update& u : {Update{"a", 1, 1}, Update{"b", 1, 0}, Update{"c", 3, 1}, Update{"d", 4, 0}}) {
    ASSERT_TRUE(store_.SetInstalledStatus(u.host, "dom", u.installed));
    ASSERT_TRUE(store_.SetAuditStatus(u.host, "dom", u.audit));
  }
  struct Selection {
    bool (CSettingDBManagement::*select)(StringArray&, StringArray&);
    Strings hosts;
  };
  // Status 1 counts as installed, and 1 or 3 as reachable. Stopped means installed 1 with audit 0,
  // which is only "b". Host "c" has audit 1 but installed 3, so it is not among the audited ones.
  // Not installed takes in both 4 ("d") and 0 (the other "a").
  const Selection selections[] = {
      {&CSettingDBManagement::GetInstalledHosts, {"a", "b"}},
      {&CSettingDBManagement::GetAgentReachableHosts, {"a", "b", "c"}},
      {&CSettingDBManagement::GetStoppedHosts, {"b"}},
      {&CSettingDBManagement::GetAuditedHosts, {"a"}},
      {&CSettingDBManagement::GetNotInstalledHosts, {"d", "a"}},  // the other domain's "a" is still 0
  };
  for (const Selection& s : selections) {
    // The old entry makes the comparison fail unless the selection replaces what the list held.
    Strings hosts{"old"}, domains;
    EXPECT_TRUE((store_.*s.select)(hosts, domains));
    EXPECT_EQ(hosts, s.hosts);
  }
  int any = -1;
  EXPECT_TRUE(store_.HasInstalledHosts(any));
  EXPECT_EQ(any, 1);

  // Credentials: stored scrambled, read back plain; the domain must match.
  ASSERT_TRUE(store_.UpdateHost("a", "dom", 1, 0, "admin", "s3cret", "Jan 02 2024 10:00AM"));
  // Reads the column directly, because the store's own getter would unscramble it and hide a
  // password saved as plain text.
  EXPECT_EQ(One("SELECT Logon_Password FROM HostsList WHERE Host_Name = 'a' AND Doamain_Name = 'dom'"),
            ScrambleStoredPassword(std::string("s3cret")));
  std::string logon = "x", password = "x", update = "x", domain = "x";
  ASSERT_TRUE(store_.GetHostCredentials("a", "dom", logon, password, update));
  EXPECT_EQ(logon + "|" + password + "|" + update, "admin|s3cret|Jan 02 2024 10:00AM");
  logon = "kept";
  // A wrong domain is reported like a missing host: true, with the outputs untouched.
  ASSERT_TRUE(store_.GetHostCredentials("b", "wrong domain", logon, password, update));
  EXPECT_EQ(logon, "kept");
  ASSERT_TRUE(store_.SetHostCredentials("a", "dom", "root", "other"));
  ASSERT_TRUE(store_.SetHostLastUpdate("a", "dom", "later"));
  // This getter takes the update time before the password, the reverse of GetHostCredentials. All
  // are strings, so the compiler does not notice a swap.
  ASSERT_TRUE(store_.GetHostCredentialsByName("a", domain, logon, update, password));
  EXPECT_EQ(domain + "|" + logon + "|" + password + "|" + update, "dom|root|other|later");
  EXPECT_FALSE(store_.SetHostCredentials("a", "dom", "root", "n\xC3\xA4in"));  // would not read back
  EXPECT_TRUE(store_.SetInstalledStatus("nobody", "dom", 1));                  // no row: nothing changes

  Strings names, domains, logons, passwords, updates;
  ASSERT_TRUE(store_.GetHostsWithCredentials(names, domains, logons, passwords, updates));
  // Five entries with "other" first show that the refused password did not overwrite the old one
  // and that the update for "nobody" added no row.
  EXPECT_EQ(passwords, (Strings{"other", "", "", "", ""}));
}

// One row is kept per file server: saving again replaces it, and the setters change only their own
// columns.
TEST_F(StoreTest, AgentHostInformation) {
  ASSERT_TRUE(store_.SaveAgentHostInfo("filer1", 1, "agentpc", 1, "dom\\svc", "pw1", ""));
  ASSERT_TRUE(store_.SaveAgentHostInfo("filer1", 1, "agentpc2", 0, "dom\\svc", "pw2", ""));
  // Two saves for "filer1" with different agents still leave one row, so the file server's name is
  // the key and not the agent's.
  EXPECT_EQ(One("SELECT count(*) FROM AgentHostsInfo"), "1");
  EXPECT_EQ(One("SELECT AgentPwd FROM AgentHostsInfo"), ScrambleStoredPassword(std::string("pw2")));
  int hostType = -1, connection = -1;
  std::string agent, user, password, extra = "x";
  ASSERT_TRUE(store_.GetAgentHostInfo("filer1", hostType, agent, connection, user, password, extra));
  EXPECT_EQ(hostType, 1);
  EXPECT_EQ(agent + "|" + user + "|" + password + "|" + extra, "agentpc2|dom\\svc|pw2|");
  EXPECT_EQ(connection, 0);

  ASSERT_TRUE(store_.SetAgentCredentials("filer1", "agentpc3", "dom\\new", "pw3"));
  ASSERT_TRUE(store_.SetConnectionType("filer1", 1));
  ASSERT_TRUE(store_.GetConnectionType("filer1", connection));
  EXPECT_EQ(connection, 1);
  // Read again after both setters to show that the agent, user and password are the ones
  // SetAgentCredentials wrote.
  store_.GetAgentHostInfo("filer1", hostType, agent, connection, user, password, extra);
  EXPECT_EQ(agent + "|" + user + "|" + password, "agentpc3|dom\\new|pw3");

  hostType = -1;
  EXPECT_TRUE(store_.GetHostType("unknown", hostType));
  EXPECT_EQ(hostType, -1);
  // Succeeds without adding a row. The count of 0 at the end would be 1 if it had inserted
  // "unknown".
  EXPECT_TRUE(store_.SetConnectionType("unknown", 1));
  ASSERT_TRUE(store_.DeleteAgentHostInfo("filer1"));
  EXPECT_EQ(One("SELECT count(*) FROM AgentHostsInfo"), "0");
}

TEST(HostsRecordTest, ArchiveRoundTrip) {
  CHosts host;
  host.hostName = "fs1";
  host.domainName = "dom";
  host.logonName = "admin";
  host.password = "x";
  host.lastUpdate = "now";
  host.installedStatus = 1;
  host.auditStatus = 3;
  platform::archive::ArchiveWriter writer;
  host.Serialize(writer);
  // Five strings (FF FE FF, length, UTF-16 units) and two int32s.
  EXPECT_EQ(writer.bytes().size(), 5u * 4 + 2 * (3 + 3 + 5 + 1 + 3) + 8);
  platform::archive::ArchiveReader reader(writer.bytes());
  CHosts read;
  ASSERT_TRUE(read.Serialize(reader));
  EXPECT_EQ(read, host);
  // Equal fields alone would not reveal bytes left unread, which would shift whatever follows the
  // record in a longer archive.
  EXPECT_TRUE(reader.AtEnd());
}

// An address gives a name and a name gives an address. Failure is an empty string with the error
// text set, so callers have to test for empty.
TEST_F(StoreTest, ResolveHostName) {
  EXPECT_EQ(store_.ResolveHostName("127.0.0.1"), "localhost");
  EXPECT_EQ(store_.ResolveHostName("localhost"), "127.0.0.1");
  EXPECT_EQ(store_.ResolveHostName("no such host!"), "");
  EXPECT_FALSE(store_.GetErrorText().empty());
}

}  // namespace
