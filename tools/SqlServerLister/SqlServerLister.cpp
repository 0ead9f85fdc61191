/*
 * Gathers server names into one ordered list without repeats, turns each into a record and sends
 * it, closing with the end record. RunLister drives this: it looks up the receiver, lets
 * EnumSQLServers fill the names, then encodes and sends them in that order. FromEnvironment
 * supplies the settings, of which the environment can change only the configuration root.
 */
#include "tools/SqlServerLister/SqlServerLister.h"

#include <cstdlib>
#include <ostream>

#include "auditdb/SQLInfoEnumerator.h"
#include "dbwizard_widgets/SqlServerListMessage.h"
#include "platform/ipc/Sender.h"
#include "platform/text/Text.h"
#include "tools/SqlServerLister/LocalClusters.h"

ListerConstants ListerConstants::FromEnvironment() {
  ListerConstants constants;
  // An empty variable counts as unset, so the default folder stays.
  if (const char* root = std::getenv("VARNEL_PG_CONFIG_ROOT"); root != nullptr && *root != '\0') {
    constants.clusterConfigRoot = root;
  }
  return constants;
}

namespace {

bool SameServer(const std::string& a, const std::string& b) {
  // A socket folder is a path, so its case counts.
  if (!a.empty() && a[0] == '/') return a == b;
  return platform::text::EqualsNoCaseAscii(a, b);
}

void AddOnce(std::vector<std::string>& names, const std::string& name) {
  for (const std::string& known : names) {
    // The first spelling wins: after "dbhost1", a later "DBHOST1" is dropped.
    if (SameServer(known, name)) return;
  }
  names.push_back(name);
}

}  // namespace

void EnumSQLServers(const ListerConstants& constants, std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (const std::string& cluster : ListRunningClusters(constants.clusterConfigRoot)) AddOnce(found, cluster);
  CSQLInfoEnumerator enumerator;
  // If this enumeration fails, the local clusters already found are still handed over.
  if (enumerator.EnumerateServers(constants.loginTimeoutSeconds)) {
    for (const std::string& server : enumerator.ServerList()) AddOnce(found, server);
  }
  names.insert(names.end(), found.begin(), found.end());
}

int RunLister(const ListerConstants& constants, std::ostream& err) {
  // Looked up once, before the enumeration, as the dialog is already open.
  const std::optional<platform::ipc::EndpointRef> receiver = platform::ipc::FindEndpoint(kSqlServerListCaption);
  std::vector<std::string> names;
  EnumSQLServers(constants, names);
  auto send = [&](const std::string& record) {
    // Without a receiver the loop below still encodes each name, so misfits are reported all the
    // same.
    if (receiver) platform::ipc::SendCopyData(*receiver, kSqlServerListDataType, record);
  };
  for (const std::string& name : names) {
    const std::optional<std::string> record = EncodeServerListRecord(name);
    if (!record) {
      err << "SqlServerLister: server name of " << name.size() << " bytes does not fit a record, skipped: " << name
          << "\n";
      continue;
    }
    send(*record);
  }
  // Dereferenced unchecked: the short end word is well within a record's limit.
  send(*EncodeServerListRecord(kSqlServerListEnd));
  return 0;
}
