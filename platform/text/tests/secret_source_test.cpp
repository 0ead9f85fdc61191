#include "platform/text/SecretSource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/text/tests/TempFolder.h"

TEST(SecretSource, OnlyAFileOfItsOwnerGivesItsFirstLine) {
  TempFolder dir;
  const std::string path = dir / "secret";
  std::ofstream(path) << "s3cr et\r\nsecond line\n";
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  std::string secret;
  ASSERT_TRUE(platform::text::ReadSecret(path, &secret).ok());
  EXPECT_EQ(secret, "s3cr et");

  const std::string link = dir / "link";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  struct Case {
    std::string source;
    mode_t mode;
    const char* says;
  } cases[] = {
      {path, 0640, "mode 0600"},       // the group may read it
      {path, 0602, "mode 0600"},       // others may change it
      {link, 0600, "link"},            // a link could point anywhere
      {dir / "missing", 0600, "No such file"},
      {dir.path(), 0700, "not a regular file"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    secret = "kept";
    const platform::Result r = platform::text::ReadSecret(c.source, &secret);
    EXPECT_FALSE(r.ok()) << c.source << " " << std::oct << c.mode;
    EXPECT_NE(r.error().find(c.says), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find("s3cr"), std::string::npos);
    EXPECT_EQ(secret, "kept");
  }
}
