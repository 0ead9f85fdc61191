/*
 * Checks the path functions on real folders, links, modes and environment variables. Tests that
 * create files do so under a TestSysRoot, which points VARNEL_SYSROOT at a new folder and later
 * restores the variable and removes the folder. Tests that set the variable themselves hold an
 * EnvGuard first. The environment and the umask belong to the whole process, so a test must undo
 * its changes before the next one runs.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"

namespace fs = std::filesystem;
using namespace platform::paths;

namespace {

// Saves VARNEL_SYSROOT and puts it back, so a test may change it freely.
class EnvGuard {
 public:
  EnvGuard() {
    // Copied into a string, because a later setenv may invalidate the text getenv points to.
    if (const char* v = std::getenv(kSysRootEnv)) saved_ = v;
  }
  ~EnvGuard() {
    if (saved_) ::setenv(kSysRootEnv, saved_->c_str(), 1);
    else ::unsetenv(kSysRootEnv);
  }

 private:
  // Empty when the variable was not set, in which case the destructor removes it instead of
  // leaving it set to an empty string.
  std::optional<std::string> saved_;
};

// Runs the program through the shell and returns its first line without the newline, or an empty
// string when it prints nothing. The single quotes let the path contain spaces, but it must not
// contain a single quote itself. The text returned when popen fails can never equal an absolute
// folder, so the caller's comparison fails.
std::string RunAndReadLine(const std::string& program) {
  std::string cmd = "'" + program + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return "<popen failed>";
  char buf[4096] = {0};
  std::string out;
  if (std::fgets(buf, sizeof(buf), p) != nullptr) out = buf;
  ::pclose(p);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Follows links and keeps the permission bits along with setuid, setgid and sticky. A missing path
// gives 0, which none of the modes expected below equals.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace

TEST(SystemRootTest, DefaultWhenUnsetOrEmpty) {
  EnvGuard guard;
  ::unsetenv(kSysRootEnv);
  EXPECT_EQ(SystemRoot(), "/var/lib/varnel");
  ::setenv(kSysRootEnv, "", 1);
  EXPECT_EQ(SystemRoot(), "/var/lib/varnel");
  EXPECT_EQ(AgentRoot(), "/var/lib/varnel/QvrAgent");
}

TEST(SystemRootTest, FoldersFollowEnvironment) {
  EnvGuard guard;
  ::setenv(kSysRootEnv, "/srv/vr/", 1);
  // The trailing slash is returned unchanged; it is Join that drops it, so "/srv/vr/" and "run"
  // give "/srv/vr/run" with a single separator.
  EXPECT_EQ(SystemRoot(), "/srv/vr/");
  struct {
    std::string got, want;
  } cases[] = {
      {AgentRoot(), "/srv/vr/QvrAgent"},
      {RunFolder(), "/srv/vr/run"},
      {SettingsConsoleFolder(), "/srv/vr/SettingsConsole"},
      {DbSettingFolder(), "/srv/vr/DBSetting"},
      {NetAppsFolder(), "/srv/vr/VarnelZyrNettApps"},
      {RegistryFolder(), "/srv/vr/registry"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // Holds only on a machine that has no /srv/vr of its own.
  EXPECT_FALSE(fs::exists("/srv/vr")) << "folder accessors must not create anything";
}

TEST(ExecutableFolderTest, ResolvesLinksToTheRealFolder) {
  TestSysRoot tmp;
  const std::string probe = VARNEL_PATHS_PROBE;
  // Made canonical because /proc/self/exe gives the resolved path, which would differ from the
  // plain parent folder if the build tree were reached through a link.
  const std::string realFolder = fs::canonical(probe).parent_path().string();

  // A link to the program and a link to its folder: both must report the
  // folder the program really lives in, not the link's.
  fs::create_symlink(probe, tmp.path() + "/probe-link");
  fs::create_directory_symlink(realFolder, tmp.path() + "/dir-link");
  const std::string viaDir = tmp.path() + "/dir-link/" + fs::path(probe).filename().string();

  for (const std::string& program : {probe, tmp.path() + "/probe-link", viaDir}) {
    EXPECT_EQ(RunAndReadLine(program), realFolder) << "run as " << program;
  }
}

TEST(ExecutableFolderTest, HoldsThisTestProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  // The glibc name is the last part of argv[0], so this test has to be started under its real file
  // name, not through a link called something else.
  EXPECT_TRUE(fs::exists(folder + "/" + program_invocation_short_name));
}

TEST(TestSysRootTest, SetsRestoresAndRemoves) {
  EnvGuard guard;
  ::setenv(kSysRootEnv, "/before", 1);
  std::string path;
  {
    TestSysRoot root;
    path = root.path();
    EXPECT_EQ(SystemRoot(), path);
    // Under scripts/test the roots sit in a private /tmp/vt.XXXXXX.
    EXPECT_LT(path.size(), 25u) << "keep socket paths under <root>/run short";
    ASSERT_TRUE(fs::is_directory(path));
    ASSERT_TRUE(EnsureFolder(RunFolder() + "/deep/er"));
    // A file in a nested folder, so that the destructor has to remove a whole tree and not just an
    // empty folder.
    std::ofstream(RunFolder() + "/deep/er/file") << "x";
    {
      // The inner root saves the outer one's path as the previous value. Scopes end in reverse
      // order, so each root puts back what it found.
      TestSysRoot inner;
      EXPECT_NE(inner.path(), path);
      EXPECT_EQ(SystemRoot(), inner.path());
    }
    EXPECT_EQ(SystemRoot(), path) << "inner root must restore the outer one";
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(SystemRoot(), "/before");

  ::unsetenv(kSysRootEnv);
  { TestSysRoot root; }
  EXPECT_EQ(std::getenv(kSysRootEnv), nullptr) << "an unset variable must stay unset";
}

TEST(EnsureFolderTest, CreatesParentsWithModes) {
  TestSysRoot tmp;
  // Fixed so that the result does not depend on the umask of whoever runs the test. It is restored
  // before the assertion, because a failing ASSERT leaves the test at once.
  mode_t old = ::umask(022);
  // The trailing slash must not make "b" or an empty piece count as the last folder: "c" is the
  // one that gets 0700.
  const std::string target = tmp.path() + "/a/b/c/";
  platform::Result r = EnsureFolder(target, 0700);
  ::umask(old);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(ModeOf(tmp.path() + "/a/b/c"), 0700u);
  EXPECT_EQ(ModeOf(tmp.path() + "/a/b"), 0755u);
  EXPECT_TRUE(EnsureFolder(target, 0700)) << "an existing folder is fine";
  // "a" exists by now and is kept; the pieces that end in a slash are skipped.
  EXPECT_TRUE(EnsureFolder(tmp.path() + "//a///b2", 0755));
  EXPECT_TRUE(fs::is_directory(tmp.path() + "/a/b2"));
}

// Made folders get their modes exactly, whatever the umask; an existing one
// keeps its administrator's mode unless asked, and a program folder's chain
// below the system root is set 0755 while the root keeps its own.
TEST(EnsureFolderTest, ModesAreSetWhateverTheUmask) {
  // The last two fields are the modes expected afterwards. Under umask 077 mkdir alone would leave
  // both folders at 0700, so 0755 and 0750 show that the modes are set again after creation. With
  // kSetMode only the last folder changes, and an existing parent stays 0777.
  struct {
    const char* name;
    mode_t umask;
    std::string folder;  // below the root
    ExistingFolder existing;
    bool earlier0777;  // the folders exist already with 0777
    mode_t last, parent;
  } cases[] = {
      {"made under umask 000", 0, "a/b", ExistingFolder::kKeep, false, 0750, 0755},
      {"made under umask 077", 077, "a/b", ExistingFolder::kKeep, false, 0750, 0755},
      {"existing kept", 0, "a/b", ExistingFolder::kKeep, true, 0777, 0777},
      {"existing set", 0, "a/b", ExistingFolder::kSetMode, true, 0750, 0777},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSysRoot tmp;
    const std::string path = tmp.path() + "/" + c.folder;
    if (c.earlier0777) {
      // The modes are set separately afterwards, since those of newly created folders are cut by
      // the current umask.
      fs::create_directories(path);
      ::chmod(path.c_str(), 0777);
      ::chmod(fs::path(path).parent_path().c_str(), 0777);
    }
    const mode_t before = ::umask(c.umask);
    const platform::Result r = EnsureFolder(path, 0750, c.existing);
    ::umask(before);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(ModeOf(path), c.last);
    EXPECT_EQ(ModeOf(fs::path(path).parent_path()), c.parent);
  }

  TestSysRoot root;
  // Differs from the 0755 given to program folders, so the check on the root below would notice if
  // it were changed as well.
  ASSERT_EQ(::chmod(root.path().c_str(), 0770), 0);
  fs::create_directories(root.path() + "/apps/tmpl");
  ::chmod((root.path() + "/apps").c_str(), 0777);
  ::chmod((root.path() + "/apps/tmpl").c_str(), 0777);
  const mode_t before = ::umask(0);
  const platform::Result made = EnsureProgramFolder(root.path() + "/apps/tmpl/sub");
  ::umask(before);
  ASSERT_TRUE(made) << made.error();
  for (const char* folder : {"/apps", "/apps/tmpl", "/apps/tmpl/sub"}) {
    EXPECT_EQ(ModeOf(root.path() + folder), 0755u) << folder;
  }
  EXPECT_EQ(ModeOf(root.path()), 0770u) << "the system root keeps its mode";
  // Refused because the path must lie below the root, not be the root.
  EXPECT_FALSE(EnsureProgramFolder(root.path()));
  // Begins with the same text as the root, but the next character is 'x' and not '/', so this is a
  // neighbouring folder. Comparing the prefix alone would accept it.
  EXPECT_FALSE(EnsureProgramFolder(root.path() + "x/y"));
  EXPECT_FALSE(EnsureProgramFolder("/tmp/elsewhere"));
}

TEST(EnsureFolderTest, FailsOnFileInTheWayAndEmptyPath) {
  TestSysRoot tmp;
  std::ofstream(tmp.path() + "/file") << "x";
  // mkdir reports that "file" exists, stat shows it is no folder, and the call fails there without
  // trying "sub".
  platform::Result r = EnsureFolder(tmp.path() + "/file/sub");
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  EXPECT_FALSE(EnsureFolder(tmp.path() + "/file"));
  EXPECT_FALSE(EnsureFolder(""));
}

TEST(PathTextTest, JoinAndWindowsPieces) {
  // For "/r//" and "//x" the slashes at the joint are cut from both sides and one is put back,
  // giving "/r/x". A base of "/" is cut to nothing, so the result is "/x". When one side is empty
  // the other is returned as it is, with no separator added.
  struct {
    std::string a, b, want;
  } cases[] = {
      {"/r", "x", "/r/x"},       {"/r/", "x", "/r/x"},   {"/r//", "//x", "/r/x"},
      {"/", "x", "/x"},          {"", "x", "x"},         {"/r", "", "/r"},
      {"/r", "/etc", "/r/etc"},  {"r", "a/b", "r/a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Join(c.a, c.b), c.want) << c.a << " + " << c.b;
  EXPECT_EQ(FromWindowsPiece("QvrAgent\\filer1\\Agent.ini"), "QvrAgent/filer1/Agent.ini");
  EXPECT_EQ(Join(AgentRoot(), FromWindowsPiece("f\\x")), AgentRoot() + "/f/x");
}
