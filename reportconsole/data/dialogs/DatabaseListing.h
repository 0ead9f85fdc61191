#pragma once
// The database lists of the report console's dialogs (configure database,
// archive, import): the databases of a server as the main window's access
// object lists them, first by its own browse connection, else through the
// server enumerator. Runs on an access object of its own with the main
// window's time-outs, so a worker thread may call it while the main window
// keeps its object.
#include <string>
#include <vector>

struct DatabaseListRequest {
  std::string server;
  bool windowsAuthentication = true;
  std::string userName;
  std::string password;
};

// False with the text to show (the password never in it).
bool ListDialogDatabases(const DatabaseListRequest& request, std::vector<std::string>& names, std::string& error);
// The servers the main window's access object enumerates.
bool ListDialogServers(std::vector<std::string>& names, std::string& error);
