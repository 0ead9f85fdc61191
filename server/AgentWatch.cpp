/*
 * Keeps one last-seen time per agent host in an ini file and restarts auditing on hosts whose time
 * has grown too old. Accepted batches write the stamps, and a poll later copies them, matches them
 * to the host list and drives a stop and start through the agent engine, logging both results.
 * Stamping and copying share one mutex, so a poll never reads a half-made update. The log and the
 * notification address each have their own lock. Start and stop notices go out by mail,
 * independently of the poll.
 */
#include "server/AgentWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/text/FileIo.h"
#include "platform/text/Text.h"
#include "remoteadmin/TovikADManagement.h"
#include "server/AlertDelivery.h"
#include "server/ServerErrorLog.h"
#include "server/ServerPaths.h"
#include "server/ServerRegistry.h"
#include "common/SettingsFolderFiles.h"

namespace {

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table directly; ParseHostTime tests the month before it
// calls this.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace

// reader and rules are held by reference and must outlive this object.
CAgentWatch::CAgentWatch(CServerSettingsReader& reader, CAlertRules& rules, Timings timings, Hooks hooks)
    : reader_(reader), rules_(rules), timings_(std::move(timings)), hooks_(std::move(hooks)) {}

std::string CAgentWatch::HostTimePath() {
  return platform::paths::Join(server_paths::SettingsConsoleFolder(), settings_folder::kAgentWatch);
}

std::string CAgentWatch::ServiceLogPath() { return server_paths::ProgramFolder() + "ZyrSvcLog.txt"; }

std::string CAgentWatch::NotifyAddressPath() { return server_paths::ProgramFolder() + "Alt.ndr"; }

// The lock spans load, change and save, because the whole ini file is rewritten: two batches
// arriving together would otherwise lose one of the stamps. A missing folder or an ini that does
// not open drops the stamp silently; only a failed save is reported.
void CAgentWatch::RecordHostTime(const std::string& host) {
  std::lock_guard<std::mutex> lock(hostTimeMutex_);
  std::error_code ec;
  if (!std::filesystem::is_directory(server_paths::SettingsConsoleFolder(), ec)) return;
  CIniFile ini(HostTimePath(), false);
  if (!ini.IsOpen()) return;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  char text[32];
  if (::localtime_r(&now, &tm) == nullptr || std::strftime(text, sizeof text, "%Y/%m/%d/%H/%M/%S", &tm) == 0) return;
  ini.GetOrAddSection(host)->SetKeyValue("TIME", text);
  platform::Result saved = ini.Save();
  if (!saved && hooks_.errorLog) hooks_.errorLog(saved.error());
  ini.Close();
}

// Splits at each slash and reads a number from every piece, so "2024/3/1/9/5/7" gives six parts.
// Fewer than six are refused, and pieces after the sixth are ignored.
std::optional<std::time_t> CAgentWatch::ParseHostTime(const std::string& text) {
  std::vector<int> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('/', start);
    // For the last piece slash is npos, and the count is then still large enough for substr to
    // take the rest of the text.
    parts.push_back(CServerRegistry::LeadingNumber(text.substr(start, slash - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() < 6) return std::nullopt;
  const int year = parts[0], month = parts[1], day = parts[2], hour = parts[3], minute = parts[4],
            second = parts[5];
  // The order of the tests matters: the month range is checked before DaysInMonth uses it.
  // 2023/2/29 is refused here, whereas mktime would quietly turn it into 1 March.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime work out whether daylight saving applied, since the stamp holds local time
  // without saying so.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == std::time_t(-1)) return std::nullopt;
  return t;
}

std::string CAgentWatch::ResolveHostNameFromAddress(const std::string& address) {
  CTovikADManagement directory;
  return directory.ResolveHostName(address);
}

std::string CAgentWatch::GetAlternateHostForm(const std::string& text) {
  const std::string narrow = platform::text::NarrowLowByte(text);
  if (IsIpAddress(narrow)) {
    const std::string name = ResolveHostNameFromAddress(narrow);
    // Without a dot find returns npos and the whole name is kept.
    return name.substr(0, name.find('.'));
  }
  const std::string address = platform::net::ResolveIPv4(narrow);
  return address.empty() ? text : address;
}

// The size check and the write happen under one lock, so two writers cannot both decide to empty
// the file and lose a fresh line. Returns false when the file cannot be opened or written.
bool CAgentWatch::WriteServiceLog(const std::string& message) {
  std::mutex& logLock = hooks_.logLock != nullptr ? *hooks_.logLock : ownLogMutex_;
  std::lock_guard<std::mutex> lock(logLock);
  const std::string path = ServiceLogPath();
  struct stat st{};
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  // When stat fails, as for a log that does not exist yet, the flags stay as they are and O_CREAT
  // makes the file.
  if (::stat(path.c_str(), &st) == 0 && st.st_size >= kServiceLogLimit) flags |= O_TRUNC;
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return false;
  const bool ok = platform::text::WriteAll(fd, CServerErrorLog::LineTime() + "  " + message + "\r\n");
  ::close(fd);
  return ok;
}

// Runs through the hosts one after another on the calling thread, including the restart pauses. An
// unopened database, a failed host query or an unreadable time file ends the poll before any host
// is contacted.
void CAgentWatch::PollAgents() {
  if (!reader_.OpenDatabase(server_paths::SettingsDatabasePath())) {
    if (hooks_.errorLog) hooks_.errorLog(reader_.GetErrorText());
    return;
  }
  // Parallel lists: index i means the same host in each of them.
  std::vector<std::string> names, domains, installed, audited, logonNames, passwords, lastUpdates;
  if (!reader_.GetAllHosts(names, domains, installed, audited, logonNames, passwords, lastUpdates)) return;

  // The last times, copied while the host time lock is held; nothing below
  // keeps a batch waiting.
  std::vector<std::pair<std::string, std::string>> times;  // section name, "TIME"
  bool haveTimes = false;
  {
    std::lock_guard<std::mutex> lock(hostTimeMutex_);
    std::error_code ec;
    if (std::filesystem::is_regular_file(HostTimePath(), ec)) {
      CIniFile ini(HostTimePath(), true);
      haveTimes = ini.IsOpen();
      std::vector<CIniFile::CIniSection*> sections;
      ini.GetSectionList(sections);
      for (const CIniFile::CIniSection* s : sections) times.emplace_back(s->GetName(), s->GetKeyValue("TIME"));
    }
  }
  if (!haveTimes) return;
  // Finds a host's stamp ignoring ASCII case and surrounding blanks in the wanted name; nullopt
  // means that no section matches.
  const auto timeOf = [&](const std::string& host) -> std::optional<std::string> {
    const std::string wanted = platform::text::TrimWhite(host);
    for (const auto& [name, time] : times) {
      if (platform::text::EqualsNoCaseAscii(name, wanted)) return time;
    }
    return std::nullopt;
  };

  // Taken once, like the copied times, so minutes spent restarting one host do not make the hosts
  // after it look silent.
  const std::time_t now = std::time(nullptr);
  const auto silence = std::chrono::duration_cast<std::chrono::seconds>(timings_.silence).count();
  for (size_t i = 0; i < names.size() && !cancelled_.load(); ++i) {
    if (installed[i] != "1" || audited[i] != "1") continue;
    // The restart serves the agent service on the file server itself; a
    // filer's agent runs on its agent system, and the filer's own account
    // would only be refused there.
    if (reader_.IsFilerHost(names[i])) continue;
    // The batch sender may have been stamped under the other form of the name, address instead of
    // host name or the reverse, so both are looked up, the listed form first.
    const std::string alternate = GetAlternateHostForm(names[i]);
    std::optional<std::string> time = timeOf(names[i]);
    if (!time) time = timeOf(alternate);
    const std::string trimmed = platform::text::TrimWhite(time.value_or(""));
    // A host without a stamp is left alone: silence can only be measured from an earlier batch.
    if (trimmed.empty()) continue;
    const std::optional<std::time_t> last = ParseHostTime(trimmed);
    // The comparison is strict. With a silence of 300 s, a stamp 300 s old passes and one 301 s
    // old leads to a restart; an unreadable stamp is skipped.
    if (!last || !(*last < now - silence)) continue;

    CServerAgentManagement engine(timings_.agent);
    engine.SetTarget(alternate, domains[i], logonNames[i], UnscrambleStoredPassword(passwords[i]));
    std::string resolved;
    // Zero means the stop failed. It is tried once more after a pause, and the log line below
    // reports the last attempt.
    int stopped = engine.StopAuditing(nullptr, resolved);
    if (!stopped) {
      std::this_thread::sleep_for(timings_.restartPause);
      stopped = engine.StopAuditing(nullptr, resolved);
    }
    WriteServiceLog("Stop status : " + engine.GetResultText());
    // Start is attempted only after a successful stop; its outcome shows up in the log text alone.
    if (stopped) {
      std::this_thread::sleep_for(timings_.restartPause);
      engine.StartAuditing(nullptr, resolved);
      WriteServiceLog("Start status : " + engine.GetResultText());
    }
  }
}

// The address file is read again for each notice, so a changed setting applies without a restart.
// Flag and address are copied out under the lock, which is released before the slow mailing
// begins.
void CAgentWatch::SendAgentStateNotice(const std::string& host, bool started) {
  int32_t flag = 0;
  std::string address;
  {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    LoadAlertNotifyAddress(NotifyAddressPath(), notifyFlag_, notifyAddress_);
    flag = notifyFlag_;
    address = notifyAddress_;
  }
  if (flag == 0) return;
  const size_t at = address.find('@');
  // The greeting uses the part before the "@"; an address without one gives an empty name.
  const std::string name = at == std::string::npos ? std::string() : address.substr(0, at);
  const std::string body = "Dear " + name + ",\r\n\r\n" +
                           (started ? "Auditing started for file server : " : "Auditing stopped for file server : ") +
                           host + "\r\n\r\nFrom\r\nVarnelAuditor for File Server";

  // A copy, so a settings reload during the mailing cannot change the account halfway through.
  const ST_EMAIL_ACCOUNT account = rules_.Current()->account;
  CTovikSendEmail mail;
  mail.SetConstants(timings_.mail);
  mail.SetRecipients({address});
  mail.SetServer(account.server);
  mail.SetPort(CServerRegistry::LeadingNumber(platform::text::TrimWhite(account.port)));
  mail.SetFrom(account.senderAddress);
  mail.SetUserName(account.user);
  mail.SetPassword(account.password);
  mail.SetSubject("Audit Alert");
  mail.SetBody(body);
  mail.SetSSL(account.authMode == "ON" || account.authMode == "1" ? 1 : 0);
  // Login is used only when the account has a user name.
  mail.SetAuthenticate(account.user.empty() ? 0 : 1);
  mail.SendToEach();
}
