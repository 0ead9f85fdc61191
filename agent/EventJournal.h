#pragma once
// The crash journal: "EventJournal.<n>" segment files in the agent folder.
// Every screened operation is written to it (a plain write: it survives any
// end of the process) before its completion goes to the filer, and again,
// finished, once its look-ups are done. It is settled once its event is in
// the synced spool or was dropped. At start, before the agent registers
// with the filer, what is not settled goes back through the pipeline.
//
// Exactly once: a flush writes (and syncs) which operations it is about to
// append, with the spool's size before, then appends and syncs the spool,
// then writes (and syncs) that the append ended. A journal whose last flush
// did not end is settled from the spool itself: the whole records after the
// size noted are the first operations of that flush. Drops are written with
// the next flush's note, before the event that made a repeat a repeat can
// reach the spool; a drop a crash lost is dropped again when it comes back.
// A repeat's drop is written at once (SettleNow): its original may be in
// the spool already, and nothing at the next start would know it.
//
// Each flush ends a segment; segments whose operations are all settled go.
// The start writes what it takes back into a new segment that supersedes
// every older one, then removes them. The current segment is synced at
// least every syncPeriod: a power cut costs the operations of that period.
//
// A journal that cannot be written is logged once and screening goes on
// without it; each flush tries again. Its files stay until what they hold
// is in the spool: while the journal cannot note a flush, a flush holding
// any of its operations waits (and no upload moves the spool while a note's
// end is missing), so a kept journal never brings back what was spooled.
// The operations it could not take are numbered as held in memory only
// (kMemoryOnlySeq), so their count is known until they are spooled.
//
// Space kept ahead: a spare segment ("EventJournal-spare", blocks of its
// own, zeros) stays beside the journal, a clean stop included. A segment
// that cannot be made (a full disk) is made from it, so a disk that fills
// leaves the journal room for what the agent completes meanwhile; while no
// next segment can be made the current one goes on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/EventJournalFormat.h"
#include "agent/EventRecords.h"

class AgentEventSpoolFile;
class CJournalFiles;
class CPackedEvents;
namespace platform {
class Result;
}

inline constexpr const char* kEventJournalPrefix = "EventJournal.";
// A segment whose head tells neither format, kept as it was under this name
// and the segment's number (logged); nothing reads or removes it.
inline constexpr const char* kUnreadEventJournalPrefix = "UnreadEventJournal.";
// Not a segment: its name is outside the segments' prefix.
inline constexpr const char* kEventJournalSpareName = "EventJournal-spare";
inline constexpr uint64_t kDefaultJournalSpareBytes = 16u * 1024u * 1024u;
// An operation the journal could not take carries this bit in its number.
inline constexpr uint64_t kMemoryOnlySeq = uint64_t{1} << 63;
// Whether the operation numbered `seq` has a record in the journal.
inline bool IsJournaled(uint64_t seq) { return seq != 0 && (seq & kMemoryOnlySeq) == 0; }

class CEventJournal {
 public:
  // syncPeriod 0: no sync thread (the caller syncs with SyncNow).
  CEventJournal(std::string agentFolder, std::chrono::milliseconds syncPeriod, CJournalFiles* files = nullptr,
                uint64_t spareBytes = kDefaultJournalSpareBytes);
  ~CEventJournal();
  CEventJournal(const CEventJournal&) = delete;
  CEventJournal& operator=(const CEventJournal&) = delete;

  struct Recovery {
    std::vector<TmpEventNode> events;  // in the order of their operations, journalSeq set
    bool found = false;                // the previous run left a journal (it did not end cleanly)
  };
  // At start, before anything is recorded: reads the segments, settles them
  // against the spool (`spoolPath`, before its repair) and opens the new
  // segment with what comes back.
  Recovery Recover(const std::string& spoolPath);

  // Any thread. The operation before its completion; its journal number,
  // kMemoryOnlySeq with a number when the journal cannot take it, 0 before
  // Recover.
  uint64_t Record(const TmpEventNode& node);
  // The same operation finished by its look-ups.
  void Finish(uint64_t seq, const TmpEventNode& node);
  // Dropped (or never completed): settled.
  void Settle(uint64_t seq);
  // The same, its drop written at once (a plain write, as an operation's)
  // rather than with the next flush's note.
  void SettleNow(uint64_t seq);

  // The flush, under the spool lock: before the append, with the spool's
  // size and the numbers of the nodes in their order (0 for none). False:
  // the journal cannot note it and holds some of it, so the append must
  // not go ahead.
  bool BeginSpool(int64_t spoolSizeBefore, const event_journal::SeqRuns& seqs);
  // After the append: written or not (the nodes went back to the queue).
  void EndSpool(bool written);
  // True while the spool must stay where it is (no upload moves it): the
  // journal has a flush's note on disk without its end, which the next
  // start would settle from the spool's bytes.
  bool SpoolMustStay() const;
  // Completed operations the journal could not take and that are neither
  // spooled nor dropped yet: held in memory alone.
  uint64_t MemoryOnly() const;
  // After each flush: writes the drops, ends the segment, removes settled
  // segments.
  void Checkpoint();
  // At a clean stop, after the last flush: when nothing is left unsettled
  // the journal goes, so that the next start has nothing to say. False (and
  // logged) when its drops cannot be written or a file cannot go: what is
  // left then settles everything it holds, so nothing comes back twice.
  bool Close();

  void SyncNow();
  bool IsOn() const;
  // The oldest unsettled number (next number when none).
  uint64_t OldestUnsettled() const;

 private:
  struct Segment {
    uint64_t index;
    uint64_t lastSeq;  // numbers given out when it ended
  };
  std::string SegmentPath(uint64_t index) const;
  // A segment whose head tells neither format: moved aside unread, logged.
  void KeepUnread(uint64_t index, size_t bytes);
  bool WriteLocked(std::initializer_list<std::string_view> bodies);
  // The hot path: the record written outside the lock.
  bool WriteOperation(uint64_t seq, bool finished, const TmpEventNode& node);
  // Syncs the current segment without holding the lock through the sync.
  bool SyncUnlocked(std::unique_lock<std::mutex>& lock);
  // The journal is off; its files stay.
  void FailLocked(const std::string& what);
  // Opens segment `index` (from the spare when a file of its own cannot be
  // made) and makes it the one written; the lock is let go while the disk
  // works. False (errno) when neither works; nothing changes then. Caller
  // holds starting_.
  bool StartSegment(std::unique_lock<std::mutex>& lock, uint64_t index, uint64_t supersedesBelow,
                    const std::string& content);
  // The spare put in place as segment `path` with `head` written; its
  // descriptor and size, or -1 (errno).
  int TakeSpare(const std::string& path, const std::string& head, uint64_t& size);
  // Makes the spare when it is missing; no lock held.
  void KeepSpare();
  // Opens the next segment after a failure, with what the failure left
  // unwritten first; false while it still fails. Caller holds starting_.
  bool Restart(std::unique_lock<std::mutex>& lock);
  // Removes the settled segments; the lock is let go while the disk works.
  void Trim(std::unique_lock<std::mutex>& lock);
  // Removes the files of `indices` oldest first and syncs the folder; stops
  // at the first that cannot go (what is left is a newest part of the
  // journal, which holds the settling of each operation in it). `removed`:
  // how many went.
  bool RemoveSegments(const std::vector<uint64_t>& indices, size_t& removed);
  // The clean stop's removal of every segment; a failure is logged.
  bool RemoveAtStop(const std::vector<uint64_t>& indices);
  void SettleMemoryOnlyLocked(uint64_t count);
  bool SpoolMustStayLocked() const;
  void SettleLocked(uint64_t seq);
  uint64_t OldestUnsettledLocked() const;
  void SyncLoop();
  // Before a periodic sync: more zeros when the records come near them.
  // False when they are near and no more can be written.
  bool GrowAhead(std::unique_lock<std::mutex>& lock);

  std::string folder_;
  CJournalFiles& files_;
  const std::chrono::milliseconds syncPeriod_;

  const uint64_t spareBytes_;
  // Held through a segment's start, taken before mutex_ (and removing_).
  std::mutex starting_;
  // Held while the spare is made or taken; no other lock is taken under it.
  std::mutex spare_;
  bool spareLogged_ = false;  // guarded by spare_
  // Held through a removal of segment files, taken before mutex_.
  std::mutex removing_;
  mutable std::mutex mutex_;
  // The segment being written. Writers take it under the lock, reserve
  // their bytes at its end and write them outside the lock; the file closes
  // with its last holder. A segment is made with zeros written ahead
  // (`size`, synced before it is used) and the sync thread writes more
  // before the records reach them, so that the appends overwrite blocks the
  // file already owns and a periodic sync commits no allocation or size
  // change. Past `size` the file grows as an append would.
  struct SegmentFile {
    SegmentFile(CJournalFiles& f, int d, uint64_t e, uint64_t s) : files(f), fd(d), end(e), size(s) {}
    SegmentFile(const SegmentFile&) = delete;
    SegmentFile& operator=(const SegmentFile&) = delete;
    ~SegmentFile();
    // Writes record bodies at the end, framed; false with errno.
    bool Append(std::initializer_list<std::string_view> bodies);
    // Zeros for `bytes` more after the records reserved so far.
    bool Grow(uint64_t bytes);
    CJournalFiles& files;
    int fd;
    std::atomic<uint64_t> end;   // the next record's offset
    std::atomic<uint64_t> size;  // bytes made ahead
    // Held while zeros are written; a record that reaches past `size`
    // takes it, so that no zeros land on it.
    std::mutex growing;
  };
  std::shared_ptr<SegmentFile> file_;
  bool on_ = false;
  bool failureLogged_ = false;
  bool dirty_ = false;
  std::atomic<uint64_t> next_{1};
  uint64_t flushId_ = 0;
  uint64_t lastIndex_ = 0;  // the newest segment's number
  uint64_t aheadBytes_;     // the next segment's size made ahead
  // The sync thread's: where the current segment's records ended at its
  // last look, for the rate it grows the zeros at.
  const SegmentFile* seenFile_ = nullptr;
  uint64_t seenEnd_ = 0;
  uint64_t runBase_ = 0;    // this run's first segment: older ones are superseded
  bool segmentHasRecords_ = false;
  uint64_t failures_ = 0;  // FailLocked calls
  bool opened_ = false;    // Recover ran
  bool nextSegmentLogged_ = false;
  // The start's rewrite when it could not be written: the previous run's
  // segments stay in force until it is.
  bool startPending_ = false;
  std::string pendingContent_;
  uint64_t pendingIndex_ = 0;
  std::vector<uint64_t> pendingOld_;
  bool oldFlushOpen_ = false;  // their last flush has no end
  // A flush whose note may be on disk without its end, the end to write.
  struct UnendedFlush {
    uint64_t id;
    bool written;
  };
  std::optional<UnendedFlush> unended_;
  std::atomic<uint64_t> memoryOnlyNext_{1};
  uint64_t memoryOnly_ = 0;          // held in memory alone
  uint64_t spoolingMemoryOnly_ = 0;  // of the flush under way
  std::deque<Segment> segments_;  // oldest first; the last is being written
  event_journal::SeqRuns spooling_;  // the flush under way
  event_journal::SeqRuns drops_;     // settled by drops, not yet written
  // Settled numbers from base_ on, one bit each.
  uint64_t base_ = 1;
  std::deque<uint64_t> settled_;

  std::condition_variable wake_;
  bool ending_ = false;
  std::thread syncThread_;
};

// The flush's append, caller holding the spool lock: the journal's note, the
// spool's synced append, the note's end. `written` as AppendNodes tells it.
platform::Result AppendJournaled(AgentEventSpoolFile& spool, CEventJournal& journal, const CPackedEvents& nodes,
                                 size_t& written);
