#pragma once
// The database servers running on this machine: Debian keeps one
// <root>/<version>/<cluster>/postgresql.conf per cluster; a cluster whose
// socket accepts a connection is named "<socket folder>:<port>", the server
// name form of a local socket.
#include <string>
#include <string_view>
#include <vector>

struct ClusterSocket {
  std::string folder;  // empty: the cluster has no Unix socket
  int port = 5432;
};

// port and the first of unix_socket_directories, defaults where absent.
ClusterSocket ParsePostgresqlConf(std::string_view text);

// The running clusters under configRoot, in version and cluster order.
std::vector<std::string> ListRunningClusters(const std::string& configRoot);

// Whether a Unix stream socket at path accepts a connection.
bool SocketAccepts(const std::string& path);
