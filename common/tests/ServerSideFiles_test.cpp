// The side-file codec the server writes with and the console reads with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/ServerSideFiles.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so a
// read that follows finds all the bytes. Truncation drops what an earlier case left at the same
// path.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One text as the side files hold it: a four-byte count of UTF-16 units, low byte first, then two
// bytes for each unit. Counted(3) is 4 + 6 = 10 bytes. Joining several calls gives a file with
// several texts.
std::string Counted(size_t units, char16_t unit = u'x') {
  std::string bytes;
  platform::text::AppendCountedUtf16(bytes, std::u16string(units, unit));
  return bytes;
}

TEST(ServerSideFiles, DbErrorStateReadsBackWhatTheServerWrote) {
  platform::paths::TestSysRoot root;
  const std::string path = root.path() + "/dbErr.db";
  ASSERT_TRUE(WriteDbErrorState(path, "fs1", "10.0.0.7", kDbStateShow));
  DbErrorState state;
  ASSERT_TRUE(ReadDbErrorState(path, state));
  EXPECT_EQ(state.host, "fs1");
  EXPECT_EQ(state.address, "10.0.0.7");
  EXPECT_EQ(state.state, "SHOW");
}

// The bound counts UTF-16 units, not bytes: 259 is the largest count accepted and 260 the first
// refused. The reader needs three texts in a row, and the first one that is too long, cut short or
// missing fails the whole file.
TEST(ServerSideFiles, DbErrorTextsAreBoundedByTheConsolesBuffers) {
  platform::paths::TestSysRoot root;
  const std::string path = root.path() + "/dbErr.db";
  struct Case {
    const char* what;
    std::string bytes;
    bool readable;
  } cases[] = {
      {"259 units fit", Counted(259) + Counted(1) + Counted(4, u'S'), true},
      {"260 units do not", Counted(260) + Counted(1) + Counted(4, u'S'), false},
      {"third text over the bound", Counted(1) + Counted(1) + Counted(300, u'S'), false},
      {"count past the end of the file", Counted(3) + Counted(1) + std::string("\x10\0\0\0SH", 6), false},
      {"negative count", Counted(3) + std::string("\xff\xff\xff\xff", 4), false},
      {"missing third text", Counted(3) + Counted(1), false},
      {"empty file", std::string(), false},
  };
  for (const Case& c : cases) {
    WriteBytes(path, c.bytes);
    DbErrorState state;
    // The marker shows that a failed read leaves the caller's state alone, even when the first two
    // texts were good.
    state.state = "before";
    EXPECT_EQ(ReadDbErrorState(path, state), c.readable) << c.what;
    if (!c.readable) {
      EXPECT_EQ(state.state, "before") << c.what;
    }
  }
  DbErrorState none;
  EXPECT_FALSE(ReadDbErrorState(root.path() + "/missing.db", none));
}

TEST(ServerSideFiles, FilerStatusReadsBackAndIsBounded) {
  platform::paths::TestSysRoot root;
  const std::string apps = root.path() + "/VarnelZyrNettApps";
  // The folder carries the filer's name without its dot, fs1corp for fs1.corp, and is made before
  // the status is stored.
  fs::create_directories(apps + "/fs1corp");
  ASSERT_TRUE(StoreFilerStatus(apps, "fs1.corp", "FILER_INFO//Error: 53 The network path was not found."));
  std::string text;
  ASSERT_TRUE(ReadFilerStatusFile(FilerStatusPath(apps, "fs1.corp"), text));
  EXPECT_EQ(text, "FILER_INFO//Error: 53 The network path was not found.");

  const std::string path = FilerStatusPath(apps, "fs1.corp");
  WriteBytes(path, Counted(2047));
  EXPECT_TRUE(ReadFilerStatusFile(path, text));
  // The filling is ASCII, so 2047 units come back as 2047 UTF-8 bytes.
  EXPECT_EQ(text.size(), 2047u);
  // Both refused files below, one unit too long and one cut short, must leave this text in place.
  text = "kept";
  WriteBytes(path, Counted(2048));
  EXPECT_FALSE(ReadFilerStatusFile(path, text));
  WriteBytes(path, std::string("\x05\0\0\0F\0", 6));  // five units announced, one there
  EXPECT_FALSE(ReadFilerStatusFile(path, text));
  EXPECT_EQ(text, "kept");
}

}  // namespace
