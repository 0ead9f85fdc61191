/*
 * Finds the PostgreSQL clusters running on this machine from their configuration files and a
 * connection attempt. ListRunningClusters collects the files two folder levels below the root, has
 * ParsePostgresqlConf take the port and socket folder from each, and names a cluster only if
 * SocketAccepts reaches its socket. A configured but stopped cluster is therefore left out, and a
 * root that cannot be opened gives an empty list.
 */
#include "tools/SqlServerLister/LocalClusters.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char* kDefaultSocketFolder = "/var/run/postgresql";

// The result points into the caller's text and must not outlive it. Text of blanks only gives an
// empty view.
std::string_view Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// One "name = value" line (the "=" may be left out); false for blanks and
// comments. A quoted value may hold '' or \' for a quote and a #.
bool ParseLine(std::string_view line, std::string& name, std::string& value) {
  line = Trim(line);
  if (line.empty() || line[0] == '#') return false;
  size_t i = 0;
  while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_' || line[i] == '.')) ++i;
  // A line that does not start with a name is skipped, like a comment.
  if (i == 0) return false;
  name.assign(line.substr(0, i));
  // Lower case lets "Port" match the names ParsePostgresqlConf compares with.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest = Trim(line.substr(i));
  if (!rest.empty() && rest[0] == '=') rest = Trim(rest.substr(1));
  value.clear();
  if (!rest.empty() && rest[0] == '\'') {
    for (size_t j = 1; j < rest.size(); ++j) {
      // The character after a backslash is taken as it stands, so \' gives a quote and \n gives
      // the letter n, not a line break.
      if (rest[j] == '\\' && j + 1 < rest.size()) {
        value.push_back(rest[++j]);
      } else if (rest[j] == '\'') {
        // Two quotes stand for one; a single quote ends the value, and whatever follows it on the
        // line is ignored.
        if (j + 1 < rest.size() && rest[j + 1] == '\'') {
          value.push_back('\'');
          ++j;
        } else {
          break;
        }
      } else {
        value.push_back(rest[j]);
      }
    }
  } else {
    // Unquoted, a # starts a comment: "5433 # main" gives "5433". Without one, find returns npos
    // and substr keeps everything.
    value.assign(Trim(rest.substr(0, rest.find('#'))));
  }
  return true;
}

}  // namespace

ClusterSocket ParsePostgresqlConf(std::string_view text) {
  ClusterSocket socket;
  socket.folder = kDefaultSocketFolder;
  std::istringstream lines{std::string(text)};
  std::string line, name, value;
  while (std::getline(lines, line)) {
    if (!ParseLine(line, name, value)) continue;
    // The last setting of a name wins, as in the server.
    if (name == "port") {
      // atoi gives 0 for text that is no number, so such a value, like 0 or 65536, leaves the port
      // found so far.
      const int port = std::atoi(value.c_str());
      if (port > 0 && port < 65536) socket.port = port;
    } else if (name == "unix_socket_directories") {
      // Only the first folder of the list counts: "/run/a, /run/b" gives "/run/a". An empty
      // setting gives an empty folder, meaning no Unix socket.
      socket.folder = std::string(Trim(std::string_view(value).substr(0, value.find(','))));
    }
  }
  return socket;
}

bool SocketAccepts(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path exactly as long as the array is refused too, because the closing zero needs a place.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The socket does not block, so a server whose queue of waiting connections is full answers
  // EAGAIN at once; it is running and counts. A socket file left behind without a server refuses
  // the connection. errno is read before close, which may change it.
  const bool accepts = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 || errno == EAGAIN;
  ::close(fd);
  return accepts;
}

std::vector<std::string> ListRunningClusters(const std::string& configRoot) {
  namespace fs = std::filesystem;
  std::vector<fs::path> confs;
  std::error_code ec;
  // With an error code, a folder that cannot be opened yields no entries instead of throwing.
  for (const fs::directory_entry& version : fs::directory_iterator(configRoot, ec)) {
    if (!version.is_directory(ec)) continue;
    std::error_code inner;
    for (const fs::directory_entry& cluster : fs::directory_iterator(version.path(), inner)) {
      const fs::path conf = cluster.path() / "postgresql.conf";
      if (cluster.is_directory(inner) && fs::is_regular_file(conf, inner)) confs.push_back(conf);
    }
  }
  // Directory order is unspecified, so sorting makes the result repeatable. Paths compare as text:
  // version 10 comes before 9.
  std::sort(confs.begin(), confs.end());
  std::vector<std::string> names;
  for (const fs::path& conf : confs) {
    std::ifstream in(conf);
    std::ostringstream text;
    text << in.rdbuf();
    const ClusterSocket socket = ParsePostgresqlConf(text.str());
    // Only a socket in a folder can be named ("@" is the abstract namespace).
    if (socket.folder.empty() || socket.folder[0] != '/') continue;
    // Drops one closing slash so that "/tmp/" is named "/tmp:5432"; the root folder itself keeps
    // its slash.
    const std::string folder = socket.folder.size() > 1 && socket.folder.back() == '/'
                                   ? socket.folder.substr(0, socket.folder.size() - 1)
                                   : socket.folder;
    if (SocketAccepts(folder + "/.s.PGSQL." + std::to_string(socket.port))) {
      names.push_back(folder + ":" + std::to_string(socket.port));
    }
  }
  return names;
}
