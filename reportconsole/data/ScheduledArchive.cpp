#include "reportconsole/data/ScheduledArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/text/FileLock.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/data/ScheduleName.h"

namespace {

// A decimal value as the settings files were read: leading blanks, a sign
// and the digits that follow; anything else (or nothing) is 0.
int DecimalValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 1000000000; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return static_cast<int>(negative ? -value : value);
}

std::string Trim(const std::string& text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

std::string FormatMarker(const ReportDateTime& moment) {
  const std::string iso = FormatIsoDateTime(moment.value);  // YYYY-MM-DD HH:MM:SS
  std::string text = iso;
  for (size_t pos : {4u, 7u, 10u, 13u, 16u}) text[pos] = '/';
  return text;
}

// "%Y/%m/%d/%H/%M/%S": six numbers forming a valid moment, else nullopt.
std::optional<ReportDateTime> ParseMarker(const std::string& text) {
  int parts[6] = {};
  size_t index = 0;
  size_t pos = 0;
  while (index < 6) {
    size_t end = text.find('/', pos);
    const std::string piece = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (piece.empty() || piece.size() > 4) return std::nullopt;
    for (char c : piece) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    parts[index++] = std::stoi(piece);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  if (index != 6 || text.find('/', pos) != std::string::npos) return std::nullopt;
  const ReportDateTime moment = ReportDateTime::FromParts(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
  if (!moment.IsValid()) return std::nullopt;
  return moment;
}

// The reason of a failed run: logged, and handed to the caller.
struct RunFailure {
  std::string* out;
  bool operator()(const std::string& text) const {
    if (out != nullptr) *out = text;
    if (!text.empty()) AppendReportLog("Archive failed: " + text);
    return false;
  }
};

std::string LockPath() { return ArchiveProgressFilePath() + ".lock"; }

// The marker file and its lock are written by the archive runs of every
// run-as account: made group-writable for varnel-reports when missing.
void MakeProgressFilesShared() {
  for (const std::string& path : {LockPath(), ArchiveProgressFilePath()}) {
    const int fd = OpenSharedRunFile(path, O_RDWR);
    if (fd >= 0) ::close(fd);
  }
}

// Reads the marker of a source under the file's lock: the new key, else the
// old one. ok false when the file cannot be opened.
bool ReadProgressMarker(const std::string& server, const std::string& database, std::string& marker,
                        std::string& error) {
  marker.clear();
  MakeProgressFilesShared();
  platform::text::FileLock lock;
  if (auto r = lock.Acquire(LockPath()); !r) {
    error = r.error();
    return false;
  }
  CIniFile ini(ArchiveProgressFilePath(), false, 0644);
  if (!ini.IsOpen()) {
    error = ini.GetErrorText();
    return false;
  }
  marker = Trim(ini.GetKeyValue(kArchiveProgressSection, CDBManagement::SourceKey(server, database)));
  if (marker.empty()) marker = Trim(ini.GetKeyValue(kArchiveProgressSection, server + database));
  ini.Close();
  return true;
}

// Rewrites the source's marker under the lock, re-reading the file first so
// that what other runs wrote meanwhile is kept.
bool WriteProgressMarker(const std::string& server, const std::string& database, const std::string& marker,
                         std::string& error) {
  MakeProgressFilesShared();
  platform::text::FileLock lock;
  if (auto r = lock.Acquire(LockPath()); !r) {
    error = r.error();
    return false;
  }
  CIniFile ini(ArchiveProgressFilePath(), false, 0644);
  if (!ini.IsOpen()) {
    error = ini.GetErrorText();
    return false;
  }
  ini.GetOrAddSection(kArchiveProgressSection)
      ->GetOrAddKey(CDBManagement::SourceKey(server, database))
      ->SetValue(marker);
  const platform::Result saved = ini.Save();
  ini.Close();
  if (!saved) {
    error = saved.error();
    return false;
  }
  return true;
}

}  // namespace

bool ReadArchiveRunSettings(const std::string& archiveName, ArchiveRunSettings& out) {
  out = ArchiveRunSettings();
  // The name comes from the command line and names a file: it must be one.
  if (!IsValidScheduleName(archiveName)) return false;
  // The file the archive dialog saved; never one of the system's own files.
  const std::string path = ScheduleFilePath(archiveName);
  if (path.empty()) return false;
  CIniFile ini(path, true);
  if (!ini.IsOpen()) return false;
  const CIniFile::CIniSection* section = ini.FindSection(kArchiveScheduleSection);
  if (section == nullptr) {
    out.deleteDays = 0;  // as the missing value reads
    return true;
  }
  out.server = section->GetKeyValue("REPORT Server Name");
  out.database = section->GetKeyValue("REPORT Database Name");
  out.authentication = DecimalValue(section->GetKeyValue("REPORT Authentication"));
  out.login = section->GetKeyValue("REPORT Login Name");
  out.password = UnscrambleStoredPassword(section->GetKeyValue("REPORT Password"));
  const std::string olderThan = section->GetKeyValue("OlderThen");
  const size_t bar = olderThan.find('|');
  out.count = bar == std::string::npos ? 0 : DecimalValue(olderThan.substr(0, bar));
  out.unit = DecimalValue(bar == std::string::npos ? olderThan : olderThan.substr(bar + 1));
  out.deleteDays = DecimalValue(section->GetKeyValue("DeleteData"));
  return true;
}

int ArchiveLimitDays(int count, int unit) {
  switch (unit) {
    case 1:
      return count * 30;
    case 2:
      return count * 365;
    default:
      return count;
  }
}

std::string ArchiveProgressFilePath() {
  return platform::paths::Join(platform::paths::SettingsConsoleFolder(), kArchiveProgressFileName);
}

bool RunScheduledArchive(int count, const std::string& server, const std::string& database,
                         const std::string& login, const std::string& password, int authentication, int unit,
                         int deleteDays, std::string* failure) {
  ArchiveRunSettings settings;
  settings.count = count;
  settings.unit = unit;
  settings.server = server;
  settings.database = database;
  settings.login = login;
  settings.password = password;
  settings.authentication = authentication;
  settings.deleteDays = deleteDays;
  return RunScheduledArchive(settings, ReportDateTime::Now(), failure);
}

bool RunScheduledArchive(const ArchiveRunSettings& settings, const ReportDateTime& now, std::string* failure) {
  const RunFailure LogFailure{failure};
  if (failure != nullptr) failure->clear();
  ReportDateTime cutoff = now;
  cutoff.value -= std::chrono::days{ArchiveLimitDays(settings.count, settings.unit)};

  std::vector<std::string> source;
  if (!ReadReportDbSettings(source) || source.size() < 2 || source[0].empty() || source[1].empty()) {
    return LogFailure("The report database's settings cannot be read.");
  }
  const std::string& sourceServer = source[0];
  const std::string& sourceDatabase = source[1];

  if (auto made = platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder()); !made) {
    return LogFailure(made.error());
  }
  std::string marker;
  std::string error;
  if (!ReadProgressMarker(sourceServer, sourceDatabase, marker, error)) return LogFailure(error);

  CDBManagement archive;
  archive.SetConnectionFields(settings.server, settings.database, settings.login, settings.password,
                              settings.authentication);
  std::optional<ReportDateTime> start;
  if (!marker.empty()) {
    start = ParseMarker(marker);
    if (!start) {
      return LogFailure("The archive marker \"" + marker + "\" of " +
                        CDBManagement::SourceKey(sourceServer, sourceDatabase) + " cannot be read.");
    }
  } else {
    // A report database that cannot be read is a failure, not one without events.
    std::string oldest;
    if (!archive.ReadOldestRecordDate(oldest)) return LogFailure(archive.GetLastErrorText());
    if (!oldest.empty()) {
      const auto day = ParseDay101(oldest);
      if (!day) return LogFailure("The oldest event's date \"" + oldest + "\" cannot be read.");
      ReportDateTime first;
      first.value = *day;
      start = first;
    }
  }

  if (!start) {
    // No event yet and no marker: nothing to copy. The archive database is
    // still checked (and made), so a wrong choice shows now; the marker stays.
    if (!archive.ConnectOrCreateArchiveDatabase()) return LogFailure(archive.GetLastErrorText());
    if (!archive.DeleteOldArchivedRecords(settings.deleteDays, now)) return LogFailure(archive.GetLastErrorText());
    return true;
  }

  archive.m_windowStart = *start;
  archive.m_windowEnd = cutoff;
  if (!archive.ArchiveRecords()) return LogFailure(archive.GetLastErrorText());
  // A failed purge fails the run, but the window is copied: its marker is
  // written all the same, so the next run does not copy it again.
  const bool purged = archive.DeleteOldArchivedRecords(settings.deleteDays, now);
  const std::string purgeError = purged ? std::string() : archive.GetLastErrorText();

  // The marker never moves back: a shorter limit than last time copies an
  // empty window and keeps the further point.
  const ReportDateTime reached = cutoff.value < start->value ? *start : cutoff;
  if (!WriteProgressMarker(sourceServer, sourceDatabase, FormatMarker(reached), error)) {
    return LogFailure(purged ? error : purgeError + " " + error);
  }
  if (!purged) return LogFailure(purgeError);
  return true;
}

bool RunArchiveSchedule(const std::string& archiveName, std::string* failure) {
  const RunFailure LogFailure{failure};
  ArchiveRunSettings settings;
  if (!ReadArchiveRunSettings(archiveName, settings)) {
    return LogFailure("The settings of the archive \"" + archiveName + "\" cannot be read.");
  }
  return RunScheduledArchive(settings, ReportDateTime::Now(), failure);
}
