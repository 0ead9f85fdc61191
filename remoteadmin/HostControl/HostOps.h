#pragma once
// What a host does for the console on its own side: its services through
// platform/service, and the facts the console asks about it (workgroup, local
// accounts, disks, shares). This machine's LocalHost calls these directly; on
// another host the program HostControl runs them for an SSH session, so both
// give the same answers and the same codes.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/service/ServiceManager.h"
#include "platform/service/ServiceTypes.h"
#include "remoteadmin/RemoteHost.h"

namespace hostcontrol {

// Win32-style codes of the failures the service manager reports by text.
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrInvalidParameter = 87;
inline constexpr int kErrInvalidName = 123;
inline constexpr int kErrServiceRequestTimeout = 1053;
inline constexpr int kErrAlreadyRunning = 1056;
inline constexpr int kErrInvalidServiceAccount = 1057;
inline constexpr int kErrServiceDisabled = 1058;
inline constexpr int kErrNoSuchService = 1060;
inline constexpr int kErrCannotAcceptControl = 1061;
inline constexpr int kErrNotActive = 1062;
inline constexpr int kErrServiceLogonFailed = 1069;
inline constexpr int kErrServiceExists = 1073;

// The failure with the code its text stands for (0 when none); success as
// it is. A code already set is kept.
platform::Result WithServiceCode(const platform::Result& result, bool installing = false);

class HostServices {
 public:
  explicit HostServices(const platform::service::ManagerTimings& timings = {});

  bool Exists(const std::string& name);
  platform::Result QueryState(const std::string& name, platform::service::ServiceState& state);
  platform::Result Start(const std::string& name);
  platform::Result Stop(const std::string& name, platform::service::ServiceState& state);
  platform::Result Create(const platform::service::ServiceConfig& config);
  platform::Result Delete(const std::string& name);
  platform::Result QueryConfig(const std::string& name, platform::service::ServiceConfig& config);
  // Replaces the stored configuration of an existing service (same name).
  // A running service keeps running as it was started until it next starts.
  platform::Result ChangeConfig(const platform::service::ServiceConfig& config);

 private:
  // Changing services needs write access to the service table: refused
  // with 5 before the manager is asked.
  platform::Result CheckMayChange();

  std::unique_ptr<platform::service::ServiceManager> manager_;
};

// Where the facts are read; the defaults are the system's files. An empty
// dnsName means this host's own full name.
struct FactSources {
  std::string smbConf = "/etc/samba/smb.conf";
  std::string loginDefs = "/etc/login.defs";
  std::string passwd = "/etc/passwd";
  std::string mounts = "/proc/self/mounts";
  std::string resolvConf = "/etc/resolv.conf";
  std::string dnsName;
};

// smb.conf's [global] workgroup, else the first label of the DNS domain,
// else "WORKGROUP"; upper-cased.
platform::Result QueryWorkgroup(std::string& workgroup, const FactSources& sources = {});
// Accounts of the passwd file with a UID from UID_MIN to UID_MAX (login.defs;
// 1000 and 60000 when it does not say), in file order.
platform::Result EnumUsers(std::vector<std::string>& users, const FactSources& sources = {});
// Mount points of block devices, in mount order, each once.
platform::Result EnumDisks(std::vector<std::string>& mountPoints, const FactSources& sources = {});
// smb.conf's disk shares: sections with an absolute path that are not
// [global], [homes], [printers] or printable. No smb.conf: no shares.
platform::Result EnumShares(std::vector<HostShare>& shares, const FactSources& sources = {});

}  // namespace hostcontrol
