// Upload record codec round trip. The input is read two ways:
//  - as texts separated by 0xFF bytes (never part of UTF-8), nine to an
//    event: written by the agent's writer, every event must read back with
//    exactly its texts (invalid UTF-8 first made valid, as the writer would),
//    no field taken for a repeat mark, and Encode and Text agree with the
//    writer byte for byte;
//  - as a payload as it is: whatever records it holds, their fields written
//    again read back the same.
// Built as a libFuzzer target where the compiler has one (UploadRecordFuzzMain.cpp
// adds the entry point), and run over the fixed corpus by the ordinary tests.
//
// Long run by hand (after building the target "common_upload_record_fuzz"):
//   mkdir -p /tmp/upload-corpus && build/fuzz/common_upload_record_fuzz -max_len=8192 /tmp/upload-corpus common/fuzz/upload-record-corpus
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/UploadRecord.h"
#include "platform/text/Text.h"

namespace {

using upload_record::kFieldCount;
using upload_record::Reader;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "upload record round trip broken: %s\n", what);
    std::abort();
  }
}

std::u16string Units(std::string_view le) { return platform::text::DecodeUtf16Le(le); }

// Writes the events with the writer, checks Encode and Text against it and
// returns the payload.
std::string Write(const std::vector<std::vector<std::string>>& events) {
  std::string payload;
  for (const auto& e : events) {
    const size_t start = payload.size();
    upload_record::Writer writer(payload);
    for (size_t i = 0; i + 1 < kFieldCount; ++i) writer.Field(e[i]);
    const size_t units = writer.End(e[kFieldCount - 1]);
    Check(payload.size() - start == 4 + 2 * units, "the count is the units written");
    const std::string_view all[kFieldCount] = {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]};
    Check(upload_record::Encode(all) == std::string_view(payload).substr(start), "Encode writes the writer's bytes");
    const std::string_view head[kFieldCount - 1] = {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]};
    const std::u16string text = upload_record::Text(head, platform::text::Utf8ToUtf16(e[8]));
    Check(text == Units(std::string_view(payload).substr(start + 4)), "Text holds the writer's units");
  }
  return payload;
}

// The fields of every record of a payload; `repeats` collects their marks.
std::vector<std::vector<std::string>> Read(std::string_view payload, unsigned& repeats, bool& whole) {
  std::vector<std::vector<std::string>> events;
  Reader reader(payload);
  std::string_view units;
  size_t count = 0;
  Reader::Step step;
  repeats = 0;
  while ((step = reader.Next(units, count)) == Reader::Step::kRecord) {
    Check(units.size() == 2 * count && reader.Offset() <= payload.size(), "a record lies inside the payload");
    std::string fields[kFieldCount];
    repeats |= upload_record::CutFields(Units(units), fields);
    events.emplace_back(fields, fields + kFieldCount);
  }
  whole = step == Reader::Step::kEnd;
  return events;
}

}  // namespace

int UploadRecordFuzzOne(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::vector<std::vector<std::string>> events;
  std::vector<std::string> texts;
  size_t pos = 0;
  for (;;) {
    const size_t cut = input.find('\xFF', pos);
    const std::string_view piece = input.substr(pos, cut == std::string_view::npos ? std::string_view::npos : cut - pos);
    texts.push_back(platform::text::Utf16ToUtf8(platform::text::Utf8ToUtf16(piece)));
    if (texts.size() == kFieldCount) events.push_back(std::exchange(texts, {}));
    if (cut == std::string_view::npos) break;
    pos = cut + 1;
  }
  if (!texts.empty()) {
    texts.resize(kFieldCount);
    events.push_back(texts);
  }
  unsigned repeats = 0;
  bool whole = false;
  Check(Read(Write(events), repeats, whole) == events, "every event reads back with its texts");
  Check(whole && repeats == 0, "written records are whole and hold no repeat mark");

  const auto found = Read(input, repeats, whole);
  Check(Read(Write(found), repeats, whole) == found, "read fields written again read back the same");
  return 0;
}
