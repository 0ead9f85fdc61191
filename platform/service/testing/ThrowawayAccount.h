#pragma once
// Test support: a local account with a random password for the tests that
// log on through PAM (root only). The account is made with useradd, gets its
// password through chpasswd on standard input (never a command line) and is
// removed again. One holder per name at a time across processes (a lock file
// under /tmp); an account left by a crashed run is taken over. Header-only,
// for the tests of any folder.
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/Result.h"

namespace platform::service::testsupport {

// Runs a program with `input` on its standard input and its output dropped;
// its exit code, -1 when it could not run or did not exit.
inline int RunWithInput(const std::vector<std::string>& argv, const std::string& input) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return -1;
  }
  if (child == 0) {
    ::dup2(pipeFds[0], 0);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[0]);
  size_t sent = 0;
  while (sent < input.size()) {
    const ssize_t n = ::write(pipeFds[1], input.data() + sent, input.size() - sent);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::close(pipeFds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string RandomPassword() {
  static const char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  std::string password = "Vs-";
  for (int i = 0; i < 20; ++i) password += kChars[device() % (sizeof kChars - 1)];
  return password;
}

class ThrowawayAccount {
 public:
  ThrowawayAccount() = default;
  ~ThrowawayAccount() { Remove(); }
  ThrowawayAccount(const ThrowawayAccount&) = delete;
  ThrowawayAccount& operator=(const ThrowawayAccount&) = delete;

  // Makes `name` (no home, /bin/sh) with a fresh random password.
  platform::Result Create(const std::string& name, const std::string& comment) {
    Remove();
    if (::geteuid() != 0) return platform::Result::Fail("only root can make the account " + name);
    const std::string lock = "/tmp/" + name + ".lock";
    lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX) != 0) return platform::Result::Fail("cannot lock " + lock);
    if (RunWithInput({"/usr/bin/id", name}, "") != 0) {
      const int made = RunWithInput({"/usr/sbin/useradd", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                                     "/bin/sh", "--comment", comment, name},
                                    "");
      if (made != 0) return platform::Result::Fail("useradd " + name + " failed (" + std::to_string(made) + ")");
    }
    made_ = name;
    const std::string password = RandomPassword();
    if (RunWithInput({"/usr/sbin/chpasswd"}, name + ":" + password + "\n") != 0) {
      return platform::Result::Fail("chpasswd failed");
    }
    name_ = name;
    password_ = password;
    return platform::Result::Ok();
  }

  void Remove() {
    if (!made_.empty()) RunWithInput({"/usr/sbin/userdel", "--force", made_}, "");
    made_.clear();
    name_.clear();
    password_.clear();
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }

  // Empty until Create succeeded.
  const std::string& name() const { return name_; }
  const std::string& password() const { return password_; }

 private:
  std::string made_;
  std::string name_;
  std::string password_;
  int lockFd_ = -1;
};

// Test support: accounts put into a local group for a test, the group made
// when missing and removed again when this made it. One holder per group at
// a time across processes (a lock file under /tmp), root only.
class ThrowawayGroupMembership {
 public:
  ThrowawayGroupMembership() = default;
  ~ThrowawayGroupMembership() { Remove(); }
  ThrowawayGroupMembership(const ThrowawayGroupMembership&) = delete;
  ThrowawayGroupMembership& operator=(const ThrowawayGroupMembership&) = delete;

  platform::Result Add(const std::string& group, const std::string& account) {
    if (::geteuid() != 0) return platform::Result::Fail("only root can change the group " + group);
    if (group_.empty()) {
      const std::string lock = "/tmp/" + group + ".group.lock";
      lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX) != 0) return platform::Result::Fail("cannot lock " + lock);
      group_ = group;
      if (RunWithInput({"/usr/bin/getent", "group", group}, "") != 0) {
        if (RunWithInput({"/usr/sbin/groupadd", group}, "") != 0) return platform::Result::Fail("groupadd failed");
        made_ = true;
      }
    } else if (group != group_) {
      return platform::Result::Fail("one group per holder");
    }
    if (RunWithInput({"/usr/bin/gpasswd", "-a", account, group}, "") != 0) {
      return platform::Result::Fail("gpasswd -a " + account + " " + group + " failed");
    }
    members_.push_back(account);
    return platform::Result::Ok();
  }

  void Remove() {
    for (const std::string& account : members_) RunWithInput({"/usr/bin/gpasswd", "-d", account, group_}, "");
    members_.clear();
    if (made_) RunWithInput({"/usr/sbin/groupdel", group_}, "");
    made_ = false;
    group_.clear();
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }

 private:
  std::string group_;
  std::vector<std::string> members_;
  bool made_ = false;
  int lockFd_ = -1;
};

}  // namespace platform::service::testsupport
