#include "platform/text/SecretSource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

// Typed at a terminal, the secret is read with echo off and the terminal's
// echo comes back after it.
TEST(SecretSource, ATerminalDoesNotShowTheSecretTyped) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int tty = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (tty < 0 || ::dup2(tty, STDIN_FILENO) < 0) ::_exit(10);
    ::close(ready[0]);
    std::string secret;
    if (::write(ready[1], "r", 1) != 1) ::_exit(11);
    const platform::Result r = platform::text::ReadSecret("-", &secret);
    termios after{};
    ::tcgetattr(STDIN_FILENO, &after);
    ::_exit(!r.ok() ? 12 : secret != "typed-secret" ? 13 : (after.c_lflag & ECHO) == 0 ? 14 : 0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  // Type only once the terminal's echo is off (the child is in its read);
  // a reader that leaves it on is typed at after five seconds, and shows it.
  const int tty = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  for (int i = 0; i < 5000; ++i) {
    termios now{};
    ASSERT_EQ(::tcgetattr(tty, &now), 0);
    if ((now.c_lflag & ECHO) == 0) break;
    ::usleep(1000);
  }
  ::close(tty);
  const std::string typed = "typed-secret\n";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // What the terminal showed: no part of the secret.
  std::string shown;
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[256];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(shown.find("typed"), std::string::npos) << shown;
  ::close(master);
}
