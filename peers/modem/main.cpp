// modem-peer: a GSM modem for tests and the demo. It answers AT commands on a
// pseudo-terminal and reaches the programs through a link to its terminal
// (the server's COM<n> device under the system root).
//
//   modem-peer --link PATH --store DIR [--reject NUMBER]... [--refuse-all]
//              [--exit-on-stdin-eof]
//
// Every command line is appended to DIR/commands.log; every message sent is
// stored as DIR/sms-<n>.txt ("To: <number>", a blank line, the text). A
// message sent in PDU mode (UTF-8 in the file) has two more lines before the
// blank one: "Coding: GSM7|8BIT|UCS2" and "Parts: <count>". Prints
// "READY <terminal>" on stdout once the link is in place.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "peers/modem/ModemSession.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "modem-peer: %s\n"
               "usage: modem-peer --link PATH --store DIR [--reject NUMBER]... [--refuse-all] "
               "[--exit-on-stdin-eof]\n",
               why.c_str());
  return 2;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string link, store;
  bool exitOnStdinEof = false;
  modempeer::SessionOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--link" && hasValue) {
      link = argv[++i];
    } else if (option == "--store" && hasValue) {
      store = argv[++i];
    } else if (option == "--reject" && hasValue) {
      options.rejected.insert(argv[++i]);
    } else if (option == "--refuse-all") {
      options.refuseAll = true;
    } else if (option == "--exit-on-stdin-eof") {
      exitOnStdinEof = true;
    } else {
      return Usage("unknown or incomplete option " + option);
    }
  }
  if (link.empty() || store.empty()) return Usage("--link and --store are required");

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("modem-peer: pseudo-terminal");
    return 1;
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    std::perror("modem-peer: ptsname");
    return 1;
  }
  // Holding the terminal open keeps the line up between the programs' opens.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    std::perror("modem-peer: terminal");
    return 1;
  }
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave, TCSANOW, &tio);

  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(link).parent_path(), ec);
  std::filesystem::remove(link, ec);
  if (::symlink(name, link.c_str()) != 0) {
    std::perror("modem-peer: link");
    return 1;
  }

  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::printf("READY %s\n", name);
  std::fflush(stdout);

  modempeer::ModemSession session(options);
  int stored = 0;
  while (g_stop == 0) {
    pollfd fds[2] = {{master, POLLIN, 0}, {exitOnStdinEof ? 0 : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, 500);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[1].revents != 0) {
      char b[64];
      if (::read(0, b, sizeof b) <= 0) break;
    }
    if ((fds[0].revents & POLLIN) == 0) continue;
    char buffer[512];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) continue;
    const std::string answer = session.Feed(std::string_view(buffer, size_t(n)));
    {
      std::ofstream log(store + "/commands.log", std::ios::app | std::ios::binary);
      for (const std::string& command : session.TakeCommands()) log << command << "\n";
    }
    for (const modempeer::ShortMessage& sms : session.TakeMessages()) {
      char file[32];
      std::snprintf(file, sizeof file, "sms-%06d.txt", ++stored);
      // Written aside and renamed, so a reader never sees half a message.
      const std::string path = store + "/" + file;
      {
        std::ofstream out(path + ".part", std::ios::binary);
        out << "To: " << sms.number << "\n";
        if (sms.coding != "text") out << "Coding: " << sms.coding << "\nParts: " << sms.parts << "\n";
        out << "\n" << sms.text;
      }
      std::filesystem::rename(path + ".part", path, ec);
    }
    if (!answer.empty()) WriteAll(master, answer);
  }
  std::filesystem::remove(link, ec);
  ::close(slave);
  ::close(master);
  return 0;
}
