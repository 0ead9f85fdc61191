/*
 * Keeps received batches as files, one folder per host, until their events are stored. A save
 * writes a ".part" file, syncs it and links it to its ".tmp" name; a replay then lists, claims and
 * reads such files and discards or replaces them. For a received batch the calls run TakeTurn,
 * IsResent, SaveAsLast, then NoteAcknowledged or AbandonLast. At the start RecoverLastBatches must
 * run before RemoveLeftovers, because it looks for the ".part" files that the latter deletes.
 * mutex_ guards busy_ and done_, lastMutex_ guards last_ and the LastBatch.sum files; where both
 * are held, lastMutex_ is taken first.
 */
#include "server/SavedBatchStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/paths/Paths.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"

using platform::Result;
using platform::text::FormatErrno;

namespace {

// The limit Decode gives the reader for each header text, counted in UTF-16 units and not in
// bytes.
constexpr size_t kMaxTextUnits = 32767;

using platform::text::SyncFolder;
using platform::text::WriteAll;

// The search starts at index 1, so ".tmp" alone does not match, while "a.tmp" does. The text need
// not stand at the end: "a.tmp.old" matches too, which is why RemainderPath clears each ".tmp"
// from its names.
bool IsSavedBatchName(const std::string& name) {
  const size_t at = name.find(".tmp", 1);
  return at != std::string::npos && at >= 1;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// 32 upper-case hexadecimal digits of the system's random source: a name
// (and so a stored-batch key) that no earlier run can have used.
std::string RandomHex128() {
  // One source per thread, so concurrent saves need no lock here.
  thread_local std::random_device source;
  std::string hex;
  for (int i = 0; i < 4; ++i) {
    // Eight digits and the terminating zero; four rounds give the 32 digits.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(source()));
    hex += buf;
  }
  return hex;
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr size_t kDigestBytes = 32;

// SHA-256 of the batch's saved bytes (CSavedBatchStore::Encode), without
// copying the payload; empty when the digest cannot be made.
std::string BatchDigest(const SavedBatch& batch) {
  // The fields must keep the order and form of Encode. Digests written by an earlier run are
  // compared with new ones, so a change here would make a batch sent again look new.
  std::string head;
  platform::text::AppendCountedUtf16(head, platform::text::Utf8ToUtf16(batch.address));
  platform::text::AppendCountedUtf16(head, platform::text::Utf8ToUtf16(batch.domain));
  platform::text::AppendInt32(head, static_cast<int32_t>(batch.payload.size()));
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // The chain stops at the first step that fails. EVP_MD_CTX_free accepts null, so the single call
  // below covers a failed allocation as well.
  const bool made = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, head.data(), head.size()) == 1 &&
                    EVP_DigestUpdate(context, batch.payload.data(), batch.payload.size()) == 1 &&
                    EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char*>(digest.data()), &length) == 1;
  EVP_MD_CTX_free(context);
  if (!made || length != kDigestBytes) return std::string();
  digest.resize(length);
  return digest;
}

struct Entry {
  // List fills these from stat() and sorts by mtimeNs, the modification time in nanoseconds.
  std::string path;
  long long mtimeNs;
};

// The full paths of what a folder holds; none when it cannot be read.
std::vector<std::string> EntryPaths(const std::string& folder) {
  std::vector<std::string> paths;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return paths;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // Without this test the folder itself and its parent would be walked as if they were host
    // folders.
    if (name != "." && name != "..") paths.push_back(platform::paths::Join(folder, name));
  }
  ::closedir(dir);
  return paths;
}

}  // namespace

CSavedBatchStore::CSavedBatchStore(std::string settingsFolder) : folder_(std::move(settingsFolder)) {}

std::string CSavedBatchStore::Encode(const SavedBatch& batch) {
  std::string out;
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(batch.address));
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(batch.domain));
  platform::text::AppendInt32(out, static_cast<int32_t>(batch.payload.size()));
  out += batch.payload;
  return out;
}

std::optional<SavedBatch> CSavedBatchStore::Decode(std::string_view bytes) {
  platform::text::ByteReader reader(bytes);
  auto address = reader.ReadCountedUtf16(kMaxTextUnits);
  if (!address) return std::nullopt;
  auto domain = reader.ReadCountedUtf16(kMaxTextUnits);
  if (!domain) return std::nullopt;
  auto length = reader.ReadInt32();
  // The payload must fill the rest exactly: a length of 10 with 9 or 11 bytes left is refused, so
  // neither a cut file nor one with extra bytes passes.
  if (!length || *length < 0 || static_cast<size_t>(*length) != reader.Remaining()) return std::nullopt;
  auto payload = reader.ReadBytes(static_cast<size_t>(*length));
  if (!payload) return std::nullopt;
  return SavedBatch{platform::text::Utf16ToUtf8(*address), platform::text::Utf16ToUtf8(*domain),
                    std::string(*payload)};
}

// "a/b" becomes "a_b", an empty host "_", "." becomes "__" and ".." becomes "___". Applied to its
// own result it changes nothing, so HostsWithBatches can hand folder names to List.
std::string CSavedBatchStore::HostFolder(const std::string& host) const {
  std::string name = host;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = std::string(name.size() + 1, '_');
  return platform::paths::Join(folder_, name);
}

// Returns the number in hex as well as the path, because SaveFile builds the final name from the
// same number and RecoverLastBatches finds the ".part" of a ".tmp" that way.
Result CSavedBatchStore::WritePart(const std::string& folder, const std::string& bytes, std::string& part,
                                   std::string& hex) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    hex = RandomHex128();
    part = platform::paths::Join(folder, "NEW" + hex + ".part");
    // O_EXCL makes an existing name fail with EEXIST, which only leads to another number; any
    // other error ends the attempt.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Result::Fail(FormatErrno(errno) + ": " + part);
    }
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
      // Kept first, since close() and unlink() may change errno.
      const int err = errno;
      ::close(fd);
      ::unlink(part.c_str());
      return Result::Fail(FormatErrno(err) + ": " + part);
    }
    ::close(fd);
    return Result::Ok();
  }
  return Result::Fail("no free file name in " + folder);
}

Result CSavedBatchStore::Save(const std::string& host, const SavedBatch& batch, std::string& path) {
  return SaveFile(host, batch, path, false);
}

Result CSavedBatchStore::SaveAsLast(const std::string& host, const SavedBatch& batch, std::string& path) {
  return SaveFile(host, batch, path, true);
}

// Sets path only on success, and the file then stays busy until the caller's Release. Each failure
// after the mark takes back the mark and the ".part" file, and with asLast the record of the last
// batch too.
Result CSavedBatchStore::SaveFile(const std::string& host, const SavedBatch& batch, std::string& path, bool asLast) {
  const std::string folder = HostFolder(host);
  if (Result made = platform::paths::EnsureFolder(folder); !made) return made;
  const std::string bytes = Encode(batch);
  const std::string digest = asLast ? BatchDigest(batch) : std::string();
  // Checked before a file is written, so there is nothing to undo.
  if (asLast && digest.empty()) return Result::Fail("no digest of the batch");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string part, hex;
    if (Result r = WritePart(folder, bytes, part, hex); !r) return r;
    const std::string final = platform::paths::Join(folder, "NEW" + hex + ".tmp");
    {
      // Marked before it can be listed.
      std::lock_guard<std::mutex> lock(mutex_);
      busy_.insert(final);
    }
    // Taken only for asLast, and held from writing the record until last_ agrees with it, so
    // IsResent cannot see one without the other.
    std::unique_lock<std::mutex> lastLock(lastMutex_, std::defer_lock);
    if (asLast) {
      // The digest is on disk before the file can be listed: a crash leaves
      // no saved batch whose copy sent again would be stored too.
      lastLock.lock();
      if (Result r = WriteLastLocked(folder, digest, 'S', final); !r) {
        // After a failed write it is not known which record the disk holds, so the host's last
        // batch is forgotten in memory and on disk.
        RemoveLastLocked(folder);
        Release(final);
        ::unlink(part.c_str());
        return r;
      }
    }
    // link() never replaces a file of the same name.
    if (::link(part.c_str(), final.c_str()) != 0) {
      const int err = errno;
      // The record names a file this batch did not get; with EEXIST that name even belongs to
      // another file. It goes before the next attempt writes its own.
      if (asLast) RemoveLastLocked(folder);
      Release(final);
      ::unlink(part.c_str());
      if (err == EEXIST) continue;
      return Result::Fail(FormatErrno(err) + ": " + final);
    }
    ::unlink(part.c_str());
    // Makes the new name durable before the caller can answer the agent.
    SyncFolder(folder);
    // Not acknowledged yet, so IsResent says no until NoteAcknowledged is called.
    if (asLast) last_[folder] = LastBatch{digest, final, false};
    path = final;
    return Result::Ok();
  }
  return Result::Fail("no free saved-batch name in " + folder);
}

// "/data/PC1/NEW0A.tmp" gives "PC1/NEW0A.tmp"; the settings folder's own place is not part of the
// key.
std::string CSavedBatchStore::BatchKey(const std::string& path) {
  return NameOf(FolderOf(path)) + "/" + NameOf(path);
}

std::string CSavedBatchStore::RemainderPath(const std::string& path) {
  // "NEW<hex>.rest": without ".tmp" anywhere in the name, so no listing
  // takes it.
  std::string name = NameOf(path);
  // "NEW1.tmp" becomes "NEW1.rest", and "a.tmp.tmp" becomes "a_tmp.rest": the last ".tmp" is cut
  // off here, and the loop below breaks up those that remain.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) name.resize(name.size() - 4);
  for (size_t at = name.find(".tmp"); at != std::string::npos; at = name.find(".tmp", at)) name[at] = '_';
  return platform::paths::Join(FolderOf(path), name + ".rest");
}

Result CSavedBatchStore::PrepareReplacement(const std::string& path, const SavedBatch& remainder,
                                            std::string& pendingPath) {
  const std::string folder = FolderOf(path);
  std::string part, hex;
  if (Result r = WritePart(folder, Encode(remainder), part, hex); !r) return r;
  pendingPath = RemainderPath(path);
  // The name follows from path alone, so a later run can find the remainder. rename() replaces one
  // left there before, and the saved file itself is not touched yet.
  if (::rename(part.c_str(), pendingPath.c_str()) != 0) {
    const int err = errno;
    ::unlink(part.c_str());
    return Result::Fail(FormatErrno(err) + ": " + pendingPath);
  }
  SyncFolder(folder);
  return Result::Ok();
}

Result CSavedBatchStore::InstallReplacement(const std::string& pendingPath, const std::string& path,
                                            std::string& newPath) {
  // Renamed, not linked: a crash leaves either the remainder or its saved
  // batch, never both.
  const std::string folder = FolderOf(path);
  std::string target;
  for (int attempt = 0; attempt < 100 && target.empty(); ++attempt) {
    target = platform::paths::Join(folder, "NEW" + RandomHex128() + ".tmp");
    struct stat st{};
    // rename() would replace an existing target without an error, so a free name is looked for
    // first. lstat() also sees a link that points nowhere.
    if (::lstat(target.c_str(), &st) == 0) target.clear();
  }
  if (target.empty()) return Result::Fail("no free saved-batch name in " + folder);
  if (::rename(pendingPath.c_str(), target.c_str()) != 0) {
    return Result::Fail(FormatErrno(errno) + ": " + pendingPath);
  }
  SyncFolder(folder);
  // Set before the old file is discarded: if that fails, the call fails, but the remainder is
  // already installed and the caller knows its name.
  newPath = target;
  std::string error;
  if (!Discard(path, error)) return Result::Fail(error);
  return Result::Ok();
}

void CSavedBatchStore::DropReplacement(const std::string& pendingPath) { ::unlink(pendingPath.c_str()); }

bool CSavedBatchStore::Discard(const std::string& path, std::string& error) {
  const std::string folder = FolderOf(path);
  // A file that is already gone counts as discarded, so a repeated call succeeds.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
    SyncFolder(folder);
    return true;
  }
  // Filled before the fallbacks change errno, and it stays filled when one of them succeeds, so
  // callers must go by the return value and not by the text.
  error = FormatErrno(errno) + ": " + path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Marked before the fallbacks are tried, so List and Claim refuse the path whatever their
    // outcome.
    done_.insert(path);
  }
  // Out of the listing under a name without ".tmp"; else emptied, which no
  // replay takes for a batch.
  std::string stored = path;
  const size_t dot = stored.rfind(".tmp");
  if (dot != std::string::npos) stored.replace(dot, 4, ".stored");
  if (::rename(path.c_str(), stored.c_str()) == 0) {
    SyncFolder(folder);
    return true;
  }
  // List skips files of size zero, so this holds in a later run too, when done_ is empty again.
  if (::truncate(path.c_str(), 0) == 0) return true;
  error += "; the file stays but is not stored again";
  return false;
}

// Sets *malformed only when the bytes were read but Decode refused them; a file that cannot be
// opened or read leaves it false.
std::optional<SavedBatch> CSavedBatchStore::Read(const std::string& path, std::string& error, bool* malformed) {
  if (malformed != nullptr) *malformed = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = FormatErrno(errno) + ": " + path;
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  auto batch = Decode(bytes);
  if (!batch) {
    error = "not a saved batch: " + path;
    if (malformed != nullptr) *malformed = true;
  }
  return batch;
}

std::vector<std::string> CSavedBatchStore::List(const std::string& host) {
  std::vector<Entry> entries;
  const std::string folder = HostFolder(host);
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (!IsSavedBatchName(name)) continue;
      const std::string path = platform::paths::Join(folder, name);
      struct stat st{};
      // An empty file is one Discard could only truncate; folders and other non-files are skipped
      // as well.
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
      // 2 seconds and 5 nanoseconds give 2000000005.
      entries.push_back({path, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec});
    }
    ::closedir(dir);
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Equal times fall back to the path, so the order does not depend on readdir().
    return a.mtimeNs != b.mtimeNs ? a.mtimeNs < b.mtimeNs : a.path < b.path;
  });
  std::vector<std::string> out;
  // The marks are read after the folder: SaveFile marks a file before linking it, so a new file
  // found above is either still marked or already released. The result is a snapshot, and a caller
  // must still Claim a path before working on it.
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& e : entries) {
    if (busy_.count(e.path) == 0 && done_.count(e.path) == 0) out.push_back(e.path);
  }
  return out;
}

std::vector<std::string> CSavedBatchStore::HostsWithBatches() {
  std::vector<std::string> hosts;
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return hosts;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    struct stat st{};
    if (::stat(platform::paths::Join(folder_, name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // A host whose batches are all busy or done is left out, as List returns none of them.
    if (!List(name).empty()) hosts.push_back(name);
  }
  return hosts;
}

void CSavedBatchStore::RemoveLeftovers() {
  const std::vector<std::string> folders = EntryPaths(folder_);
  for (const std::string& folder : folders) {
    DIR* sub = ::opendir(folder.c_str());
    if (sub == nullptr) continue;
    while (const dirent* e = ::readdir(sub)) {
      const std::string name = e->d_name;
      // Deletes a ".part" that a running save is still writing just the same, so it must run
      // before saves begin. A ".rest" file does not match and stays for its saved file.
      if (name.rfind("NEW", 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
        ::unlink(platform::paths::Join(folder, name).c_str());
      }
    }
    ::closedir(sub);
  }
}

void CSavedBatchStore::Ignore(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The mark lives in memory only, so a new run lists the file again.
  done_.insert(path);
}

// Test and mark happen under one lock, so of two callers with the same path one gets true. It does
// not look at the disk: a path from an older listing may be claimed after its file was deleted,
// and Read then fails.
bool CSavedBatchStore::Claim(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (done_.count(path) != 0) return false;
  return busy_.insert(path).second;
}

void CSavedBatchStore::Release(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  busy_.erase(path);
}

namespace {

// A LastBatchFile: the digest, then 'S' (saved) or 'A' (given up) and the
// saved file's name; a digest alone from an earlier server.
struct LastBatchText {
  std::string digest;
  char state = 'S';
  // Empty only for the form that is a digest alone.
  std::string name;
};

std::optional<LastBatchText> ReadLastBatchFile(const std::string& folder) {
  std::ifstream in(platform::paths::Join(folder, kLastBatchFileName), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The digest is binary, so the parts are split by position: 32 bytes are a digest alone, 33
  // would have an empty name and are refused, and from 34 on a name follows.
  if (bytes.size() == kDigestBytes) return LastBatchText{bytes, 'S', std::string()};
  if (bytes.size() <= kDigestBytes + 1) return std::nullopt;
  const char state = bytes[kDigestBytes];
  std::string name = bytes.substr(kDigestBytes + 1);
  // The name is joined to the folder and the file may be discarded, so it must be a saved batch's
  // name without a slash.
  if ((state != 'S' && state != 'A') || !IsSavedBatchName(name) || name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  return LastBatchText{bytes.substr(0, kDigestBytes), state, std::move(name)};
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// For a name made by SaveFile this is 32 + 1 + 39 = 72 bytes.
Result CSavedBatchStore::WriteLastLocked(const std::string& folder, const std::string& digest, char state,
                                         const std::string& path) {
  return platform::text::ReplaceFileContents(platform::paths::Join(folder, kLastBatchFileName),
                                             digest + state + NameOf(path));
}

void CSavedBatchStore::RemoveLastLocked(const std::string& folder) {
  // Blanked and not erased: LastOf finds the entry and does not read the file again, even if the
  // unlink below fails.
  last_[folder] = LastBatch{};
  if (::unlink(platform::paths::Join(folder, kLastBatchFileName).c_str()) == 0) SyncFolder(folder);
}

void CSavedBatchStore::RecoverLastBatches() {
  std::lock_guard<std::mutex> lock(lastMutex_);
  const std::vector<std::string> folders = EntryPaths(folder_);
  for (const std::string& folder : folders) {
    const std::optional<LastBatchText> last = ReadLastBatchFile(folder);
    if (!last || last->name.empty()) continue;
    const std::string saved = platform::paths::Join(folder, last->name);
    if (last->state == 'A') {
      // Its "ACKNOW" failed: the agent sends it again, and that copy is stored.
      std::string error;
      // When the file cannot be discarded, the 'A' record stays so that the next start tries
      // again.
      if (Exists(saved) && !Discard(saved, error)) continue;
      RemoveLastLocked(folder);
      continue;
    }
    // Its file never took its name: the batch was not saved, its "ACKNOW"
    // never went out, and the copy sent again is new.
    const std::string part = saved.substr(0, saved.size() - 4) + ".part";
    // Only the ".part" present means the link never happened. Both present means a crash just
    // after link(), so the batch is saved. Neither present fits a batch already stored and
    // deleted, whose digest must stay to recognise a resend.
    if (!Exists(saved) && Exists(part)) RemoveLastLocked(folder);
  }
}

// turnsMutex_ covers only the map lookup, so waiting for one host does not hold up the others. The
// mutex is not recursive: a thread that asks again for a host whose turn it holds would block
// itself.
std::shared_ptr<void> CSavedBatchStore::TakeTurn(const std::string& host) {
  std::shared_ptr<std::mutex> turn;
  {
    std::lock_guard<std::mutex> lock(turnsMutex_);
    std::shared_ptr<std::mutex>& slot = turns_[HostFolder(host)];
    if (!slot) slot = std::make_shared<std::mutex>();
    turn = slot;
  }
  turn->lock();
  // The deleter keeps the mutex alive and unlocks it when the last copy goes. A std::mutex must be
  // unlocked by the thread that locked it, so that copy must go on the thread that took the turn.
  return std::shared_ptr<void>(turn.get(), [turn](void*) { turn->unlock(); });
}

// Reads the host's record from disk on first use and answers from memory afterwards. An 'A' record
// or an unreadable one leaves the entry blank, so nothing counts as a resend. The reference is to
// be used only while lastMutex_ is held.
CSavedBatchStore::LastBatch& CSavedBatchStore::LastOf(const std::string& host) {
  const std::string folder = HostFolder(host);
  auto [it, added] = last_.try_emplace(folder);
  if (added) {
    // Left by an earlier run: its answer may have gone out, and its saved
    // copy (if still there) is replayed.
    if (const std::optional<LastBatchText> last = ReadLastBatchFile(folder); last && last->state == 'S') {
      it->second = LastBatch{last->digest, last->name.empty() ? std::string() : platform::paths::Join(folder, last->name),
                             true};
    }
  }
  return it->second;
}

bool CSavedBatchStore::IsResent(const std::string& host, const SavedBatch& batch) {
  std::lock_guard<std::mutex> lock(lastMutex_);
  const LastBatch& last = LastOf(host);
  // One whose answer is still under way is no resend yet: the agent waits.
  if (!last.acknowledged || last.digest.empty()) return false;
  // A digest that cannot be made is empty and differs from the known one, so the batch is treated
  // as new.
  return BatchDigest(batch) == last.digest;
}

void CSavedBatchStore::NoteAcknowledged(const std::string& host, const std::string& path) {
  std::lock_guard<std::mutex> lock(lastMutex_);
  LastBatch& last = LastOf(host);
  // Does nothing when another batch has become the last one. The file on disk needs no change,
  // since a later run takes an 'S' record as acknowledged.
  if (last.path == path) last.acknowledged = true;
}

void CSavedBatchStore::AbandonLast(const std::string& host, const std::string& path) {
  std::lock_guard<std::mutex> lock(lastMutex_);
  LastBatch& last = LastOf(host);
  const std::string folder = HostFolder(host);
  if (last.path == path) {
    // Marked first: a crash before the file goes leaves it to the start,
    // which discards it rather than storing it beside the copy sent again.
    const bool marked = static_cast<bool>(WriteLastLocked(folder, last.digest, 'A', path));
    last = LastBatch{};
    // If the 'A' could not be written, an 'S' might stay and make a later run answer the resend
    // without storing it, so the record goes altogether.
    if (!marked) RemoveLastLocked(folder);
  }
  std::string error;
  // A copy that stays on disk keeps the mark, for the next start to discard.
  if (Discard(path, error) && last.path.empty() && last.digest.empty()) RemoveLastLocked(folder);
}
