// The crash journal's reader (agent/EventJournalFormat.h) that the start
// relies on. The first input byte chooses the case:
//  - even: the rest is a journal file's bytes. Whatever they are, every
//    record the reader finds is there byte for byte (encoding it again
//    gives the bytes at its offset), the records follow one another, and
//    they and the skipped bytes make up the whole input.
//  - odd: the rest describes records (operations, drops, flush notes) and
//    one damage: the file torn, bytes written over, or a length changed.
//    Every record before the damage is found as written, and every record
//    after it too unless a record found in the damage runs over its start.
//
// Long run by hand (after building the target "agent_journal_scan_fuzz"):
//   mkdir -p /tmp/journal-corpus && build/fuzz/agent_journal_scan_fuzz -max_len=8192 /tmp/journal-corpus agent/fuzz/journal-scan-corpus
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/EventJournalFormat.h"
#include "agent/fuzz/FuzzInput.h"

namespace {

namespace ej = event_journal;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "journal reader broken: %s\n", what);
    std::abort();
  }
}

using fuzz_support::Input;

ej::Scan CheckScan(std::string_view bytes) {
  ej::Scan scan = ej::ScanRecords(bytes);
  size_t at = 0;
  size_t covered = 0;
  for (const auto& [offset, record] : scan.records) {
    Check(offset >= at, "records in order");
    const std::string again = ej::Encode(record);
    Check(bytes.substr(offset, again.size()) == again, "a record found is the input's bytes");
    at = offset + again.size();
    covered += again.size();
  }
  Check(covered + scan.skippedBytes == bytes.size(), "records and skipped bytes make up the input");
  return scan;
}

ej::SeqRuns Runs(Input& in) {
  ej::SeqRuns runs;
  const size_t n = in.Number(4);
  for (size_t i = 0; i < n; ++i) ej::AddSeq(runs, in.Number(1000));
  return runs;
}

std::string MakeRecord(Input& in) {
  switch (in.Byte() % 4) {
    case 0: {
      TmpEventNode n;
      n.operation = static_cast<int32_t>(in.Number(20));
      n.eventTime = in.Number(65536) * 10000000ULL;
      n.path = in.Text();
      n.userName = in.Text();
      n.securityText = in.Text();
      return ej::EncodeOperation(in.Number(1000) + 1, in.Byte() & 1, n);
    }
    case 1:
      return ej::EncodeDropped(Runs(in));
    case 2:
      return ej::EncodeSpooling(in.Number(100), static_cast<int64_t>(in.Number(65536)), Runs(in));
    default:
      return ej::EncodeSpooled(in.Number(100), in.Byte() & 1);
  }
}

}  // namespace

int JournalScanFuzzOne(const uint8_t* data, size_t size) {
  Input in(data, size);
  if ((in.Byte() & 1) == 0) {
    CheckScan(in.Rest());
    return 0;
  }
  std::string bytes;
  std::vector<std::pair<size_t, size_t>> originals;  // [begin, end)
  const size_t count = 1 + in.Number(6);
  for (size_t i = 0; i < count; ++i) {
    const std::string r = MakeRecord(in);
    originals.emplace_back(bytes.size(), bytes.size() + r.size());
    bytes += r;
  }
  size_t damageBegin = in.Number(bytes.size());
  size_t damageEnd = damageBegin;
  switch (in.Byte() % 3) {
    case 0:  // torn
      bytes.resize(damageBegin);
      damageEnd = bytes.size();
      break;
    case 1: {  // written over
      const size_t n = 1 + in.Number(16);
      for (size_t i = 0; i < n && damageBegin + i < bytes.size(); ++i) bytes[damageBegin + i] = static_cast<char>(in.Byte());
      damageEnd = std::min(bytes.size(), damageBegin + n);
      break;
    }
    default: {  // a length changed
      const auto& victim = originals[in.Number(originals.size())];
      damageBegin = victim.first + 4;
      damageEnd = damageBegin + 4;
      bytes[damageBegin + in.Number(4)] ^= static_cast<char>(1 + in.Number(255));
      break;
    }
  }
  const ej::Scan scan = CheckScan(bytes);
  for (const auto& [begin, end] : originals) {
    if (end > bytes.size()) continue;
    const bool damaged = begin < damageEnd && damageBegin < end;
    if (damaged) continue;
    bool found = false;
    bool overrun = false;
    for (const auto& [offset, record] : scan.records) {
      const size_t length = ej::Encode(record).size();
      if (offset == begin && offset + length == end) found = true;
      if (offset < begin && offset + length > begin) overrun = true;
    }
    Check(found || (begin >= damageEnd && overrun), "a sound record outside the damage is found");
  }
  return 0;
}
