/*
 * Exercises the filer folder check and the tree deletion on real directories, links and
 * permissions. The fixture creates the agent root before each test, and MakeFiler adds a folder
 * that passes the check. The tests cover what a deletion must leave alone, which paths are
 * refused, and what remains after a failure part way.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "agenthost/common/FolderTree.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

class FolderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agentRoot_ = platform::paths::AgentRoot();
    fs::create_directories(agentRoot_);
  }
  fs::path MakeFiler(const std::string& name) {
    const fs::path f = agentRoot_ / name;
    fs::create_directories(f);
    Touch(f / "AuditAgentInfo.ini");
    return f;
  }

  // Constructed with the fixture, therefore already in place when SetUp asks for the agent root.
  platform::paths::TestSysRoot root_;
  fs::path agentRoot_;
};

TEST_F(FolderTreeTest, DeletesTheTreeButNothingBehindItsLinks) {
  const fs::path filer = MakeFiler("filer1");
  fs::create_directories(filer / "sub" / "deeper");
  Touch(filer / "sub" / "deeper" / "f.txt");
  // The file is made read-only below, which must not stop its removal: deleting an entry needs
  // write permission on the folder, not on the file.
  Touch(filer / "Uninstall");
  ::chmod((filer / "Uninstall").c_str(), 0500);

  // The trap: links out of the filer folder to things that must survive.
  const fs::path outside = fs::path(root_.path()) / "precious";
  fs::create_directories(outside / "inner");
  Touch(outside / "inner" / "keep.txt");
  Touch(outside / "keep-file.txt");
  // Four kinds of link: to a folder at the top level, to a folder one level down, to a file, and
  // to nothing. The dangling one shows that entries are examined without resolving their target.
  fs::create_directory_symlink(outside, filer / "linkdir");
  fs::create_directory_symlink(outside / "inner", filer / "sub" / "linkinner");
  fs::create_symlink(outside / "keep-file.txt", filer / "linkfile");
  fs::create_symlink(outside / "nowhere", filer / "dangling");

  ASSERT_TRUE(DeleteFilerFolderTree(agentRoot_.string(), filer.string()).ok());
  // symlink_status does not follow links, so this also fails if a link were left under the
  // folder's name.
  EXPECT_FALSE(fs::exists(fs::symlink_status(filer)));
  EXPECT_TRUE(fs::exists(outside / "inner" / "keep.txt"));
  EXPECT_TRUE(fs::exists(outside / "keep-file.txt"));
  EXPECT_TRUE(fs::exists(agentRoot_));
}

// Each path breaks one condition of IsFilerFolder, and both functions have to refuse it.
TEST_F(FolderTreeTest, RefusesWhatIsNotAFilerFolder) {
  const fs::path filer = MakeFiler("filer1");
  const fs::path noInfo = agentRoot_ / "other";
  fs::create_directories(noInfo);
  Touch(noInfo / "data.txt");
  // Has its own info file, but its parent is filer1 and not the agent root.
  const fs::path nested = filer / "nested";
  fs::create_directories(nested);
  Touch(nested / "AuditAgentInfo.ini");
  // Leads to a valid filer folder, yet lstat sees a link and not a directory.
  const fs::path linkToFiler = agentRoot_ / "link";
  fs::create_directory_symlink(filer, linkToFiler);
  const fs::path outsideFiler = fs::path(root_.path()) / "elsewhere";
  fs::create_directories(outsideFiler);
  Touch(outsideFiler / "AuditAgentInfo.ini");
  // A real folder directly under the root whose info file is only a link, so the regular-file test
  // rejects it.
  const fs::path infoLink = agentRoot_ / "infolink";
  fs::create_directories(infoLink);
  fs::create_symlink(filer / "AuditAgentInfo.ini", infoLink / "AuditAgentInfo.ini");

  for (const fs::path& p : {noInfo, nested, linkToFiler, outsideFiler, infoLink, agentRoot_,
                            agentRoot_ / "missing", agentRoot_ / "."}) {
    EXPECT_FALSE(IsFilerFolder(agentRoot_.string(), p.string())) << p;
    EXPECT_FALSE(DeleteFilerFolderTree(agentRoot_.string(), p.string()).ok()) << p;
  }
  // A refusal must come before the first deletion, so the contents are still there after the loop.
  EXPECT_TRUE(fs::exists(noInfo / "data.txt"));
  EXPECT_TRUE(fs::exists(nested / "AuditAgentInfo.ini"));
  EXPECT_TRUE(fs::exists(outsideFiler / "AuditAgentInfo.ini"));
  EXPECT_TRUE(fs::is_symlink(linkToFiler));
  EXPECT_TRUE(IsFilerFolder(agentRoot_.string(), filer.string()));
  // A trailing slash is trimmed and does not change the verdict.
  EXPECT_TRUE(IsFilerFolder(agentRoot_.string(), filer.string() + "/"));
}

TEST_F(FolderTreeTest, FirstFailedDeletionEndsTheWalk) {
  // The failure below relies on permission checks, which root bypasses.
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes regardless of folder permissions";
  const fs::path filer = MakeFiler("filer1");
  fs::create_directories(filer / "locked");
  Touch(filer / "locked" / "stuck.txt");
  ::chmod((filer / "locked").c_str(), 0500);

  // Mode 0500 lets the walk open and list "locked" but not unlink stuck.txt in it, so the error
  // has to travel up through the recursion to the caller.
  EXPECT_FALSE(DeleteFilerFolderTree(agentRoot_.string(), filer.string()).ok());
  // The mode is set back afterwards because the folder could not be emptied by an ordinary user
  // otherwise.
  EXPECT_TRUE(fs::exists(filer / "locked" / "stuck.txt"));
  ::chmod((filer / "locked").c_str(), 0700);
}

}  // namespace
