#pragma once
// The eleven texts printed and exported above a report, in record order.
#include <string>

struct ST_REPORT_HEADER {
  std::string title;
  std::string description;
  std::string generatedOn;  // the computer's name in capitals
  std::string generatedBy;
  std::string timeSpan;
  std::string user;
  std::string fileServer;
  std::string event;
  std::string directory;
  std::string process;
  std::string fileName;

  friend bool operator==(const ST_REPORT_HEADER&, const ST_REPORT_HEADER&) = default;
};

// A title as it is compared and looked up: the text before the first "<",
// trimmed at both ends ("Weekly <Event Based Report>" gives "Weekly").
std::string ReportTitleKey(const std::string& title);
