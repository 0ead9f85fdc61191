#include "agent/EventQueue.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

namespace {

uint64_t Mix(uint64_t x) {
  // The finaliser of splitmix64.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

long long SecondsBetween(double later, double earlier) { return std::llround((later - earlier) * 86400.0); }

bool IsStop(const EventNodeView& node) { return !node.eventTime.valid() || node.userName.empty(); }

}  // namespace

// ------------------------------------------------------------- key table

namespace {
constexpr size_t kMinSlots = 1024;
}

CEventQueue::KeyTable::KeyTable() : slots_(kMinSlots, Slot{0, 0}) {}

bool CEventQueue::KeyTable::Find(uint64_t hash, uint64_t liveFrom, uint64_t* newest) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(hash);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.hash == 0) return false;
    if (s.hash == hash) {
      if (s.newest < liveFrom) return false;
      *newest = s.newest;
      return true;
    }
  }
}

void CEventQueue::KeyTable::Add(uint64_t hash, uint64_t seq, uint64_t liveFrom) {
  if ((used_ + 1) * 2 > slots_.size()) Rebuild(liveFrom);
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(hash);; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.hash == 0) {
      s = Slot{hash, seq};
      ++used_;
      return;
    }
    if (s.hash == hash) {
      s.newest = s.newest < liveFrom ? seq : std::max(s.newest, seq);
      return;
    }
  }
}

void CEventQueue::KeyTable::Rebuild(uint64_t liveFrom) {
  // First the slots of hashes that have left go, in place: the table's
  // memory is used again rather than new memory touched.
  const size_t size = slots_.size();
  const size_t mask = size - 1;
  size_t start = 0;
  while (slots_[start].hash != 0) start = (start + 1) & mask;  // a free slot: no run crosses it
  for (size_t k = 1; k <= size; ++k) {
    size_t i = (start + k) & mask;
    while (slots_[i].hash != 0 && slots_[i].newest < liveFrom) {
      // Backward-shift deletion keeps every probe sequence unbroken; the
      // slot may receive a later entry, which is looked at in turn.
      size_t hole = i;
      for (size_t j = (hole + 1) & mask; slots_[j].hash != 0; j = (j + 1) & mask) {
        const size_t home = Home(slots_[j].hash);
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
          slots_[hole] = slots_[j];
          hole = j;
        }
      }
      slots_[hole] = Slot{0, 0};
      --used_;
    }
  }
  // Then, when the live ones fill more than a third, a table twice as
  // large (or, far below, a smaller one).
  size_t wanted = size;
  while (used_ * 3 > wanted) wanted *= 2;
  while (wanted > kMinSlots && used_ * 12 < wanted) wanted /= 2;
  if (wanted == size) return;
  std::vector<Slot> old(wanted, Slot{0, 0});
  old.swap(slots_);
  const size_t newMask = wanted - 1;
  for (const Slot& e : old) {
    if (e.hash == 0) continue;
    size_t i = Home(e.hash);
    while (slots_[i].hash != 0) i = (i + 1) & newMask;
    slots_[i] = e;
  }
}

// ------------------------------------------------------------- queue

CEventQueue::CEventQueue() = default;

uint64_t CEventQueue::KeyHash(int32_t operation, int32_t result, std::string_view path, std::string_view processName,
                              std::string_view newPath) {
  const std::hash<std::string_view> text;
  uint64_t h = Mix((static_cast<uint64_t>(static_cast<uint32_t>(operation)) << 32) ^ static_cast<uint32_t>(result));
  h = Mix(h ^ text(path));
  h = Mix((h + 0x9e3779b97f4a7c15ULL) ^ text(processName));
  h = Mix((h + 0x632be59bd9b4e019ULL) ^ text(newPath));
  return h == 0 ? 1 : h;  // 0 marks a free slot
}

bool CEventQueue::SameKey(const EventNodeView& node, const ST_EVENT_INFO& event) {
  return node.operation == event.operation && node.result == event.result && node.path == event.path &&
         node.processName == event.processName && node.newPath == event.newPath;
}

void CEventQueue::AddEntryBack(const EventNodeView& node, uint64_t seq) {
  const IndexEntry e{KeyHash(node.operation, node.result, node.path, node.processName, node.newPath),
                     node.eventTime.value, IsStop(node)};
  entries_.push_back(e);
  keys_.Add(e.hash, seq, indexHead_);
  if (e.stop) stops_.push_back(seq);
  while (!minima_.empty() && minima_.back().time >= e.time) minima_.pop_back();
  minima_.push_back({seq, e.time});
}

void CEventQueue::AddEntryFront(const EventNodeView& node, uint64_t seq) {
  const IndexEntry e{KeyHash(node.operation, node.result, node.path, node.processName, node.newPath),
                     node.eventTime.value, IsStop(node)};
  entries_.push_front(e);
  keys_.Add(e.hash, seq, seq);
  if (e.stop) stops_.push_front(seq);
  // Below every later time: a suffix minimum of its own.
  if (minima_.empty() || e.time < minima_.front().time) minima_.push_front({seq, e.time});
}

void CEventQueue::RemoveEntryFront() {
  // The key table learns from indexHead_ that the entry has gone.
  if (!stops_.empty() && stops_.front() == indexHead_) stops_.pop_front();
  if (!minima_.empty() && minima_.front().seq == indexHead_) minima_.pop_front();
  entries_.pop_front();
  ++indexHead_;
}

void CEventQueue::push_back(const EventNodeView& node) {
  AddEntryBack(node, next_++);
  nodes_.push_back(node);
}

void CEventQueue::Append(CPackedEvents&& nodes) {
  for (const EventNodeView node : nodes) AddEntryBack(node, next_++);
  nodes_.Append(std::move(nodes));
}

void CEventQueue::pop_front() {
  nodes_.pop_front();
  // While entries of nodes that left early remain, the entries stay in
  // order: this one leaves with them.
  if (indexHead_ == nodeHead_) RemoveEntryFront();
  ++nodeHead_;
}

CPackedEvents CEventQueue::TakeFront(size_t count, bool early) {
  count = std::min(count, nodes_.size());
  CPackedEvents taken = nodes_.TakeFront(count);
  for (size_t i = 0; i < count; ++i) {
    if (!early && indexHead_ == nodeHead_) RemoveEntryFront();
    ++nodeHead_;
  }
  return taken;
}

void CEventQueue::PutBackFront(const CPackedEvents& taken, size_t from) {
  for (size_t i = taken.size(); i > from; --i) {
    const uint64_t seq = --nodeHead_;
    if (seq < indexHead_) {
      // Its entry had gone with it.
      AddEntryFront(taken[i - 1], seq);
      --indexHead_;
    }
  }
  nodes_.PrependFrom(taken, from);
}

void CEventQueue::ExpireSpooled(double nowOle, std::chrono::seconds longestWindow, size_t maxEntries) {
  while (indexHead_ < nodeHead_) {
    const IndexEntry& e = entries_.front();
    const bool passed = e.stop || SecondsBetween(nowOle, e.time) > longestWindow.count();
    if (!passed && SpooledEntries() <= maxEntries) break;
    RemoveEntryFront();
  }
}

bool CEventQueue::IsDuplicate(const ST_EVENT_INFO& event, int32_t holdSeconds,
                              std::chrono::seconds copyWindow) const {
  if (event.operation == EventOperation::kSecurityOwner) return false;
  // Without a valid time of its own the event cannot be placed in any window.
  if (!event.eventTime.valid()) return false;
  const long long window = event.operation == EventOperation::kCopy ? copyWindow.count() : holdSeconds;

  const uint64_t hash = KeyHash(event.operation, event.result, event.path, event.processName, event.newPath);
  uint64_t newest = 0;
  if (!keys_.Find(hash, indexHead_, &newest)) return false;
  if (newest >= nodeHead_ && !SameKey(nodes_[newest - nodeHead_], event)) {
    // Another key with the same hash: the walk decides.
    return WalkForDuplicate(event, hash, window);
  }
  // Nothing from the newest match to the tail may end the walk first.
  if (!stops_.empty() && stops_.back() >= newest) return false;
  const auto oldest = std::lower_bound(minima_.begin(), minima_.end(), newest,
                                       [](const Candidate& c, uint64_t seq) { return c.seq < seq; });
  return oldest != minima_.end() && SecondsBetween(event.eventTime.value, oldest->time) <= window;
}

bool CEventQueue::WalkForDuplicate(const ST_EVENT_INFO& event, uint64_t hash, long long window) const {
  for (uint64_t seq = next_; seq-- > indexHead_;) {
    const IndexEntry& e = entries_[seq - indexHead_];
    if (e.stop) return false;
    if (SecondsBetween(event.eventTime.value, e.time) > window) return false;
    if (e.hash != hash) continue;
    if (seq < nodeHead_ || SameKey(nodes_[seq - nodeHead_], event)) return true;
  }
  return false;
}
