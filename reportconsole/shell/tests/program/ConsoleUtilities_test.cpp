/*
 * Checks the console's small text and system helpers, then the log file its runs append to. Most
 * helper tests run a table of inputs against exact results. The log tests share a fixture that
 * keeps the log in a test system root and passes a fixed time, so whole lines can be compared byte
 * for byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/paths/TestSysRoot.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportLog.h"
#include "reportconsole/shell/ReportTexts.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ConsoleUtilitiesTest, RtfTextIsWrittenAsSignedUnicodeUnits) {
  struct Case {
    std::string text;
    std::string rtf;
  };
  // Units from 0x8000 up print as their value minus 65536: U+FEFF is 65279, so -257, and U+1F600
  // splits into 0xD83D and 0xDE00, so -10179 and -8704. The stray byte stands in a literal of its
  // own because the hex escape would otherwise take in the a.
  const Case cases[] = {
      {"Ab", "\\u65  \\u98  "},
      {"", ""},
      {"\xE2\x82\xAC", "\\u8364  "},                      // U+20AC
      {"\xEF\xBB\xBF", "\\u-257  "},                      // U+FEFF
      {"\xEF\xBF\xBF", "\\u-1  "},                        // U+FFFF
      {"\xE7\xBF\xBF", "\\u32767  "},                     // U+7FFF
      {"\xEE\x80\x80", "\\u-8192  "},                     // U+E000
      {"\xF0\x9F\x98\x80", "\\u-10179  \\u-8704  "},      // U+1F600, a surrogate pair
      {std::string("a\0b", 3), "\\u97  "},                // ends at a NUL
      {"\xFF" "a", "\\u-3  \\u97  "},                     // a stray byte is U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeRtfText(c.text), c.rtf) << c.text;
}

TEST(ConsoleUtilitiesTest, SystemErrorsCarryCodeAndText) {
  EXPECT_EQ(FormatSystemError(28), "Error: 28\r\n" + std::string(std::strerror(28)) + "\r\n");
  const std::string unknown = FormatSystemError(987654);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(unknown.rfind("Error: 987654\r\n", 0), 0u);
  EXPECT_EQ(unknown.substr(unknown.size() - 2), "\r\n");
}

TEST(ConsoleUtilitiesTest, FileMasksMatchLikeTheShellSpec) {
  struct Case {
    const char* masks;
    const char* name;
    bool match;
  };
  // Masks are split at semicolons, a blank after one does not count, and case is ignored beyond
  // ASCII too. An empty mask matches nothing. The last row has many stars and no b to find, which
  // would keep a matcher that retries all star positions busy for very long.
  const Case cases[] = {
      {"*.doc", "report.doc", true},        {"*.doc", "REPORT.DOC", true},
      {"*.DOC", "report.doc", true},        {"*.doc", "report.docx", false},
      {"a?c.txt", "abc.txt", true},         {"a?c.txt", "ac.txt", false},
      {"*.txt; *.doc", "x.doc", true},      {"*.txt;*.doc", "x.xls", false},
      {"*.*", "noextension", true},         {"*", "", true},
      {"budget*", "Budget 2024.xlsx", true}, {"*2024*", "budget2023.xlsx", false},
      {"", "anything", false},              {"\xC3\x84*.txt", "\xC3\xA4rger.txt", true},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchFileMask(c.masks, c.name), c.match) << c.masks << " / " << c.name;
}

TEST(ConsoleUtilitiesTest, NamesOfThisMachine) {
  EXPECT_FALSE(CurrentUserName().empty());
  const std::string host = ComputerNameUpper();
  EXPECT_FALSE(host.empty());
  for (char c : host) EXPECT_FALSE(c >= 'a' && c <= 'z');
  const std::string folder = GetProgramFolder();
  EXPECT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_NE(GetServerOsVersion(""), 2000);
}

class ReportLogTest : public ::testing::Test {
 protected:
  std::string Folder() const { return root_.path(); }
  std::string Log(int n = 0) const {
    return Folder() + (n == 0 ? "/ZyrRepLog.txt" : "/ZyrRepLog_" + std::to_string(n) + ".txt");
  }
  // Writes exactly size bytes with no line end, so the size checks need no allowance.
  void Fill(const std::string& path, std::uintmax_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  }
  platform::paths::TestSysRoot root_;
  ReportDateTime at_ = ReportDateTime::FromParts(2009, 1, 5, 22, 30, 15);
};

TEST_F(ReportLogTest, LinesCarryTimeAndTextOnOneLine) {
  ASSERT_TRUE(AppendReportLogLine(Folder(), "Archive failed: no source", at_));
  // Line breaks become blanks, one per character, so the \r\n leaves two and the text cannot start
  // a log line of its own. Hour 0 prints as 12 AM.
  ASSERT_TRUE(AppendReportLogLine(Folder(), "two\nlines\r\nforged", ReportDateTime::FromParts(2009, 1, 5, 0, 1, 2)));
  EXPECT_EQ(ReadFile(Log()),
            "1/5/2009 10:30:15 PM  Archive failed: no source\n"
            "1/5/2009 12:01:02 AM  two lines  forged\n");
  // Shared by the runs of every run-as account: group-writable.
  EXPECT_EQ(fs::status(Log()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
  // The console's own writer logs to the system root.
  ASSERT_TRUE(WriteReportLog("from the console"));
  EXPECT_NE(ReadFile(ReportLogFilePath()).find("  from the console\n"), std::string::npos);
  EXPECT_EQ(ReportLogFilePath(), Log());
}

TEST_F(ReportLogTest, AFullLogIsMovedToTheFirstFreeNumber) {
  struct Case {
    std::uintmax_t size;
    std::vector<int> present;  // numbered logs already there
    int movedTo;               // 0: appended in place
  };
  // The size is tested before the append: a log of exactly the limit still takes the line and
  // grows past it, one byte more moves it. With 1 and 3 taken, the gap at 2 is used, not 4.
  const Case cases[] = {
      {kReportLogMaxBytes, {}, 0},
      {kReportLogMaxBytes + 1, {}, 1},
      {kReportLogMaxBytes + 1, {1, 2}, 3},
      {kReportLogMaxBytes + 1, {1, 3}, 2},
  };
  for (const Case& c : cases) {
    // Numbered logs left by the previous row would change which number is free.
    for (const auto& entry : fs::directory_iterator(Folder())) fs::remove_all(entry.path());
    Fill(Log(), c.size);
    for (int n : c.present) std::ofstream(Log(n)) << "old " << n;
    ASSERT_TRUE(AppendReportLogLine(Folder(), "next", at_));
    const std::string line = "1/5/2009 10:30:15 PM  next\n";
    if (c.movedTo == 0) {
      EXPECT_EQ(fs::file_size(Log()), c.size + line.size());
    } else {
      EXPECT_EQ(ReadFile(Log()), line);
      EXPECT_EQ(fs::file_size(Log(c.movedTo)), c.size) << c.movedTo;
      for (int n : c.present) EXPECT_EQ(ReadFile(Log(n)), "old " + std::to_string(n));
    }
  }
}

TEST_F(ReportLogTest, AnUnwritableFolderFails) {
  // A plain file where the folder should be makes the open fail for root as well, which removed
  // permissions would not.
  const std::string blocked = Folder() + "/blocked";
  std::ofstream(blocked) << "a file, not a folder";
  EXPECT_FALSE(AppendReportLogLine(blocked, "text", at_));
}

}  // namespace
