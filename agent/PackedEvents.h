#pragma once
// Kept events packed back to back in large blocks: each record is a header
// (the numbers and the lengths of the texts) followed by the texts. A queue
// of a million events is then a few hundred blocks rather than millions of
// allocations, takes about half the memory of separate records, and moving
// the oldest events out for the spool moves whole blocks. Blocks come from
// and go back to a pool, so a running agent reuses the memory it has
// touched instead of asking the system for new pages.
//
// EventNodeView reads a packed record (or an ST_EVENT_NODE) without copying
// it; ToNode() makes a record of its own.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "agent/EventRecords.h"

struct EventNodeView {
  EventDateTime eventTime;
  std::string_view userName;
  int32_t isFolder = -1;
  std::string_view path;
  std::string_view newPath;
  int32_t operation = -1;
  int32_t result = -1;
  int32_t isShared = 0;
  std::string_view processName;
  std::string_view clientHost;
  std::string_view ruleId;
  std::optional<std::string_view> securityText;
  uint64_t journalSeq = 0;  // the crash journal's record; 0: none

  EventNodeView() = default;
  EventNodeView(const ST_EVENT_NODE& node);  // NOLINT: a node is read as a view
  ST_EVENT_NODE ToNode() const;
  operator ST_EVENT_NODE() const { return ToNode(); }  // NOLINT
};

// The blocks of all packed sequences of the process.
class CEventBlockPool {
 public:
  static constexpr size_t kBlockBytes = 256 * 1024;

  static CEventBlockPool& Instance();

  // A block of kBlockBytes, or of `bytes` when larger (not pooled).
  std::unique_ptr<char[]> Take(size_t bytes);
  void Give(std::unique_ptr<char[]> block, size_t bytes);
  // Frees kept blocks beyond `keep`.
  void Trim(size_t keep);
  // Keeps as many blocks as were taken since the last call (at least a
  // few): what the agent used lately it will use again, the rest goes back.
  void TrimToRecentUse();
  size_t Kept() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> free_;
  size_t takenSinceTrim_ = 0;
};

class CPackedEvents {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = EventNodeView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = EventNodeView;
    const_iterator(const CPackedEvents* owner, size_t i) : owner_(owner), i_(i) {}
    EventNodeView operator*() const { return (*owner_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator+(difference_type n) const { return {owner_, i_ + static_cast<size_t>(n)}; }
    difference_type operator-(const const_iterator& o) const {
      return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

   private:
    const CPackedEvents* owner_;
    size_t i_;
  };

  CPackedEvents() = default;
  ~CPackedEvents();
  CPackedEvents(CPackedEvents&& other) noexcept = default;
  CPackedEvents& operator=(CPackedEvents&& other) noexcept;
  CPackedEvents(const CPackedEvents&) = delete;
  CPackedEvents& operator=(const CPackedEvents&) = delete;

  size_t size() const { return refs_.size(); }
  bool empty() const { return refs_.empty(); }
  EventNodeView operator[](size_t i) const;
  EventNodeView front() const { return (*this)[0]; }
  EventNodeView back() const { return (*this)[refs_.size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, refs_.size()}; }

  void push_back(const EventNodeView& node);
  void pop_front();
  void clear();

  // The `count` oldest records, in order, as a sequence of their own.
  CPackedEvents TakeFront(size_t count);
  // Appends all of `other` (emptied).
  void Append(CPackedEvents&& other);
  // Puts the records [from, end) of `other` before the first one.
  void PrependFrom(const CPackedEvents& other, size_t from);

  // The memory of record i: its header and texts.
  size_t RecordBytes(size_t i) const;
  // The memory of all records.
  size_t Bytes() const { return bytes_; }

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t used = 0;
    size_t records = 0;  // records of this sequence in it
  };
  struct Ref {
    Block* block;
    size_t offset;
  };
  char* Reserve(size_t bytes, Block** block, size_t* offset);
  void Release(std::unique_ptr<Block> block);

  std::deque<std::unique_ptr<Block>> blocks_;  // in order; the last is written
  std::deque<Ref> refs_;
  size_t bytes_ = 0;
};

// The packed size of a record.
size_t PackedBytes(const EventNodeView& node);
