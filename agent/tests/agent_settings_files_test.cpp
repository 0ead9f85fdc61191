/*
 * Checks how the agent reads the small settings files of a filer. Each test builds its own folder,
 * writes a file's raw bytes and compares what the reader returns, so the byte layout itself is
 * under test. A missing communication settings file gives no value at all, while one that opens
 * but is damaged still gives a value, with the unreadable fields left empty. Connect settings give
 * an empty string in both cases.
 */
#include "agent/AgentSettingsFiles.h"

#include <gtest/gtest.h>

#include "agent/tests/AgentTestFiles.h"
#include "platform/text/Int32File.h"

namespace {

using namespace agent_testing;

TEST(AgentSettingsFilesTest, CommSettWhole) {
  AgentFolderFixture f;
  WriteBytes(f.File("CommSett.txt"), CommSettBytes("10.0.0.1", "srv-b.example", "3000", 25, 1));
  auto s = ReadAgentCommSettings(f.folder());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->firstAddress, "10.0.0.1");
  EXPECT_EQ(s->secondAddress, "srv-b.example");
  EXPECT_EQ(s->port, "3000");
  EXPECT_EQ(s->duplicateEntry, 25);
  EXPECT_EQ(s->renameDelete, 1);
  EXPECT_EQ(s->HoldSeconds(), 25);
}

// The stored zero stays visible in duplicateEntry; only HoldSeconds() turns it into ten.
TEST(AgentSettingsFilesTest, CommSettHoldTimeZeroMeansTen) {
  AgentFolderFixture f;
  WriteBytes(f.File("CommSett.txt"), CommSettBytes("a", "b", "3000", 0, 0));
  auto s = ReadAgentCommSettings(f.folder());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->duplicateEntry, 0);
  EXPECT_EQ(s->HoldSeconds(), 10);
}

TEST(AgentSettingsFilesTest, CommSettTruncatedAnywhereKeepsTheWholeFields) {
  AgentFolderFixture f;
  const std::string whole = CommSettBytes("first", "second", "3000", 12, 1);
  // Offsets: first text 4+10, second 4+12, port 4+8, then 4 + 4.
  const size_t afterFirst = 14, afterSecond = 30, afterPort = 42, afterHold = 46;
  // Runs up to and including the full 50 bytes, so the uncut file is tried too. A field appears
  // with the cut that holds its last byte: at 13 the first address is empty, at 14 it is whole.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    WriteBytes(f.File("CommSett.txt"), whole.substr(0, cut));
    auto s = ReadAgentCommSettings(f.folder());
    ASSERT_TRUE(s);  // the file opened
    EXPECT_EQ(s->firstAddress, cut >= afterFirst ? "first" : "");
    EXPECT_EQ(s->secondAddress, cut >= afterSecond ? "second" : "");
    EXPECT_EQ(s->port, cut >= afterPort ? "3000" : "");
    EXPECT_EQ(s->duplicateEntry, cut >= afterHold ? std::optional<int32_t>(12) : std::nullopt);
    EXPECT_EQ(s->renameDelete, cut >= whole.size() ? std::optional<int32_t>(1) : std::nullopt);
  }
}

TEST(AgentSettingsFilesTest, CommSettMissingOrCorruptCount) {
  AgentFolderFixture f;
  EXPECT_FALSE(ReadAgentCommSettings(f.folder()));
  // A count far past the file's end, or negative, reads as nothing.
  for (int32_t count : {0x7FFFFFFF, -5, 1000}) {
    // Each file is 12 bytes, a count and eight letters, so even 1000 asks for more than is left.
    std::string bytes;
    platform::text::AppendInt32(bytes, count);
    bytes += std::string(8, 'x');
    WriteBytes(f.File("CommSett.txt"), bytes);
    auto s = ReadAgentCommSettings(f.folder());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->firstAddress, "");
    EXPECT_FALSE(s->duplicateEntry);
  }
}

TEST(AgentSettingsFilesTest, ConnectSettings) {
  AgentFolderFixture f;
  EXPECT_EQ(ReadAgentConnectSettings(f.folder()), "");
  WriteBytes(f.File("ConSett.txt"), CountedText("\\\\10.0.0.5"));
  EXPECT_EQ(ReadAgentConnectSettings(f.folder()), "\\\\10.0.0.5");
  // Nine bytes end inside the text, and the result is empty, not a shortened address.
  WriteBytes(f.File("ConSett.txt"), CountedText("\\\\agenthost").substr(0, 9));
  EXPECT_EQ(ReadAgentConnectSettings(f.folder()), "");
}

TEST(AgentSettingsFilesTest, UploadFlagIsOneExactly) {
  AgentFolderFixture f;
  const std::string flag = AgentUploadFlagPath(f.folder());
  EXPECT_EQ(flag, platform::paths::Join(platform::paths::AgentRoot(), "filer1.net"));
  EXPECT_EQ(AgentUploadFlagPath(f.folder() + "/"), flag);
  EXPECT_FALSE(IsUploadEnabled(f.folder()));  // missing
  struct Case {
    std::string bytes;
    bool enabled;
  };
  // The first four bytes must be a little-endian 1: reversed they give 16777216, and bytes after
  // the fourth are ignored. Lengths are passed because a plain literal would end at its first zero
  // byte.
  const Case cases[] = {
      {std::string("\x01\0\0\0", 4), true},
      {std::string("\x01\0\0\0junk", 8), true},
      {std::string("\x02\0\0\0", 4), false},
      {std::string("\x0a\0\0\0", 4), false},
      {std::string("\x01\0\0", 3), false},
      {std::string("\0\0\0\x01", 4), false},
      {std::string(), false},
  };
  for (const Case& c : cases) {
    WriteBytes(flag, c.bytes);
    EXPECT_EQ(IsUploadEnabled(f.folder()), c.enabled) << c.bytes.size();
  }
}

TEST(AgentSettingsFilesTest, UpdateMarkerByExistenceOnly) {
  AgentFolderFixture f;
  EXPECT_FALSE(AgentUpdateMarkerExists(f.folder()));
  WriteBytes(f.File("update.txt"), "");
  EXPECT_TRUE(AgentUpdateMarkerExists(f.folder()));
}

}  // namespace
