/*
 * Checks the registry store through its public functions, against real files under a test root:
 * values must come back unchanged, names ignore ASCII case, damage is noticed and left alone, and
 * concurrent writers lose nothing. The damage tests go behind the interface: they find a key's
 * file with KeyFilePath, rewrite it with PutFile and call the store again. The process tests start
 * children with Spawn and collect them with WaitOk, so a child's failure reaches the parent as its
 * exit status.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/KeyPath.h"
#include "platform/registry/Registry.h"

namespace fs = std::filesystem;
namespace reg = platform::registry;
using platform::paths::TestSysRoot;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so no test works with the root_ object of
  // another.
  TestSysRoot root_;
};

using Strings = std::vector<std::string>;

// Texts that a line-based file format could mangle.
const Strings kAwkwardTexts = {
    "",
    "plain",
    " leading and trailing ",
    "line\nbreak\r\nand CR",
    "a=b=c",
    "pipe|and\\backslash\\",
    "\\n literal backslash-n",
    std::string("nul\0inside", 10),
    "sz:fake=line",
    "key=SOFTWARE\\x",
    "UTF-8 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
    std::string(10000, 'x'),
};

// Runs body in a forked child; true when it exited with status 0.
template <typename F>
pid_t Spawn(F body) {
  // The parent gets the pid at once, or -1 when fork fails, which WaitOk turns into false. The
  // child works on a copy of the memory, so its changes to captured variables stay there.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child must leave through _exit: returning would run the rest of the test a second time,
    // and exit would flush copied output buffers again. A gtest failure recorded in the child
    // would be lost, so the bodies report through their bool.
    int rc = body() ? 0 : 1;
    ::_exit(rc);
  }
  return pid;
}

// The pid is tested first because waitpid(-1) would wait for any child and hide a failed fork. A
// child killed by a signal counts as failed, since WIFEXITED is false for it.
bool WaitOk(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. st
// starts zeroed, so an unreadable path gives 0 and matches no expected mode.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

fs::path KeyFilePath(const std::string& key) {
  return fs::path(platform::paths::RegistryFolder()) / reg::KeyFileName(reg::LowerAscii(key));
}

std::string FileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes in place, past the store's lock and rename, to plant damage. The temporary stream closes
// at the end of the statement, so the text is in the file before the next call.
void PutFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary | std::ios::trunc) << text; }

}  // namespace

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTrip) {
  const std::string key = reg::kProductKey;
  // Awkward texts as values and as value names, all in one key so that
  // neighbours must survive each other's escaping.
  for (size_t i = 0; i < kAwkwardTexts.size(); ++i) {
    ASSERT_TRUE(reg::WriteString(key, "v" + std::to_string(i), kAwkwardTexts[i]));
    ASSERT_TRUE(reg::WriteDword(key, "name:" + kAwkwardTexts[i], static_cast<uint32_t>(i)));
  }
  const std::vector<uint32_t> dwords = {0u, 1u, 3000u, 0x7FFFFFFFu, 0xFFFFFFFFu};
  for (uint32_t d : dwords) ASSERT_TRUE(reg::WriteDword(key, "d" + std::to_string(d), d));
  // No strings, one empty string and two empty strings must stay three different lists. A
  // separator alone could not tell the first two apart; the file puts a count in front, as in
  // "2|x|y".
  const std::vector<Strings> multis = {
      {}, {""}, {"", ""}, {"a", "", "b"}, {"", "NTAPVSRQ"}, {"x|y", "a\\0b", "=", "\n"}, kAwkwardTexts,
  };
  for (size_t i = 0; i < multis.size(); ++i) ASSERT_TRUE(reg::WriteMultiString(key, "m" + std::to_string(i), multis[i]));

  for (size_t i = 0; i < kAwkwardTexts.size(); ++i) {
    std::string s;
    ASSERT_TRUE(reg::ReadString(key, "v" + std::to_string(i), s)) << i;
    EXPECT_EQ(s, kAwkwardTexts[i]) << i;
    uint32_t d = 99999;
    ASSERT_TRUE(reg::ReadDword(key, "name:" + kAwkwardTexts[i], d)) << i;
    EXPECT_EQ(d, i);
  }
  for (uint32_t want : dwords) {
    uint32_t d = 12345;
    ASSERT_TRUE(reg::ReadDword(key, "d" + std::to_string(want), d));
    EXPECT_EQ(d, want);
  }
  for (size_t i = 0; i < multis.size(); ++i) {
    // The read must replace the old content, not add to it; for the empty list in multis[0] it has
    // to clear it.
    Strings m = {"stale"};
    ASSERT_TRUE(reg::ReadMultiString(key, "m" + std::to_string(i), m)) << i;
    EXPECT_EQ(m, multis[i]) << i;
  }
  // 12 awkward texts give 24 values; with 5 numbers and 7 lists that makes 36. Fewer would mean
  // that two names were merged.
  EXPECT_EQ(reg::ListValues(key).size(), 2 * kAwkwardTexts.size() + dwords.size() + multis.size());
}

TEST_F(RegistryTest, DefaultValueHasTheEmptyName) {
  ASSERT_TRUE(reg::WriteString("K", "", "default"));
  ASSERT_TRUE(reg::WriteString("K", "named", "other"));
  std::string s;
  ASSERT_TRUE(reg::ReadString("k", "", s));
  EXPECT_EQ(s, "default");
  EXPECT_EQ(reg::ListValues("K"), (Strings{"", "named"}));
}

TEST_F(RegistryTest, KeysAndNamesIgnoreAsciiCaseAndKeepFirstSpelling) {
  ASSERT_TRUE(reg::WriteString("SOFTWARE\\Varnel\\Meltrix", "Agent Communication Port", "3000"));
  ASSERT_TRUE(reg::WriteString("software\\VARNEL\\meltrix", "AGENT communication port", "3001"));
  // Leading, doubled and trailing backslashes make empty pieces, which are dropped, so this writes
  // to the same key again.
  ASSERT_TRUE(reg::WriteString("\\Software\\\\Varnel\\Meltrix\\", "Duplicate Entry", "10"));

  std::string s;
  ASSERT_TRUE(reg::ReadString("sOfTwArE\\vArNeL\\mElTrIx", "agent COMMUNICATION Port", s));
  EXPECT_EQ(s, "3001");
  EXPECT_EQ(reg::ListValues(reg::kProductKey), (Strings{"Agent Communication Port", "Duplicate Entry"}));
  EXPECT_EQ(reg::ListSubkeys(""), Strings{"SOFTWARE"});
  EXPECT_EQ(reg::ListSubkeys("software"), Strings{"Varnel"});
  EXPECT_EQ(reg::ListSubkeys("SOFTWARE\\varnel"), Strings{"Meltrix"});

  // Only ASCII letters fold: these are two values.
  ASSERT_TRUE(reg::WriteString("k", "\xc3\xa9", "lower"));
  ASSERT_TRUE(reg::WriteString("k", "\xc3\x89", "upper"));
  // If the two-byte letters folded, the second write would have replaced the first value and this
  // would read "upper".
  ASSERT_TRUE(reg::ReadString("K", "\xc3\xa9", s));
  EXPECT_EQ(s, "lower");
}

TEST_F(RegistryTest, MissingOrOtherTypeReadsFailAndLeaveOutput) {
  ASSERT_TRUE(reg::WriteString("K", "text", "12"));
  ASSERT_TRUE(reg::WriteDword("K", "number", 12));
  ASSERT_TRUE(reg::WriteMultiString("K", "list", {"12"}));

  std::string s = "unchanged";
  uint32_t d = 77;
  Strings m = {"unchanged"};
  EXPECT_FALSE(reg::ReadString("Missing", "text", s));
  EXPECT_FALSE(reg::ReadString("K", "missing", s));
  EXPECT_FALSE(reg::ReadString("K", "number", s));
  EXPECT_FALSE(reg::ReadString("K", "list", s));
  EXPECT_FALSE(reg::ReadDword("K", "text", d));
  EXPECT_FALSE(reg::ReadDword("K", "list", d));
  EXPECT_FALSE(reg::ReadMultiString("K", "text", m));
  EXPECT_FALSE(reg::ReadMultiString("K", "number", m));
  EXPECT_FALSE(reg::ReadString("", "text", s));
  EXPECT_EQ(s, "unchanged");
  EXPECT_EQ(d, 77u);
  EXPECT_EQ(m, Strings{"unchanged"});

  // A write of another type replaces the value.
  ASSERT_TRUE(reg::WriteString("K", "NUMBER", "now text"));
  EXPECT_FALSE(reg::ReadDword("K", "number", d));
  ASSERT_TRUE(reg::ReadString("K", "number", s));
  EXPECT_EQ(s, "now text");
  // The value that changed type keeps its place and its first spelling, although the write said
  // "NUMBER".
  EXPECT_EQ(reg::ListValues("K"), (Strings{"text", "number", "list"}));
}

TEST_F(RegistryTest, NothingExistsBeforeTheFirstWrite) {
  EXPECT_FALSE(reg::KeyExists(reg::kProductKey));
  EXPECT_TRUE(reg::ListSubkeys("").empty());
  EXPECT_TRUE(reg::ListValues(reg::kProductKey).empty());
  EXPECT_FALSE(reg::DeleteValue(reg::kProductKey, "x"));
  EXPECT_FALSE(reg::DeleteKey(reg::kProductKey));
  EXPECT_FALSE(fs::exists(platform::paths::RegistryFolder())) << "reads and failed deletes create nothing";
}

TEST_F(RegistryTest, DeleteValueKeepsTheKey) {
  ASSERT_TRUE(reg::WriteString("K", "a", "1"));
  ASSERT_TRUE(reg::WriteDword("K", "b", 2));
  ASSERT_TRUE(reg::DeleteValue("k", "A"));
  EXPECT_EQ(reg::ListValues("K"), Strings{"b"});
  EXPECT_FALSE(reg::DeleteValue("K", "a")) << "deleting a missing value fails";
  ASSERT_TRUE(reg::DeleteValue("K", "b"));
  EXPECT_TRUE(reg::KeyExists("K"));
  EXPECT_TRUE(reg::ListValues("K").empty());
}

TEST_F(RegistryTest, WritingCreatesParentsThatOutliveTheirSubkeys) {
  ASSERT_TRUE(reg::WriteDword("A\\B\\C", "v", 1));
  EXPECT_TRUE(reg::KeyExists("A"));
  EXPECT_TRUE(reg::KeyExists("a\\b"));
  EXPECT_TRUE(reg::ListValues("A\\B").empty());
  ASSERT_TRUE(reg::DeleteKey("A\\B\\C"));
  EXPECT_FALSE(reg::KeyExists("A\\B\\C"));
  EXPECT_TRUE(reg::KeyExists("A\\B"));
  EXPECT_TRUE(reg::ListSubkeys("A\\B").empty());
  EXPECT_TRUE(reg::KeyExists(""));
}

TEST_F(RegistryTest, DeleteKeyTakesItsSubkeysOnly) {
  // SubMore and Sub2 begin like Sub, so a delete that compared prefixes without the following
  // backslash would take them too. Root\Sub\x\y is not written here; it comes into being as the
  // parent of z.
  for (const char* k : {"Root\\Sub", "Root\\Sub\\x", "Root\\Sub\\x\\y\\z", "Root\\SubMore", "Root\\Sub2", "Root2"}) {
    ASSERT_TRUE(reg::WriteString(k, "v", k));
  }
  EXPECT_EQ(reg::ListSubkeys("root"), (Strings{"Sub", "Sub2", "SubMore"}));
  ASSERT_TRUE(reg::DeleteKey("ROOT\\sub"));

  for (const char* gone : {"Root\\Sub", "Root\\Sub\\x", "Root\\Sub\\x\\y", "Root\\Sub\\x\\y\\z"}) {
    EXPECT_FALSE(reg::KeyExists(gone)) << gone;
  }
  for (const char* kept : {"Root", "Root\\SubMore", "Root\\Sub2", "Root2"}) {
    EXPECT_TRUE(reg::KeyExists(kept)) << kept;
  }
  EXPECT_EQ(reg::ListSubkeys("Root"), (Strings{"Sub2", "SubMore"}));
  EXPECT_EQ(reg::ListSubkeys(""), (Strings{"Root", "Root2"}));

  // A recreated key starts empty.
  ASSERT_TRUE(reg::WriteDword("Root\\Sub", "fresh", 1));
  EXPECT_EQ(reg::ListValues("Root\\Sub"), Strings{"fresh"});
  EXPECT_TRUE(reg::ListSubkeys("Root\\Sub").empty());

  EXPECT_FALSE(reg::DeleteKey("Root\\Missing"));
  EXPECT_FALSE(reg::DeleteKey(""));
  EXPECT_FALSE(reg::DeleteKey("\\\\"));
  EXPECT_TRUE(reg::KeyExists("Root2"));
}

TEST_F(RegistryTest, NamesThatLookLikePathsStayInsideTheFolder) {
  // File names escape the percent sign itself, so the key "%2E" begins with "%25" on disk and
  // cannot meet the key ".", whose dot is escaped. The key ".lock" gets an escaped dot and ".key"
  // at its end, so it misses the lock file.
  const Strings keys = {"..", "..\\..\\etc", "a/../../../x", "/tmp/x", "/", ".", "%2E", "%2e%2e",
                        ".lock", ".write.tmp", "x.key", "~", "a\\.."};
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(reg::WriteString(keys[i], "../../name/" + keys[i], "value " + std::to_string(i))) << keys[i];
  }
  // Each is its own key, "/" being just a character of a key name.
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string s;
    ASSERT_TRUE(reg::ReadString(keys[i], "../../name/" + keys[i], s)) << keys[i];
    EXPECT_EQ(s, "value " + std::to_string(i)) << keys[i];
  }
  EXPECT_FALSE(reg::KeyExists("a\\b")) << "a/b must not split into a\\b";

  // Everything written is a plain file directly inside the registry folder.
  const fs::path folder = platform::paths::RegistryFolder();
  for (const auto& e : fs::recursive_directory_iterator(root_.path())) {
    if (e.path() == folder) continue;
    EXPECT_EQ(e.path().parent_path(), folder) << e.path();
    EXPECT_TRUE(e.is_regular_file() && !e.is_symlink()) << e.path();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root_.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::exists(folder / ".lock"));
}

TEST_F(RegistryTest, FolderAndFilesArePrivate) {
  // With umask 0 the system takes no bits away, so the modes checked below come from the store
  // itself. The umask belongs to the whole process and is put back before an ASSERT can leave the
  // test.
  mode_t old = ::umask(0);
  platform::Result r = reg::WriteString(reg::kProductKey, "Password", "scrambled");
  ::umask(old);
  ASSERT_TRUE(r) << r.error();
  const fs::path folder = platform::paths::RegistryFolder();
  EXPECT_EQ(ModeOf(folder), 0700u);
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    EXPECT_EQ(ModeOf(e.path()), 0600u) << e.path();
    ++files;
  }
  EXPECT_GE(files, 4);  // three keys and the lock
}

TEST_F(RegistryTest, LongKeyNamesAreStoredApart) {
  // Escaped, these pieces are far longer than a file name may be, and they
  // differ only at their ends.
  const std::string base(255, '.');
  // An escaped dot takes three bytes, so 255 dots take 765. Of the 150 bytes a cut name keeps,
  // "long" and the escaped backslash use 7 and the other 143 are the same dots for both keys. The
  // final digit is cut off, and just the hash keeps the files apart.
  const std::string k1 = "Long\\" + base + "1";
  const std::string k2 = "Long\\" + base + "2";
  ASSERT_TRUE(reg::WriteString(k1, "v", "one"));
  ASSERT_TRUE(reg::WriteString(k2, "v", "two"));
  ASSERT_TRUE(reg::WriteString(k2 + "\\Child", "v", "child"));
  std::string s;
  ASSERT_TRUE(reg::ReadString(k1, "v", s));
  EXPECT_EQ(s, "one");
  ASSERT_TRUE(reg::ReadString(k2, "V", s));
  EXPECT_EQ(s, "two");
  EXPECT_EQ(reg::ListSubkeys("long"), (Strings{base + "1", base + "2"}));
  EXPECT_EQ(reg::ListSubkeys(k2), Strings{"Child"});
  ASSERT_TRUE(reg::DeleteKey("Long"));
  EXPECT_TRUE(reg::ListSubkeys("").empty());
  EXPECT_FALSE(reg::KeyExists(k2 + "\\Child"));
}

TEST_F(RegistryTest, DamagedKeyFileIsNotOverwritten) {
  ASSERT_TRUE(reg::WriteString("Good", "v", "kept"));
  ASSERT_TRUE(reg::WriteString("Bad", "v", "x"));
  fs::path badFile;
  for (const auto& e : fs::directory_iterator(platform::paths::RegistryFolder())) {
    if (e.path().filename() == "bad.key") badFile = e.path();
  }
  ASSERT_FALSE(badFile.empty());
  // A version 1 file needs no end line, so it is the missing line end after "cut sh" that marks
  // this one as damaged.
  std::ofstream(badFile, std::ios::trunc) << "VarnelRegistry 1\nkey=Bad\nsz:v=cut sh";  // no line end

  std::string s;
  EXPECT_FALSE(reg::ReadString("Bad", "v", s));
  // Writing a different value must fail as well, because rewriting the file would drop what could
  // not be read.
  EXPECT_FALSE(reg::WriteString("Bad", "other", "y"));
  std::ifstream in(badFile);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "VarnelRegistry 1\nkey=Bad\nsz:v=cut sh");
  ASSERT_TRUE(reg::ReadString("Good", "v", s));
  EXPECT_EQ(s, "kept");
}

TEST_F(RegistryTest, ConcurrentProcessesLoseNoValue) {
  constexpr int kWriters = 4;
  constexpr int kValues = 40;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    // The children rewrite the same product key file. Without a lock held from reading it to
    // replacing it, two could start from the same content and the later rename would drop the
    // other's value.
    pids.push_back(Spawn([w] {
      for (int i = 0; i < kValues; ++i) {
        const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
        if (!reg::WriteString(reg::kProductKey, name, name + "-text")) return false;
        // Parents created concurrently must not clobber each other either.
        if (!reg::WriteDword("Shared\\W" + std::to_string(w) + "\\N" + std::to_string(i % 3), name, i)) return false;
      }
      return true;
    }));
  }
  for (pid_t p : pids) EXPECT_TRUE(WaitOk(p));

  EXPECT_EQ(reg::ListValues(reg::kProductKey).size(), size_t{kWriters * kValues});
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
      std::string s;
      ASSERT_TRUE(reg::ReadString(reg::kProductKey, name, s)) << name;
      EXPECT_EQ(s, name + "-text");
    }
    EXPECT_EQ(reg::ListSubkeys("Shared\\W" + std::to_string(w)), (Strings{"N0", "N1", "N2"}));
  }
  EXPECT_EQ(reg::ListSubkeys("Shared").size(), size_t{kWriters});
}

// flock belongs to the open file description, so threads sharing one descriptor would not shut
// each other out. Separate processes could not show that.
TEST_F(RegistryTest, ConcurrentThreadsLoseNoValue) {
  constexpr int kThreads = 4;
  constexpr int kValues = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kValues; ++i) {
        if (!reg::WriteDword("Threads", std::to_string(t) + "/" + std::to_string(i), t * 1000 + i)) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(reg::ListValues("Threads").size(), size_t{kThreads * kValues});
  uint32_t d = 0;
  ASSERT_TRUE(reg::ReadDword("Threads", "3/24", d));
  EXPECT_EQ(d, 3024u);
}

TEST_F(RegistryTest, ReadersNeverSeeAHalfWrittenValue) {
  const std::string a(20000, 'a');
  const std::string b(20000, 'b');
  ASSERT_TRUE(reg::WriteString("Big", "v", a));
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    writers.push_back(Spawn([&, w] {
      for (int i = 0; i < 60; ++i) {
        // The writers run out of step: at i = 0 writer 0 writes b and writer 1 writes a. The
        // number written next goes to the same file, so v must survive that too.
        if (!reg::WriteString("Big", "v", (i + w) % 2 ? a : b)) return false;
        if (!reg::WriteDword("Big", "n" + std::to_string(w), i)) return false;
      }
      return true;
    }));
  }
  pid_t reader = Spawn([&] {
    for (int i = 0; i < 300; ++i) {
      std::string s;
      // A failed read counts too: the key must not look missing while its file is replaced. A
      // short or mixed text equals neither a nor b.
      if (!reg::ReadString("Big", "v", s) || (s != a && s != b)) return false;
    }
    return true;
  });
  for (pid_t p : writers) EXPECT_TRUE(WaitOk(p));
  EXPECT_TRUE(WaitOk(reader));
  Strings names = reg::ListValues("Big");
  std::sort(names.begin(), names.end());  // n0 and n1 come in whichever order the writers ran
  EXPECT_EQ(names, (Strings{"n0", "n1", "v"}));
  uint32_t last = 0;
  ASSERT_TRUE(reg::ReadDword("Big", "n1", last));
  // Writer 1 alone writes n1 and ends at i = 59. An older number would mean that writer 0 put back
  // content it had read earlier.
  EXPECT_EQ(last, 59u);
}

TEST_F(RegistryTest, CutKeyFileIsDamagedNeverReadShort) {
  ASSERT_TRUE(reg::WriteString("Cut", "a", "first"));
  ASSERT_TRUE(reg::WriteDword("Cut", "b", 2));
  ASSERT_TRUE(reg::WriteMultiString("Cut", "c", {"x", "y"}));
  const fs::path file = KeyFilePath("Cut");
  const std::string whole = FileText(file);
  // Every cut, after a whole line or inside one, leaves a damaged key: no
  // value reads, and no write makes the loss permanent.
  for (size_t len = 0; len < whole.size(); ++len) {
    // Length 0 gives an empty file, and the last length lacks just the final line end. A cut at 36
    // keeps the header (17), the key line (8) and the line of a (11), all well formed; only the
    // missing "end" shows that b and c are lost.
    const std::string cut = whole.substr(0, len);
    PutFile(file, cut);
    std::string s;
    EXPECT_FALSE(reg::ReadString("Cut", "a", s)) << len;
    EXPECT_FALSE(reg::KeyExists("Cut")) << len;
    EXPECT_FALSE(reg::WriteString("Cut", "a", "new")) << len;
    std::vector<reg::Value> values;
    const platform::Result read = reg::ReadValues("Cut", values);
    EXPECT_FALSE(read) << len;
    EXPECT_NE(read.error().find("damaged"), std::string::npos) << read.error();
    EXPECT_EQ(FileText(file), cut) << len;
  }
  // A value line after "end" is damage as well, so the mark must come last.
  PutFile(file, whole + "sz:after=the end\n");
  EXPECT_FALSE(reg::KeyExists("Cut"));
}

TEST_F(RegistryTest, FilesWithoutEndMarkAreReadAndRewrittenWhole) {
  // As every file was written before the end mark.
  ASSERT_TRUE(reg::WriteString("Old", "x", "placeholder"));
  const fs::path file = KeyFilePath("Old");
  // In the multi line, 2 is the number of items, a bare bar separates them and an escaped bar
  // belongs to the text, which gives "a|b" and "c".
  PutFile(file, "VarnelRegistry 1\nkey=Old\nsz:Server=ldaps://dc1\ndword:SshPort=2222\nmulti:m=2|a\\|b|c\n");
  std::string s;
  ASSERT_TRUE(reg::ReadString("old", "server", s));
  EXPECT_EQ(s, "ldaps://dc1");
  ASSERT_TRUE(reg::WriteString("Old", "New", "v"));
  // A single write moves the file to version 2 and adds the end line; the old values keep their
  // order and the new one goes last.
  EXPECT_EQ(FileText(file),
            "VarnelRegistry 2\nkey=Old\nsz:Server=ldaps://dc1\ndword:SshPort=2222\nmulti:m=2|a\\|b|c\nsz:New=v\nend\n");
  Strings m;
  ASSERT_TRUE(reg::ReadMultiString("Old", "m", m));
  EXPECT_EQ(m, (Strings{"a|b", "c"}));
}

TEST_F(RegistryTest, DeleteKeyTakesDamagedSubkeysOrSaysWhichItCannot) {
  const std::string dots(255, '.');
  // Its file is cut below to the path's length plus 30 bytes. The header takes 17, "key=" 4 and
  // the line end 1, so the key line survives and still names the key.
  const std::string cutChild = "Long\\" + dots + "cut";
  // This file will have no key line, and its long name is cut. The part that is left still begins
  // with "long" and the escaped backslash, which proves it a subkey.
  const std::string garbledChild = "Long\\Mid\\" + dots + "garbled";
  const std::string shortChild = "Long\\Short";
  for (const std::string& k : {cutChild, garbledChild, shortChild, std::string("Longer")}) {
    ASSERT_TRUE(reg::WriteString(k, "v", "x"));
  }
  // One file cut after its key line, one without even that, one short-named.
  PutFile(KeyFilePath(cutChild), FileText(KeyFilePath(cutChild)).substr(0, 30 + cutChild.size()));
  PutFile(KeyFilePath(garbledChild), "garbage");
  PutFile(KeyFilePath(shortChild), "VarnelRegistry 2\nkey=Lo");
  const platform::Result deleted = reg::DeleteKey("Long");
  ASSERT_TRUE(deleted) << deleted.error();
  const Strings gone = {cutChild, garbledChild, shortChild, "Long\\Mid", "Long"};
  // Looks for the files because KeyExists is also false for a damaged file that is still there.
  // The writes below would fail on such a leftover.
  for (const std::string& k : gone) EXPECT_FALSE(fs::exists(KeyFilePath(k))) << k;
  for (const std::string& k : gone) {
    ASSERT_TRUE(reg::WriteDword(k, "fresh", 1)) << k;
    EXPECT_EQ(reg::ListValues(k), Strings{"fresh"}) << k;
  }
  EXPECT_TRUE(reg::KeyExists("Longer"));

  // A damaged long sibling whose file name keeps too little to tell it from
  // a subkey: the delete refuses, names it, and leaves everything.
  const std::string target = "Long\\" + dots + "1";
  const std::string sibling = "Long\\" + dots + "2";
  ASSERT_TRUE(reg::WriteString(target, "v", "kept"));
  ASSERT_TRUE(reg::WriteString(target + "\\Child", "v", "kept"));
  ASSERT_TRUE(reg::WriteString(sibling, "v", "x"));
  PutFile(KeyFilePath(sibling), "garbage");
  const platform::Result refused = reg::DeleteKey(target);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find(KeyFilePath(sibling).string()), std::string::npos) << refused.error();
  EXPECT_TRUE(reg::KeyExists(target));
  EXPECT_TRUE(reg::KeyExists(target + "\\Child"));

  // A damaged key itself goes when its file is surely its own.
  const std::string targetText = FileText(KeyFilePath(target));
  PutFile(KeyFilePath(target), targetText.substr(0, targetText.size() - 5));  // "\nend\n" gone
  // The store refuses to write over a damaged file, so this one is removed by hand first.
  fs::remove(KeyFilePath(sibling));
  ASSERT_TRUE(reg::WriteString(sibling, "v", "x"));
  const std::string siblingText = FileText(KeyFilePath(sibling));
  // The header is 17 bytes long, so a search from 17 finds the end of the key line. That line
  // shows the file to be another key's, and the delete can go ahead.
  PutFile(KeyFilePath(sibling), siblingText.substr(0, siblingText.find('\n', 17) + 1));  // key line only
  ASSERT_TRUE(reg::DeleteKey(target));
  EXPECT_FALSE(fs::exists(KeyFilePath(target)));
  EXPECT_FALSE(reg::KeyExists(target + "\\Child"));
  EXPECT_TRUE(fs::exists(KeyFilePath(sibling)));
}
