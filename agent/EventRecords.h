#pragma once
// The agent's event records: what the screen worker hands over (TmpEventNode),
// the worker's copy (ST_EVENT_WORK), the record the rules are evaluated on and
// pending reads are kept as (ST_EVENT_INFO), and a kept event in the queue
// (ST_EVENT_NODE). Texts are UTF-8 and kept whole: nothing is cut to a buffer.
#include <cstdint>
#include <optional>
#include <string>

// Operation codes of an event.
namespace EventOperation {
constexpr int32_t kCreate = 1;
constexpr int32_t kDelete = 2;
constexpr int32_t kMove = 3;
constexpr int32_t kRename = 4;
constexpr int32_t kRead = 5;
constexpr int32_t kModify = 6;
constexpr int32_t kOpenFail = 7;
constexpr int32_t kSecurityPermissions = 9;
constexpr int32_t kSecurityOwner = 11;
constexpr int32_t kSecurityAuditing = 12;
constexpr int32_t kShareCreate = 13;
constexpr int32_t kShareRemove = 14;
constexpr int32_t kCopy = 15;
constexpr int32_t kReadBasicInfo = 16;
constexpr int32_t kContentView = 18;
}  // namespace EventOperation

// Outcome of the screened request.
namespace EventResult {
constexpr int32_t kAllowed = 111;
constexpr int32_t kDenied = 112;
}  // namespace EventResult

// Windows FILETIME: 100-ns intervals since 1601-01-01 UTC.
using FileTime = uint64_t;

// A date-time as an OLE automation value: days since 1899-12-30 (local time),
// the fraction being the time of day; status 0 valid, 1 invalid.
struct EventDateTime {
  static constexpr int32_t kValid = 0;
  static constexpr int32_t kInvalid = 1;
  double value = 0.0;
  int32_t status = kValid;
  bool valid() const { return status == kValid; }
};

// One screened operation as the screen worker reports it.
struct TmpEventNode {
  int32_t clientUnknown = 0;  // 1: the client is reported as "<Unknown>"
  int32_t daclChange = 0;     // 1: the request changes the DACL
  int32_t ownerChange = 0;    // 1: the request changes the owner
  std::string processName;
  int32_t operation = 0;
  FileTime eventTime = 0;  // UTC
  int32_t isFile = 0;      // 1 file, 0 folder
  int32_t result = 0;      // EventResult
  std::string path;        // "\\" + filer + object path
  std::string newPath;     // rename target
  std::string clientHost;
  std::string userName;  // domain\account
  std::string securityText;
  std::string securityText2;
  uint64_t journalSeq = 0;  // its record in the crash journal; 0: none
};

// The worker's working copy of one event.
struct ST_EVENT_WORK {
  int32_t operation = 0;
  FileTime eventTime = 0;
  int32_t isFile = 0;
  int32_t result = 0;
  std::string processName;
  std::string path;
  std::string newPath;
  std::string userName;
  std::string clientHost;
  std::string securityText;
  std::string securityText2;
  uint64_t journalSeq = 0;
};

// The event the rules are evaluated on; also a pending read, whose newPath
// carries the rule id that let it through.
struct ST_EVENT_INFO {
  EventDateTime eventTime;
  std::string userName;
  int32_t isFolder = 0;  // 1 folder, 0 file
  std::string path;
  std::string newPath;
  int32_t operation = 0;
  int32_t result = 0;
  std::string processName;
  std::string clientHost;
  uint64_t journalSeq = 0;
};

// A kept event waiting in the queue for the spool.
struct ST_EVENT_NODE {
  EventDateTime eventTime;
  std::string userName;
  int32_t isFolder = -1;
  std::string path;
  std::string newPath;
  int32_t operation = -1;
  int32_t result = -1;
  int32_t isShared = 0;
  std::string processName;
  std::string clientHost;
  std::string ruleId;
  std::optional<std::string> securityText;  // none unless a security change
  uint64_t journalSeq = 0;
};
