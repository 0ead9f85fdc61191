/*
 * Answers queries on the settings database through one process-wide SQLite connection, and decides
 * from AgentHostsInfo whether a sending host is known. OpenDatabase has to succeed first: it sets
 * the flag that ReadRows tests before touching the connection, and until then reads end as
 * kFailed. CheckAgentHost and ReadColumns both go through ReadRows, which hands values back column
 * by column. The flag and the path are shared by all readers, while the error text belongs to one
 * reader object.
 */
#include "server/SettingDBManagement.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "common/DbSQLite.h"
#include "platform/text/Text.h"

namespace {

// Serialises opens only; reads test g_open without taking it.
std::mutex g_openMutex;
std::atomic<bool> g_open{false};
std::string g_openPath;  // guarded by g_openMutex

// Changes only the bytes A to Z, whatever the locale, so UTF-8 sequences pass through intact:
// "FS-01" becomes "fs-01".
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

CDbSQLite& SettingsConnection() {
  static CDbSQLite connection;
  return connection;
}

CServerSettingDBManagement::~CServerSettingDBManagement() = default;

bool CServerSettingDBManagement::IsDatabaseOpen() { return g_open.load(); }

bool CServerSettingDBManagement::OpenDatabase(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_openMutex);
  if (g_open.load() && g_openPath == path) return true;
  // Cleared before the attempt, so that after a failed open reads end as kFailed and the next call
  // does not take the old path for an open one.
  g_open.store(false);
  struct stat st{};
  // stat follows links, so a link to a regular file passes, while a missing path or a directory is
  // refused before SQLite sees it.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = "Could not open " + path;
    return false;
  }
  if (!SettingsConnection().Open(path)) {
    error_ = "Could not open " + path + ": " + SettingsConnection().GetLastError();
    return false;
  }
  g_openPath = path;
  g_open.store(true);
  return true;
}

CServerSettingDBManagement::ReadStatus CServerSettingDBManagement::ReadRows(
    const std::string& statement, const std::vector<std::string>& params,
    std::vector<std::vector<std::string>>& columns, int count) {
  // Sized before the first possible failure, so callers find count vectors even after kFailed.
  // Values already in them are kept and new ones go behind. Two rows (a,b) and (c,d) give
  // columns[0] = {a,c} and columns[1] = {b,d}.
  columns.resize(static_cast<size_t>(count < 0 ? 0 : count));
  if (!g_open.load()) return ReadStatus::kFailed;
  std::unique_ptr<CSqlStatement> stmt = SettingsConnection().Statement(statement);
  if (!stmt || !stmt->IsPrepared()) return ReadStatus::kFailed;
  for (size_t i = 0; i < params.size(); ++i) {
    if (!stmt->BindText(static_cast<int>(i), params[i])) return ReadStatus::kFailed;
  }
  if (!stmt->Execute()) return ReadStatus::kFailed;
  ReadStatus status = ReadStatus::kNoRows;
  while (stmt->NextRow()) {
    for (int c = 0; c < count; ++c) columns[static_cast<size_t>(c)].push_back(stmt->GetColumnText(c));
    status = ReadStatus::kRows;
  }
  return status;
}

bool CServerSettingDBManagement::ReadColumns(const std::string& statement, const std::vector<std::string>& params,
                                       std::vector<std::vector<std::string>>& columns, int count) {
  return ReadRows(statement, params, columns, count) == ReadStatus::kRows;
}

CServerSettingDBManagement::HostCheck CServerSettingDBManagement::CheckAgentHost(const std::string& host,
                                                                     const std::string& name1,
                                                                     const std::string& name2,
                                                                     bool agentHere) {
  static constexpr const char* kSql = "SELECT HostType, AgentName FROM AgentHostsInfo WHERE Host_Name = ?";
  std::vector<std::vector<std::string>> rows;
  ReadStatus status = ReadRows(kSql, {host}, rows, 2);
  // Only an empty result leads to the lower-case read; a failed read goes straight to kUnreadable.
  if (status == ReadStatus::kNoRows) {
    rows.clear();
    status = ReadRows(kSql, {LowerAscii(host)}, rows, 2);
  }
  if (status == ReadStatus::kFailed) return HostCheck::kUnreadable;
  if (status == ReadStatus::kNoRows) return HostCheck::kUnknown;
  // kRows guarantees one entry in both columns, so index 0 exists here.
  const std::string& type = rows[0][0];
  const std::string& agentName = rows[1][0];
  if (type == "0") return HostCheck::kKnown;
  if (type == "1" && !name1.empty() &&
      (platform::text::EqualsNoCaseAscii(agentName, name1) || platform::text::EqualsNoCaseAscii(agentName, name2))) {
    return HostCheck::kKnown;
  }
  // An agent system entered as this machine's loopback name or address: the
  // agent names itself by its computer name and a network address instead.
  if (type == "1" && agentHere &&
      (platform::text::EqualsNoCaseAscii(agentName, "localhost") || agentName.rfind("127.", 0) == 0 ||
       agentName == "::1")) {
    return HostCheck::kKnown;
  }
  return HostCheck::kUnknown;
}

bool CServerSettingDBManagement::IsValidAgentHost(const std::string& host, const std::string& name1,
                                            const std::string& name2) {
  // Leaves agentHere false, so loopback names do not count, and an unreadable database gives false
  // just like an unknown host. Callers that must tell these apart use CheckAgentHost.
  return CheckAgentHost(host, name1, name2) == HostCheck::kKnown;
}
