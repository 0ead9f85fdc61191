/*
 * Appends dated entries to the report log in the system root folder and moves a log that has grown
 * too large aside. AppendReportLogLine does this for a given folder and time, and WriteReportLog
 * calls it with the standard folder and the present moment. A failed folder, rename, open, write
 * or close is told only by the result false.
 */
#include "reportconsole/shell/ReportLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/paths/Paths.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/shell/ReportTexts.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// The local date and time as the log has always shown them: 1/5/2009 10:30:15 AM.
std::string LogTime(const ReportDateTime& now) {
  const local_days day = now.Day();
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> tod{now.value - day};
  const int hour = static_cast<int>(tod.hours().count());
  char text[64];
  // Hours run on the twelve-hour clock: 0 is shown as 12 AM, 12 as 12 PM and 13 as 1 PM.
  std::snprintf(text, sizeof text, "%u/%u/%d %d:%02d:%02d %s", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()), hour % 12 == 0 ? 12 : hour % 12,
                static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count()),
                hour < 12 ? "AM" : "PM");
  return text;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // One write may take only part of the data, so the loop goes on from what is done; a call
    // interrupted by a signal is repeated.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ReportLogFolder() { return platform::paths::SystemRoot(); }

std::string ReportLogFilePath() { return platform::paths::Join(ReportLogFolder(), kReportLogFileName); }

bool AppendReportLogLine(const std::string& folder, const std::string& text, const ReportDateTime& now) {
  if (!platform::paths::EnsureFolder(folder)) return false;
  const std::string path = platform::paths::Join(folder, kReportLogFileName);
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // If the size cannot be read, as for a log that does not exist yet, nothing is moved and the
  // open below decides.
  if (!ec && size > kReportLogMaxBytes) {
    for (int n = 1;; ++n) {
      const std::string aside = platform::paths::Join(folder, "ZyrRepLog_" + std::to_string(n) + ".txt");
      if (fs::exists(aside, ec)) continue;
      // The existence test also gives false on an error, so the error is checked before the name
      // is taken as free.
      if (ec) return false;
      fs::rename(path, aside, ec);
      if (ec) return false;
      break;
    }
  }
  // Scheduled runs of every run-as account append to it.
  const int fd = OpenSharedRunFile(path, O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  // One line per entry: a line end inside the text would forge another entry.
  std::string line = LogTime(now) + "  " + text;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  line += '\n';
  const bool written = WriteAll(fd, line);
  // Close comes first in the expression so that the descriptor is released even after a failed
  // write.
  return ::close(fd) == 0 && written;
}

bool WriteReportLog(const std::string& text) { return AppendReportLogLine(ReportLogFolder(), text, ReportNow()); }
