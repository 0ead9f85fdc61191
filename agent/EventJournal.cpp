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

CEventJournal::CEventJournal(std::string agentFolder, std::chrono::milliseconds syncPeriod, CJournalFiles* files)
    : folder_(std::move(agentFolder)),
      files_(files ? *files : CJournalFiles::Real()),
      syncPeriod_(syncPeriod),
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

  std::unique_lock<std::mutex> lock(mutex_);
  opened_ = true;
  next_ = seq + 1;
  base_ = 1;
  settled_.clear();
  runBase_ = index;
  if (!StartSegment(lock, index, index, content)) {
    for (TmpEventNode& node : out.events) node.journalSeq = 0;
    return out;
  }
  bool removed = true;
  for (const uint64_t old : indices) removed = files_.Remove(SegmentPath(old)) && removed;
  if (!removed || !files_.SyncFolder(folder_)) {
    FailLocked("older segments cannot be removed");
    for (TmpEventNode& node : out.events) node.journalSeq = 0;
  }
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
  const uint64_t failures = failures_;
  const std::string path = SegmentPath(index);
  const std::string temporary = path + ".new";
  // Twice what the segment before took (the flush period's records), within bounds.
  if (file_) aheadBytes_ = std::clamp<uint64_t>(2 * file_->end.load(), kMinAheadBytes, kMaxAheadBytes);
  std::string head = content;
  if (head.empty()) ej::AppendFramed(head, ej::EncodeSegment(supersedesBelow));
  const uint64_t size = std::max<uint64_t>(head.size(), aheadBytes_);
  lock.unlock();
  int code = 0;
  const int fd = files_.Open(temporary);
  if (fd < 0) {
    code = errno;
  } else if (!files_.WriteAt(fd, head, 0) || !WriteZeros(files_, fd, head.size(), size) || !files_.Sync(fd) ||
             !files_.Rename(temporary, path) || !files_.SyncFolder(folder_)) {
    code = errno;
    files_.Close(fd);
    files_.Remove(temporary);
  }
  lock.lock();
  if (code != 0 || failures != failures_) {
    // A writer failed meanwhile: its removal may have taken this one too.
    if (code == 0) {
      files_.Close(fd);
      files_.Remove(path);
    }
    FailLocked(platform::text::FormatErrno(code != 0 ? code : EIO) + ": " + path);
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
  file_.reset();
  on_ = false;
  ++failures_;
  // What is left would bring back at the next start events this run spools
  // without a record of it.
  for (const std::string& name : CJournalFiles::List(folder_, kEventJournalPrefix))
    files_.Remove(platform::paths::Join(folder_, name));
  files_.SyncFolder(folder_);
  segments_.clear();
  drops_.clear();
  spooling_.clear();
}

bool CEventJournal::Restart(std::unique_lock<std::mutex>& lock) {
  if (on_) return true;
  if (!opened_) return false;  // the start has not read the journal yet
  base_ = next_;
  settled_.clear();
  const uint64_t index = lastIndex_ + 1;
  runBase_ = index;
  if (!StartSegment(lock, index, index, std::string())) return false;
  WriteAgentLog("Event journal works again");
  failureLogged_ = false;
  return true;
}

uint64_t CEventJournal::Record(const TmpEventNode& node) {
  uint64_t seq = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!on_) return 0;
    seq = next_++;
  }
  return WriteOperation(seq, false, node) ? seq : 0;
}

void CEventJournal::Finish(uint64_t seq, const TmpEventNode& node) {
  if (seq != 0) WriteOperation(seq, true, node);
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
  if (!on_ || seq < base_) return;
  SettleLocked(seq);
  ej::AddSeq(drops_, seq);
}

void CEventJournal::SettleNow(uint64_t seq) {
  if (seq == 0) return;
  std::shared_ptr<SegmentFile> file;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!on_ || seq < base_) return;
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
    return;
  }
  if (on_ && seq >= base_) SettleLocked(seq);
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

void CEventJournal::BeginSpool(int64_t spoolSizeBefore, const ej::SeqRuns& seqs) {
  std::unique_lock<std::mutex> lock(mutex_);
  spooling_.clear();
  if (!Restart(lock)) return;
  const std::string spooling = ej::EncodeSpooling(++flushId_, spoolSizeBefore, seqs);
  const bool written =
      drops_.empty() ? WriteLocked({spooling}) : WriteLocked({ej::EncodeDropped(drops_), spooling});
  if (!written) {
    FailLocked(platform::text::FormatErrno(errno));
    return;
  }
  drops_.clear();
  spooling_ = seqs;
  // The note is on disk before the spool may hold any of it.
  if (!SyncUnlocked(lock)) FailLocked(platform::text::FormatErrno(errno));
}

void CEventJournal::EndSpool(bool written) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!on_ || spooling_.empty()) return;
  const ej::SeqRuns seqs = std::move(spooling_);
  spooling_.clear();
  if (!WriteLocked({ej::EncodeSpooled(flushId_, written)}) || !SyncUnlocked(lock)) {
    FailLocked(platform::text::FormatErrno(errno));
    return;
  }
  if (written) ForEachSeq(seqs, [&](uint64_t seq) { SettleLocked(seq); });
}

void CEventJournal::Checkpoint() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!Restart(lock)) return;
  if (!drops_.empty()) {
    if (!WriteLocked({ej::EncodeDropped(drops_)})) {
      FailLocked(platform::text::FormatErrno(errno));
      return;
    }
    drops_.clear();
  }
  if (segmentHasRecords_ && !StartSegment(lock, lastIndex_ + 1, runBase_, std::string())) return;
  Trim(lock);
}

void CEventJournal::Trim(std::unique_lock<std::mutex>& lock) {
  const uint64_t oldest = OldestUnsettledLocked();
  std::vector<uint64_t> settled;
  while (segments_.size() > 1 && segments_.front().lastSeq < oldest) {
    settled.push_back(segments_.front().index);
    segments_.pop_front();
  }
  if (settled.empty()) return;
  // The screen threads go on while the files go.
  const uint64_t failures = failures_;
  lock.unlock();
  bool removed = false;
  {
    std::lock_guard<std::mutex> removing(removing_);
    removed = RemoveSegments(settled);
  }
  const int code = errno;
  lock.lock();
  if (!removed && failures == failures_) FailLocked(platform::text::FormatErrno(code));
}

bool CEventJournal::RemoveSegments(const std::vector<uint64_t>& indices) {
  // Oldest first: an operation's settling is in its own segment or a later one.
  for (const uint64_t index : indices)
    if (!files_.Remove(SegmentPath(index))) return false;
  return indices.empty() || files_.SyncFolder(folder_);
}

bool CEventJournal::Close() {
  std::lock_guard<std::mutex> removing(removing_);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!on_) return true;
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
  if (RemoveSegments(indices)) return true;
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
    GrowAhead(lock);
    if (on_ && !SyncUnlocked(lock)) FailLocked(platform::text::FormatErrno(errno));
  }
}

void CEventJournal::GrowAhead(std::unique_lock<std::mutex>& lock) {
  const std::shared_ptr<SegmentFile> file = file_;
  if (!file) return;
  const uint64_t end = file->end.load();
  const uint64_t rate = seenFile_ == file.get() && end > seenEnd_ ? end - seenEnd_ : 0;
  seenFile_ = file.get();
  seenEnd_ = end;
  // At least four periods' records ahead; a stretch lasts some sixteen, so
  // one periodic sync in that many commits an allocation.
  const uint64_t size = file->size.load();
  if (rate == 0 || (size > end && size - end >= 4 * rate)) return;
  lock.unlock();
  // Should it fail, the records go on past `size` and the file grows under them.
  file->Grow(std::clamp<uint64_t>(16 * rate, kMinAheadBytes, kMaxAheadBytes));
  lock.lock();
}

platform::Result AppendJournaled(AgentEventSpoolFile& spool, CEventJournal& journal, const CPackedEvents& nodes,
                                 size_t& written) {
  bool noted = false;
  platform::Result result = spool.AppendNodes(nodes, written, [&](long long sizeBefore) {
    ej::SeqRuns seqs;
    for (const EventNodeView& node : nodes) ej::AddSeq(seqs, node.journalSeq);
    journal.BeginSpool(sizeBefore, seqs);
    noted = true;
  });
  if (noted) journal.EndSpool(static_cast<bool>(result));
  return result;
}
