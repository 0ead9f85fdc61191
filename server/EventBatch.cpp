/*
 * Turns a batch payload into EventNode values and an event back into a record. The parser fills in
 * repeated values from the preceding event before it derives parent path, status and folder flag,
 * so each node stands alone afterwards. The ids stay 0 here.
 */
#include "server/EventBatch.h"

#include "platform/text/Text.h"

std::string GetParentPath(const std::string& path) {
  const size_t last = path.rfind('\\');
  // "C:\a\b.txt" gives "C:\a" and "C:\a" gives "C:"; a path whose only backslash comes first has
  // no parent.
  if (last == std::string::npos || last == 0) return std::string();
  return path.substr(0, last);
}

std::string GetEventStatus(const std::string& code) { return !code.empty() && code[0] == '!' ? "0" : "1"; }

int32_t GetFolderFlag(const std::string& code) { return code.find('F') != std::string::npos ? 1 : 0; }

BatchParseResult ParseEventBatch(std::string_view payload) {
  BatchParseResult result;
  upload_record::Reader reader(payload);
  std::string_view bytes;
  size_t count = 0;
  for (;;) {
    const upload_record::Reader::Step step = reader.Next(bytes, count);
    if (step != upload_record::Reader::Step::kRecord) {
      // Events read before the cut are still returned.
      result.cutShort = step == upload_record::Reader::Step::kCutShort;
      break;
    }
    if (count > upload_record::kMaxUnits) {
      ++result.skippedRecords;
      continue;
    }
    std::string fields[upload_record::kFieldCount];
    const unsigned repeats = upload_record::CutFields(platform::text::DecodeUtf16Le(bytes), fields);

    EventNode node;
    // Skipped records use up a position too: if the second of three is skipped, the events get
    // indexes 0 and 2.
    node.index = result.events.size() + result.skippedRecords;
    node.time = fields[0];
    node.user = fields[1];
    node.eventCode = fields[2];
    node.path = fields[3];
    node.renamePath = fields[4];
    node.process = fields[5];
    node.ruleId = fields[6];
    node.clientHost = fields[7];
    node.security = fields[8];
    if (!result.events.empty()) {
      // The previous event already has its own repeats filled in, so a run of repeats carries the
      // first written value along.
      const EventNode& previous = result.events.back();
      if (repeats & (1u << 1)) node.user = previous.user;
      if (repeats & (1u << 3)) node.path = previous.path;
      if (repeats & (1u << 5)) node.process = previous.process;
    }
    node.parentPath = GetParentPath(node.path);
    node.status = GetEventStatus(node.eventCode);
    node.folderFlag = GetFolderFlag(node.eventCode);
    result.events.push_back(std::move(node));
  }
  return result;
}

std::string EncodeEventRecord(const EventNode& node) {
  return upload_record::Encode({node.time, node.user, node.eventCode, node.path, node.renamePath, node.process,
                                node.ruleId, node.clientHost, node.security});
}
