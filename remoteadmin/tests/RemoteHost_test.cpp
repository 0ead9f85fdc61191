#include "remoteadmin/RemoteHost.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/IniFile.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RemoteHostTest, ThisMachineIsKnownByItsNamesAndAddresses) {
  std::vector<std::string> local = {"localhost", "LOCALHOST", " 127.0.0.1 ", "127.0.1.1"};
  if (!platform::net::ShortHostName().empty()) local.push_back(platform::net::ShortHostName());
  for (const std::string& address : platform::net::LocalIPv4Addresses()) local.push_back(address);
  for (const std::string& name : local) EXPECT_TRUE(IsThisHost(name)) << name;
  for (const std::string name : {"", "   ", "192.0.2.1", "no-such-host.invalid"}) EXPECT_FALSE(IsThisHost(name)) << name;
}

TEST(RemoteHostTest, IpAddressIsFourNumbersUpTo255) {
  for (const std::string text : {"10.1.2.3", "0.0.0.0", "255.255.255.255"}) EXPECT_TRUE(IsIpAddress(text)) << text;
  for (const std::string text : {"", "10.1.2", "10.1.2.256", "10.1.2.3.", "a.b.c.d", "10..2.3", " 10.1.2.3"})
    EXPECT_FALSE(IsIpAddress(text)) << text;
}

TEST(RemoteHostTest, LocalHostFilesLiveInTheAgentRoot) {
  platform::paths::TestSysRoot root;
  auto host = OpenRemoteHost("localhost");
  ASSERT_TRUE(host->Ping());
  ASSERT_TRUE(host->Connect("DOM\\admin", "pw").ok());

  // The agent root is created on the first write; sub-folders are not.
  ASSERT_TRUE(host->WriteAgentFile("a.txt", "abc").ok());
  EXPECT_EQ(Slurp(root.path() + "/QvrAgent/a.txt"), "abc");
  EXPECT_FALSE(host->WriteAgentFile("sub/b.txt", "x").ok());
  ASSERT_TRUE(host->MakeAgentFolder("sub").ok());
  ASSERT_TRUE(host->MakeAgentFolder("sub").ok());  // already there
  ASSERT_TRUE(host->WriteAgentFile("sub/b.txt", "x", 0600).ok());
  struct stat st {};
  ASSERT_EQ(::stat((root.path() + "/QvrAgent/sub/b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A rewrite keeps the mode and replaces the bytes.
  ASSERT_TRUE(host->WriteAgentFile("sub/b.txt", "yz", 0644).ok());
  ASSERT_EQ(::stat((root.path() + "/QvrAgent/sub/b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string bytes;
  ASSERT_TRUE(host->ReadAgentFile("sub/b.txt", bytes).ok());
  EXPECT_EQ(bytes, "yz");

  ASSERT_TRUE(host->WriteAgentInt32("f.net", 10).ok());
  EXPECT_EQ(host->ReadAgentInt32("f.net"), 10);
  EXPECT_EQ(host->ReadAgentInt32("missing.net"), std::nullopt);

  std::vector<AgentFolderEntry> entries;
  ASSERT_TRUE(host->ListAgentFolder("", entries).ok());
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.isFolder ? "/" : ""));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "f.net", "sub/"}));

  EXPECT_TRUE(host->AgentPathExists("sub"));
  EXPECT_FALSE(host->RemoveAgentFolder("sub").ok());  // not empty
  ASSERT_TRUE(host->DeleteAgentFile("sub/b.txt").ok());
  EXPECT_FALSE(host->DeleteAgentFile("sub/b.txt").ok());
  ASSERT_TRUE(host->RemoveAgentFolder("sub").ok());
  EXPECT_FALSE(host->AgentPathExists("sub"));
  EXPECT_FALSE(host->ReadAgentFile("sub/b.txt", bytes).ok());
}

TEST(RemoteHostTest, NamesThatLeaveTheAgentFolderAreRefused) {
  platform::paths::TestSysRoot root;
  fs::create_directories(root.path() + "/QvrAgent/x");
  std::ofstream(root.path() + "/outside.txt") << "keep";
  auto host = OpenRemoteHost("127.0.0.1");
  std::string bytes;
  std::vector<AgentFolderEntry> entries;
  for (const std::string name : {"../outside.txt", "/etc/passwd", "x/../../outside.txt", "x//y", "./a", "x/"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(host->ReadAgentFile(name, bytes).ok());
    EXPECT_FALSE(host->WriteAgentFile(name, "bad").ok());
    EXPECT_FALSE(host->DeleteAgentFile(name).ok());
    EXPECT_FALSE(host->ListAgentFolder(name, entries).ok());
    EXPECT_FALSE(host->AgentPathExists(name));
  }
  EXPECT_EQ(Slurp(root.path() + "/outside.txt"), "keep");
}

TEST(RemoteHostTest, AgentIniIsOpenedInPlace) {
  platform::paths::TestSysRoot root;
  auto host = OpenRemoteHost("localhost");
  ASSERT_TRUE(host->MakeAgentFolder("f").ok());
  bool called = false;
  EXPECT_FALSE(host->UseAgentIni("f/a.ini", /*readOnly=*/true, 0600, [&](CIniFile&) { called = true; }).ok());
  EXPECT_FALSE(called);
  ASSERT_TRUE(host->UseAgentIni("f/a.ini", false, 0600, [&](CIniFile& ini) {
                     ini.SetKeyValue("s", "k", "v");
                     ASSERT_TRUE(ini.Save().ok());
                   }).ok());
  std::string value;
  ASSERT_TRUE(host->UseAgentIni("f/a.ini", true, 0600, [&](CIniFile& ini) { value = ini.GetKeyValue("S", "K"); }).ok());
  EXPECT_EQ(value, "v");
  struct stat st {};
  ASSERT_EQ(::stat((root.path() + "/QvrAgent/f/a.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RemoteHostTest, OtherHostsDoNotAnswer) {
  platform::paths::TestSysRoot root;
  auto host = OpenRemoteHost("192.0.2.1");
  EXPECT_FALSE(host->Ping());
  EXPECT_FALSE(host->Connect("u", "p").ok());
  EXPECT_FALSE(host->WriteAgentFile("a.txt", "x").ok());
  EXPECT_FALSE(host->WriteAgentInt32("a.net", 1).ok());
  EXPECT_FALSE(host->MakeAgentFolder("f").ok());
  EXPECT_FALSE(host->AgentPathExists(""));
  EXPECT_FALSE(fs::exists(root.path() + "/QvrAgent"));
}

}  // namespace
