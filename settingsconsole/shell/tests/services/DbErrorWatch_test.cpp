// The database-error watch over a real dbErr.db written with the server's own
// writer, with a shortened period.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QThread>

#include <string>
#include <utility>
#include <vector>

#include "common/ServerSideFiles.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"
#include "settingsconsole/shell/DbErrorWatch.h"
#include "settingsconsole/shell/tests/services/ServicesTestSupport.h"

namespace {

using Notice = std::pair<bool, bool>;

void SetModified(const std::string& path, time_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FileChangeStamp, SeesEveryChangeOfTimeOrSizeWithinOneSecond) {
  platform::paths::TestSysRoot root;
  const std::string path = root.path() + "/dbErr.db";
  CFileChangeStamp stamp;
  EXPECT_FALSE(stamp.HasFileChanged(path));  // missing

  ASSERT_TRUE(WriteDbErrorState(path, "fs1", "10.0.0.1", "SHOW"));
  SetModified(path, 1767225600, 100);
  EXPECT_TRUE(stamp.HasFileChanged(path));
  EXPECT_FALSE(stamp.HasFileChanged(path));

  // Same second, same size, other nanoseconds: the one-second text missed it.
  ASSERT_TRUE(WriteDbErrorState(path, "fs1", "10.0.0.1", "HIDE"));
  SetModified(path, 1767225600, 200);
  EXPECT_TRUE(stamp.HasFileChanged(path));
  // Same time, other size.
  ASSERT_TRUE(WriteDbErrorState(path, "fs1", "10.0.0.1", "CLOSE"));
  SetModified(path, 1767225600, 200);
  EXPECT_TRUE(stamp.HasFileChanged(path));
  EXPECT_FALSE(stamp.HasFileChanged(path));

  ::unlink(path.c_str());
  EXPECT_FALSE(stamp.HasFileChanged(path));
}

class DbErrorWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::App();
    path_ = root_.path() + "/dbErr.db";
    timings_.period = std::chrono::milliseconds(20);
  }

  void Watch(CDbErrorWatcher& watcher) {
    QObject::connect(
        &watcher, &CDbErrorWatcher::agentUpdateNoticeRequested, &watcher,
        [this](bool show, bool serviceFailure) {
          notices_.emplace_back(show, serviceFailure);
          onGuiThread_ = onGuiThread_ && QThread::currentThread() == QCoreApplication::instance()->thread();
        },
        Qt::DirectConnection);
  }

  // Writes the file as the server does and waits for the notice it brings.
  Notice NextNotice(const std::string& bytes) {
    const size_t before = notices_.size();
    // Replaced whole, as the server writes it, so no round reads half a file.
    EXPECT_TRUE(platform::text::ReplaceFileContents(path_, bytes).ok());
    EXPECT_TRUE(shelltest::PumpUntil([&] { return notices_.size() > before; }));
    return notices_.empty() ? Notice{} : notices_.back();
  }

  static std::string File(const std::string& host, const std::string& state) {
    std::string bytes;
    platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(host));
    platform::text::AppendCountedUtf16(bytes, u"10.0.0.1");
    platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(state));
    return bytes;
  }

  platform::paths::TestSysRoot root_;
  std::string path_;
  DbErrorWatchTimings timings_;
  std::vector<Notice> notices_;
  bool onGuiThread_ = true;
};

TEST_F(DbErrorWatchTest, ShowSetsTheServiceNoticeAndOtherTextsHideIt) {
  CDbErrorWatcher watcher(nullptr, timings_, path_);
  Watch(watcher);
  watcher.Start();
  EXPECT_EQ(NextNotice(File("fs1", "SHOW")), Notice(true, true));
  EXPECT_EQ(NextNotice(File("fs1", "CLOSE")), Notice(false, false));
  EXPECT_EQ(NextNotice(File("fs1", "show")), Notice(true, true));  // any case
  EXPECT_EQ(NextNotice(File("fs1", "")), Notice(false, false));
  EXPECT_TRUE(onGuiThread_);
}

TEST_F(DbErrorWatchTest, OversizeOrBrokenFileKeepsThePreviousRound) {
  CDbErrorWatcher watcher(nullptr, timings_, path_);
  Watch(watcher);
  watcher.Start();
  EXPECT_EQ(NextNotice(File("fs1", "CLOSE")), Notice(false, false));
  // A first text of 260 units: refused, so its "SHOW" is never read.
  EXPECT_EQ(NextNotice(File(std::string(260, 'h'), "SHOW")), Notice(false, false));
  EXPECT_EQ(NextNotice(File(std::string(259, 'h'), "SHOW")), Notice(true, true));
  // A count that runs past the end of the file.
  std::string cut = File("fs1", "CLOSE");
  cut.resize(cut.size() - 4);
  EXPECT_EQ(NextNotice(cut), Notice(true, true));
}

TEST_F(DbErrorWatchTest, OnlyChangesAfterTheStartCount) {
  ASSERT_TRUE(WriteDbErrorState(path_, "fs1", "10.0.0.1", "SHOW"));
  {
    CDbErrorWatcher watcher(nullptr, timings_, path_);
    Watch(watcher);
    watcher.Start();
    shelltest::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(notices_.empty());
    watcher.Stop();
    // Stopped: a change is no longer seen.
    ASSERT_TRUE(WriteDbErrorState(path_, "fs1", "10.0.0.1", "CLOSE"));
    shelltest::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(notices_.empty());
  }
  // A missing file is no change either.
  ::unlink(path_.c_str());
  CDbErrorWatcher watcher(nullptr, timings_, path_);
  Watch(watcher);
  watcher.Start();
  shelltest::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(notices_.empty());
}

}  // namespace
