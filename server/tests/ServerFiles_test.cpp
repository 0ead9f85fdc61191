// The server's own files: error log, saved batches, filer status, dbErr.db.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/paths/TestSysRoot.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"
#include "server/SavedBatchStore.h"
#include "server/ServerErrorLog.h"
#include "common/ServerSideFiles.h"
#include "server/tests/ServerTestSupport.h"

namespace fs = std::filesystem;

namespace {

using server_testing::CountedTexts;
using server_testing::ReadFileBytes;

// Replaces the whole content of an existing file, which lets tests damage or shorten files in
// place.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(ServerErrorLog, AppendsLinesAndRotatesAboveTheLimit) {
  platform::paths::TestSysRoot root;
  CServerErrorLog log(root.path());
  ASSERT_TRUE(log.WriteErrorLog("SelHost  filer1//10.0.0.7"));
  std::string text = ReadFileBytes(log.Path());
  EXPECT_NE(text.find("  SelHost  filer1//10.0.0.7\r\n"), std::string::npos);

  // Exactly at the limit it is appended to.
  fs::resize_file(log.Path(), CServerErrorLog::kRotateAboveBytes);
  // The size is checked before the line is written, so this line takes the file over the limit and
  // it is the next call that moves it aside.
  ASSERT_TRUE(log.WriteErrorLog("one more"));
  EXPECT_FALSE(fs::exists(root.path() + "/ZyrErrLog_1.txt"));
  EXPECT_GT(fs::file_size(log.Path()), static_cast<uintmax_t>(CServerErrorLog::kRotateAboveBytes));

  // Above it, moved aside to the smallest free number.
  WriteFile(root.path() + "/ZyrErrLog_2.txt", "older");
  // Number 1 is free and number 2 is taken, so the log moves to 1 and the older file keeps its
  // content. The new log then starts with this line alone.
  ASSERT_TRUE(log.WriteErrorLog("fresh"));
  ASSERT_TRUE(fs::exists(root.path() + "/ZyrErrLog_1.txt"));
  EXPECT_GT(fs::file_size(root.path() + "/ZyrErrLog_1.txt"), static_cast<uintmax_t>(CServerErrorLog::kRotateAboveBytes));
  EXPECT_EQ(ReadFileBytes(root.path() + "/ZyrErrLog_2.txt"), "older");
  text = ReadFileBytes(log.Path());
  EXPECT_NE(text.find("  fresh\r\n"), std::string::npos);
  EXPECT_EQ(text.find("one more"), std::string::npos);

  // One byte over the limit is enough. Numbers 1 and 2 are both in use now, so the log goes to 3.
  fs::resize_file(log.Path(), CServerErrorLog::kRotateAboveBytes + 1);
  ASSERT_TRUE(log.WriteErrorLog("third"));
  EXPECT_TRUE(fs::exists(root.path() + "/ZyrErrLog_3.txt"));
}

// The folder doesn't exist, so the log can't be opened there and the caller learns it from the
// return value.
TEST(ServerErrorLog, FailsWhenTheLogCannotBeOpened) {
  platform::paths::TestSysRoot root;
  CServerErrorLog log(root.path() + "/missing");
  EXPECT_FALSE(log.WriteErrorLog("nowhere"));
}

// What a crash left of a batch and its digest, as the next start finds it:
// a copy sent again is known exactly when the batch was saved and not given
// up, and a given-up batch is not replayed.
TEST(SavedBatchStore, TheLastBatchIsSettledAtTheStartAsTheCrashLeftIt) {
  // The length 8 is given because the payload contains zero bytes, at which a plain literal would
  // end. It is one counted record: the count 2, then "##" in UTF-16.
  const SavedBatch batch{"10.0.0.7", "N/A(AGENT01~10.0.0.5", std::string("\x02\0\0\0#\0#\0", 8)};
  struct Case {
    const char* what;
    // Changes the disk into what a crash at that moment leaves: `path` is the saved batch, `sum`
    // the digest file beside it.
    std::function<void(CSavedBatchStore&, const std::string& path, const std::string& sum)> crash;
    bool resent;  // the copy sent again after the start is known
    size_t listed;  // saved batches the replay finds
  };
  const Case cases[] = {
      {"killed before the saved file took its name",
       [](CSavedBatchStore&, const std::string& path, const std::string&) {
         // Cuts off the four characters of ".tmp" and appends ".part", the name of a save that was
         // not finished.
         fs::rename(path, path.substr(0, path.size() - 4) + ".part");
       },
       false, 0},
      {"killed before the \"ACKNOW\"", [](CSavedBatchStore&, const std::string&, const std::string&) {}, true, 1},
      {"stored and its file removed",
       [](CSavedBatchStore& store, const std::string& path, const std::string&) {
         std::string error;
         ASSERT_TRUE(store.Discard(path, error)) << error;
       },
       true, 0},
      {"the \"ACKNOW\" failed, killed before its file went",
       [](CSavedBatchStore&, const std::string&, const std::string& sum) {
         std::string bytes = ReadFileBytes(sum);
         // The digest takes bytes 0 to 31 and the mark of a given-up batch is byte 32; the check
         // keeps the write below inside the string.
         ASSERT_GT(bytes.size(), 33u);
         bytes[32] = 'A';
         WriteFile(sum, bytes);
       },
       false, 0},
      {"a digest alone, as an earlier server wrote it",
       [](CSavedBatchStore&, const std::string&, const std::string& sum) {
         // Keeps the 32 digest bytes and drops the mark. Without one, the batch counts as saved
         // and is still replayed.
         WriteFile(sum, ReadFileBytes(sum).substr(0, 32));
       },
       true, 1},
  };
  for (const Case& c : cases) {
    platform::paths::TestSysRoot root;
    const std::string settings = root.path() + "/SettingsConsole";
    fs::create_directories(settings);
    const std::string sum = settings + "/filer1/" + kLastBatchFileName;
    {
      // The block ends this store before the next one is made, so the second knows only what is on
      // disk, as after a real restart.
      CSavedBatchStore store(settings);
      std::string path;
      ASSERT_TRUE(store.SaveAsLast("filer1", batch, path).ok()) << c.what;
      EXPECT_TRUE(fs::exists(sum)) << c.what;
      // Not yet answered: the same bytes now are no copy sent again.
      EXPECT_FALSE(store.IsResent("filer1", batch)) << c.what;
      c.crash(store, path, sum);
    }
    CSavedBatchStore store(settings);
    // Recovery runs before the leftovers go, because the ".part" file is the trace of a save that
    // was cut short. Once it is deleted, the first case would leave a digest without a batch, much
    // like the third, where the copy must be recognised.
    store.RecoverLastBatches();
    store.RemoveLeftovers();
    EXPECT_EQ(store.IsResent("filer1", batch), c.resent) << c.what;
    EXPECT_EQ(store.List("filer1").size(), c.listed) << c.what;
  }
}

TEST(SavedBatchStore, SavesListsAndDiscardsBatches) {
  platform::paths::TestSysRoot root;
  const std::string settings = root.path() + "/SettingsConsole";
  fs::create_directories(settings);
  CSavedBatchStore store(settings);
  const SavedBatch batch{"10.0.0.7", "N/A(AGENT01~10.0.0.5", std::string("\x02\0\0\0#\0#\0", 8)};

  std::string path;
  // Save leaves the file claimed by its caller. Until Release is called, List passes it over and a
  // second Claim fails.
  ASSERT_TRUE(store.Save("filer1", batch, path).ok());
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(settings + "/filer1"));
  const std::string name = fs::path(path).filename();
  EXPECT_EQ(name.rfind("NEW", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  // The key the audit database records: a name no other save gets.
  EXPECT_EQ(CSavedBatchStore::BatchKey(path), "filer1/" + name);
  std::string second;
  ASSERT_TRUE(store.Save("filer1", batch, second).ok());
  // The name is "NEW", 32 characters that differ between saves, and ".tmp". The same batch saved
  // twice therefore gets two keys.
  EXPECT_EQ(name.size(), std::string("NEW.tmp").size() + 32);
  EXPECT_NE(CSavedBatchStore::BatchKey(second), CSavedBatchStore::BatchKey(path));
  // The second file is given back and removed so that the lists below hold just the first.
  store.Release(second);
  ASSERT_TRUE(fs::remove(second));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // The layout: two counted texts, the payload length, the payload.
  const std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes, CSavedBatchStore::Encode(batch));
  // Built by hand and not with Encode, so a change of the layout shows up here. Files saved before
  // a restart are read after it and must keep their form.
  std::string expected;
  platform::text::AppendCountedUtf16(expected, u"10.0.0.7");
  platform::text::AppendCountedUtf16(expected, u"N/A(AGENT01~10.0.0.5");
  platform::text::AppendInt32(expected, 8);
  expected += batch.payload;
  EXPECT_EQ(bytes, expected);

  // Busy while its saver works on it.
  EXPECT_TRUE(store.List("filer1").empty());
  EXPECT_FALSE(store.Claim(path));
  store.Release(path);
  EXPECT_EQ(store.List("filer1"), std::vector<std::string>{path});
  EXPECT_EQ(store.HostsWithBatches(), std::vector<std::string>{"filer1"});
  // A claim hides the file from List just as the saver's own did, so two workers don't take the
  // same batch.
  ASSERT_TRUE(store.Claim(path));
  EXPECT_TRUE(store.List("filer1").empty());
  store.Release(path);

  std::string error;
  auto read = CSavedBatchStore::Read(path, error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->address, batch.address);
  EXPECT_EQ(read->domain, batch.domain);
  EXPECT_EQ(read->payload, batch.payload);

  EXPECT_TRUE(store.Discard(path, error));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(store.List("filer1").empty());
}

TEST(SavedBatchStore, ListsOnlyCompleteSavedBatches) {
  platform::paths::TestSysRoot root;
  const std::string folder = root.path() + "/SettingsConsole/filer1";
  fs::create_directories(folder);
  CSavedBatchStore store(root.path() + "/SettingsConsole");
  WriteFile(folder + "/.tmp", "x");             // dot first: not a saved batch
  WriteFile(folder + "/NEW1.part", "x");        // interrupted save
  WriteFile(folder + "/NEW2.tmp", "");          // empty
  fs::create_directory(folder + "/NEW3.tmp");   // a folder
  // Listed although it doesn't end in ".tmp": the text may stand anywhere in the name except at
  // its very start.
  WriteFile(folder + "/a.tmp.old", CSavedBatchStore::Encode({"a", "", "p"}));
  EXPECT_EQ(store.List("filer1"), std::vector<std::string>{folder + "/a.tmp.old"});
  // List goes by name and size and would offer this file; only reading it shows that its content
  // is no batch.
  WriteFile(folder + "/b.tmp", "not a batch");
  std::string error;
  bool malformed = false;
  EXPECT_FALSE(CSavedBatchStore::Read(folder + "/b.tmp", error, &malformed).has_value());
  EXPECT_TRUE(malformed);
  // Hides the file from this store's lists but leaves it on disk.
  store.Ignore(folder + "/b.tmp");
  EXPECT_EQ(store.List("filer1"), std::vector<std::string>{folder + "/a.tmp.old"});
  EXPECT_TRUE(fs::exists(folder + "/b.tmp"));

  // Only the interrupted save goes. The file named just ".tmp" is never listed, yet it is not
  // treated as a leftover.
  store.RemoveLeftovers();
  EXPECT_FALSE(fs::exists(folder + "/NEW1.part"));
  EXPECT_TRUE(fs::exists(folder + "/.tmp"));

  // Decoding wants exactly one batch.
  const std::string good = CSavedBatchStore::Encode({"10.0.0.7", "", "abc"});
  EXPECT_TRUE(CSavedBatchStore::Decode(good).has_value());
  // One byte too many and one too few are both refused, so a torn or overlong file is not taken
  // for a batch.
  EXPECT_FALSE(CSavedBatchStore::Decode(good + "x").has_value());
  EXPECT_FALSE(CSavedBatchStore::Decode(good.substr(0, good.size() - 1)).has_value());
  EXPECT_FALSE(CSavedBatchStore::Decode("").has_value());
  // An empty domain and an empty payload are still a valid batch; it is the empty file that is
  // not.
  auto empty = CSavedBatchStore::Decode(CSavedBatchStore::Encode({"10.0.0.7", "", ""}));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->domain, "");
}

// A host's folder is 0755 whatever the umask and its saved batches the
// server's alone; a settings folder that is missing is made too.
TEST(SavedBatchStore, FoldersAndFilesHaveTheirModesUnderAnyUmask) {
  // The two extremes: 0 takes no permission away, 077 takes all of them from group and others. A
  // mode left to the umask would come out wrong under one of them, for example 0755 as 0700 under
  // 077.
  for (const mode_t umask : {mode_t{0}, mode_t{077}}) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << umask);
    platform::paths::TestSysRoot root;
    const std::string settings = root.path() + "/SettingsConsole";
    // The settings folder doesn't exist yet; the first save has to create it.
    CSavedBatchStore store(settings);
    // Set after the test root is made, so the root itself is not affected.
    platform::paths::ScopedUmask mask(umask);
    std::string saved, last;
    ASSERT_TRUE(store.Save("filer1", {"10.0.0.7", "d", "whole"}, saved).ok());
    ASSERT_TRUE(store.SaveAsLast("filer1", {"10.0.0.7", "d", "again"}, last).ok());
    const struct {
      std::string path;
      int mode;
    } expected[] = {{settings, 0755}, {settings + "/filer1", 0755}, {saved, 0600}, {last, 0600}};
    for (const auto& e : expected) EXPECT_EQ(platform::paths::PermissionBits(e.path), e.mode) << e.path;
    // The exact mode of the digest file is left open; it just must not be writable by group or
    // others.
    const int sum = platform::paths::PermissionBits(settings + "/filer1/" + kLastBatchFileName);
    EXPECT_EQ(sum & 022, 0) << std::oct << sum;
    store.Release(saved);
    store.Release(last);
  }
}

TEST(SavedBatchStore, HostFoldersStayInsideTheSettingsFolder) {
  platform::paths::TestSysRoot root;
  const std::string settings = root.path() + "/SettingsConsole";
  fs::create_directories(settings);
  CSavedBatchStore store(settings);
  // Names that would climb out of the settings folder, mean the folder itself or add a level. Each
  // batch must still land exactly one folder below it, which the parent's parent shows.
  for (const std::string host : {"../../etc", "..", ".", "", "a/b"}) {
    std::string path;
    ASSERT_TRUE(store.Save(host, {"x", "", "p"}, path).ok()) << host;
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::path(settings)) << host;
    store.Release(path);
  }
}

TEST(SavedBatchStore, ReplacementsAndUndeletableFiles) {
  platform::paths::TestSysRoot root;
  const std::string settings = root.path() + "/SettingsConsole";
  fs::create_directories(settings);
  CSavedBatchStore store(settings);
  std::string path;
  ASSERT_TRUE(store.Save("filer1", {"10.0.0.7", "d", "whole"}, path).ok());
  // Needed before the lists below, since a claimed file would be missing from them.
  store.Release(path);

  std::string pending;
  // The remainder is written beside the original, which stays in place and is still the one
  // listed. A crash at this point leaves the whole batch to be replayed.
  ASSERT_TRUE(store.PrepareReplacement(path, {"10.0.0.7", "d", "rest"}, pending).ok());
  EXPECT_EQ(pending, CSavedBatchStore::RemainderPath(path));
  EXPECT_EQ(fs::path(pending).filename().string(), fs::path(path).stem().string() + ".rest");
  EXPECT_EQ(store.List("filer1"), std::vector<std::string>{path});  // the pending file is not listed
  // After the remainder is dropped, the original still reads back whole.
  store.DropReplacement(pending);
  EXPECT_FALSE(fs::exists(pending));
  std::string error;
  EXPECT_EQ(CSavedBatchStore::Read(path, error)->payload, "whole");

  // Installed, the remainder is a saved batch under a new name (a new key),
  // and the file it came from is gone.
  ASSERT_TRUE(store.PrepareReplacement(path, {"10.0.0.7", "d", "rest"}, pending).ok());
  std::string installed;
  ASSERT_TRUE(store.InstallReplacement(pending, path, installed).ok());
  EXPECT_NE(installed, path);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(pending));
  EXPECT_EQ(CSavedBatchStore::Read(installed, error)->payload, "rest");
  // The installed file is listed at once, so it comes without a claim and needs no Release.
  EXPECT_EQ(store.List("filer1"), std::vector<std::string>{installed});
  path = installed;

  // No remainder name can be listed as a saved batch, whatever the file's name.
  for (const char* name : {"NEW1A.tmp", "x.tmp.tmp", "a.tmpb"}) {
    const std::string rest = CSavedBatchStore::RemainderPath(settings + "/filer1/" + name);
    EXPECT_EQ(fs::path(rest).parent_path(), fs::path(settings + "/filer1")) << name;
    EXPECT_EQ(fs::path(rest).filename().string().find(".tmp"), std::string::npos) << rest;
  }

  if (::geteuid() != 0) {
    // A file that can be neither deleted, renamed nor emptied says so and is
    // never listed again. (Root ignores the modes that make it so.)
    fs::permissions(path, fs::perms::owner_read);
    // Without write permission on the folder the file can be neither deleted nor renamed, and its
    // own read-only mode keeps it from being emptied.
    fs::permissions(settings + "/filer1", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(store.Discard(path, error));
    EXPECT_TRUE(fs::exists(path));
    // The store remembers the file after the failed Discard; otherwise the same batch would be
    // offered for replay again and again.
    EXPECT_TRUE(store.List("filer1").empty());
    // Gives the permissions back so that the test's folder can be removed.
    fs::permissions(settings + "/filer1", fs::perms::owner_all);
  }
}

TEST(ServerSideFiles, FilerStatusGoesToTheFilersFolder) {
  platform::paths::TestSysRoot root;
  const std::string apps = root.path() + "/VarnelZyrNettApps";
  // The folder's name is the filer's address without its dots.
  fs::create_directories(apps + "/10007");
  ASSERT_TRUE(StoreFilerStatus(apps, "10.0.0.7", "FILER_INFO//Connected"));
  const std::string bytes = ReadFileBytes(apps + "/10007/FilerErr.db");
  EXPECT_EQ(CountedTexts(bytes), std::vector<std::string>{"FILER_INFO//Connected"});
  // A new status replaces the old one: the file holds a single text, not a history.
  ASSERT_TRUE(StoreFilerStatus(apps, "10.0.0.7", "FILER_INFO//x"));
  EXPECT_EQ(CountedTexts(ReadFileBytes(apps + "/10007/FilerErr.db")), std::vector<std::string>{"FILER_INFO//x"});

  // A filer without a folder is refused and no folder is made for it.
  EXPECT_FALSE(StoreFilerStatus(apps, "filer-two", "FILER_INFO//Connected"));  // no folder
  EXPECT_FALSE(fs::exists(apps + "/filer-two"));
  // Without its dots this name is empty and would point at the parent folder itself, so it is
  // refused and nothing is written there.
  EXPECT_FALSE(StoreFilerStatus(apps, "...", "FILER_INFO//Connected"));
  EXPECT_FALSE(fs::exists(apps + "/FilerErr.db"));
}

TEST(ServerSideFiles, DbErrorStateHoldsHostAddressAndState) {
  platform::paths::TestSysRoot root;
  const std::string path = root.path() + "/dbErr.db";
  ASSERT_TRUE(WriteDbErrorState(path, "10.0.0.7", "filer1", kDbStateShow));
  EXPECT_EQ(CountedTexts(ReadFileBytes(path)), (std::vector<std::string>{"10.0.0.7", "filer1", "SHOW"}));
  // The second write replaces all three texts, so a reader finds just the latest state and not
  // SHOW followed by CLOSE.
  ASSERT_TRUE(WriteDbErrorState(path, "10.0.0.7", "filer1", kDbStateClose));
  EXPECT_EQ(CountedTexts(ReadFileBytes(path)), (std::vector<std::string>{"10.0.0.7", "filer1", "CLOSE"}));
}

}  // namespace
