#include "agent/EventJournal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <unordered_set>

#include "agent/AgentLog.h"
#include "agent/EventSpoolFile.h"
#include "agent/JournalFiles.h"
#include "agent/SpoolScan.h"
#include "platform/paths/Paths.h"
#include "platform/text/FileReplace.h"

namespace ej = event_journal;

namespace {

// The zeros a segment is made with: twice the previous segment's records,
// at least kMinAheadBytes and at most kMaxAheadBytes, written in chunks.
constexpr uint64_t kMinAheadBytes = 64u * 1024u;
constexpr uint64_t kMaxAheadBytes = 64u * 1024u * 1024u;
constexpr uint64_t kAheadChunkBytes = 1024u * 1024u;

// Zeros over [from, to), which the reader skips as bytes that are no record.
bool WriteZeros(CJournalFiles& files, int fd, uint64_t from, uint64_t to) {
  static const std::string zeros(kAheadChunkBytes, '\0');
  for (uint64_t at = from; at < to; at += kAheadChunkBytes) {
    if (!files.WriteAt(fd, std::string_view(zeros).substr(0, std::min<uint64_t>(kAheadChunkBytes, to - at)), at))
      return false;
  }
  return true;
}

// The segment number of a journal file name; false for any other name.
bool SegmentIndexOf(std::string_view name, uint64_t& index) {
  const std::string_view prefix(kEventJournalPrefix);
  if (name.substr(0, prefix.size()) != prefix) return false;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.empty() || digits.size() > 18) return false;
  index = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// How many whole spool records follow `offset` before any damage.
size_t WholeRecordsAfter(const std::string& spoolPath, int64_t offset) {
  const auto bytes = CJournalFiles::ReadWhole(spoolPath);
  if (!bytes || static_cast<uint64_t>(offset) >= bytes->size()) return 0;
  const SpoolScan scan = ScanSpoolRecords(std::string_view(*bytes).substr(static_cast<size_t>(offset)));
  const size_t damageAt = scan.skipped.empty() ? SIZE_MAX : scan.skipped.front().first;
  size_t whole = 0;
  for (const size_t end : scan.recordEnds) {
    if (end > damageAt) break;
    ++whole;
  }
  return whole;
}

template <class F>
void ForEachSeq(const ej::SeqRuns& runs, F&& f) {
  for (const ej::SeqRun& r : runs)
    for (uint32_t i = 0; i < r.count; ++i) f(r.first == 0 ? 0 : r.first + i);
}

}  // namespace

CEventJournal::CEventJournal(std::string agentFolder, std::chrono::milliseconds syncPeriod, CJournalFiles* files,
                             uint64_t spareBytes)
    : folder_(std::move(agentFolder)),
      files_(files ? *files : CJournalFiles::Real()),
      syncPeriod_(syncPeriod),
      spareBytes_(spareBytes),
      aheadBytes_(kMinAheadBytes) {
  if (syncPeriod_.count() > 0) syncThread_ = std::thread([this] { SyncLoop(); });
}

CEventJournal::~CEventJournal() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (syncThread_.joinable()) syncThread_.join();
}

CEventJournal::SegmentFile::~SegmentFile() { files.Close(fd); }

bool CEventJournal::SegmentFile::Append(std::initializer_list<std::string_view> bodies) {
  // Buffers of the thread's own: the screen path allocates nothing here.
  thread_local std::array<std::string, 2> stored;
  thread_local std::string bytes;
  size_t count = 0;
  for (const std::string_view body : bodies) ej::Stored(body, stored.at(count++));
  // The bytes a record takes depend on where it starts (a fragment never
  // crosses a block's end): reserved at the end as it stands, with the zero
  // byte that keeps a reservation from ending on a sector.
  uint64_t at = end.load();
  uint64_t length = 0;
  do {
    length = 0;
    for (size_t i = 0; i < count; ++i) length += ej::FramedSize(at + length, stored[i].size());
    length = ej::ReservationEnd(at + length) - at;
  } while (!end.compare_exchange_weak(at, at + length));
  bytes.clear();
  for (size_t i = 0; i < count; ++i) ej::Frame(at + bytes.size(), stored[i], bytes);
  if (at + bytes.size() <= size.load(std::memory_order_acquire)) return files.WriteAt(fd, bytes, at);
  std::lock_guard<std::mutex> lock(growing);
  return files.WriteAt(fd, bytes, at);
}

bool CEventJournal::SegmentFile::Grow(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(growing);
  // A record reserved from here on reaches past `size` and waits for the lock.
  const uint64_t from = std::max(size.load(), end.load());
  if (!WriteZeros(files, fd, from, from + bytes)) return false;
  size.store(from + bytes, std::memory_order_release);
  return true;
}

std::string CEventJournal::SegmentPath(uint64_t index) const {
  char name[48];
  std::snprintf(name, sizeof name, "%s%010llu", kEventJournalPrefix, static_cast<unsigned long long>(index));
  return platform::paths::Join(folder_, name);
}

CEventJournal::Recovery CEventJournal::Recover(const std::string& spoolPath) {
  Recovery out;
  std::vector<uint64_t> indices;
  for (const std::string& name : CJournalFiles::List(folder_, kEventJournalPrefix)) {
    uint64_t index = 0;
    if (SegmentIndexOf(name, index)) {
      indices.push_back(index);
    } else {
      files_.Remove(platform::paths::Join(folder_, name));  // a start's copy that never took over
    }
  }
  std::sort(indices.begin(), indices.end());
  out.found = !indices.empty();

  std::vector<std::pair<uint64_t, ej::Scan>> scans;
  std::vector<uint64_t> unread;
  uint64_t supersedesBelow = 0;
  for (const uint64_t index : indices) {
    const std::string path = SegmentPath(index);
    const auto bytes = CJournalFiles::ReadWhole(path);
    if (!bytes) continue;
    if (ej::FormatOf(*bytes) == ej::Format::kUnknown) {
      KeepUnread(index, bytes->size());
      unread.push_back(index);
      continue;
    }
    ej::Scan scan = ej::ScanRecords(*bytes);
    if (scan.skippedBytes != 0) {
      WriteAgentLog("Event journal: " + std::to_string(scan.skippedBytes) + " damaged bytes skipped in " + path);
    }
    for (const auto& [offset, r] : scan.records)
      if (r.kind == ej::Kind::kSegment) supersedesBelow = std::max(supersedesBelow, r.supersedesBelow);
    scans.emplace_back(index, std::move(scan));
  }

  std::map<uint64_t, ej::Record*> ops;
  std::unordered_set<uint64_t> settled;
  std::map<uint64_t, const ej::Record*> openFlushes;
  uint64_t lastFlush = 0;
  const auto settle = [&](const ej::SeqRuns& runs, size_t limit) {
    size_t n = 0;
    ForEachSeq(runs, [&](uint64_t seq) {
      if (n++ < limit && seq != 0) settled.insert(seq);
    });
  };
  for (auto& [index, scan] : scans) {
    if (index < supersedesBelow) continue;
    for (auto& [offset, r] : scan.records) {
      switch (r.kind) {
        case ej::Kind::kOperation: {
          ej::Record*& kept = ops[r.seq];
          if (kept == nullptr || (r.finished && !kept->finished)) kept = &r;
          break;
        }
        case ej::Kind::kDropped:
          settle(r.seqs, SIZE_MAX);
          break;
        case ej::Kind::kSpooling:
          openFlushes[r.flushId] = &r;
          lastFlush = r.flushId;
          break;
        case ej::Kind::kSpooled:
          if (auto it = openFlushes.find(r.flushId); it != openFlushes.end()) {
            if (r.written) settle(it->second->seqs, SIZE_MAX);
            openFlushes.erase(it);
          }
          break;
        case ej::Kind::kSegment:
          break;
      }
    }
  }
  // A flush the end cut short: what of it is in the spool is settled.
  if (auto it = openFlushes.find(lastFlush); it != openFlushes.end()) {
    settle(it->second->seqs, WholeRecordsAfter(spoolPath, it->second->spoolSizeBefore));
  }

  std::string content;
  const uint64_t index = indices.empty() ? 1 : indices.back() + 1;
  std::erase_if(indices, [&](uint64_t i) { return std::find(unread.begin(), unread.end(), i) != unread.end(); });
  ej::AppendFramed(content, ej::EncodeSegment(index));
  uint64_t seq = 0;
  for (const auto& [oldSeq, r] : ops) {
    if (settled.count(oldSeq) != 0) continue;
    TmpEventNode node = r->node;
    node.journalSeq = ++seq;
    ej::AppendFramed(content, ej::EncodeOperation(seq, r->finished, node));
    out.events.push_back(std::move(node));
  }
  // Said again after the operations: should a crash keep the older
  // segments, damage to the first block does not bring them back.
  if (seq != 0) ej::AppendFramed(content, ej::EncodeSegment(index));

  std::lock_guard<std::mutex> starting(starting_);
  std::unique_lock<std::mutex> lock(mutex_);
  opened_ = true;
  next_ = seq + 1;
  base_ = 1;
  settled_.clear();
  runBase_ = index;
  lastIndex_ = index - 1;
  if (!StartSegment(lock, index, index, content)) {
    // The previous run's files stay in force, untouched, until the rewrite
    // can be written (Restart); the operations keep their new numbers,
    // which no note uses before then.
    const int code = errno;
    startPending_ = true;
    pendingContent_ = std::move(content);
    pendingIndex_ = index;
    pendingOld_ = indices;
    oldFlushOpen_ = openFlushes.count(lastFlush) != 0;
    FailLocked(platform::text::FormatErrno(code) + ": " + SegmentPath(index) +
               " (the previous run's journal stays until what it holds is in the spool)");
  } else {
    bool removed = true;
    for (const uint64_t old : indices) removed = files_.Remove(SegmentPath(old)) && removed;
    // What is left is superseded by the new segment.
    if (!removed || !files_.SyncFolder(folder_)) {
      WriteAgentLog("Event journal: older segments cannot be removed: " + platform::text::FormatErrno(errno));
    }
  }
  lock.unlock();
  KeepSpare();
  return out;
}

void CEventJournal::KeepUnread(uint64_t index, size_t bytes) {
  // Either reader could take a path's bytes for records, and a rewrite would
  // make them the journal: kept for a person to look at, never read.
  const std::string path = SegmentPath(index);
  char name[48];
  std::snprintf(name, sizeof name, "%s%010llu", kUnreadEventJournalPrefix, static_cast<unsigned long long>(index));
  const std::optional<std::string> kept = files_.MoveAside(path, platform::paths::Join(folder_, name));
  if (!kept) {
    // Where it is, this start neither reads nor removes it.
    const int code = errno;
    WriteAgentLog("Event journal: " + path + " (" + std::to_string(bytes) +
                  " bytes) has a head of neither format and was not read; it cannot be kept aside: " +
                  platform::text::FormatErrno(code));
    return;
  }
  WriteAgentLog("Event journal: " + path + " has a head of neither format and was not read; kept as " + *kept + " (" +
                std::to_string(bytes) + " bytes)");
}

bool CEventJournal::StartSegment(std::unique_lock<std::mutex>& lock, uint64_t index, uint64_t supersedesBelow,
                                 const std::string& content) {
  // Written whole under a name of its own, synced, then put in place: a
  // start's copy either takes over entirely or not at all. The writers go on
  // into the old segment meanwhile.
  const std::string path = SegmentPath(index);
  const std::string temporary = path + ".new";
  // Twice what the segment before took (the flush period's records), within bounds.
  if (file_) aheadBytes_ = std::clamp<uint64_t>(2 * file_->end.load(), kMinAheadBytes, kMaxAheadBytes);
  std::string head = content;
  if (head.empty()) ej::AppendFramed(head, ej::EncodeSegment(supersedesBelow));
  uint64_t size = std::max<uint64_t>(head.size(), aheadBytes_);
  lock.unlock();
  int fd = files_.Open(temporary);
  if (fd >= 0 && (!files_.WriteAt(fd, head, 0) || !WriteZeros(files_, fd, head.size(), size) || !files_.Sync(fd) ||
                  !files_.Rename(temporary, path) || !files_.SyncFolder(folder_))) {
    files_.Close(fd);
    fd = -1;
  }
  if (fd < 0) {
    // No room for one of its own (a full disk): the spare's blocks.
    const int code = errno;
    files_.Remove(temporary);
    files_.Remove(path);
    fd = TakeSpare(path, head, size);
    if (fd < 0) errno = code;
  }
  const int code = errno;
  lock.lock();
  if (fd < 0) {
    errno = code;
    return false;
  }
  std::shared_ptr<SegmentFile> old = std::move(file_);
  file_ = std::make_shared<SegmentFile>(files_, fd, head.size(), size);
  if (!segments_.empty()) segments_.back().lastSeq = next_ - 1;
  segments_.push_back(Segment{index, UINT64_MAX});
  lastIndex_ = index;
  segmentHasRecords_ = false;
  dirty_ = false;
  on_ = true;
  if (old) {
    // What the old segment holds goes to disk too, once the writes under
    // way have ended (without the lock).
    lock.unlock();
    while (old.use_count() > 1) std::this_thread::yield();
    files_.Sync(old->fd);
    old.reset();
    lock.lock();
  }
  return true;
}

int CEventJournal::TakeSpare(const std::string& path, const std::string& head, uint64_t& size) {
  std::lock_guard<std::mutex> guard(spare_);
  const std::string spare = platform::paths::Join(folder_, kEventJournalSpareName);
  const std::optional<uint64_t> spareSize = CJournalFiles::Size(spare);
  if (!spareSize || *spareSize < head.size()) {
    errno = ENOSPC;
    return -1;
  }
  const int fd = files_.Open(spare);
  if (fd < 0) return -1;
  // Its head written over the zeros within its own blocks, synced, then
  // named: a segment whole or no segment.
  if (!files_.WriteAt(fd, head, 0) || !files_.Sync(fd) || !files_.Rename(spare, path) ||
      !files_.SyncFolder(folder_)) {
    const int code = errno;
    files_.Close(fd);
    // Zeros no more: it is no spare.
    files_.Remove(spare);
    files_.Remove(path);
    errno = code;
    return -1;
  }
  size = *spareSize;
  return fd;
}

void CEventJournal::KeepSpare() {
  if (spareBytes_ == 0) return;
  std::lock_guard<std::mutex> guard(spare_);
  const std::string spare = platform::paths::Join(folder_, kEventJournalSpareName);
  if (CJournalFiles::Size(spare)) return;
  const std::string temporary = spare + ".new";
  files_.Remove(temporary);
  const int fd = files_.Open(temporary);
  bool made = fd >= 0;
  if (made && (!files_.Preallocate(fd, spareBytes_) || !files_.Sync(fd) || !files_.Rename(temporary, spare) ||
               !files_.SyncFolder(folder_))) {
    made = false;
  }
  const int code = errno;
  files_.Close(fd);
  if (!made) {
    files_.Remove(temporary);
    if (!spareLogged_) {
      WriteAgentLog("Event journal: no spare segment can be kept ahead: " + platform::text::FormatErrno(code));
      spareLogged_ = true;
    }
    return;
  }
  if (spareLogged_) WriteAgentLog("Event journal keeps a spare segment again");
  spareLogged_ = false;
}

bool CEventJournal::WriteLocked(std::initializer_list<std::string_view> bodies) {
  if (!file_ || !file_->Append(bodies)) return false;
  dirty_ = true;
  segmentHasRecords_ = true;
  return true;
}

bool CEventJournal::SyncUnlocked(std::unique_lock<std::mutex>& lock) {
  if (!file_) return false;
  // The writers go on while the disk syncs.
  const std::shared_ptr<SegmentFile> file = file_;
  dirty_ = false;
  struct Relock {
    std::unique_lock<std::mutex>& lock;
    ~Relock() { lock.lock(); }
  };
  lock.unlock();
  Relock relock{lock};
  return files_.Sync(file->fd);
}

void CEventJournal::FailLocked(const std::string& what) {
  if (!failureLogged_) {
    WriteAgentLog("Event journal cannot be written, screening goes on without it: " + what);
    failureLogged_ = true;
  }
  // The files stay: they hold operations that are not in the spool yet.
  file_.reset();
  on_ = false;
  ++failures_;
}

bool CEventJournal::Restart(std::unique_lock<std::mutex>& lock) {
  if (on_) return true;
  if (!opened_) return false;  // the start has not read the journal yet
  if (startPending_) {
    // The start's rewrite, superseding the previous run's segments.
    if (!StartSegment(lock, pendingIndex_, pendingIndex_, pendingContent_)) return false;
    startPending_ = false;
    oldFlushOpen_ = false;
    pendingContent_.clear();
    size_t removed = 0;
    if (!RemoveSegments(pendingOld_, removed)) {
      WriteAgentLog("Event journal: older segments cannot be removed: " + platform::text::FormatErrno(errno));
    }
    pendingOld_.clear();
  } else if (!StartSegment(lock, lastIndex_ + 1, runBase_, std::string())) {
    return false;
  }
  if (unended_) {
    // The end the failure kept from its flush, on disk before the spool may
    // change.
    if (!WriteLocked({ej::EncodeSpooled(unended_->id, unended_->written)}) || !SyncUnlocked(lock)) {
      FailLocked(platform::text::FormatErrno(errno));
      return false;
    }
    unended_.reset();
  }
  WriteAgentLog("Event journal works again");
  failureLogged_ = false;
  return true;
}

uint64_t CEventJournal::Record(const TmpEventNode& node) {
  uint64_t seq = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_) return 0;
    if (on_) seq = next_++;
  }
  if (seq != 0 && WriteOperation(seq, false, node)) return seq;
  std::lock_guard<std::mutex> lock(mutex_);
  // No record of it stands (a failed write is torn at most): in memory alone.
  if (seq != 0) SettleLocked(seq);
  ++memoryOnly_;
  return kMemoryOnlySeq | memoryOnlyNext_++;
}

void CEventJournal::Finish(uint64_t seq, const TmpEventNode& node) {
  if (IsJournaled(seq)) WriteOperation(seq, true, node);
}

bool CEventJournal::WriteOperation(uint64_t seq, bool finished, const TmpEventNode& node) {
  std::shared_ptr<SegmentFile> file;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!on_ || seq < base_) return false;
    file = file_;
    dirty_ = true;
    segmentHasRecords_ = true;
  }
  // A thread stopped inside the write holds up no one.
  if (file->Append({ej::EncodeOperation(seq, finished, node)})) return true;
  const int code = errno;
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == file) FailLocked(platform::text::FormatErrno(code));
  return false;
}

void CEventJournal::SettleLocked(uint64_t seq) {
  if (seq < base_ || seq >= next_) return;
  const uint64_t at = seq - base_;
  const size_t word = static_cast<size_t>(at / 64);
  if (settled_.size() <= word) settled_.resize(word + 1, 0);
  settled_[word] |= uint64_t{1} << (at % 64);
  while (!settled_.empty() && settled_.front() == ~uint64_t{0}) {
    settled_.pop_front();
    base_ += 64;
  }
}

void CEventJournal::Settle(uint64_t seq) {
  if (seq == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!IsJournaled(seq)) {
    SettleMemoryOnlyLocked(1);
    return;
  }
  if (!opened_ || seq < base_) return;
  // Written with the next note, also when that waits for the journal to work again.
  SettleLocked(seq);
  ej::AddSeq(drops_, seq);
}

void CEventJournal::SettleMemoryOnlyLocked(uint64_t count) { memoryOnly_ -= std::min(memoryOnly_, count); }

void CEventJournal::SettleNow(uint64_t seq) {
  if (seq == 0) return;
  std::shared_ptr<SegmentFile> file;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!IsJournaled(seq)) {
      SettleMemoryOnlyLocked(1);
      return;
    }
    if (!opened_ || seq < base_) return;
    if (!on_) {
      // Written with the next note.
      SettleLocked(seq);
      ej::AddSeq(drops_, seq);
      return;
    }
    file = file_;
    dirty_ = true;
    segmentHasRecords_ = true;
  }
  ej::SeqRuns seqs;
  ej::AddSeq(seqs, seq);
  // On disk before it counts as settled here.
  const bool written = file->Append({ej::EncodeDropped(seqs)});
  const int code = errno;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!written) {
    if (file_ == file) FailLocked(platform::text::FormatErrno(code));
    if (seq >= base_) {
      SettleLocked(seq);
      ej::AddSeq(drops_, seq);
    }
    return;
  }
  if (seq >= base_) SettleLocked(seq);
}

uint64_t CEventJournal::OldestUnsettled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return OldestUnsettledLocked();
}

uint64_t CEventJournal::OldestUnsettledLocked() const {
  const uint64_t front = settled_.empty() ? 0 : settled_.front();
  return std::min<uint64_t>(base_ + static_cast<uint64_t>(std::countr_one(front)), next_);
}

bool CEventJournal::IsOn() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return on_;
}

bool CEventJournal::BeginSpool(int64_t spoolSizeBefore, const ej::SeqRuns& seqs) {
  // The note names the journaled operations; those held in memory alone are
  // counted off once the append ends.
  ej::SeqRuns journaled;
  uint64_t memoryOnly = 0;
  ForEachSeq(seqs, [&](uint64_t seq) {
    if (IsJournaled(seq)) {
      ej::AddSeq(journaled, seq);
    } else {
      if (seq != 0) ++memoryOnly;
      ej::AddSeq(journaled, 0);  // keeps each node's place in spool order
    }
  });
  std::lock_guard<std::mutex> starting(starting_);
  std::unique_lock<std::mutex> lock(mutex_);
  spooling_.clear();
  spoolingMemoryOnly_ = memoryOnly;
  if (Restart(lock)) {
    const uint64_t id = ++flushId_;
    const std::string spooling = ej::EncodeSpooling(id, spoolSizeBefore, journaled);
    const bool written =
        drops_.empty() ? WriteLocked({spooling}) : WriteLocked({ej::EncodeDropped(drops_), spooling});
    // The note is on disk before the spool may hold any of it.
    if (written && SyncUnlocked(lock)) {
      drops_.clear();
      spooling_ = journaled;
      return true;
    }
    FailLocked(platform::text::FormatErrno(errno));
    // A note written and not synced stands without its end: that is
    // written once the journal works. One not written is torn at most.
    if (written) unended_ = UnendedFlush{id, false};
  }
  // Without a note the spool takes only what the journal holds nothing of,
  // and nothing while a note's end is missing.
  if (SpoolMustStayLocked()) return false;
  bool any = false;
  ForEachSeq(journaled, [&](uint64_t seq) { any = any || seq != 0; });
  return !any;
}

void CEventJournal::EndSpool(bool written) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (written) SettleMemoryOnlyLocked(spoolingMemoryOnly_);
  spoolingMemoryOnly_ = 0;
  if (spooling_.empty()) return;
  const ej::SeqRuns seqs = std::move(spooling_);
  spooling_.clear();
  if (written) ForEachSeq(seqs, [&](uint64_t seq) { SettleLocked(seq); });
  if (!on_ || !WriteLocked({ej::EncodeSpooled(flushId_, written)}) || !SyncUnlocked(lock)) {
    if (on_) FailLocked(platform::text::FormatErrno(errno));
    unended_ = UnendedFlush{flushId_, written};
  }
}

bool CEventJournal::SpoolMustStay() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return SpoolMustStayLocked();
}

bool CEventJournal::SpoolMustStayLocked() const { return unended_.has_value() || (startPending_ && oldFlushOpen_); }

uint64_t CEventJournal::MemoryOnly() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memoryOnly_;
}

void CEventJournal::Checkpoint() {
  {
    std::lock_guard<std::mutex> starting(starting_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (Restart(lock)) {
      if (!drops_.empty()) {
        if (!WriteLocked({ej::EncodeDropped(drops_)})) {
          FailLocked(platform::text::FormatErrno(errno));
        } else {
          drops_.clear();
        }
      }
      if (on_ && segmentHasRecords_) {
        if (StartSegment(lock, lastIndex_ + 1, runBase_, std::string())) {
          nextSegmentLogged_ = false;
        } else if (!std::exchange(nextSegmentLogged_, true)) {
          // The records go on into the current segment's zeros.
          WriteAgentLog("Event journal: no next segment can be made, the current one goes on: " +
                        platform::text::FormatErrno(errno));
        }
      }
      if (on_) Trim(lock);
    }
  }
  // A spare taken (or never made) is made again while there is room.
  KeepSpare();
}

void CEventJournal::Trim(std::unique_lock<std::mutex>& lock) {
  const uint64_t oldest = OldestUnsettledLocked();
  std::vector<Segment> taken;
  std::vector<uint64_t> settled;
  while (segments_.size() > 1 && segments_.front().lastSeq < oldest) {
    taken.push_back(segments_.front());
    settled.push_back(segments_.front().index);
    segments_.pop_front();
  }
  if (settled.empty()) return;
  // The screen threads go on while the files go.
  lock.unlock();
  bool removed = false;
  size_t count = 0;
  {
    std::lock_guard<std::mutex> removing(removing_);
    removed = RemoveSegments(settled, count);
  }
  const int code = errno;
  lock.lock();
  if (removed) return;
  // Those left go first at the next trim, before any later one: what is
  // left stays a newest part of the journal.
  for (size_t i = taken.size(); i > count; --i) segments_.push_front(taken[i - 1]);
  WriteAgentLog("Event journal: settled segments cannot be removed: " + platform::text::FormatErrno(code));
}

bool CEventJournal::RemoveSegments(const std::vector<uint64_t>& indices, size_t& removed) {
  // Oldest first: an operation's settling is in its own segment or a later one.
  removed = 0;
  for (const uint64_t index : indices) {
    if (!files_.Remove(SegmentPath(index))) return false;
    ++removed;
  }
  return indices.empty() || files_.SyncFolder(folder_);
}

bool CEventJournal::Close() {
  std::lock_guard<std::mutex> removing(removing_);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!on_) {
    // What is not settled comes back at the next start from the files kept;
    // once everything is, they go (the drops not written with them).
    if (!opened_ || OldestUnsettledLocked() < next_) return true;
    std::vector<uint64_t> indices = pendingOld_;
    for (const Segment& s : segments_) indices.push_back(s.index);
    pendingOld_.clear();
    startPending_ = false;
    segments_.clear();
    return RemoveAtStop(indices);
  }
  // The drops go to disk first: every operation left is then settled there.
  bool written = true;
  if (!drops_.empty()) {
    written = WriteLocked({ej::EncodeDropped(drops_)});
    if (written) drops_.clear();
  }
  written = SyncUnlocked(lock) && written;
  if (OldestUnsettledLocked() < next_) {
    // A worker given up: what it had not taken comes back at the next start.
    if (!written) WriteAgentLog("Event journal cannot be written at the stop: " + platform::text::FormatErrno(errno));
    return written;
  }
  std::vector<uint64_t> indices;
  for (const Segment& s : segments_) indices.push_back(s.index);
  file_.reset();
  on_ = false;
  segments_.clear();
  return RemoveAtStop(indices);
}

bool CEventJournal::RemoveAtStop(const std::vector<uint64_t>& indices) {
  size_t removed = 0;
  if (RemoveSegments(indices, removed)) return true;
  WriteAgentLog("Event journal cannot be removed at the stop: " + platform::text::FormatErrno(errno));
  return false;
}

void CEventJournal::SyncNow() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!on_ || !dirty_) return;
  if (!SyncUnlocked(lock)) FailLocked(platform::text::FormatErrno(errno));
}

void CEventJournal::SyncLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    wake_.wait_for(lock, syncPeriod_, [&] { return ending_; });
    if (ending_) break;
    if (!on_ || !dirty_) continue;
    if (!GrowAhead(lock) && on_) {
      // No room for more zeros (a full disk): the next segment (the spare's
      // blocks) before the records run past them.
      const SegmentFile* full = file_.get();
      lock.unlock();
      {
        std::lock_guard<std::mutex> starting(starting_);
        lock.lock();
        if (on_ && file_.get() == full) StartSegment(lock, lastIndex_ + 1, runBase_, std::string());
        lock.unlock();
      }
      lock.lock();
      if (ending_) break;
    }
    if (on_ && dirty_ && !SyncUnlocked(lock)) FailLocked(platform::text::FormatErrno(errno));
  }
}

bool CEventJournal::GrowAhead(std::unique_lock<std::mutex>& lock) {
  const std::shared_ptr<SegmentFile> file = file_;
  if (!file) return true;
  const uint64_t end = file->end.load();
  const uint64_t rate = seenFile_ == file.get() && end > seenEnd_ ? end - seenEnd_ : 0;
  seenFile_ = file.get();
  seenEnd_ = end;
  // At least four periods' records ahead; a stretch lasts some sixteen, so
  // one periodic sync in that many commits an allocation.
  const uint64_t size = file->size.load();
  if (rate == 0 || (size > end && size - end >= 4 * rate)) return true;
  lock.unlock();
  // Should it fail, the records go on past `size` and the file grows under them.
  const bool grown = file->Grow(std::clamp<uint64_t>(16 * rate, kMinAheadBytes, kMaxAheadBytes));
  lock.lock();
  return grown;
}

platform::Result AppendJournaled(AgentEventSpoolFile& spool, CEventJournal& journal, const CPackedEvents& nodes,
                                 size_t& written) {
  bool noted = false;
  platform::Result result = spool.AppendNodes(nodes, written, [&](long long sizeBefore) {
    ej::SeqRuns seqs;
    for (const EventNodeView& node : nodes) ej::AddSeq(seqs, node.journalSeq);
    noted = journal.BeginSpool(sizeBefore, seqs);
    return noted;
  });
  if (noted) journal.EndSpool(static_cast<bool>(result));
  return result;
}
