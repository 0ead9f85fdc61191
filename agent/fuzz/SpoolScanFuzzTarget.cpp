// The spool scan (agent/SpoolScan.h) that the start-up repair and the upload
// rely on. The first input byte chooses the case:
//  - even: the rest is a file's bytes. The scan must cut them into sound
//    records and damaged stretches that follow one another to the end; each
//    record is whole; each stretch ends at the first offset after its start
//    where a record of the agent's shape starts (or at the end); the sound
//    records alone scan back as a sound file of the same records.
//  - odd: the rest describes records (written by the codec) and one damage
//    inside one of them: bytes written over part of it, or the file torn
//    inside it. Every record before the damaged one must be kept as it is,
//    and every record after it too, unless the damaged bytes frame a record
//    that runs across the damaged record's end (a count that lands exactly on
//    a later record's end reads as one long record: nothing tells them
//    apart).
//
// Long run by hand (after building the target "agent_spool_scan_fuzz"):
//   mkdir -p /tmp/spool-corpus && build/fuzz/agent_spool_scan_fuzz -max_len=8192 /tmp/spool-corpus agent/fuzz/spool-scan-corpus
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/SpoolScan.h"
#include "agent/fuzz/FuzzInput.h"
#include "common/UploadRecord.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "spool scan broken: %s\n", what);
    std::abort();
  }
}

using fuzz_support::Input;

// Whether a record of the agent's shape starts at `pos`.
bool ShapedRecordAt(std::string_view bytes, size_t pos) {
  upload_record::Reader reader(bytes.substr(pos));
  std::string_view units;
  size_t count = 0;
  return reader.Next(units, count) == upload_record::Reader::Step::kRecord && upload_record::EndsWithEnd(units) &&
         HasSpoolRecordShape(units);
}

// The scan's own promises, on any bytes.
SpoolScan CheckScan(std::string_view bytes) {
  const SpoolScan scan = ScanSpoolRecords(bytes);
  Check(scan.recordEnds.size() == scan.records.size(), "one end per record");
  size_t pos = 0;
  size_t r = 0, s = 0;
  while (pos < bytes.size()) {
    if (r < scan.records.size() && scan.records[r].first == pos) {
      const auto [begin, end] = scan.records[r];
      Check(scan.recordEnds[r] == end, "record end listed");
      upload_record::Reader reader(bytes.substr(begin, end - begin));
      std::string_view units;
      size_t count = 0;
      Check(reader.Next(units, count) == upload_record::Reader::Step::kRecord && reader.Offset() == end - begin &&
                upload_record::EndsWithEnd(units),
            "a kept record is whole");
      pos = end;
      ++r;
    } else {
      Check(s < scan.skipped.size() && scan.skipped[s].first == pos, "records and stretches cover the file");
      const auto [begin, end] = scan.skipped[s];
      Check(end > begin && end <= bytes.size(), "a stretch is not empty");
      Check(end == bytes.size() || ShapedRecordAt(bytes, end), "a stretch ends at a sound record");
      for (size_t at = begin + 1; at < end; ++at) Check(!ShapedRecordAt(bytes, at), "the first sound record is taken");
      pos = end;
      ++s;
    }
  }
  Check(r == scan.records.size() && s == scan.skipped.size(), "nothing beyond the file");
  Check(scan.wholeBytes == (scan.records.empty() ? 0 : scan.records.back().second), "end of the last record");
  Check(scan.Sound() == (bytes.size() == scan.wholeBytes && s == 0), "sound means no stretch");

  const std::string sound = SoundSpoolBytes(bytes, scan);
  const SpoolScan again = ScanSpoolRecords(sound);
  Check(again.Sound() && again.records.size() == scan.records.size() && again.wholeBytes == sound.size(),
        "the sound records scan back as they are");
  if (scan.Sound()) Check(sound == bytes, "a sound file is kept byte for byte");
  return scan;
}

void DamagedRecords(Input& in) {
  const size_t count = 1 + in.Number(12);
  std::vector<std::pair<size_t, size_t>> spans;
  std::string file;
  for (size_t i = 0; i < count; ++i) {
    std::string texts[upload_record::kFieldCount];
    texts[0] = in.Byte() & 1 ? "Invalid DateTime" : "'2013-04-02T16:05:09'";
    for (size_t f = 1; f < upload_record::kFieldCount; ++f) texts[f] = in.Text();
    std::string_view fields[upload_record::kFieldCount];
    for (size_t f = 0; f < upload_record::kFieldCount; ++f) fields[f] = texts[f];
    const std::string record = upload_record::Encode(fields);
    spans.emplace_back(file.size(), file.size() + record.size());
    file += record;
  }
  const SpoolScan original = ScanSpoolRecords(file);
  Check(original.Sound() && original.records == spans, "written records scan whole");

  const size_t j = in.Number(count);
  const auto [begin, end] = spans[j];
  const size_t at = begin + in.Number(end - begin);
  std::string damaged = file;
  size_t damagedEnd = end;
  if (in.Byte() % 4 == 0) {
    damaged.resize(at);  // torn inside record j: the records after it never were
    damagedEnd = at;
    spans.resize(j + 1);
  } else {
    const std::string_view over = in.Rest().substr(0, end - at);
    if (over.empty() || damaged.compare(at, over.size(), over) == 0) return;
    damaged.replace(at, over.size(), over);
  }
  const SpoolScan scan = CheckScan(damaged);

  // Records before the damaged one, each as it was.
  size_t r = 0;
  for (; r < scan.records.size() && scan.records[r].first < begin; ++r) {
    Check(r < j && scan.records[r] == spans[r], "a record before the damage is kept as it was");
  }
  Check(r == j, "every record before the damage is kept");
  bool crosses = false;
  for (const auto& [b, e] : scan.records) crosses = crosses || (b < damagedEnd && e > damagedEnd);
  if (crosses) return;
  for (; r < scan.records.size() && scan.records[r].first < damagedEnd; ++r) {
  }
  size_t k = j + 1;
  for (; r < scan.records.size(); ++r, ++k) {
    Check(k < spans.size() && scan.records[r] == spans[k], "a record after the damage is kept as it was");
  }
  Check(k == spans.size(), "every record after the damage is kept");
}

}  // namespace

int SpoolScanFuzzOne(const uint8_t* data, size_t size) {
  Input in(data, size);
  if (in.Byte() % 2 == 0) {
    CheckScan(in.Rest());
  } else {
    DamagedRecords(in);
  }
  return 0;
}
