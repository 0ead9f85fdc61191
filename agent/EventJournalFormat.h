#pragma once
// The records of the crash journal (EventJournal.h) and their reader.
//
// A segment file is cut into blocks of kBlockBytes. A record's body (its
// first byte naming its kind) is stored with its zero bytes encoded away
// (consistent overhead byte stuffing: one byte in 254 more), and the stored
// bytes go into fragments that never cross a block's end, each behind a
// header of kHeaderBytes:
//
//   type u8 (1 whole, 2 first, 3 middle, 4 last) | length: 2 digits |
//   check: 5 digits
//
// where a digit is a base-255 digit plus one, the length that of the
// fragment's stored bytes and the check the CRC-32C of the fragment's file
// offset (u64, little-endian), type, length digits and stored bytes. So no
// byte that a writer puts in a file is zero. A block's last bytes, when too
// few for a header and a byte, stay zero.
//
// Writers reserve their bytes at the end concurrently and write them after;
// the file is made ahead with zeros. So zeros stand where a writer died
// between its reservation and its write, and after where a write was cut
// (at a page) up to its reservation's end. A reservation that would end at
// a sector's end inside a block (a multiple of 512) takes one byte more,
// left zero (ReservationEnd): zeros that end there are then a lost sector
// only, after which the next byte may be inside a record.
//
// The reader reads headers only at a block's start, after a sound fragment,
// or after zeros, where the zeros end neither at the block's end nor at a
// multiple of 512; no written byte is zero, so such zeros end at another
// reservation's start. Zeros met where a header should be, or inside a
// fragment that is not sound (a write cut short), are passed that way; past
// other damage, and past zeros that end on a sector, the reader takes no
// header before the next such zeros or the next block. So it never takes
// bytes inside a record's stored bytes for a header unless zeros end
// exactly there, whatever a path holds; an unwritten or cut reservation
// costs itself alone, and other damage at most the records it touched or
// the rest of their block. A segment written before the byte was taken
// reads alike: there zeros that end on a sector cost the rest of their
// block, as they always did.
//
// A file in the first format (records framed as magic "EVJ1", length,
// CRC-32C, body, found again after damage by looking for the magic), which
// a journal left by an update holds, is read as it was written (v1). One
// whose head is damaged is read by neither reader (FormatOf).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/EventRecords.h"

namespace event_journal {

inline constexpr size_t kBlockBytes = 32 * 1024;
inline constexpr size_t kHeaderBytes = 8;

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

// Record bodies (unframed).
std::string EncodeSegment(uint64_t supersedesBelow);
std::string EncodeOperation(uint64_t seq, bool finished, const TmpEventNode& node);
std::string EncodeDropped(const SeqRuns& seqs);
std::string EncodeSpooling(uint64_t flushId, int64_t spoolSizeBefore, const SeqRuns& seqs);
std::string EncodeSpooled(uint64_t flushId, bool written);
std::string Encode(const Record& record);

// A body's stored form: its zero bytes encoded away.
std::string Stored(std::string_view body);
void Stored(std::string_view body, std::string& out);
// The bytes that stored bytes take when written at `offset` (the zeros
// left at a block's end before them included).
uint64_t FramedSize(uint64_t offset, size_t storedBytes);
// Where a reservation whose records end at `end` ends: one byte more when
// `end` is a multiple of 512 inside a block (the byte stays zero).
uint64_t ReservationEnd(uint64_t end);
// Appends to out the bytes to write at `offset`: FramedSize of them.
void Frame(uint64_t offset, std::string_view stored, std::string& out);
// A body framed at the end of a file's bytes.
void AppendFramed(std::string& file, std::string_view body);

struct Scan {
  // The offset of each record found (that of its first fragment).
  std::vector<std::pair<size_t, Record>> records;
  // Written bytes (not zero) that are in no record found: damage.
  size_t skippedBytes = 0;
};
// What a segment file is. The first format starts with its magic, the
// block format with the header of a whole or first fragment (no zero byte
// in it; the first format's length field after its magic holds zeros). A
// file whose head is neither (damaged) is the block format's unless the
// magic stands anywhere in it: then it may be a first-format file, whose
// records neither reader may take (the block reader would take a path's
// bytes after the zeros of a length for records, the first format's search
// for the magic a path's copy of a record), so it tells no format.
enum class Format { kBlocks, kV1, kUnknown };
Format FormatOf(std::string_view file);

// A segment file's bytes, in its format; no record when it is kUnknown.
Scan ScanRecords(std::string_view file);

uint32_t Crc32c(std::string_view bytes);
uint32_t Crc32cExtend(uint32_t crc, std::string_view bytes);

// The first format, for a journal an update left behind.
namespace v1 {
inline constexpr uint32_t kMagic = 0x314A5645;  // "EVJ1"
inline constexpr size_t kFrameBytes = 12;
bool IsV1(std::string_view file);
std::string Frame(std::string_view body);
// skippedBytes: every byte in no record, zeros too.
Scan ScanRecords(std::string_view bytes);
}  // namespace v1

}  // namespace event_journal
