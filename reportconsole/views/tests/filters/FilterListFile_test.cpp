// The saved filter lists: their bytes, a damaged file read up to the damage,
// the whole-file replacement, their place under the system root and the
// built-in lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/paths/TestSysRoot.h"
#include "reportconsole/views/FilterListFile.h"

namespace {

using Strings = std::vector<std::string>;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

std::string Record(const std::string& ascii) {
  std::string bytes = Bytes({static_cast<int>(ascii.size() * 2), 0, 0, 0});
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FilterListFile, RecordsAreCountedUtf16AndRoundTrip) {
  EXPECT_EQ(EncodeFilterList({"ab"}), Bytes({0x04, 0, 0, 0, 0x61, 0, 0x62, 0}));
  EXPECT_EQ(EncodeFilterList({"*.iso"}), Bytes({0x0A, 0, 0, 0, '*', 0, '.', 0, 'i', 0, 's', 0, 'o', 0}));
  EXPECT_EQ(EncodeFilterList({}), "");
  // Non-ASCII values count UTF-16 units, a character outside the BMP two.
  const Strings values{"Отчёты", "C:\\Data", "\xF0\x9F\x93\x81 box"};
  const std::string bytes = EncodeFilterList(values);
  EXPECT_EQ(bytes.substr(0, 4), Bytes({12, 0, 0, 0}));
  EXPECT_EQ(DecodeFilterList(bytes), values);
}

TEST(FilterListFile, DamageEndsTheReadingAndKeepsWhatCameBefore) {
  const std::string good = Record("one") + Record("two");
  struct Case {
    const char* name;
    std::string bytes;
    Strings expected;
  } cases[] = {
      {"empty file", "", {}},
      {"zero count", good + Bytes({0, 0, 0, 0}) + Record("three"), {"one", "two"}},
      {"odd count", good + Bytes({3, 0, 0, 0, 'a', 0, 'b'}) + Record("three"), {"one", "two"}},
      {"count above 64 KiB", good + Bytes({2, 0, 1, 0}) + std::string(65538, 'x'), {"one", "two"}},
      {"record cut short", good + Bytes({8, 0, 0, 0, 'a', 0, 'b', 0}), {"one", "two"}},
      {"count cut short", good + Bytes({4, 0}), {"one", "two"}},
      {"huge count", Bytes({0xfe, 0xff, 0xff, 0xff}) + Record("x"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeFilterList(c.bytes), c.expected) << c.name;
  // 64 KiB itself is a value.
  const std::string longest = Bytes({0, 0, 1, 0}) + std::string(65536, 'A');
  ASSERT_EQ(DecodeFilterList(longest).size(), 1u);
  EXPECT_EQ(DecodeFilterList(longest)[0].size(), 32768u * 3);  // U+4141 is three UTF-8 bytes
}

TEST(FilterListFile, WriteReplacesTheWholeFile) {
  platform::paths::TestSysRoot root;
  const std::string path = FilterListPath(110);
  EXPECT_EQ(path, root.path() + "/ZyrFilters/files.ini");
  ASSERT_TRUE(std::filesystem::is_directory(root.path() + "/ZyrFilters"));
  EXPECT_TRUE(ReadFilterListFile(path).empty());  // missing: nothing saved

  ASSERT_TRUE(WriteFilterListFile(path, {"*.old", "*.older"}));
  // A reader that opened the old list keeps reading the old bytes: the new
  // list is a new file renamed over it, never the old one cut and rewritten.
  std::ifstream reader(path, std::ios::binary);
  ASSERT_TRUE(WriteFilterListFile(path, {"*.iso"}));
  const std::string old((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(DecodeFilterList(old), (Strings{"*.old", "*.older"}));
  EXPECT_EQ(ReadAll(path), Record("*.iso"));
  EXPECT_EQ(ReadFilterListFile(path), Strings{"*.iso"});

  ASSERT_TRUE(WriteFilterListFile(path, {}));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // A folder that cannot hold the file: false, nothing made.
  EXPECT_FALSE(WriteFilterListFile(root.path() + "/missing/files.ini", {"*.iso"}));
  EXPECT_FALSE(std::filesystem::exists(root.path() + "/missing"));
}

TEST(FilterListFile, PagesAndBuiltInLists) {
  platform::paths::TestSysRoot root;
  const std::string folder = root.path() + "/ZyrFilters";
  const std::pair<int, std::string> pages[] = {{105, folder + "/users.ini"},     {106, folder + "/hosts.ini"},
                                               {107, folder + "/paths.ini"},     {108, folder + "/processes.ini"},
                                               {110, folder + "/files.ini"},     {114, folder}};
  for (const auto& [kind, path] : pages) EXPECT_EQ(FilterListPath(kind), path) << kind;

  EXPECT_EQ(DefaultDirectoryNames(), (Strings{"SYSTEM32", "WINDOWS", "Program Files", "CommonFiles",
                                              "Application Data", "Temp", "All Users"}));
  ASSERT_EQ(DefaultProcessNames().size(), 40u);
  EXPECT_EQ(DefaultProcessNames()[29], "System");
  EXPECT_EQ(DefaultProcessNames()[30], "System Idle Process");
  EXPECT_EQ(DefaultProcessNames().back(), "WinZip.exe");
  ASSERT_EQ(DefaultFileMasks().size(), 71u);
  EXPECT_EQ(DefaultFileMasks().front(), "*.ODT");
  EXPECT_EQ(DefaultFileMasks().back(), "*.TORRENT");
}

}  // namespace
