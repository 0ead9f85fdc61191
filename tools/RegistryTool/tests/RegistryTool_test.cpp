// RegistryTool as a real process on a private system root, checked against
// what the programs' own store code reads and writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "tools/RegistryTool/RegistryTool.h"
#include "tools/common/testing/RunProgram.h"

namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using Strings = std::vector<std::string>;

// Each test gets a fresh root_. The tool's process and the test's own reg:: calls work on the same
// store below it, which is what lets one side check the other.
class RegistryToolTest : public ::testing::Test {
 protected:
  tooltest::ProgramRun Tool(Strings args, const std::string& input = "") {
    tooltest::ProgramOptions o;
    // VARNEL_BIN_DIR must be set in the test's environment: getenv returns null otherwise, and a
    // path cannot be built from that.
    o.argv = {(fs::path(std::getenv("VARNEL_BIN_DIR")) / "RegistryTool").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.input = input;
    return tooltest::RunProgram(o);
  }

  platform::paths::TestSysRoot root_;
};

// Several levels deep, so the first write also has to create the parents. The last part, "agent1",
// is how the damage test finds the key's file.
const std::string kKey = "SOFTWARE\\Varnel\\Meltrix\\RemoteHosts\\agent1";
// "=", "|", a line break, a backslash and Cyrillic in one text.
const std::string kAwkward = "a=b|c\nline two \\ \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";

TEST_F(RegistryToolTest, RegistryToolSetsListsAndDeletesWhatTheProgramsRead) {
  // Set by argument and from standard input; the programs read them as given.
  ASSERT_EQ(Tool({"set", kKey, "ProgramFolder", kAwkward}).exitCode, 0);
  // The added line end is the one the tool drops. Getting kAwkward back unchanged shows that the
  // break inside it survives.
  ASSERT_EQ(Tool({"set", "--stdin", kKey, "Secret \xd0\x96=|"}, kAwkward + "\n").exitCode, 0);
  // The same key in other letter case must not create a second one. 0x8AE is 8*256 + 10*16 + 14 =
  // 2222.
  ASSERT_EQ(Tool({"set", "--dword", "software\\varnel\\meltrix\\remotehosts\\AGENT1", "SshPort", "0x8AE"}).exitCode, 0);
  // The largest DWORD, and a subkey for the listing and the recursive delete below.
  ASSERT_EQ(Tool({"set", "--dword", kKey + "\\Sub", "Max", "4294967295"}).exitCode, 0);
  std::string s;
  ASSERT_TRUE(reg::ReadString(kKey, "programfolder", s));
  EXPECT_EQ(s, kAwkward);
  ASSERT_TRUE(reg::ReadString(kKey, "Secret \xd0\x96=|", s));
  EXPECT_EQ(s, kAwkward);
  uint32_t d = 0;
  ASSERT_TRUE(reg::ReadDword(kKey, "SshPort", d));
  EXPECT_EQ(d, 2222u);
  ASSERT_TRUE(reg::ReadDword(kKey + "\\sub", "Max", d));
  EXPECT_EQ(d, 4294967295u);

  // What the programs wrote, the tool reads and lists, one value a line.
  ASSERT_TRUE(reg::WriteMultiString(kKey, "Pipes", {"a|b", "", "c"}));
  // The empty name is the key's default value; it is listed as "sz =default".
  ASSERT_TRUE(reg::WriteString(kKey, "", "default"));
  tooltest::ProgramRun run = Tool({"read", kKey, "PROGRAMFOLDER"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kAwkward + "\n");
  run = Tool({"read", kKey, "sshport"});
  EXPECT_EQ(run.output, "2222\n");
  run = Tool({"read", kKey, "Pipes"});
  // Raw output: the bar is not escaped, and the empty element is the blank line in the middle.
  EXPECT_EQ(run.output, "a|b\n\nc\n");
  run = Tool({"list", kKey});
  EXPECT_EQ(run.exitCode, 0);
  // Compared as a whole, so order counts: subkeys first, then values in the order they were first
  // written. The names are escaped like the data, and the line break inside kAwkward shows as \n,
  // keeping each value on one line.
  EXPECT_EQ(run.output,
            "key Sub\n"
            "sz ProgramFolder=a\\=b\\|c\\nline two \\\\ \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"
            "sz Secret \xd0\x96\\=\\|=a\\=b\\|c\\nline two \\\\ \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"
            "dword SshPort=2222\n"
            "multi Pipes=a\\|b||c\n"
            "sz =default\n");
  run = Tool({"list", ""});
  // Only the direct subkeys are listed, not the whole tree, and no values.
  EXPECT_EQ(run.output, "key SOFTWARE\n");

  // Deleting a value keeps the key; deleting the key takes its subkeys.
  ASSERT_EQ(Tool({"delete", kKey, "SshPort"}).exitCode, 0);
  EXPECT_FALSE(reg::ReadDword(kKey, "SshPort", d));
  EXPECT_TRUE(reg::ReadString(kKey, "ProgramFolder", s));
  // Deletes the parent of kKey, so both kKey and its Sub have to go with it, while the key above
  // stays.
  ASSERT_EQ(Tool({"delete-key", "SOFTWARE\\Varnel\\Meltrix\\RemoteHosts"}).exitCode, 0);
  EXPECT_FALSE(reg::KeyExists(kKey));
  EXPECT_FALSE(reg::KeyExists(kKey + "\\Sub"));
  EXPECT_TRUE(reg::KeyExists("SOFTWARE\\Varnel\\Meltrix"));
}

TEST_F(RegistryToolTest, RegistryToolRefusesBadCommandsAndSaysWhyTheStoreRefuses) {
  // The value every refused command below must leave alone; it is read again after the loop.
  ASSERT_TRUE(reg::WriteDword(kKey, "SshPort", 22));
  // `says` is a piece of text the output must contain. The numbers cover one past the largest
  // DWORD, a sign and trailing text; the last row shows that --help wins over an incomplete
  // command.
  const struct {
    Strings args;
    int exitCode;
    const char* says;
  } cases[] = {
      {{}, kRegistryToolUsage, "no command"},
      {{"frobnicate", kKey}, kRegistryToolUsage, "Usage:"},
      {{"set", kKey, "SshPort"}, kRegistryToolUsage, "Usage:"},
      {{"set", "--dword", kKey, "SshPort", "4294967296"}, kRegistryToolUsage, "no DWORD"},
      {{"set", "--dword", kKey, "SshPort", "-1"}, kRegistryToolUsage, "no DWORD"},
      {{"set", "--dword", kKey, "SshPort", "22x"}, kRegistryToolUsage, "no DWORD"},
      {{"set", "--secret", kKey, "SshPort"}, kRegistryToolUsage, "Usage:"},
      {{"delete", kKey}, kRegistryToolUsage, "Usage:"},
      {{"read", kKey, "Missing"}, kRegistryToolFailed, "not found"},
      {{"read", kKey + "\\Missing", "SshPort"}, kRegistryToolFailed, "not found"},
      {{"delete", kKey, "Missing"}, kRegistryToolFailed, "not found"},
      {{"delete-key", ""}, kRegistryToolFailed, "root"},
      {{"set", "", "x", "y"}, kRegistryToolFailed, "root"},
      {{"list", "--help"}, kRegistryToolOk, "set --stdin <key> <name>"},
  };
  for (const auto& c : cases) {
    const tooltest::ProgramRun run = Tool(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  uint32_t d = 0;
  ASSERT_TRUE(reg::ReadDword(kKey, "SshPort", d));
  EXPECT_EQ(d, 22u);

  // A damaged key: every command says so and the file stays as it is.
  fs::path file;
  // The file is found by the key's name within its file name, so the test does not depend on the
  // rest of the naming.
  for (const auto& e : fs::directory_iterator(platform::paths::RegistryFolder())) {
    if (e.path().filename().string().find("agent1") != std::string::npos) file = e.path();
  }
  // Without a file the damage below would hit nothing.
  ASSERT_FALSE(file.empty());
  // Replaces the whole content with text the store reports as damaged. The same text is compared
  // at the end.
  std::ofstream(file, std::ios::trunc) << "VarnelRegistry 2\nkey=x\n";
  // Writing commands are included on purpose: neither set nor delete may replace a damaged file
  // with a new one.
  for (const Strings& args : {Strings{"list", kKey}, Strings{"read", kKey, "SshPort"},
                              Strings{"set", "--dword", kKey, "SshPort", "23"}, Strings{"delete", kKey, "SshPort"}}) {
    const tooltest::ProgramRun run = Tool(args);
    EXPECT_EQ(run.exitCode, kRegistryToolFailed) << args[0];
    EXPECT_NE(run.output.find("damaged"), std::string::npos) << run.output;
  }
  std::ifstream in(file);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "VarnelRegistry 2\nkey=x\n");
}

}  // namespace
