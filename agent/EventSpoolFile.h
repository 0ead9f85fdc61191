#pragma once
// AgentEventSpoolFile: "EventInfo.ini" in the agent folder, where kept events
// wait for the upload. No header; records of an int32 LE count n and n UTF-16
// LE units (the codec both ends share: common/UploadRecord.h):
//
//   time|user|code|path|new path|process|rule|client|security##
//
// The same bytes are the payload of an event batch. Nothing kept is lost:
//  - a record is appended whole and synced; a torn last record (a crash in
//    the middle of an append) is cut off, with a log line, at start and
//    before each append;
//  - a damaged record inside the file (a flipped byte, a bad sector) costs
//    only itself: the repair goes on at the next sound record, rewrites the
//    file without the damaged bytes and logs how many were skipped;
//  - texts are kept whole; the central server reads every record up to the
//    codec's cap (upload_record::kMaxUnits), which fields 1 to 8 of one filer
//    request cannot reach, so only a security text that would pass it is
//    shortened, at an entry boundary, with a log line;
//  - fields 1 to 8 are escaped by the codec ("|" as U+FF5C, a genuine U+FF5C
//    marked), so the server's split at "|" stays right and loses nothing;
//  - the upload moves the spool aside to a side file under the spool lock and
//    sends it outside the lock in exchanges of at most 4 MiB of whole records,
//    removing each part only after the server's final "ACKNOW".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/EventRecords.h"
#include "agent/PackedEvents.h"
#include "agent/SpoolScan.h"
#include "agent/TovikSocketComm.h"
#include "common/UploadRecord.h"
#include "platform/base/Result.h"

inline constexpr const char* kAgentEventSpoolFileName = "EventInfo.ini";
// The spool moved aside for an upload; a crash leaves it for the next run.
inline constexpr const char* kAgentEventSideFileName = "EventInfo.ini.upload";
inline constexpr size_t kSpoolRecordMaxUnits = upload_record::kMaxUnits;  // what the server reads
inline constexpr size_t kUploadPartMaxBytes = 4u * 1024u * 1024u;
inline constexpr size_t kSpoolWriteChunkBytes = 16u * 1024u * 1024u;
inline constexpr char16_t kEscapedBar = upload_record::kEscapedSeparator;

// Field 1: "'YYYY-MM-DDTHH:MM:SS'" (quotes included: the server passes it on
// as a date-time literal), or "Invalid DateTime".
std::string FormatSpoolTime(const EventDateTime& eventTime);

// The record text of a queued event (see above); logs a shortened security
// text.
std::u16string BuildSpoolRecordText(const ST_EVENT_NODE& node);
// Count and units, as stored and sent.
std::string EncodeSpoolRecord(const ST_EVENT_NODE& node);
// The same bytes appended to `out`, without building the text first.
void AppendSpoolRecord(std::string& out, const EventNodeView& node);

// The byte ranges [begin, end) of the exchanges for scanned bytes without
// damage (agent/SpoolScan.h): whole records, at most 4 MiB each; a record
// the server cannot read (over the codec's cap) or one over 4 MiB travels
// alone, so that it never costs its neighbours.
std::vector<std::pair<size_t, size_t>> SplitUploadParts(const SpoolScan& scan);

// The agent's local time as an OLE date.
double CurrentLocalOleDate();

// Whether a queued event goes to the spool now: its age (rounded to the
// second) has reached the hold time, or it is dated in the future, or its
// date is invalid (it can never age).
bool IsDueForSpool(const EventDateTime& eventTime, double nowOle, int32_t holdSeconds);

// How many events from the head of `queue` the spool writer takes now: up to
// the first that is not due.
template <class Queue>
size_t CountDueForSpool(const Queue& queue, int32_t holdSeconds, double nowOle) {
  size_t count = 0;
  for (const auto& node : queue) {
    if (!IsDueForSpool(node.eventTime, nowOle, holdSeconds)) break;
    ++count;
  }
  return count;
}

struct SpoolUploadResult {
  size_t partsSent = 0;  // exchanges the server acknowledged
  bool complete = false;  // nothing was left to send at the end
  std::string error;      // why the run stopped early
};

class AgentEventSpoolFile {
 public:
  // One part's exchange: true only when the server acknowledged it; on
  // failure `error` may say why.
  using SendBatch = std::function<bool(std::string_view payload, std::string& error)>;

  explicit AgentEventSpoolFile(std::string agentFolder);
  AgentEventSpoolFile(const AgentEventSpoolFile&) = delete;
  AgentEventSpoolFile& operator=(const AgentEventSpoolFile&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& SidePath() const { return sidePath_; }

  // At start, caller holding the spool lock: cuts a torn last record off the
  // spool and the side file, and damaged records out of them.
  platform::Result RepairOnStart();

  // Caller holds the spool lock. Cuts a torn last record, then appends the
  // encoded records in one synced write; on failure the file is as before.
  platform::Result AppendRecords(std::string_view encodedRecords);

  // Caller holds the spool lock. Appends the nodes' records in order,
  // written in parts of about 16 MiB and synced once at the end; on failure
  // the file is as before. `written` tells how many nodes are in the file
  // when it returns (all or none).
  // `beforeWrite` is told the size of the repaired spool just before the
  // first byte goes out; false from it: nothing is written (a failure).
  platform::Result AppendNodes(const CPackedEvents& nodes, size_t& written,
                               const std::function<bool(long long sizeBefore)>& beforeWrite = {});

  // The spool writer, caller holding the spool lock: writes the queue's due
  // events from its head (all of them with ignoreHold, at stop) and removes
  // them from the queue; the first event not yet due stops it. On failure
  // the queue keeps every event. `Queue` holds ST_EVENT_NODE or pointers to
  // it and has front()/pop_front().
  template <class Queue>
  platform::Result WriteDueNodes(Queue& queue, int32_t holdSeconds, double nowOle, bool ignoreHold);

  // One upload run: a side file left over goes first, then the spool (moved
  // aside under `spoolLock`, the only time the lock is taken). Stops at the
  // first part that is not acknowledged; what was not acknowledged stays.
  // A failure is logged when it differs from the previous run's, so that an
  // outage leaves one line rather than one per run.
  SpoolUploadResult Upload(std::mutex& spoolLock, const SendBatch& send);

 private:
  platform::Result RepairFile(const std::string& path, std::optional<long long>* verifiedSize);
  platform::Result SendSideFile(const SendBatch& send, SpoolUploadResult& result);
  SpoolUploadResult UploadLocked(std::mutex& spoolLock, const SendBatch& send);

  std::string folder_;
  std::string path_;
  std::string sidePath_;
  // Size of the spool when it was last known to end on a whole record, so
  // that an append does not rescan an intact file. Guarded by the spool lock.
  std::optional<long long> verifiedSize_;
  std::mutex uploadMutex_;  // one upload run at a time
  std::string lastUploadError_;  // guarded by uploadMutex_
};

// One upload run to the servers of "CommSett.txt" (second address, then the
// first, per part).
SpoolUploadResult UploadEventSpool(AgentEventSpoolFile& spool, std::mutex& spoolLock,
                                   const AgentExchangeContext& context);

namespace spool_detail {
inline const ST_EVENT_NODE& Node(const ST_EVENT_NODE& node) { return node; }
template <class P>
const ST_EVENT_NODE& Node(const P& pointer) {
  return *pointer;
}
}  // namespace spool_detail

template <class Queue>
platform::Result AgentEventSpoolFile::WriteDueNodes(Queue& queue, int32_t holdSeconds, double nowOle,
                                                    bool ignoreHold) {
  std::string bytes;
  size_t count = 0;
  for (const auto& entry : queue) {
    const ST_EVENT_NODE& node = spool_detail::Node(entry);
    if (!ignoreHold && !IsDueForSpool(node.eventTime, nowOle, holdSeconds)) break;
    AppendSpoolRecord(bytes, node);
    ++count;
  }
  if (count == 0) return platform::Result::Ok();
  platform::Result r = AppendRecords(bytes);
  if (!r) return r;
  for (; count > 0; --count) queue.pop_front();
  return r;
}
