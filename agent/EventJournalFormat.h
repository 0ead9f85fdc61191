#pragma once
// The records of the crash journal (EventJournal.h) and their reader. Each
// record is framed as
//
//   magic u32 | body length u32 | CRC-32C of the body u32 | body
//
// (little-endian), the body's first byte naming its kind. A record counts
// only when its frame is whole, its check matches and its body decodes to
// the last byte; anything else (a record torn by a crash, a damaged sector,
// bytes that are no record) is skipped up to the next offset where a sound
// record starts. So the reader never invents an operation, and a record
// the crash tore was never followed by its completion.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/EventRecords.h"

namespace event_journal {

inline constexpr uint32_t kMagic = 0x314A5645;  // "EVJ1"
inline constexpr size_t kFrameBytes = 12;

enum class Kind : uint8_t {
  kSegment = 1,    // first record of a segment file
  kOperation = 2,  // a screened operation, before its completion (finished: after the look-ups)
  kDropped = 3,    // operations that a filter, a rule or the duplicate check dropped
  kSpooling = 4,   // a flush is about to append these operations to the spool
  kSpooled = 5,    // ... and the append ended (written or not)
};

// Consecutive sequence numbers [first, first + count); first 0 stands for
// operations the journal did not hold.
struct SeqRun {
  uint64_t first = 0;
  uint32_t count = 0;
  bool operator==(const SeqRun&) const = default;
};
using SeqRuns = std::vector<SeqRun>;

// Appends seq to runs, extending the last run when it follows on.
void AddSeq(SeqRuns& runs, uint64_t seq);
size_t CountSeqs(const SeqRuns& runs);

struct Record {
  Kind kind = Kind::kOperation;
  // kSegment: segments numbered below this one are superseded.
  uint64_t supersedesBelow = 0;
  // kOperation
  uint64_t seq = 0;
  bool finished = false;
  TmpEventNode node;
  // kDropped, kSpooling: the operations; kSpooling, kSpooled: the flush.
  SeqRuns seqs;
  uint64_t flushId = 0;
  int64_t spoolSizeBefore = 0;
  bool written = false;
};

std::string EncodeSegment(uint64_t supersedesBelow);
std::string EncodeOperation(uint64_t seq, bool finished, const TmpEventNode& node);
std::string EncodeDropped(const SeqRuns& seqs);
std::string EncodeSpooling(uint64_t flushId, int64_t spoolSizeBefore, const SeqRuns& seqs);
std::string EncodeSpooled(uint64_t flushId, bool written);
std::string Encode(const Record& record);

struct Scan {
  std::vector<std::pair<size_t, Record>> records;  // offset of each sound record
  size_t skippedBytes = 0;
};
Scan ScanRecords(std::string_view bytes);

uint32_t Crc32c(std::string_view bytes);

}  // namespace event_journal
