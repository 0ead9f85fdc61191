// The crash journal's reader (agent/EventJournalFormat.h) that the start
// relies on. The first input byte chooses the case:
//  - even: the rest is a journal file's bytes. Whatever they are, every
//    record the reader finds is there byte for byte (framing it again at its
//    offset gives the bytes there) and the records follow one another.
//  - odd: the rest describes a segment: its head, records (operations,
//    drops, flush notes) each in a reservation of its own as the writer
//    makes them (or as a writer before the zero byte it leaves after a
//    reservation ending on a sector made them), where in the first blocks
//    they start, and one damage: the file torn, bytes written over, a
//    header's length changed, a reservation left unwritten or a write cut at
//    a sector or page. Every record found is one written, at its place (none
//    is read out of another's bytes, whatever its texts hold). A reservation
//    unwritten or cut costs itself alone (in a segment of the older writer,
//    also the rest of its block when its zeros end on a sector); after other
//    damage every record is found unless it starts after the damage in a
//    block the damage touched.
//  Both: the bytes skipped are the written bytes outside the records found.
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
  // Damage counted: the written bytes outside the records found.
  size_t outside = 0;
  size_t from = 0;
  for (const auto& [offset, record] : scan.records) {
    outside += static_cast<size_t>(std::count_if(bytes.begin() + from, bytes.begin() + offset, [](char c) { return c != '\0'; }));
    from = offset + Written(bytes, offset, record).size();
  }
  outside += static_cast<size_t>(std::count_if(bytes.begin() + from, bytes.end(), [](char c) { return c != '\0'; }));
  Check(scan.skippedBytes == outside, "the bytes skipped are the written bytes outside the records found");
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
  const bool olderWriter = (in.Byte() & 1) != 0;
  // A reservation ends where ReservationEnd says (the older writer's where
  // its records did).
  const auto reserved = [&](std::string& bytes) {
    if (!olderWriter) bytes.resize(ej::ReservationEnd(bytes.size()), '\0');
  };
  std::string bytes;
  ej::AppendFramed(bytes, ej::EncodeSegment(1));
  // Records from near the end of the first block on, so that some cross
  // into the next; the zeros before them are reservations left unwritten.
  bytes.resize(std::max(bytes.size(), ej::kBlockBytes - in.Number(ej::kBlockBytes)), '\0');
  reserved(bytes);
  struct Placed {
    size_t reserved;  // its reservation's start (the zeros at a block's end before it included)
    size_t begin;     // its first fragment's
    size_t end;
  };
  std::vector<Placed> originals;
  const size_t count = 1 + in.Number(6);
  for (size_t i = 0; i < count; ++i) {
    const size_t before = bytes.size();
    ej::AppendFramed(bytes, MakeRecord(in));
    const size_t room = ej::kBlockBytes - before % ej::kBlockBytes;
    originals.push_back({before, before + (room <= ej::kHeaderBytes ? room : 0), bytes.size()});
    reserved(bytes);
  }
  size_t damageBegin = originals.front().begin + in.Number(bytes.size() - originals.front().begin);
  size_t damageEnd = damageBegin;
  const Placed* lost = nullptr;  // the reservation unwritten or cut
  switch (in.Byte() % 5) {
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
    case 2: {  // a length changed
      const Placed& victim = originals[in.Number(originals.size())];
      damageBegin = victim.begin + 1;
      damageEnd = damageBegin + 2;
      bytes[damageBegin + in.Number(2)] ^= static_cast<char>(1 + in.Number(255));
      break;
    }
    case 3:  // a writer died between its reservation and its write
      lost = &originals[in.Number(originals.size())];
      std::fill(bytes.begin() + lost->reserved, bytes.begin() + lost->end, '\0');
      break;
    default: {  // a write cut: at a sector inside the record (a page is one too), or anywhere
      lost = &originals[in.Number(originals.size())];
      size_t cut = (lost->begin / 512 + 1) * 512;
      if (cut >= lost->end || (in.Byte() & 1) != 0) cut = lost->begin + 1 + in.Number(lost->end - lost->begin - 1);
      std::fill(bytes.begin() + cut, bytes.begin() + lost->end, '\0');
      break;
    }
  }
  const ej::Scan scan = CheckScan(bytes);
  for (const auto& [offset, record] : scan.records) {
    if (record.kind == ej::Kind::kSegment) {
      Check(offset == 0, "the segment's head at its place");
      continue;
    }
    bool written = false;
    for (const Placed& p : originals) written = written || (offset == p.begin && offset + Written(bytes, offset, record).size() == p.end);
    Check(written, "a record found is one written, at its place");
  }
  // What the damage may cost: a reservation unwritten or cut itself alone;
  // other damage the records it touched and those after it in its block.
  const size_t damagedBlockEnd =
      (std::max(damageEnd, damageBegin + 1) - 1) / ej::kBlockBytes * ej::kBlockBytes + ej::kBlockBytes;
  // Zeros that end on a sector inside a block may be a lost sector's, with
  // a record's inside after them: the rest of their block. The writer
  // leaves none (the older one did, where a reservation ended there).
  std::vector<size_t> sectorEnds;
  for (size_t q = 512; q < bytes.size(); q += 512)
    if (q % ej::kBlockBytes != 0 && bytes[q - 1] == '\0' && bytes[q] != '\0') sectorEnds.push_back(q);
  if (lost != nullptr && !olderWriter) Check(sectorEnds.empty(), "no reservation of the writer ends on a sector");
  const auto excused = [&](const Placed& p) {
    if (&p == lost) return true;
    if (lost == nullptr && ((p.begin < damageEnd && damageBegin < p.end) || (p.begin >= damageBegin && p.begin < damagedBlockEnd)))
      return true;
    for (const size_t q : sectorEnds)
      if (p.begin >= q && p.begin / ej::kBlockBytes == q / ej::kBlockBytes) return true;
    return false;
  };
  for (const Placed& p : originals) {
    if (p.end > bytes.size() || excused(p)) continue;
    bool found = false;
    for (const auto& [offset, record] : scan.records) found = found || offset == p.begin;
    Check(found, "a sound record outside the damage is found");
  }
  return 0;
}
