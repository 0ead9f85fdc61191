#pragma once
// CTovikEnumServerDrive: the disks and shares of one file server and the
// entries of one folder, so that an administrator can pick a directory to
// audit (the console's scan dialog, the report console, the database
// wizard). A server that refuses the current account while its disks are
// listed gets an account from the console's login request (LoginRequest.h);
// that session stays until Disconnect.
//
// Hosts are reached through IRemoteHost: this machine locally, others over
// SSH. A folder of another host is written "\\host\" followed by its absolute
// path ("\\fs01\/srv/data"); a folder of this machine is its absolute path.
// A NetApp filer (host type 1, ConsoleHooks.h) has no disks; its shares come
// from its management interface with the account the console keeps for it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IRemoteHost;

class CTovikEnumServerDrive {
 public:
  // How a host is reached; tests put a stand-in here.
  using HostOpener = std::function<std::unique_ptr<IRemoteHost>(const std::string& host)>;

  CTovikEnumServerDrive();
  explicit CTovikEnumServerDrive(HostOpener opener);
  virtual ~CTovikEnumServerDrive() = default;

  // Appends the server's disks (mount points). True without disks for a
  // filer. Failures are shown in a "Scan and Add" message box over `owner`
  // and give false; a cancelled login gives false without a message.
  bool EnumDrives(const std::string& server, std::vector<std::string>& drives, void* owner);
  // Appends each disk share: its path on the server, or its name on a filer;
  // "DIRECTORY" to kinds. Administrative shares (ADMIN$, IPC$, C$, ...) are
  // left out. Failures end the listing quietly.
  void EnumShares(const std::string& server, std::vector<std::string>& names, std::vector<std::string>& kinds);
  // Mode 10: the sub-folders' bare names, "DIRECTORY"; mode 11: the files
  // too, "FILE"; other modes: nothing. Always 0; a folder that cannot be
  // listed yields nothing.
  int EnumFolder(int mode, const std::string& folder, std::vector<std::string>& names,
                 std::vector<std::string>& kinds);
  // Ends the session EnumDrives opened on the server.
  void Disconnect(const std::string& server);

 private:
  void EnumFilerShares(const std::string& filer, std::vector<std::string>& names, std::vector<std::string>& kinds);

  HostOpener opener_;
};

inline constexpr const char* kScanAndAddCaption = "Scan and Add";
