/*
 * Checks the helpers that turn typed or imported text into file-server names: expanding an IP
 * range, normalising one name, reading a two-column import file, merging new pairs into a list and
 * telling which entry names can be browsed. Names and domains travel as two parallel arrays, where
 * the same index in both makes one server. Most tests run through a table of inputs; the import
 * test writes and rewrites one temporary file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "settingsconsole/lists/FileServerEntry.h"

using namespace lists;
namespace fs = std::filesystem;

TEST(FileServerEntry, IpRanges) {
  struct Case {
    const char* start;
    const char* end;
    const char* refusal;
    std::vector<std::string> addresses;
  };
  const Case cases[] = {
      {"10.1.2.250", "10.1.2.255", "",
       {"10.1.2.250", "10.1.2.251", "10.1.2.252", "10.1.2.253", "10.1.2.254", "10.1.2.255"}},
      {"10.1.2.5", "10.1.2.5", "", {"10.1.2.5"}},
      {"10.1.2.9", "10.1.3.1", "Improper range.", {}},
      {"10.1.2.9", "10.1.2.8", "End IP should be greater than Start IP.", {}},
      {"0.0.0.0", "10.1.2.8", "Please enter valid IP.", {}},
      {"10.1.2.3", "0.0.0.0", "Please enter valid IP.", {}},
      {"10.1.2", "10.1.2.8", "Please enter valid IP.", {}},
      {"10.1.2.3x", "10.1.2.8", "Please enter valid IP.", {}},
  };
  for (const Case& c : cases) {
    // The stale element proves that the range replaces the old contents, and that a refused range
    // leaves the array empty.
    StringArray got{"stale"};
    EXPECT_EQ(ExpandIpRange(c.start, c.end, got), c.refusal) << c.start << " " << c.end;
    EXPECT_EQ(got, c.addresses) << c.start;
  }
  // Both ends belong to the range, so 0 to 255 gives 256 addresses, with .0 and .255 among them.
  StringArray whole;
  EXPECT_EQ(ExpandIpRange("192.168.7.0", "192.168.7.255", whole), "");
  ASSERT_EQ(whole.size(), 256u);
  EXPECT_EQ(whole.front(), "192.168.7.0");
  EXPECT_EQ(whole.back(), "192.168.7.255");
}

TEST(FileServerEntry, ServerNameRule) {
  struct Case {
    const char* name;
    const char* result;  // nullptr: refused
  };
  // Leading zeros in an address are dropped (001 becomes 1). "-_%" is refused although each of its
  // characters occurs in the accepted "FS-01_a%".
  const Case cases[] = {
      {"10.001.2.3", "10.1.2.3"},  {"FS-01_a%", "FS-01_a%"},   {"fs.corp.local", nullptr},
      {"file server", nullptr},    {"12345", nullptr},         {"10.1.2.3.4", nullptr},
      {"10.1.2.300", nullptr},     {"a\\b", nullptr},           {"srv,2", nullptr},
      {"Zentral-Ü1", "Zentral-Ü1"}, {"-_%", nullptr},
  };
  for (const Case& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(ApplyServerNameRule(c.name, out), c.result != nullptr) << c.name;
    if (c.result) {
      EXPECT_EQ(out, c.result) << c.name;
    }
  }
}

TEST(FileServerEntry, ImportFileIsUtf8WithFifteenCharacterNames) {
  // The process id in the name keeps parallel runs from sharing the file.
  const fs::path file = fs::temp_directory_path() / ("servers-" + std::to_string(::getpid()) + ".csv");
  std::ofstream(file) << "\xEF\xBB\xBFServer,Domain\n"
                         "10.001.2.3,CORP\n"
                         "ABCDEFGHIJKLMNOP,CORP\n"      // 16 characters: skipped
                         "ÄÖÜäöüßÄÖÜäöüßx,Müller\n"     // 15 characters, 30 bytes: taken
                         "bad name,CORP\n"
                         "\n"
                         "alone\n"
                         "with.dot,CORP\n"
                         "\xC3\x28,CORP\n";             // not UTF-8: skipped
  StringArray names, domains;
  ASSERT_TRUE(ReadServerImportFile(file.string(), names, domains));
  // The header line is kept as an ordinary pair, without the byte order mark. "alone" gets an
  // empty domain, so both arrays keep the same length.
  EXPECT_EQ(names, (StringArray{"Server", "10.1.2.3", "ÄÖÜäöüßÄÖÜäöüßx", "alone"}));
  EXPECT_EQ(domains, (StringArray{"Domain", "CORP", "Müller", ""}));

  // An empty file counts as a failed read, like the missing one below, and leaves the caller's
  // names as they were.
  std::ofstream(file, std::ios::trunc).flush();
  StringArray keep{"kept"};
  EXPECT_FALSE(ReadServerImportFile(file.string(), keep, domains));
  EXPECT_EQ(keep, StringArray{"kept"});
  fs::remove(file);
  EXPECT_FALSE(ReadServerImportFile(file.string(), keep, domains));
}

TEST(FileServerEntry, MergeKeepsOneRowPerServerAndDomain) {
  StringArray names{"SERVER1"}, domains{"CORP"};
  // Same server in other case with the same domain: skipped; other domain case: a second row.
  EXPECT_EQ(MergeServerPairs(names, domains, {"server1", "Server1", "fs2"}, {"CORP", "corp", "WG"}), 2);
  EXPECT_EQ(names, (StringArray{"SERVER1", "Server1", "fs2"}));
  EXPECT_EQ(domains, (StringArray{"CORP", "corp", "WG"}));
  EXPECT_EQ(MergeServerPairs(names, domains, {"fs2"}, {"WG"}), 0);
}

TEST(FileServerEntry, BrowsableNames) {
  for (const char* name : {"Reports", "a b", ".hidden", "..x"}) EXPECT_TRUE(IsBrowsableEntryName(name)) << name;
  for (const char* name : {"", ".", "..", "a\\b", "\\"}) EXPECT_FALSE(IsBrowsableEntryName(name)) << name;
}
