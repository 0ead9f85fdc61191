/*
 * Checks that a 32-bit number survives the trip through its four-byte file, that the bytes are
 * little-endian, and that bad files and failed writes are reported. Writes go to a temporary
 * folder, so leftovers show up as extra entries.
 */
#include "platform/text/Int32File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/text/tests/TempFolder.h"

using namespace platform::text;

TEST(Int32File, RoundTripsLittleEndian) {
  TempFolder dir;
  const auto flag = dir / "filer1.net";
  for (int32_t v : {1, 10, 0, -1, 0x7FFFFFFF}) {
    ASSERT_TRUE(WriteInt32File(flag, v).ok());
    EXPECT_EQ(ReadInt32File(flag), v);
  }
  ASSERT_TRUE(WriteInt32File(flag, 0x0A0B0C0D));
  // No byte of this value is zero, so the plain literal compares at its full length.
  EXPECT_EQ(ReadAll(flag), "\x0D\x0C\x0B\x0A");
  EXPECT_EQ(CountEntries(dir.path()), 1u);  // no temporary left behind
}

TEST(Int32File, ReadsOnlyTheFirstFourBytes) {
  TempFolder dir;
  // The explicit length 8 keeps the zeros; the first four bytes give 2 and "junk" is ignored.
  WriteAll(dir / "long.net", std::string("\x02\0\0\0junk", 8));
  WriteAll(dir / "short.net", std::string("\x01\0\0", 3));
  EXPECT_EQ(ReadInt32File(dir / "long.net"), 2);
  EXPECT_FALSE(ReadInt32File(dir / "short.net"));
  EXPECT_FALSE(ReadInt32File(dir / "missing.net"));
  EXPECT_FALSE(ReadInt32File(dir.path()));  // a folder
}

TEST(Int32File, KeepsModeAndReportsErrors) {
  TempFolder dir;
  const auto flag = dir / "x.net";
  ASSERT_TRUE(WriteInt32File(flag, 1));
  // A second write must carry this mode over to the new contents.
  ASSERT_EQ(::chmod(flag.c_str(), 0640), 0);
  ASSERT_TRUE(WriteInt32File(flag, 2));
  struct stat st {};
  ASSERT_EQ(::stat(flag.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  auto r = WriteInt32File(dir / "no/such/folder.net", 1);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Error: 2 No such file or directory: " + (dir / "no/such/folder.net"));
}
