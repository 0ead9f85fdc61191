#pragma once
// Finding the sound records of a spool file or side file (AgentEventSpoolFile)
// so that one damaged record costs only itself. Records follow one another
// (common/UploadRecord.h); a record is whole when its count is at least 2,
// its units are all there and it ends with "##". Where one is not, the scan
// looks for the next offset where a record starts that has the shape every
// record the agent writes has (field 1 a time text or "Invalid DateTime",
// eight "|" before the final "##") and goes on from there; the bytes between
// are skipped. Nothing sound found after a damaged record: the rest is a torn
// tail.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SpoolScan {
  std::vector<std::pair<size_t, size_t>> records;  // [begin, end) of each sound record, in order
  std::vector<std::pair<size_t, size_t>> skipped;  // [begin, end) of each damaged stretch, in order
  std::vector<size_t> recordEnds;                  // the end of each sound record
  size_t wholeBytes = 0;                           // the end of the last sound record
  // Only a damaged stretch at the end (after the last sound record).
  bool OnlyTornTail() const { return skipped.size() == 1 && skipped.front().first == wholeBytes; }
  bool Sound() const { return skipped.empty(); }
  size_t SkippedBytes() const;
};

SpoolScan ScanSpoolRecords(std::string_view bytes);

// The sound records alone, in order.
std::string SoundSpoolBytes(std::string_view bytes, const SpoolScan& scan);

// Whether a record's units (count excluded, "##" included) look like a record
// the agent writes; asked only when resynchronising after damage.
bool HasSpoolRecordShape(std::string_view units);
