#pragma once
// Test support: the crash journal's file calls with a fault at the N-th one.
// A "crash" ends the process there, as far as the disk can tell: a write
// under way goes out half (a torn record), and no later call has any effect
// (each throws JournalCrash, so that the code under test stops where it is).
// A "failure" makes that call and every later one fail as a full disk does
// (removals still work). Apart from both, FailRemoval makes the N-th
// removal or folder sync from then on fail (that one alone).
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "agent/JournalFiles.h"

namespace agent_testing {

struct JournalCrash : std::runtime_error {
  JournalCrash() : std::runtime_error("crash") {}
};

class FaultyJournalFiles : public CJournalFiles {
 public:
  enum class Mode { kCrash, kFail };
  FaultyJournalFiles(size_t faultAt, Mode mode) : faultAt_(faultAt), mode_(mode) {}

  size_t Calls() const { return calls_; }
  bool Faulted() const { return faulted_; }
  // A failing disk that has room again.
  void Heal() {
    faulted_ = false;
    faultAt_ = SIZE_MAX;
  }

  void FailRemoval(size_t n) { removalFaultAt_ = removals_ + n; }

  int Open(const std::string& path) override {
    if (!Pass()) {
      Fault();
      return -1;
    }
    return CJournalFiles::Open(path);
  }
  bool WriteAt(int fd, std::string_view bytes, uint64_t offset) override {
    if (!Pass()) {
      if (mode_ == Mode::kCrash) CJournalFiles::WriteAt(fd, bytes.substr(0, bytes.size() / 2), offset);
      return Fault();
    }
    return CJournalFiles::WriteAt(fd, bytes, offset);
  }
  bool Preallocate(int fd, uint64_t bytes) override { return Pass() ? CJournalFiles::Preallocate(fd, bytes) : Fault(); }
  bool Sync(int fd) override { return Pass() ? CJournalFiles::Sync(fd) : Fault(); }
  bool Rename(const std::string& from, const std::string& to) override {
    return Pass() ? CJournalFiles::Rename(from, to) : Fault();
  }
  // A full disk still lets files go.
  bool Remove(const std::string& path) override {
    if (!PassRemoval()) return false;
    return Pass() || mode_ == Mode::kFail ? CJournalFiles::Remove(path) : Fault();
  }
  bool SyncFolder(const std::string& folder) override {
    if (!PassRemoval()) return false;
    return Pass() || mode_ == Mode::kFail ? CJournalFiles::SyncFolder(folder) : Fault();
  }
  void Close(int fd) override { CJournalFiles::Close(fd); }  // a dead process's descriptors close too

 private:
  // True: the call goes ahead. After a crash nothing does.
  bool Pass() {
    if (faulted_ && mode_ == Mode::kCrash) throw JournalCrash();
    if (!faulted_ && ++calls_ < faultAt_) return true;
    faulted_ = true;
    errno = ENOSPC;
    return false;
  }
  bool Fault() {
    if (mode_ == Mode::kCrash) throw JournalCrash();
    errno = ENOSPC;
    return false;
  }

  bool PassRemoval() {
    if (++removals_ != removalFaultAt_) return true;
    errno = EIO;
    return false;
  }

  size_t faultAt_;
  size_t removals_ = 0;
  size_t removalFaultAt_ = SIZE_MAX;
  Mode mode_;
  size_t calls_ = 0;
  bool faulted_ = false;
};

// A screen thread killed between its reservation and its write: the N-th
// write from LoseWrite on never lands, or lands only up to a page boundary
// inside it (a write cut there). The call reports success, and the writes
// after it go on as the other threads' do.
class LostWriteJournalFiles : public CJournalFiles {
 public:
  enum class Loss { kUnwritten, kCutAtFirstPage, kCutAtLastPage };
  static constexpr uint64_t kPageBytes = 4096;

  void LoseWrite(size_t n, Loss loss) {
    lossAt_ = writes_ + n;
    loss_ = loss;
  }
  // The place of the write lost: [offset, offset + size).
  uint64_t LostOffset() const { return lostOffset_; }
  uint64_t LostEnd() const { return lostEnd_; }
  // Where the last write ended.
  uint64_t LastEnd() const { return lastEnd_; }

  bool WriteAt(int fd, std::string_view bytes, uint64_t offset) override {
    lastEnd_ = offset + bytes.size();
    if (++writes_ != lossAt_) return CJournalFiles::WriteAt(fd, bytes, offset);
    lostOffset_ = offset;
    lostEnd_ = lastEnd_;
    uint64_t keep = 0;
    if (loss_ != Loss::kUnwritten) {
      const uint64_t page = loss_ == Loss::kCutAtFirstPage ? (offset / kPageBytes + 1) * kPageBytes
                                                           : (lastEnd_ - 1) / kPageBytes * kPageBytes;
      if (page > offset && page < lastEnd_) keep = page - offset;
    }
    return CJournalFiles::WriteAt(fd, bytes.substr(0, static_cast<size_t>(keep)), offset);
  }

 private:
  size_t writes_ = 0;
  size_t lossAt_ = 0;
  Loss loss_ = Loss::kUnwritten;
  uint64_t lostOffset_ = 0;
  uint64_t lostEnd_ = 0;
  uint64_t lastEnd_ = 0;
};

}  // namespace agent_testing
