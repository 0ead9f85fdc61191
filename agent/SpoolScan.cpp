/*
 * Divides spool bytes into sound records and damaged stretches, which together cover the input
 * without gap or overlap. ScanSpoolRecords walks from record to record and, after damage, searches
 * byte by byte for a place to resume; SoundSpoolBytes then joins the records found. It must be
 * given the same bytes as the scan, since the scan holds only offsets.
 */
#include "agent/SpoolScan.h"

#include <cstdint>

#include "common/UploadRecord.h"

namespace {

// Units are little-endian: bytes 7C 00 give "|". The caller keeps i below the unit count; nothing
// is checked here.
char16_t UnitAt(std::string_view units, size_t i) {
  return static_cast<char16_t>(static_cast<unsigned char>(units[2 * i]) |
                               (static_cast<unsigned char>(units[2 * i + 1]) << 8));
}

bool IsDigit(char16_t u) { return u >= u'0' && u <= u'9'; }

// Units of field 1 when it is "'YYYY-MM-DDTHH:MM:SS'" or "Invalid DateTime",
// else 0.
size_t TimeFieldUnits(std::string_view units) {
  const size_t count = units.size() / 2;
  static constexpr std::u16string_view kTime = u"'0000-00-00T00:00:00'";
  // Strictly greater, so that the unit after the field exists: HasSpoolRecordShape reads it
  // without a check of its own.
  if (count > kTime.size()) {
    bool match = true;
    for (size_t i = 0; match && i < kTime.size(); ++i) {
      const char16_t u = UnitAt(units, i);
      match = kTime[i] == u'0' ? IsDigit(u) : u == kTime[i];
    }
    if (match) return kTime.size();
  }
  static constexpr std::u16string_view kInvalid = u"Invalid DateTime";
  if (count > kInvalid.size()) {
    bool match = true;
    for (size_t i = 0; match && i < kInvalid.size(); ++i) match = UnitAt(units, i) == kInvalid[i];
    if (match) return kInvalid.size();
  }
  return 0;
}

// The record at `pos` when it is whole: its end, else 0.
size_t WholeRecordEnd(std::string_view bytes, size_t pos, std::string_view* units) {
  upload_record::Reader reader(bytes.substr(pos));
  size_t count = 0;
  std::string_view text;
  if (reader.Next(text, count) != upload_record::Reader::Step::kRecord) return 0;
  if (!upload_record::EndsWithEnd(text)) return 0;
  if (units) *units = text;
  return pos + reader.Offset();
}

}  // namespace

size_t SpoolScan::SkippedBytes() const {
  size_t total = 0;
  for (const auto& [begin, end] : skipped) total += end - begin;
  return total;
}

bool HasSpoolRecordShape(std::string_view units) {
  const size_t time = TimeFieldUnits(units);
  if (time == 0 || UnitAt(units, time) != upload_record::kSeparator) return false;
  // Fields 2 to 8 end at a "|" each before the closing "##".
  const size_t last = units.size() / 2 - upload_record::kEnd.size();
  // The separator after field 1 is already checked and counts as the first. Counting stops once
  // enough are found, so a further "|" in the last field does no harm.
  size_t separators = 1;
  for (size_t i = time + 1; separators < upload_record::kFieldCount - 1 && i < last; ++i) {
    if (UnitAt(units, i) == upload_record::kSeparator) ++separators;
  }
  return separators == upload_record::kFieldCount - 1;
}

SpoolScan ScanSpoolRecords(std::string_view bytes) {
  SpoolScan scan;
  size_t pos = 0;
  while (pos < bytes.size()) {
    // At an expected record start wholeness is enough. The search below also asks for the shape,
    // because bytes at an arbitrary offset can pass for a count and units by chance.
    if (const size_t end = WholeRecordEnd(bytes, pos, nullptr); end != 0) {
      scan.records.emplace_back(pos, end);
      scan.recordEnds.push_back(end);
      scan.wholeBytes = end;
      pos = end;
      continue;
    }
    // Damaged: the next offset where a record of the agent's shape starts.
    size_t next = pos + 1;
    for (; next < bytes.size(); ++next) {
      std::string_view units;
      if (WholeRecordEnd(bytes, next, &units) != 0 && HasSpoolRecordShape(units)) break;
    }
    if (next > bytes.size()) next = bytes.size();
    // With records at 0-40 and 55-90, the stretch 40-55 lands here and wholeBytes ends as 90, so
    // OnlyTornTail() is false.
    scan.skipped.emplace_back(pos, next);
    pos = next;
  }
  return scan;
}

std::string SoundSpoolBytes(std::string_view bytes, const SpoolScan& scan) {
  std::string out;
  out.reserve(bytes.size() - scan.SkippedBytes());
  for (const auto& [begin, end] : scan.records) out.append(bytes.substr(begin, end - begin));
  return out;
}
