#include "server/EventBatch.h"

#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"

using platform::text::Utf16ToUtf8;
using platform::text::Utf8ToUtf16;

namespace {

std::string FieldText(std::u16string_view units) {
  std::u16string text(units);
  for (char16_t& u : text) {
    if (u == kEscapedBarUnit) u = u'|';
  }
  return Utf16ToUtf8(text);
}

// Cuts the nine fields of a record text. A field without its "|" is empty
// and leaves the rest for the next field.
void CutFields(std::u16string_view text, std::string (&fields)[9]) {
  size_t pos = 0;
  for (int i = 0; i < 8; ++i) {
    const size_t bar = text.find(u'|', pos);
    if (bar == std::u16string_view::npos) continue;
    fields[i] = FieldText(text.substr(pos, bar - pos));
    pos = bar + 1;
  }
  const size_t end = text.find(u"##", pos);
  fields[8] = Utf16ToUtf8(text.substr(pos, end == std::u16string_view::npos ? std::u16string_view::npos : end - pos));
}

uint32_t ReadCount(std::string_view bytes, size_t pos) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[pos + static_cast<size_t>(i)]);
  return v;
}

}  // namespace

std::string GetParentPath(const std::string& path) {
  const size_t last = path.rfind('\\');
  if (last == std::string::npos || last == 0) return std::string();
  return path.substr(0, last);
}

std::string GetEventStatus(const std::string& code) { return !code.empty() && code[0] == '!' ? "0" : "1"; }

int32_t GetFolderFlag(const std::string& code) { return code.find('F') != std::string::npos ? 1 : 0; }

BatchParseResult ParseEventBatch(std::string_view payload) {
  BatchParseResult result;
  size_t pos = 0;
  while (payload.size() - pos >= 4) {
    const int32_t count = static_cast<int32_t>(ReadCount(payload, pos));
    if (count < 0 || static_cast<size_t>(count) > (payload.size() - pos - 4) / 2) {
      result.cutShort = true;
      break;
    }
    const std::string_view bytes = payload.substr(pos + 4, static_cast<size_t>(count) * 2);
    pos += 4 + bytes.size();
    if (count > kBatchRecordMaxUnits) {
      ++result.skippedRecords;
      continue;
    }
    const std::u16string text = platform::text::DecodeUtf16Le(bytes);
    std::string fields[9];
    CutFields(text, fields);

    EventNode node;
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
      const EventNode& previous = result.events.back();
      if (node.user == "\"") node.user = previous.user;
      if (node.path == "\"") node.path = previous.path;
      if (node.process == "\"") node.process = previous.process;
    }
    node.parentPath = GetParentPath(node.path);
    node.status = GetEventStatus(node.eventCode);
    node.folderFlag = GetFolderFlag(node.eventCode);
    result.events.push_back(std::move(node));
  }
  if (!result.cutShort && pos != payload.size()) result.cutShort = true;
  return result;
}

std::string EncodeEventRecord(const EventNode& node) {
  const std::string* fields[8] = {&node.time,       &node.user,    &node.eventCode, &node.path,
                                  &node.renamePath, &node.process, &node.ruleId,    &node.clientHost};
  std::u16string text;
  for (const std::string* field : fields) {
    std::u16string units = Utf8ToUtf16(*field);
    for (char16_t& u : units) {
      if (u == u'|') u = kEscapedBarUnit;
    }
    text += units;
    text += u'|';
  }
  text += Utf8ToUtf16(node.security);
  text += u"##";
  std::string out;
  platform::text::AppendCountedUtf16(out, text);
  return out;
}
