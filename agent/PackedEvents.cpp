/*
 * Keeps a queue of event records packed into memory blocks, so that an event needs no separate
 * allocation for each text. push_back copies a header and the texts into the last block, and
 * operator[] gives back views into that block, valid only while the record stays there. Each Ref
 * names a record's block and offset, and the block's record count tells when it is empty. Blocks
 * come from CEventBlockPool, which keeps returned ones for reuse. The pool locks its own state; a
 * sequence has no lock, so callers must keep threads apart.
 */
#include "agent/PackedEvents.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kTexts = 7;  // user, path, new path, process, client, rule, security

// Leads each record; the texts follow it in a fixed order without terminators. The fields take 68
// bytes, which the alignment pads to 72.
struct alignas(8) PackedHeader {
  double timeValue;
  uint64_t journalSeq;
  int32_t timeStatus;
  int32_t isFolder;
  int32_t operation;
  int32_t result;
  int32_t isShared;
  uint32_t hasSecurity;
  uint32_t lengths[kTexts];
};

// Rounds up to a multiple of 8, so that each record starts aligned: 82 gives 88, and 88 stays 88.
size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

std::string_view Text(const std::optional<std::string_view>& t) { return t ? *t : std::string_view(); }

}  // namespace

EventNodeView::EventNodeView(const ST_EVENT_NODE& n)
    : eventTime(n.eventTime),
      userName(n.userName),
      isFolder(n.isFolder),
      path(n.path),
      newPath(n.newPath),
      operation(n.operation),
      result(n.result),
      isShared(n.isShared),
      processName(n.processName),
      clientHost(n.clientHost),
      ruleId(n.ruleId),
      journalSeq(n.journalSeq) {
  if (n.securityText) securityText = *n.securityText;
}

// Copies the texts, so the node no longer depends on the storage behind the view.
ST_EVENT_NODE EventNodeView::ToNode() const {
  ST_EVENT_NODE n;
  n.eventTime = eventTime;
  n.userName = userName;
  n.isFolder = isFolder;
  n.path = path;
  n.newPath = newPath;
  n.operation = operation;
  n.result = result;
  n.isShared = isShared;
  n.processName = processName;
  n.clientHost = clientHost;
  n.ruleId = ruleId;
  if (securityText) n.securityText = std::string(*securityText);
  n.journalSeq = journalSeq;
  return n;
}

size_t PackedBytes(const EventNodeView& n) {
  return Align8(sizeof(PackedHeader) + n.userName.size() + n.path.size() + n.newPath.size() + n.processName.size() +
                n.clientHost.size() + n.ruleId.size() + Text(n.securityText).size());
}

// ------------------------------------------------------------------ pool

CEventBlockPool& CEventBlockPool::Instance() {
  static CEventBlockPool pool;
  return pool;
}

// Requests up to kBlockBytes get a block of exactly that size, kept or new; larger ones get their
// own size. New memory is allocated after the lock is released.
std::unique_ptr<char[]> CEventBlockPool::Take(size_t bytes) {
  if (bytes <= kBlockBytes) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counts reused and new blocks alike, as the demand that TrimToRecentUse goes by.
      ++takenSinceTrim_;
      if (!free_.empty()) {
        std::unique_ptr<char[]> block = std::move(free_.back());
        free_.pop_back();
        return block;
      }
    }
    bytes = kBlockBytes;
  }
  return std::unique_ptr<char[]>(new char[bytes]);
}

void CEventBlockPool::Give(std::unique_ptr<char[]> block, size_t bytes) {
  if (bytes != kBlockBytes) return;  // a block of its own size goes
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(std::move(block));
}

void CEventBlockPool::Trim(size_t keep) {
  // Declared outside the locked scope, so the memory is freed only after other threads can use the
  // pool again.
  std::vector<std::unique_ptr<char[]>> freed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (free_.size() > keep) {
      freed.push_back(std::move(free_.back()));
      free_.pop_back();
    }
  }
}

void CEventBlockPool::TrimToRecentUse() {
  size_t keep = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With 40 blocks taken since the last trim and 100 kept, 60 are freed; after a quiet period at
    // most 16 stay.
    keep = std::max<size_t>(takenSinceTrim_, 16);
    takenSinceTrim_ = 0;
  }
  // Trim locks the mutex itself, so the lock above must have ended.
  Trim(keep);
}

size_t CEventBlockPool::Kept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_.size();
}

// --------------------------------------------------------------- sequence

CPackedEvents::~CPackedEvents() { clear(); }

CPackedEvents& CPackedEvents::operator=(CPackedEvents&& other) noexcept {
  // Without this check, assigning a sequence to itself would clear its events.
  if (this != &other) {
    clear();
    blocks_ = std::move(other.blocks_);
    refs_ = std::move(other.refs_);
    bytes_ = other.bytes_;
    other.blocks_.clear();
    other.refs_.clear();
    other.bytes_ = 0;
  }
  return *this;
}

void CPackedEvents::Release(std::unique_ptr<Block> block) {
  CEventBlockPool::Instance().Give(std::move(block->data), block->capacity);
}

void CPackedEvents::clear() {
  for (std::unique_ptr<Block>& b : blocks_) Release(std::move(b));
  blocks_.clear();
  refs_.clear();
  bytes_ = 0;
}

char* CPackedEvents::Reserve(size_t bytes, Block** block, size_t* offset) {
  // A record never spans two blocks: when the rest of the last one is too small, a new block
  // starts. A record larger than kBlockBytes gets a block of its own size.
  if (blocks_.empty() || blocks_.back()->capacity - blocks_.back()->used < bytes) {
    auto b = std::make_unique<Block>();
    b->capacity = std::max(bytes, CEventBlockPool::kBlockBytes);
    b->data = CEventBlockPool::Instance().Take(b->capacity);
    blocks_.push_back(std::move(b));
  }
  Block* b = blocks_.back().get();
  *block = b;
  *offset = b->used;
  b->used += bytes;
  return b->data.get() + *offset;
}

void CPackedEvents::push_back(const EventNodeView& n) {
  const size_t bytes = PackedBytes(n);
  Block* block = nullptr;
  size_t offset = 0;
  char* at = Reserve(bytes, &block, &offset);
  PackedHeader h;
  h.timeValue = n.eventTime.value;
  h.timeStatus = n.eventTime.status;
  h.isFolder = n.isFolder;
  h.operation = n.operation;
  h.result = n.result;
  h.isShared = n.isShared;
  // Tells an absent security text from an empty one, since both have length 0.
  h.hasSecurity = n.securityText ? 1 : 0;
  h.journalSeq = n.journalSeq;
  const std::string_view texts[kTexts] = {n.userName,   n.path,   n.newPath,         n.processName,
                                          n.clientHost, n.ruleId, Text(n.securityText)};
  char* p = at + sizeof(PackedHeader);
  for (size_t t = 0; t < kTexts; ++t) {
    h.lengths[t] = static_cast<uint32_t>(texts[t].size());
    if (!texts[t].empty()) std::memcpy(p, texts[t].data(), texts[t].size());
    p += texts[t].size();
  }
  // The header goes in after the texts, once the loop has filled in every length.
  std::memcpy(at, &h, sizeof h);
  ++block->records;
  refs_.push_back(Ref{block, offset});
  bytes_ += bytes;
}

EventNodeView CPackedEvents::operator[](size_t i) const {
  const Ref& r = refs_[i];
  const char* at = r.block->data.get() + r.offset;
  PackedHeader h;
  std::memcpy(&h, at, sizeof h);
  EventNodeView v;
  v.eventTime.value = h.timeValue;
  v.eventTime.status = h.timeStatus;
  v.isFolder = h.isFolder;
  v.operation = h.operation;
  v.result = h.result;
  v.isShared = h.isShared;
  v.journalSeq = h.journalSeq;
  const char* p = at + sizeof(PackedHeader);
  std::string_view texts[kTexts];
  for (size_t t = 0; t < kTexts; ++t) {
    texts[t] = std::string_view(p, h.lengths[t]);
    p += h.lengths[t];
  }
  v.userName = texts[0];
  v.path = texts[1];
  v.newPath = texts[2];
  v.processName = texts[3];
  v.clientHost = texts[4];
  v.ruleId = texts[5];
  if (h.hasSecurity) v.securityText = texts[6];
  return v;
}

// Works out from the stored lengths what push_back reserved. It must round as PackedBytes does, or
// bytes_ would drift.
size_t CPackedEvents::RecordBytes(size_t i) const {
  const Ref& r = refs_[i];
  PackedHeader h;
  std::memcpy(&h, r.block->data.get() + r.offset, sizeof h);
  size_t texts = 0;
  for (uint32_t length : h.lengths) texts += length;
  return Align8(sizeof(PackedHeader) + texts);
}

// The sequence must not be empty. The size is read first, because the block may go back to the
// pool below.
void CPackedEvents::pop_front() {
  bytes_ -= RecordBytes(0);
  Block* block = refs_.front().block;
  refs_.pop_front();
  if (--block->records > 0) return;
  // Blocks hold records in order: an emptied block is the first one.
  if (blocks_.size() > 1) {
    Release(std::move(blocks_.front()));
    blocks_.pop_front();
  } else {
    block->used = 0;  // the one being written: written again from its start
  }
}

CPackedEvents CPackedEvents::TakeFront(size_t count) {
  // Asking for more than there is takes everything.
  count = std::min(count, refs_.size());
  CPackedEvents out;
  size_t i = 0;
  while (i < count) {
    Block* block = refs_[i].block;
    size_t n = 0;
    while (i + n < count && refs_[i + n].block == block) ++n;
    if (n == block->records) {
      // Every record of the block goes: the block itself goes.
      for (size_t k = 0; k < n; ++k) {
        out.refs_.push_back(refs_[i + k]);
        out.bytes_ += RecordBytes(i + k);
      }
      out.blocks_.push_back(std::move(blocks_.front()));
      blocks_.pop_front();
    } else {
      // The block keeps later records: these are copied.
      for (size_t k = 0; k < n; ++k) out.push_back((*this)[i + k]);
      // The copied records still occupy their bytes in the block; only its count drops, so that it
      // reaches 0 with the later ones.
      block->records -= n;
    }
    i += n;
  }
  // Erased last, because the loop above still indexes refs_.
  refs_.erase(refs_.begin(), refs_.begin() + static_cast<std::ptrdiff_t>(count));
  bytes_ -= out.bytes_;
  return out;
}

void CPackedEvents::Append(CPackedEvents&& other) {
  for (std::unique_ptr<Block>& b : other.blocks_) {
    if (b->records == 0) {
      Release(std::move(b));
    } else {
      blocks_.push_back(std::move(b));
    }
  }
  // A Ref points at the Block object, which stays put when its unique_ptr moves, so the refs are
  // taken over unchanged.
  refs_.insert(refs_.end(), other.refs_.begin(), other.refs_.end());
  bytes_ += other.bytes_;
  other.blocks_.clear();
  other.refs_.clear();
  other.bytes_ = 0;
}

// Copies the records from index `from` on and leaves other as it was.
void CPackedEvents::PrependFrom(const CPackedEvents& other, size_t from) {
  CPackedEvents copy;
  for (size_t k = from; k < other.size(); ++k) copy.push_back(other[k]);
  // Walking the blocks backwards keeps their order at the front.
  for (auto it = copy.blocks_.rbegin(); it != copy.blocks_.rend(); ++it) blocks_.push_front(std::move(*it));
  refs_.insert(refs_.begin(), copy.refs_.begin(), copy.refs_.end());
  bytes_ += copy.bytes_;
  // The moved-out entries are null, and Release would dereference them when copy is destroyed.
  copy.blocks_.clear();
  copy.refs_.clear();
  copy.bytes_ = 0;
}
