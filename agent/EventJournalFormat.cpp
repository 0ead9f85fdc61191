#include "agent/EventJournalFormat.h"

#include <algorithm>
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
__attribute__((target("sse4.2"))) uint32_t HardwareCrc32c(uint32_t crc, std::string_view bytes) {
  uint64_t c = crc ^ 0xFFFFFFFFu;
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
    out_.reserve(bodyBytes);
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
  std::string Finish() { return std::move(out_); }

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

// The v1 record at `at`, if a sound one starts there; its frame and body length.
bool V1RecordAt(std::string_view bytes, size_t at, Record& r, size_t& length) {
  using v1::kFrameBytes;
  if (bytes.size() - at < kFrameBytes || ReadU32(bytes, at) != v1::kMagic) return false;
  const uint32_t bodyBytes = ReadU32(bytes, at + 4);
  if (bodyBytes > bytes.size() - at - kFrameBytes) return false;
  const std::string_view body = bytes.substr(at + kFrameBytes, bodyBytes);
  if (Crc32c(body) != ReadU32(bytes, at + 8)) return false;
  r = Record{};
  if (!DecodeBody(body, r)) return false;
  length = kFrameBytes + bodyBytes;
  return true;
}

constexpr std::string_view kV1Magic("EVJ1", 4);
static_assert(kV1Magic[0] == (v1::kMagic & 0xFF) && kV1Magic[3] == (v1::kMagic >> 24));

enum Fragment : uint8_t { kNone = 0, kWhole = 1, kFirst = 2, kMiddle = 3, kLast = 4 };
constexpr size_t kLengthDigits = 2;
constexpr size_t kCheckDigits = 5;
static_assert(1 + kLengthDigits + kCheckDigits == kHeaderBytes);
static_assert(kBlockBytes - kHeaderBytes < 255u * 255u, "a fragment's length fits two digits");
static_assert(kBlockBytes % 512 == 0);

// Digits of base 255 plus one: never zero.
void PutDigits(char* out, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i, v /= 255) out[i] = static_cast<char>(v % 255 + 1);
}
uint64_t GetDigits(std::string_view in, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = v * 255 + (static_cast<uint8_t>(in[i]) - 1u);
  return v;
}

// The check of a fragment: its offset, its header's first bytes, its stored bytes.
uint32_t FragmentCheck(uint64_t offset, std::string_view head, std::string_view stored) {
  char where[8];
  for (int i = 0; i < 8; ++i) where[i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  return Crc32cExtend(Crc32cExtend(Crc32c(std::string_view(where, 8)), head), stored);
}

// Consistent overhead byte stuffing: each run of up to 254 bytes that are not
// zero goes behind a code byte (its length plus one); a code below 255 stands
// for a zero after its run, except at the end.
bool Unstuff(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  size_t at = 0;
  while (at < in.size()) {
    const uint8_t code = static_cast<uint8_t>(in[at++]);
    if (code == 0 || code - 1u > in.size() - at) return false;
    out.append(in.substr(at, code - 1u));
    at += code - 1u;
    if (code != 0xFF && at < in.size()) out += '\0';
  }
  return !in.empty();
}

// The position of the first byte in [from, to) that is not zero; `to` when none.
size_t NextWritten(std::string_view bytes, size_t from, size_t to) {
  while (from < to && bytes[from] == '\0') ++from;
  return from;
}

// Where to read on after the zeros from `zero` on: the next written byte,
// which starts a reservation, unless the zeros end at a multiple of 512
// (then a lost sector may end there, inside a record) or at the block's end.
size_t AfterZeros(std::string_view bytes, size_t zero, size_t blockEnd) {
  const size_t next = NextWritten(bytes, zero, blockEnd);
  return next % 512 == 0 ? blockEnd : next;
}

Scan ScanBlocks(std::string_view bytes) {
  Scan scan;
  std::vector<std::pair<size_t, size_t>> kept;  // [begin, end) of the records found
  std::string stored;                           // the record being put together
  size_t storedAt = 0;
  bool pending = false;
  std::string body;
  const auto take = [&](size_t end) {
    pending = false;
    Record r;
    if (!Unstuff(stored, body) || !DecodeBody(body, r)) return;  // a sound frame around no record: none
    scan.records.emplace_back(storedAt, std::move(r));
    kept.emplace_back(storedAt, end);
  };
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t blockEnd = std::min(bytes.size(), (at / kBlockBytes + 1) * kBlockBytes);
    const bool blockStart = at % kBlockBytes == 0;
    if (blockEnd - at <= kHeaderBytes) {  // the block's last bytes, zero
      at = blockEnd;
      continue;
    }
    if (bytes[at] == '\0') {
      // Never written: the zeros ahead, or a reservation its writer did not
      // fill.
      pending = false;
      at = AfterZeros(bytes, at, blockEnd);
      continue;
    }
    const std::string_view head = bytes.substr(at, kHeaderBytes);
    const uint8_t type = static_cast<uint8_t>(head[0]);
    const uint64_t length = GetDigits(head.substr(1), kLengthDigits);
    const uint64_t check = GetDigits(head.substr(1 + kLengthDigits), kCheckDigits);
    const size_t end = at + kHeaderBytes + static_cast<size_t>(length);
    bool sound = type >= kWhole && type <= kLast && length > 0 && length <= blockEnd - at - kHeaderBytes &&
                 check <= UINT32_MAX && std::memchr(head.data(), 0, kHeaderBytes) == nullptr;
    // A fragment that a next one follows fills its block; a next one starts one.
    if (sound && (type == kFirst || type == kMiddle)) sound = end == (at / kBlockBytes + 1) * kBlockBytes;
    if (sound && (type == kMiddle || type == kLast)) sound = blockStart;
    const std::string_view payload = sound ? bytes.substr(at + kHeaderBytes, length) : std::string_view();
    sound = sound && FragmentCheck(at, head.substr(0, 1 + kLengthDigits), payload) == check &&
            std::memchr(payload.data(), 0, payload.size()) == nullptr;
    if (!sound) {
      // Damage: nothing inside it is taken for a header. A write cut short
      // left zeros up to its reservation's end; other damage costs the rest
      // of the block, unless zeros come after it there.
      pending = false;
      const void* zero = std::memchr(bytes.data() + at, 0, blockEnd - at);
      at = zero == nullptr ? blockEnd
                           : AfterZeros(bytes, static_cast<size_t>(static_cast<const char*>(zero) - bytes.data()),
                                        blockEnd);
      continue;
    }
    switch (type) {
      case kWhole:
      case kFirst:
        stored.assign(payload);
        storedAt = at;
        pending = true;
        break;
      default:  // the rest of the record the last block began; without its start, skipped
        if (pending) stored.append(payload);
        break;
    }
    at = end;
    if (pending && (type == kWhole || type == kLast)) take(end);
  }
  // Damage: the written bytes outside the records found.
  size_t from = 0;
  kept.emplace_back(bytes.size(), bytes.size());
  for (const auto& [begin, end] : kept) {
    for (size_t i = from; i < begin; ++i) scan.skippedBytes += bytes[i] != '\0';
    from = end;
  }
  return scan;
}

}  // namespace

uint32_t Crc32c(std::string_view bytes) { return Crc32cExtend(0, bytes); }

uint32_t Crc32cExtend(uint32_t crc, std::string_view bytes) {
#if defined(__x86_64__)
  if (kHardwareCrc) return HardwareCrc32c(crc, bytes);
#endif
  uint32_t c = crc ^ 0xFFFFFFFFu;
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

std::string Stored(std::string_view body) {
  std::string out;
  Stored(body, out);
  return out;
}

void Stored(std::string_view body, std::string& out) {
  out.resize(body.size() + body.size() / 254 + 2);
  char* o = out.data();
  char* code = o++;  // the current run's code byte
  unsigned run = 1;  // its value so far
  for (const char c : body) {
    if (c == '\0') {
      *code = static_cast<char>(run);
      code = o++;
      run = 1;
      continue;
    }
    *o++ = c;
    if (++run == 0xFF) {  // a code of 255: no zero after its run
      *code = static_cast<char>(run);
      code = o++;
      run = 1;
    }
  }
  *code = static_cast<char>(run);
  out.resize(static_cast<size_t>(o - out.data()));
}

uint64_t FramedSize(uint64_t offset, size_t storedBytes) {
  const uint64_t start = offset;
  for (;;) {
    const uint64_t room = kBlockBytes - offset % kBlockBytes;
    if (room <= kHeaderBytes) {
      offset += room;
      continue;
    }
    const uint64_t take = std::min<uint64_t>(storedBytes, room - kHeaderBytes);
    offset += kHeaderBytes + take;
    storedBytes -= static_cast<size_t>(take);
    if (storedBytes == 0) return offset - start;
  }
}

uint64_t ReservationEnd(uint64_t end) { return end % 512 == 0 && end % kBlockBytes != 0 ? end + 1 : end; }

void Frame(uint64_t offset, std::string_view stored, std::string& out) {
  bool first = true;
  for (;;) {
    const uint64_t room = kBlockBytes - offset % kBlockBytes;
    if (room <= kHeaderBytes) {
      out.append(static_cast<size_t>(room), '\0');
      offset += room;
      continue;
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(stored.size(), room - kHeaderBytes));
    const bool last = take == stored.size();
    char head[kHeaderBytes];
    head[0] = static_cast<char>(first ? (last ? kWhole : kFirst) : (last ? kLast : kMiddle));
    PutDigits(head + 1, take, kLengthDigits);
    const std::string_view payload = stored.substr(0, take);
    PutDigits(head + 1 + kLengthDigits, FragmentCheck(offset, std::string_view(head, 1 + kLengthDigits), payload),
              kCheckDigits);
    out.append(head, kHeaderBytes);
    out.append(payload);
    offset += kHeaderBytes + take;
    stored.remove_prefix(take);
    first = false;
    if (last) return;
  }
}

void AppendFramed(std::string& file, std::string_view body) { Frame(file.size(), Stored(body), file); }

Format FormatOf(std::string_view file) {
  if (v1::IsV1(file)) return Format::kV1;
  const uint8_t type = file.empty() ? 0 : static_cast<uint8_t>(file[0]);
  if (file.size() >= kHeaderBytes && std::memchr(file.data(), 0, kHeaderBytes) == nullptr &&
      (type == kWhole || type == kFirst))
    return Format::kBlocks;
  // A damaged head. Each first-format record starts with the magic: where
  // none is, no such record is lost, and nothing in the file is one.
  return file.find(kV1Magic) == std::string_view::npos ? Format::kBlocks : Format::kUnknown;
}

Scan ScanRecords(std::string_view file) {
  const Format format = FormatOf(file);
  if (format == Format::kBlocks) return ScanBlocks(file);
  if (format == Format::kUnknown) {
    Scan none;
    none.skippedBytes = file.size() - static_cast<size_t>(std::count(file.begin(), file.end(), '\0'));
    return none;
  }
  Scan scan = v1::ScanRecords(file);
  // Damage only: the zeros a v1 segment was made with are no damage.
  scan.skippedBytes = 0;
  size_t from = 0;
  for (const auto& [offset, r] : scan.records) {
    for (size_t i = from; i < offset; ++i) scan.skippedBytes += file[i] != '\0';
    from = offset + v1::kFrameBytes + Encode(r).size();
  }
  for (size_t i = from; i < file.size(); ++i) scan.skippedBytes += file[i] != '\0';
  return scan;
}

namespace v1 {

bool IsV1(std::string_view file) { return file.size() >= 4 && ReadU32(file, 0) == kMagic; }

std::string Frame(std::string_view body) {
  std::string out(kFrameBytes, '\0');
  const uint32_t frame[3] = {kMagic, static_cast<uint32_t>(body.size()), Crc32c(body)};
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < 4; ++i) out[4 * f + i] = static_cast<char>((frame[f] >> (8 * i)) & 0xFF);
  out.append(body);
  return out;
}

Scan ScanRecords(std::string_view bytes) {
  Scan scan;
  size_t at = 0;
  while (at < bytes.size()) {
    Record r;
    size_t length = 0;
    if (V1RecordAt(bytes, at, r, length)) {
      scan.records.emplace_back(at, std::move(r));
      at += length;
      continue;
    }
    // Damage: go on at the next offset where a sound record starts.
    size_t next = at + 1;
    for (; next < bytes.size(); ++next) {
      const size_t found = bytes.find(kV1Magic, next);
      if (found == std::string_view::npos) {
        next = bytes.size();
        break;
      }
      next = found;
      if (V1RecordAt(bytes, next, r, length)) break;
    }
    scan.skippedBytes += next - at;
    at = next;
  }
  return scan;
}

}  // namespace v1

}  // namespace event_journal
