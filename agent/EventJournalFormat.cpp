#include "agent/EventJournalFormat.h"

#include <array>
#include <cstring>

namespace event_journal {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// CRC-32C by the processor's instruction where it has one (every x86-64 of
// the last fifteen years): the screen path checks every record it writes.
#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t HardwareCrc32c(std::string_view bytes) {
  uint64_t c = 0xFFFFFFFFu;
  const char* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    c = __builtin_ia32_crc32di(c, word);
  }
  uint32_t c32 = static_cast<uint32_t>(c);
  for (; n > 0; ++p, --n) c32 = __builtin_ia32_crc32qi(c32, static_cast<unsigned char>(*p));
  return c32 ^ 0xFFFFFFFFu;
}
const bool kHardwareCrc = __builtin_cpu_supports("sse4.2");
#endif

class Writer {
 public:
  explicit Writer(Kind kind, size_t bodyBytes = 64) {
    out_.reserve(kFrameBytes + bodyBytes);
    out_.resize(kFrameBytes);
    out_ += static_cast<char>(kind);
  }
  Writer& U8(uint8_t v) {
    out_ += static_cast<char>(v);
    return *this;
  }
  Writer& U32(uint32_t v) {
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    out_.append(b, 4);
    return *this;
  }
  Writer& U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    return U32(static_cast<uint32_t>(v >> 32));
  }
  Writer& Text(std::string_view t) {
    U32(static_cast<uint32_t>(t.size()));
    out_.append(t);
    return *this;
  }
  Writer& Runs(const SeqRuns& runs) {
    U32(static_cast<uint32_t>(runs.size()));
    for (const SeqRun& r : runs) U64(r.first).U32(r.count);
    return *this;
  }
  std::string Finish() {
    const std::string_view body = std::string_view(out_).substr(kFrameBytes);
    const uint32_t frame[3] = {kMagic, static_cast<uint32_t>(body.size()), Crc32c(body)};
    for (int f = 0; f < 3; ++f)
      for (int i = 0; i < 4; ++i) out_[4 * f + i] = static_cast<char>((frame[f] >> (8 * i)) & 0xFF);
    return std::move(out_);
  }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return static_cast<uint8_t>(bytes_[pos_++]);
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  uint64_t U64() {
    const uint64_t low = U32();
    return low | (static_cast<uint64_t>(U32()) << 32);
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  std::string Text() {
    const uint32_t n = U32();
    if (!Need(n)) return std::string();
    std::string t(bytes_.substr(pos_, n));
    pos_ += n;
    return t;
  }
  SeqRuns Runs() {
    const uint32_t n = U32();
    SeqRuns runs;
    // Each run takes 12 bytes: a count beyond the bytes left is damage.
    if (!ok_ || n > (bytes_.size() - pos_) / 12) {
      ok_ = false;
      return runs;
    }
    runs.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      SeqRun r;
      r.first = U64();
      r.count = U32();
      runs.push_back(r);
    }
    return runs;
  }

 private:
  bool Need(size_t n) {
    if (!ok_ || bytes_.size() - pos_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::string_view bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

uint32_t ReadU32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

bool DecodeBody(std::string_view body, Record& r) {
  Reader in(body);
  const uint8_t kind = in.U8();
  switch (kind) {
    case static_cast<uint8_t>(Kind::kSegment):
      r.kind = Kind::kSegment;
      r.supersedesBelow = in.U64();
      break;
    case static_cast<uint8_t>(Kind::kOperation): {
      r.kind = Kind::kOperation;
      r.seq = in.U64();
      const uint8_t finished = in.U8();
      if (finished > 1) return false;
      r.finished = finished == 1;
      TmpEventNode& n = r.node;
      n.clientUnknown = in.I32();
      n.daclChange = in.I32();
      n.ownerChange = in.I32();
      n.operation = in.I32();
      n.isFile = in.I32();
      n.result = in.I32();
      n.eventTime = in.U64();
      n.processName = in.Text();
      n.path = in.Text();
      n.newPath = in.Text();
      n.clientHost = in.Text();
      n.userName = in.Text();
      n.securityText = in.Text();
      n.securityText2 = in.Text();
      if (r.seq == 0) return false;
      break;
    }
    case static_cast<uint8_t>(Kind::kDropped):
      r.kind = Kind::kDropped;
      r.seqs = in.Runs();
      break;
    case static_cast<uint8_t>(Kind::kSpooling):
      r.kind = Kind::kSpooling;
      r.flushId = in.U64();
      r.spoolSizeBefore = static_cast<int64_t>(in.U64());
      r.seqs = in.Runs();
      if (r.spoolSizeBefore < 0) return false;
      break;
    case static_cast<uint8_t>(Kind::kSpooled): {
      r.kind = Kind::kSpooled;
      r.flushId = in.U64();
      const uint8_t written = in.U8();
      if (written > 1) return false;
      r.written = written == 1;
      break;
    }
    default:
      return false;
  }
  return in.ok() && in.AtEnd();
}

// The sound record at `at`, if one starts there; its frame and body length.
bool RecordAt(std::string_view bytes, size_t at, Record& r, size_t& length) {
  if (bytes.size() - at < kFrameBytes || ReadU32(bytes, at) != kMagic) return false;
  const uint32_t bodyBytes = ReadU32(bytes, at + 4);
  if (bodyBytes > bytes.size() - at - kFrameBytes) return false;
  const std::string_view body = bytes.substr(at + kFrameBytes, bodyBytes);
  if (Crc32c(body) != ReadU32(bytes, at + 8)) return false;
  r = Record{};
  if (!DecodeBody(body, r)) return false;
  length = kFrameBytes + bodyBytes;
  return true;
}

}  // namespace

uint32_t Crc32c(std::string_view bytes) {
#if defined(__x86_64__)
  if (kHardwareCrc) return HardwareCrc32c(bytes);
#endif
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : bytes) c = kCrcTable[(c ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void AddSeq(SeqRuns& runs, uint64_t seq) {
  if (!runs.empty()) {
    SeqRun& last = runs.back();
    const bool follows = seq == 0 ? last.first == 0 : last.first != 0 && last.first + last.count == seq;
    if (follows && last.count < UINT32_MAX) {
      ++last.count;
      return;
    }
  }
  runs.push_back(SeqRun{seq, 1});
}

size_t CountSeqs(const SeqRuns& runs) {
  size_t n = 0;
  for (const SeqRun& r : runs) n += r.count;
  return n;
}

std::string EncodeSegment(uint64_t supersedesBelow) { return Writer(Kind::kSegment).U64(supersedesBelow).Finish(); }

std::string EncodeOperation(uint64_t seq, bool finished, const TmpEventNode& n) {
  const size_t texts = n.processName.size() + n.path.size() + n.newPath.size() + n.clientHost.size() +
                       n.userName.size() + n.securityText.size() + n.securityText2.size();
  Writer w(Kind::kOperation, 1 + 9 + 32 + 7 * 4 + texts);
  w.U64(seq).U8(finished ? 1 : 0);
  w.U32(static_cast<uint32_t>(n.clientUnknown)).U32(static_cast<uint32_t>(n.daclChange));
  w.U32(static_cast<uint32_t>(n.ownerChange)).U32(static_cast<uint32_t>(n.operation));
  w.U32(static_cast<uint32_t>(n.isFile)).U32(static_cast<uint32_t>(n.result)).U64(n.eventTime);
  w.Text(n.processName).Text(n.path).Text(n.newPath).Text(n.clientHost).Text(n.userName);
  w.Text(n.securityText).Text(n.securityText2);
  return w.Finish();
}

std::string EncodeDropped(const SeqRuns& seqs) { return Writer(Kind::kDropped).Runs(seqs).Finish(); }

std::string EncodeSpooling(uint64_t flushId, int64_t spoolSizeBefore, const SeqRuns& seqs) {
  return Writer(Kind::kSpooling).U64(flushId).U64(static_cast<uint64_t>(spoolSizeBefore)).Runs(seqs).Finish();
}

std::string EncodeSpooled(uint64_t flushId, bool written) {
  return Writer(Kind::kSpooled).U64(flushId).U8(written ? 1 : 0).Finish();
}

std::string Encode(const Record& r) {
  switch (r.kind) {
    case Kind::kSegment:
      return EncodeSegment(r.supersedesBelow);
    case Kind::kOperation:
      return EncodeOperation(r.seq, r.finished, r.node);
    case Kind::kDropped:
      return EncodeDropped(r.seqs);
    case Kind::kSpooling:
      return EncodeSpooling(r.flushId, r.spoolSizeBefore, r.seqs);
    case Kind::kSpooled:
      return EncodeSpooled(r.flushId, r.written);
  }
  return std::string();
}

Scan ScanRecords(std::string_view bytes) {
  Scan scan;
  size_t at = 0;
  while (at < bytes.size()) {
    Record r;
    size_t length = 0;
    if (RecordAt(bytes, at, r, length)) {
      scan.records.emplace_back(at, std::move(r));
      at += length;
      continue;
    }
    // Damage: go on at the next offset where a sound record starts.
    size_t next = at + 1;
    for (; next < bytes.size(); ++next) {
      const size_t found = bytes.find("EVJ1", next);
      if (found == std::string_view::npos) {
        next = bytes.size();
        break;
      }
      next = found;
      if (RecordAt(bytes, next, r, length)) break;
    }
    scan.skippedBytes += next - at;
    at = next;
  }
  return scan;
}

}  // namespace event_journal
