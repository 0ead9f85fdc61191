#pragma once
// The queue of kept events waiting for the spool, oldest first, with an
// index that answers the duplicate check in one look-up instead of a walk
// over the queue.
//
// The walk it replaces went from the newest node back and stopped at a node
// without a valid time or user, or at one more than the window older than
// the event; a node with the same operation, result, path, process and new
// path before such a stop made the event a repeat. So the verdict is: the
// newest node with the event's key exists, no node from it to the tail lacks
// a valid time or a user, and the oldest time from it to the tail is within
// the window. The index keeps, per key, how many nodes carry it and the
// position of the newest; the positions of the nodes without time or user;
// and the suffix minima of the times (each node whose time is below every
// later one), so the oldest time from any position on is a binary search.
//
// Nodes leave from the head only (the spool writer) and join at the tail
// (the worker, the flush's merged reads); a failed write puts them back at
// the head. Past the memory limit the spool writer takes nodes before their
// hold time is up; their index entries then stay, without the nodes, until
// their window has passed (ExpireSpooled), so repeats are still caught.
// While such entries exist, every node leaving keeps its entry likewise.
//
// Keys are 64-bit hashes; a hash shared by two keys is caught by comparing
// the newest node's texts and then answered by the exact walk. Entries
// without their node are compared by hash alone.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "agent/EventRecords.h"
#include "agent/PackedEvents.h"

class CEventQueue {
 public:
  using const_iterator = CPackedEvents::const_iterator;

  CEventQueue();
  CEventQueue(const CEventQueue&) = delete;
  CEventQueue& operator=(const CEventQueue&) = delete;

  // The nodes are packed (see PackedEvents.h): they are read as views.
  size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }
  EventNodeView front() const { return nodes_.front(); }
  EventNodeView back() const { return nodes_.back(); }
  EventNodeView operator[](size_t i) const { return nodes_[i]; }
  const_iterator begin() const { return nodes_.begin(); }
  const_iterator end() const { return nodes_.end(); }

  void push_back(const EventNodeView& node);
  // Appends every node of `nodes` (emptied), in order.
  void Append(CPackedEvents&& nodes);
  // Removes the oldest node (the spool writer wrote it).
  void pop_front();

  // True when `event` repeats a queued event within the window: the hold
  // time, 25 s (copyWindow) for copies. Owner changes (11) never repeat, nor
  // does an event without a valid time.
  bool IsDuplicate(const ST_EVENT_INFO& event, int32_t holdSeconds, std::chrono::seconds copyWindow) const;

  // Takes the `count` oldest nodes out, oldest first. `early`: they leave
  // before their hold time is up, and their index entries stay until
  // ExpireSpooled drops them.
  CPackedEvents TakeFront(size_t count, bool early);
  // Puts back the nodes [from, end) of what TakeFront returned, when they
  // could not be written; they become the oldest again.
  void PutBackFront(const CPackedEvents& taken, size_t from);
  // Drops the entries of nodes that have left, from the oldest, once the
  // longest window has passed for them (`nowOle` the agent's local time);
  // beyond `maxEntries` such entries the oldest go regardless.
  void ExpireSpooled(double nowOle, std::chrono::seconds longestWindow, size_t maxEntries);

  // A node's place in the node list, its index entry, its share of the key
  // table (three to six slots of 16 bytes per live entry) and of the minima;
  // with the packed record this is within a few percent of what a queued
  // event adds to the resident memory (bench_agent_pipeline measures it).
  static constexpr size_t kEntryBytes = 16 + 24 + 6 * 16 + 8;

  // What the queued nodes hold in memory, their index entries included
  // (estimated), and what the entries of nodes that have left hold.
  size_t NodeBytes() const { return nodes_.Bytes() + nodes_.size() * kEntryBytes; }
  size_t SpooledEntryBytes() const { return SpooledEntries() * kEntryBytes; }
  size_t SpooledEntries() const { return static_cast<size_t>(nodeHead_ - indexHead_); }
  // The memory of node i, as NodeBytes counts it.
  size_t NodeBytes(size_t i) const { return nodes_.RecordBytes(i) + kEntryBytes; }

 private:
  struct IndexEntry {
    uint64_t hash;
    double time;  // the node's date-time value
    bool stop;    // no valid time or no user: the walk stopped here
  };
  struct Candidate {  // a suffix minimum
    uint64_t seq;
    double time;
  };

  // Per key hash, the newest position that carries it. Entries leave in
  // order, so a hash whose newest position has left (below `liveFrom`, the
  // oldest position still held) has no entry any more: such slots are not
  // cleared one by one but dropped when the table is rebuilt.
  class KeyTable {
   public:
    KeyTable();
    // The newest position of the hash; false when no entry carries it.
    bool Find(uint64_t hash, uint64_t liveFrom, uint64_t* newest) const;
    void Add(uint64_t hash, uint64_t seq, uint64_t liveFrom);

   private:
    struct Slot {
      uint64_t hash;  // 0: free
      uint64_t newest;
    };
    size_t Home(uint64_t hash) const { return static_cast<size_t>(hash) & (slots_.size() - 1); }
    void Rebuild(uint64_t liveFrom);
    std::vector<Slot> slots_;
    size_t used_ = 0;
  };

  static uint64_t KeyHash(int32_t operation, int32_t result, std::string_view path, std::string_view processName,
                          std::string_view newPath);
  static bool SameKey(const EventNodeView& node, const ST_EVENT_INFO& event);

  void AddEntryBack(const EventNodeView& node, uint64_t seq);
  void AddEntryFront(const EventNodeView& node, uint64_t seq);
  void RemoveEntryFront();
  // The walk over the entries, for a hash shared by two keys.
  bool WalkForDuplicate(const ST_EVENT_INFO& event, uint64_t hash, long long window) const;

  // Nodes hold positions [nodeHead_, next_); entries [indexHead_, next_).
  CPackedEvents nodes_;
  std::deque<IndexEntry> entries_;
  uint64_t nodeHead_ = 1;
  uint64_t indexHead_ = 1;
  uint64_t next_ = 1;
  KeyTable keys_;
  std::deque<uint64_t> stops_;       // positions of stop entries, ascending
  std::deque<Candidate> minima_;     // suffix minima, ascending in position and time
};
