// The crash journal's reader (agent/EventJournalFormat.h) that the start
// relies on. The first input byte chooses the case:
//  - even: the rest is a journal file's bytes. Whatever they are, every
//    record the reader finds is there byte for byte (framing it again at its
//    offset gives the bytes there) and the records follow one another.
//  - odd: the rest describes records (operations, drops, flush notes), where
//    in the first blocks they start, and one damage: the file torn, bytes
//    written over, or a header's length changed. Every record found is one
//    written, at its place (none is read out of another's bytes, whatever
//    its texts hold), and every record outside the damage is found unless it
//    starts after the damage in a block the damage touched.
//
// Long run by hand (after building the target "agent_journal_scan_fuzz"):
//   mkdir -p /tmp/journal-corpus && build/fuzz/agent_journal_scan_fuzz -max_len=8192 /tmp/journal-corpus agent/fuzz/journal-scan-corpus
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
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

// The bytes a record found takes at its offset.
std::string Written(std::string_view file, size_t offset, const ej::Record& record) {
  if (ej::v1::IsV1(file)) return ej::v1::Frame(ej::Encode(record));
  std::string bytes;
  ej::Frame(offset, ej::Stored(ej::Encode(record)), bytes);
  return bytes;
}

ej::Scan CheckScan(std::string_view bytes) {
  ej::Scan scan = ej::ScanRecords(bytes);
  size_t at = 0;
  for (const auto& [offset, record] : scan.records) {
    Check(offset >= at, "records in order");
    const std::string again = Written(bytes, offset, record);
    Check(bytes.substr(offset, again.size()) == again, "a record found is the input's bytes");
    at = offset + again.size();
  }
  Check(scan.skippedBytes <= bytes.size(), "no more skipped than read");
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
  // Records from near the end of the first block on, so that some cross
  // into the next; the zeros before them are a file made ahead.
  // (Zeros that end at a multiple of 512 may be a lost sector: the reader
  // gives up their block.)
  size_t lead = ej::kBlockBytes - in.Number(ej::kBlockBytes);
  if (lead % 512 == 0) ++lead;
  std::string bytes(lead, '\0');
  std::vector<std::pair<size_t, size_t>> originals;  // [begin, end) of each record's first fragment on
  const size_t count = 1 + in.Number(6);
  for (size_t i = 0; i < count; ++i) {
    const size_t before = bytes.size();
    ej::AppendFramed(bytes, MakeRecord(in));
    const size_t room = ej::kBlockBytes - before % ej::kBlockBytes;
    originals.emplace_back(before + (room <= ej::kHeaderBytes ? room : 0), bytes.size());
  }
  size_t damageBegin = originals.front().first + in.Number(bytes.size() - originals.front().first);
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
      damageBegin = victim.first + 1;
      damageEnd = damageBegin + 2;
      bytes[damageBegin + in.Number(2)] ^= static_cast<char>(1 + in.Number(255));
      break;
    }
  }
  const ej::Scan scan = CheckScan(bytes);
  for (const auto& [offset, record] : scan.records) {
    bool written = false;
    for (const auto& [begin, end] : originals) written = written || (offset == begin && offset + Written(bytes, offset, record).size() == end);
    Check(written, "a record found is one written, at its place");
  }
  const size_t spoiledEnd = (std::max(damageEnd, damageBegin + 1) - 1) / ej::kBlockBytes * ej::kBlockBytes + ej::kBlockBytes;
  for (const auto& [begin, end] : originals) {
    if (end > bytes.size()) continue;
    const bool damaged = begin < damageEnd && damageBegin < end;
    if (damaged || (begin >= damageBegin && begin < spoiledEnd)) continue;
    bool found = false;
    for (const auto& [offset, record] : scan.records) found = found || offset == begin;
    Check(found, "a sound record outside the damage is found");
  }
  return 0;
}
