#pragma once
// "ZyrNetappPolicyLog.txt" in the coordinator's folder: the last message
// only, as one line "<local date and time>  <message>". The settings console
// shows its first line as the last error.
#include <string>

inline constexpr const char* kCoordinatorLogFile = "ZyrNetappPolicyLog.txt";

class CoordinatorLog {
 public:
  explicit CoordinatorLog(const std::string& folder);

  // Replaces the whole file with the stamped message and a line end.
  void Write(const std::string& message);
  // The file's first line without its line end; false when it cannot be read.
  bool ReadFirstLine(std::string& line) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
