/*
 * Drives JobStore through creating, reading, listing, updating and deleting jobs, and through the
 * input it must refuse. JobStore is given no path, so each test sets up a TestSysRoot first and
 * then works on the files that PathOf names. SampleJob supplies a valid job, and tests change one
 * part of it at a time so that a refusal has a single cause. Some tests go behind the store's back
 * with a hand-written file or a link to see how it copes.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"

namespace sch = platform::scheduler;

namespace {

// EXPECT_TRUE is used because the ASSERT macros return without a value and cannot stand in a
// function that returns one.
std::unique_ptr<sch::ZoneClock> Zone(const char* name) {
  std::unique_ptr<sch::ZoneClock> z;
  EXPECT_TRUE(sch::ZoneClock::ForName(name, z));
  return z;
}

// The account running the tests: a job of one's own needs no root.
std::string OwnAccount() { return ::getpwuid(::geteuid())->pw_name; }

sch::Job SampleJob(const std::string& name) {
  sch::Job job;
  job.name = name;
  job.program = "/usr/bin/true";
  // Values that a line-based file could spoil: a leading backslash, a blank, a line break and a
  // percent sign.
  job.arguments = {"\\a", "\\" + name, "with blank", "line\nbreak 100%"};
  job.workingDirectory = "/tmp";
  job.account = OwnAccount();
  job.trigger.type = sch::TriggerType::Weekly;
  job.trigger.beginYear = 2026;
  job.trigger.beginMonth = 6;
  job.trigger.beginDay = 1;
  job.trigger.startHour = 8;
  job.trigger.weeksInterval = 1;
  // 1 June 2026 is a Monday, so the begin day itself matches this mask.
  job.trigger.daysOfWeek = sch::kMonday | sch::kFriday;
  return job;
}


}  // namespace

TEST(JobStore, CreateReadListDelete) {
  platform::paths::TestSysRoot root;
  sch::JobStore store;
  auto zone = Zone("UTC");
  // 1780000000 is 2026-05-28 20:26:40 UTC, before the trigger's begin day, so a next run must lie
  // ahead.
  ASSERT_TRUE(store.Create(SampleJob("Weekly archive"), 1780000000, *zone));
  ASSERT_TRUE(store.Create(SampleJob("Another"), 1780000000, *zone));

  struct stat st{};
  ASSERT_EQ(::stat(store.Folder().c_str(), &st), 0);
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so an
  // extra bit fails the test too.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(store.PathOf("Weekly archive").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  sch::Job read;
  ASSERT_TRUE(store.Read("Weekly archive", read));
  const sch::Job want = SampleJob("Weekly archive");
  EXPECT_EQ(read.program, want.program);
  EXPECT_EQ(read.arguments, want.arguments);
  EXPECT_EQ(read.workingDirectory, want.workingDirectory);
  EXPECT_EQ(read.account, OwnAccount());
  EXPECT_EQ(read.trigger, want.trigger);
  EXPECT_EQ(read.StateText(), "Ready");
  ASSERT_TRUE(read.nextRun.has_value());
  EXPECT_GT(*read.nextRun, 1780000000);
  // Each argument is quoted and joined by a blank; backslashes and the line break stay as they
  // are.
  EXPECT_EQ(read.ParametersText(), "\"\\a\" \"\\Weekly archive\" \"with blank\" \"line\nbreak 100%\"");

  std::vector<sch::Job> all;
  ASSERT_TRUE(store.List(all));
  ASSERT_EQ(all.size(), 2u);
  // Listed by name, not in the order of creation.
  EXPECT_EQ(all[0].name, "Another");
  EXPECT_EQ(all[1].name, "Weekly archive");

  auto again = store.Create(SampleJob("Another"), 1780000000, *zone);
  EXPECT_FALSE(again);
  EXPECT_EQ(again.code(), sch::kErrJobExists);

  ASSERT_TRUE(store.Delete("Another"));
  EXPECT_FALSE(store.Exists("Another"));
  auto missing = store.Delete("Another");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.code(), sch::kErrNoSuchJob);
  // The vector still holds two jobs here, so a size of 1 also shows that List replaces its
  // contents.
  ASSERT_TRUE(store.List(all));
  EXPECT_EQ(all.size(), 1u);
}

TEST(JobStore, RefusesBadNamesProgramsAndAccounts) {
  platform::paths::TestSysRoot root;
  sch::JobStore store;
  auto zone = Zone("UTC");
  auto job = SampleJob("x");
  for (const char* name : {"../escape", ".hidden", "a\\b", "a=b"}) {
    job.name = name;
    auto r = store.Create(job, 0, *zone);
    EXPECT_FALSE(r) << name;
    EXPECT_EQ(r.code(), sch::kErrInvalidName) << name;
  }
  // A valid name again, so that the refusal comes from the program, which is not an absolute path.
  job.name = "relative";
  job.program = "true";
  EXPECT_FALSE(store.Create(job, 0, *zone));
  job.program = "/usr/bin/true";
  job.account = "CORP\\no-such-account-here";
  auto r = store.Create(job, 0, *zone);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.code(), sch::kErrUnknownAccount);
  // A refused Create must leave no job behind.
  std::vector<sch::Job> all;
  ASSERT_TRUE(store.List(all));
  EXPECT_TRUE(all.empty());
}

TEST(JobStore, EmptyAccountIsTheCreatorsAndDamagedFilesArePassedOver) {
  platform::paths::TestSysRoot root;
  sch::JobStore store;
  auto zone = Zone("UTC");
  auto job = SampleJob("mine");
  job.account.clear();
  ASSERT_TRUE(store.Create(job, 0, *zone));
  sch::Job read;
  ASSERT_TRUE(store.Read("mine", read));
  EXPECT_EQ(read.account, ::getpwuid(::geteuid())->pw_name);

  // Written past the store, into the folder that the Create above has made.
  std::ofstream(store.PathOf("broken")) << "Name=broken\nTriggerType=banana\n";
  std::vector<sch::Job> all;
  ASSERT_TRUE(store.List(all));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "mine");
  // A damaged job can still be deleted.
  EXPECT_TRUE(store.Delete("broken"));
}

// Only root may name another account: a user that owns its own system root
// can schedule for itself, not for root.
TEST(JobStore, OnlyRootNamesAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  platform::paths::TestSysRoot root;
  // The child gives up root, so it must own the system root to create its job folder there.
  ASSERT_EQ(::chown(root.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is no longer root, setgid would be refused. Each exit
    // code names the step that failed, and _exit keeps the child from running the parent's
    // cleanup.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(10);
    std::unique_ptr<sch::ZoneClock> zone;
    if (!sch::ZoneClock::ForName("UTC", zone)) ::_exit(11);
    sch::JobStore store;
    auto job = SampleJob("for root");
    job.account = "root";
    auto r = store.Create(job, 0, *zone);
    if (r || r.code() != sch::kErrAccessDenied) ::_exit(12);
    job.name = "for me";
    job.account = "nobody";
    if (!store.Create(job, 0, *zone)) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  sch::JobStore store;
  EXPECT_FALSE(store.Exists("for root"));
  EXPECT_TRUE(store.Exists("for me"));
}

// A link put where a job file belongs is neither read nor written through.
TEST(JobStore, LinksInTheFolderAreNotFollowed) {
  platform::paths::TestSysRoot root;
  sch::JobStore store;
  auto zone = Zone("UTC");
  ASSERT_TRUE(store.Create(SampleJob("Linked"), 0, *zone));
  const std::string victim = root.path() + "/victim";
  std::ofstream(victim) << "Name=victim\n";
  // The real job file has to go first, since symlink fails when the name is taken.
  ASSERT_EQ(::unlink(store.PathOf("Linked").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), store.PathOf("Linked").c_str()), 0);
  sch::Job job;
  EXPECT_FALSE(store.Read("Linked", job));
  EXPECT_FALSE(store.Update("Linked", [](sch::Job& j) {
    j.lastError = "changed";
    return true;
  }));
  std::vector<sch::Job> all;
  ASSERT_TRUE(store.List(all));
  EXPECT_TRUE(all.empty());
  // Delete removes the link itself; the text read below shows that its target survived.
  ASSERT_TRUE(store.Delete("Linked"));
  std::ifstream in(victim);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "Name=victim\n");
}
