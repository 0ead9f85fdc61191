#pragma once
// The events of one batch as the intake reads them. The payload is the
// agent's spool (AgentEventSpoolFile, read and written through the codec both
// ends share, common/UploadRecord.h): records of an int32 LE count n and n
// UTF-16 LE units, each
//
//   time|user|code|path|new path|process|rule|client|security##
//
// Fields 1 to 8 end at the next "|" (U+FF5C inside them stands for "|",
// U+FF5C and the codec's literal mark for a genuine U+FF5C); field 9 runs to
// the record's closing "##". From the second record on, a user, path or
// process that is one bare double quote repeats the previous record's value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/UploadRecord.h"

// The agent never writes a longer record; a longer one (from elsewhere) is
// skipped alone.
inline constexpr int32_t kBatchRecordMaxUnits = static_cast<int32_t>(upload_record::kMaxUnits);
inline constexpr char16_t kEscapedBarUnit = upload_record::kEscapedSeparator;

// One event of a batch (the intake's node): the record's texts, the values
// derived from them and, once resolved, the identities of its names.
struct EventNode {
  size_t index = 0;  // position among the batch's records
  std::string time;  // field 1 as received, quotes included
  std::string user;
  std::string eventCode;
  std::string path;
  std::string renamePath;
  std::string process;
  std::string ruleId;
  std::string clientHost;
  std::string security;

  std::string parentPath;  // path up to its last "\"
  std::string status;      // "0" for a denied operation ("!" code), else "1"
  int32_t folderFlag = 0;  // 1 when the code contains "F"

  int32_t hostId = 0;
  int32_t processId = 0;
  int32_t clientHostId = 0;
  int32_t userId = 0;
};

struct BatchParseResult {
  std::vector<EventNode> events;
  size_t skippedRecords = 0;  // records over kBatchRecordMaxUnits
  bool cutShort = false;      // a negative count or a record past the end stopped the reading
};

BatchParseResult ParseEventBatch(std::string_view payload);

// Derived values of a path and a code.
std::string GetParentPath(const std::string& path);
std::string GetEventStatus(const std::string& code);
int32_t GetFolderFlag(const std::string& code);

// The record of an event with every value written out (no repeats), "|" in
// fields 1 to 8 written as U+FF5C: count and units, as a batch carries them.
std::string EncodeEventRecord(const EventNode& node);
