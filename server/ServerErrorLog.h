#pragma once
// ServerErrorLog: "ZyrErrLog.txt" in the program folder, the only place where
// the windowless server reports what went wrong. One line per entry: local
// date and time, two blanks, the text, CR LF. A log found larger than
// kRotateAboveBytes before an entry is moved to "ZyrErrLog_<n>.txt" (the
// smallest free n) and started afresh; rotated logs are kept.
#include <mutex>
#include <string>
#include <string_view>

class CServerErrorLog {
 public:
  static constexpr long long kRotateAboveBytes = 5266224;

  // folder: where the log lives (the program folder).
  explicit CServerErrorLog(std::string folder);
  CServerErrorLog(const CServerErrorLog&) = delete;
  CServerErrorLog& operator=(const CServerErrorLog&) = delete;

  // Appends one entry; false when the log could not be opened (the entry is
  // then lost: there is nowhere else to put it).
  bool WriteErrorLog(std::string_view text);

  // The log lock. The service log of the agent watch takes it too, so that
  // the two logs are never written at once; it is always the innermost lock.
  std::mutex& LogLock() { return mutex_; }

  const std::string& Path() const { return path_; }
  // The local date and time at the start of each line.
  static std::string LineTime();

 private:
  void RotateIfFull();

  std::string folder_;
  std::string path_;
  std::mutex mutex_;
};
