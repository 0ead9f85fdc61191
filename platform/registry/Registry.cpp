/*
 * Keeps a registry as one text file per key in a single flat folder; the tree exists only in the
 * key paths. Reads load a file under the shared lock and pick values from it. Changes take the
 * exclusive lock, load the whole file, alter it and save it through a temp file and a rename.
 * Listing and deleting subkeys scan the folder and compare path prefixes. A damaged file is kept
 * apart from a missing one throughout, so that a write does not replace contents it could not
 * read.
 */
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/registry/KeyFile.h"
#include "platform/registry/KeyPath.h"
#include "platform/text/FileIo.h"

namespace platform::registry {

namespace {

using platform::Result;
using platform::text::SyncFolder;
using platform::text::UniqueFd;

// Both names start with a dot, which IsKeyFileName refuses, so a scan does not take these files
// for keys.
constexpr const char* kLockName = ".lock";
constexpr const char* kTempName = ".write.tmp";  // one writer at a time holds the lock

// Reads errno, so it has to run before any cleanup, such as an unlink, that could change it.
std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// The store-wide flock: shared for reads, exclusive for changes. Separate
// open() calls give separate locks, so threads of one process exclude each
// other just as processes do.
class StoreLock {
 public:
  StoreLock(const std::string& folder, bool exclusive)
      : path_(folder + "/" + kLockName),
        fd_(exclusive ? ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
                      : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {
    if (!fd_.valid()) {
      // A reader without a lock file (nothing written yet, or not ours to
      // open) goes on: the rename-on-write still keeps every file whole.
      if (exclusive) error_ = ErrnoText("cannot open " + path_);
      return;
    }
    // flock waits until the lock is free. A signal can end the wait early with EINTR, which is no
    // failure, so the wait starts again.
    while (::flock(fd_.get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        error_ = ErrnoText("cannot lock " + path_);
        return;
      }
    }
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  // Must stay declared ahead of fd_: members are initialised in declaration order, and opening fd_
  // uses this path.
  std::string path_;
  UniqueFd fd_;  // closing it releases the lock
  std::string error_;
};

// Writers may create a key that is kMissing but must refuse one that is kBad.
enum class Load { kMissing, kOk, kBad };

Load LoadKeyFile(const std::string& file, KeyFile& out, std::string& error) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) {
    // Only a file that does not exist counts as missing. Any other failure to open it, such as a
    // symbolic link refused by O_NOFOLLOW, is kBad, or a writer would take the key for a new one
    // and replace it.
    if (errno == ENOENT) return Load::kMissing;
    error = ErrnoText("cannot open " + file);
    return Load::kBad;
  }
  std::string text;
  if (!platform::text::ReadAll(fd.get(), text)) {
    error = ErrnoText("cannot read " + file);
    return Load::kBad;
  }
  if (!KeyFile::Parse(text, out)) {
    error = file + " is damaged";
    return Load::kBad;
  }
  return Load::kOk;
}

// Loads the key whose lower-cased path is given; a hashed file name that holds
// another key counts as damaged, so nothing overwrites it.
Load LoadKey(const std::string& folder, const std::string& lowerPath, KeyFile& out, std::string& error) {
  const std::string file = folder + "/" + KeyFileName(lowerPath);
  Load r = LoadKeyFile(file, out, error);
  if (r == Load::kOk && LowerAscii(out.path()) != lowerPath) {
    error = file + " holds another key";
    return Load::kBad;
  }
  return r;
}

// The caller must hold the exclusive lock, because all writers share one temp name. Readers see
// either the old file or the whole new one, since the rename swaps them in one step. When only the
// folder flush at the end fails, the result is a failure although the new file is already in
// place.
Result SaveKey(const std::string& folder, const KeyFile& key) {
  const std::string temp = folder + "/" + kTempName;
  const std::string target = folder + "/" + KeyFileName(LowerAscii(key.path()));
  const std::string text = key.Serialize();
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return Result::Fail(ErrnoText("cannot create " + temp));
  // A temp file left by a crashed writer may carry another mode.
  if (::fchmod(fd.get(), 0600) != 0) return Result::Fail(ErrnoText("cannot protect " + temp));
  if (!platform::text::WriteAll(fd.get(), text)) {
    Result r = Result::Fail(ErrnoText("cannot write " + temp));
    ::unlink(temp.c_str());
    return r;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the key's name
  // on a file whose contents were never written.
  if (::fsync(fd.get()) != 0 || !fd.Close()) {
    Result r = Result::Fail(ErrnoText("cannot flush " + temp));
    ::unlink(temp.c_str());
    return r;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    Result r = Result::Fail(ErrnoText("cannot replace " + target));
    ::unlink(temp.c_str());
    return r;
  }
  if (!SyncFolder(folder)) return Result::Fail(ErrnoText("cannot flush " + folder));
  return Result::Ok();
}

struct KeyEntry {
  std::string file;       // full path of the key's file
  std::string lowerPath;  // lower-cased key path; for an unknown one, the start its name keeps
  bool known = true;      // false: a hashed name whose file no longer says its key
};

// The key path a file's own key line gives, damaged or not.
bool ReadKeyPath(const std::string& file, std::string& path) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  std::string text;
  return fd.valid() && platform::text::ReadAll(fd.get(), text) && KeyFile::ParseKeyPath(text, path);
}

// Every key file of the store with the key it holds.
std::vector<KeyEntry> ScanKeys(const std::string& folder) {
  // A folder that does not exist sets ec at once, so the loop does not start and the list is
  // empty.
  std::vector<KeyEntry> keys;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsKeyFileName(name)) continue;
    KeyEntry entry{it->path().string(), {}};
    if (!DecodeKeyFileName(name, entry.lowerPath)) {
      std::string path;
      // The key line is believed only when its path leads back to this very file name, so a
      // renamed or copied file cannot pose as another key.
      if (ReadKeyPath(entry.file, path) && KeyFileName(LowerAscii(path)) == name) {
        entry.lowerPath = LowerAscii(path);
      } else {
        entry.known = false;
        entry.lowerPath = HashedNamePrefix(name);
      }
    }
    keys.push_back(std::move(entry));
  }
  return keys;
}

// Strictly below: a key is not below itself. The byte after the parent must be a backslash, so
// "ab\c" is below "ab" but "abc\d" is not. An empty parent is the root, which has every path below
// it.
bool IsBelow(const std::string& lowerPath, const std::string& lowerParent) {
  if (lowerParent.empty()) return true;
  return lowerPath.size() > lowerParent.size() + 1 && lowerPath.compare(0, lowerParent.size(), lowerParent) == 0 &&
         lowerPath[lowerParent.size()] == '\\';
}

std::string Describe(const std::string& key) { return "registry key '" + key + "'"; }

// Works from the top piece down: for "A\B\C" it loads "A", then "A\B", then "A\B\C", and creates
// each one that is missing, so that a new key has its parents stored. Parents that exist are not
// saved again. A damaged one stops the write, but parents created before it stay.
Result WriteValue(const std::string& key, Value value) {
  const std::vector<std::string> parts = SplitKey(key);
  if (parts.empty()) return Result::Fail("cannot write a value at the registry root");
  const std::string folder = platform::paths::RegistryFolder();
  // Comes before the lock because the lock file lives in this folder.
  if (Result r = platform::paths::EnsureFolder(folder, 0700); !r) return r;
  StoreLock lock(folder, true);
  if (!lock.ok()) return Result::Fail(lock.error());

  for (size_t depth = 1; depth <= parts.size(); ++depth) {
    const std::string spelt = JoinKey(parts, depth);
    KeyFile kf;
    std::string error;
    Load r = LoadKey(folder, LowerAscii(spelt), kf, error);
    if (r == Load::kBad) return Result::Fail("cannot write " + Describe(key) + ": " + error);
    const bool last = depth == parts.size();
    // A new key takes the caller's spelling; one already stored keeps its own, since kf then comes
    // from its file.
    if (r == Load::kMissing) kf = KeyFile(spelt);
    if (last) kf.Set(std::move(value));
    if (last || r == Load::kMissing) {
      if (Result s = SaveKey(folder, kf); !s) return Result::Fail("cannot write " + Describe(key) + ": " + s.error());
    }
  }
  return Result::Ok();
}

// Loads the key for a read; false when missing or unreadable.
bool LoadForRead(const std::string& key, KeyFile& out) {
  // A missing key, a damaged one and a failed lock all look the same to the caller; ReadValues is
  // the call that tells them apart.
  const std::vector<std::string> parts = SplitKey(key);
  if (parts.empty()) return false;
  const std::string folder = platform::paths::RegistryFolder();
  StoreLock lock(folder, false);
  if (!lock.ok()) return false;
  std::string error;
  return LoadKey(folder, LowerAscii(JoinKey(parts, parts.size())), out, error) == Load::kOk;
}

// A value of another type counts as absent and is not converted, so ReadDword fails on a stored
// "1". The pointer goes into `kf`, which must outlive it.
const Value* FindTyped(const KeyFile& kf, const std::string& name, ValueType type) {
  const Value* v = kf.Find(name);
  return v != nullptr && v->type == type ? v : nullptr;
}

}  // namespace

// `out` changes only on success, here and in the two readers below, so a caller can put a default
// in it beforehand.
bool ReadString(const std::string& key, const std::string& name, std::string& out) {
  KeyFile kf;
  if (!LoadForRead(key, kf)) return false;
  const Value* v = FindTyped(kf, name, ValueType::kString);
  if (v == nullptr) return false;
  out = v->text;
  return true;
}

bool ReadDword(const std::string& key, const std::string& name, uint32_t& out) {
  KeyFile kf;
  if (!LoadForRead(key, kf)) return false;
  const Value* v = FindTyped(kf, name, ValueType::kDword);
  if (v == nullptr) return false;
  out = v->dword;
  return true;
}

bool ReadMultiString(const std::string& key, const std::string& name, std::vector<std::string>& out) {
  KeyFile kf;
  if (!LoadForRead(key, kf)) return false;
  const Value* v = FindTyped(kf, name, ValueType::kMultiString);
  if (v == nullptr) return false;
  out = v->multi;
  return true;
}

// The type is stored along with the data, so writing over a dword of the same name turns it into a
// string.
platform::Result WriteString(const std::string& key, const std::string& name, const std::string& value) {
  Value v;
  v.name = name;
  v.type = ValueType::kString;
  v.text = value;
  return WriteValue(key, std::move(v));
}

platform::Result WriteDword(const std::string& key, const std::string& name, uint32_t value) {
  Value v;
  v.name = name;
  v.type = ValueType::kDword;
  v.dword = value;
  return WriteValue(key, std::move(v));
}

platform::Result WriteMultiString(const std::string& key, const std::string& name,
                                  const std::vector<std::string>& values) {
  Value v;
  v.name = name;
  v.type = ValueType::kMultiString;
  v.multi = values;
  return WriteValue(key, std::move(v));
}

platform::Result DeleteValue(const std::string& key, const std::string& name) {
  const std::vector<std::string> parts = SplitKey(key);
  const std::string folder = platform::paths::RegistryFolder();
  // Checked before locking, because the exclusive lock creates its file and in an absent folder
  // would fail with an error about the lock instead of "not found".
  if (parts.empty() || !std::filesystem::is_directory(folder)) {
    return Result::Fail("cannot delete value '" + name + "': " + Describe(key) + " not found");
  }
  StoreLock lock(folder, true);
  if (!lock.ok()) return Result::Fail(lock.error());
  KeyFile kf;
  std::string error;
  Load r = LoadKey(folder, LowerAscii(JoinKey(parts, parts.size())), kf, error);
  if (r == Load::kMissing) return Result::Fail("cannot delete value '" + name + "': " + Describe(key) + " not found");
  if (r == Load::kBad) return Result::Fail("cannot delete value '" + name + "': " + error);
  if (!kf.Remove(name)) return Result::Fail("value '" + name + "' of " + Describe(key) + " not found");
  // Saved even when no value is left: the key goes on existing, empty, until DeleteKey removes it.
  return SaveKey(folder, kf);
}

platform::Result DeleteKey(const std::string& key) {
  const std::vector<std::string> parts = SplitKey(key);
  if (parts.empty()) return Result::Fail("the registry root cannot be deleted");
  const std::string folder = platform::paths::RegistryFolder();
  if (!std::filesystem::is_directory(folder)) return Result::Fail(Describe(key) + " not found");
  StoreLock lock(folder, true);
  if (!lock.ok()) return Result::Fail(lock.error());

  const std::string target = LowerAscii(JoinKey(parts, parts.size()));
  const std::string ownFile = folder + "/" + KeyFileName(target);
  KeyFile own;
  std::string error;
  Load r = LoadKey(folder, target, own, error);
  if (r == Load::kMissing) return Result::Fail(Describe(key) + " not found");
  if (r == Load::kBad) {
    // A damaged file is still surely this key's when its name or its own
    // key line says so; one that holds another key stays.
    std::string path;
    std::string decoded;
    const std::string name = KeyFileName(target);
    // A path short enough to be stored unhashed decodes back to the target, so the name alone
    // settles it. A hashed name proves nothing by itself, and the key line has to match.
    const bool ours = DecodeKeyFileName(name, decoded) ? decoded == target
                                                       : ReadKeyPath(ownFile, path) && LowerAscii(path) == target;
    if (!ours) return Result::Fail("cannot delete " + Describe(key) + ": " + error);
  }

  // Deepest keys first, the key itself last: an interrupted delete leaves a
  // key that still exists rather than orphaned subkeys.
  std::vector<KeyEntry> below;
  for (KeyEntry& e : ScanKeys(folder)) {
    if (e.known) {
      if (IsBelow(e.lowerPath, target)) below.push_back(std::move(e));
      continue;
    }
    // Only the start of its path is known: below the key when that start
    // already is; a start that the key's own path continues could be a
    // subkey or a sibling, so nothing is deleted.
    if (IsBelow(e.lowerPath, target)) {
      below.push_back(std::move(e));
    } else if (target.compare(0, e.lowerPath.size(), e.lowerPath) == 0) {
      // Gets here only when the kept start is a prefix of the target or equal to it. The scan
      // finishes before the first unlink, which is why a refusal leaves every file in place.
      return Result::Fail("cannot delete " + Describe(key) + ": " + e.file +
                          " is damaged and may hold one of its subkeys; nothing was deleted");
    }
  }
  // A subkey's path is longer than its parent's, so sorting by length is enough to put it first;
  // the order among unrelated keys does not matter.
  std::sort(below.begin(), below.end(),
            [](const KeyEntry& a, const KeyEntry& b) { return a.lowerPath.size() > b.lowerPath.size(); });
  // Added after the sort to stay last. The scan does not collect it, since IsBelow is false for
  // the key itself.
  below.push_back({ownFile, target});
  for (const KeyEntry& e : below) {
    // A file that is already gone is no failure. Any other error stops the loop with the key's own
    // file still there, so the delete can be repeated.
    if (::unlink(e.file.c_str()) != 0 && errno != ENOENT) {
      return Result::Fail(ErrnoText("cannot delete " + Describe(key) + ": " + e.file));
    }
  }
  if (!SyncFolder(folder)) return Result::Fail(ErrnoText("cannot flush " + folder));
  return Result::Ok();
}

bool KeyExists(const std::string& key) {
  // The root has no file and counts as existing even before anything is written.
  if (SplitKey(key).empty()) return true;
  KeyFile kf;
  return LoadForRead(key, kf);
}

std::vector<std::string> ListSubkeys(const std::string& key) {
  const std::vector<std::string> parts = SplitKey(key);
  const std::string parent = LowerAscii(JoinKey(parts, parts.size()));
  const std::string folder = platform::paths::RegistryFolder();
  StoreLock lock(folder, false);
  if (!lock.ok()) return {};
  if (!parent.empty()) {
    KeyFile kf;
    std::string error;
    // A parent that is missing or damaged gives the same empty list as one without subkeys.
    if (LoadKey(folder, parent, kf, error) != Load::kOk) return {};
  }

  std::vector<std::string> names;
  for (const KeyEntry& e : ScanKeys(folder)) {
    if (!e.known || !IsBelow(e.lowerPath, parent)) continue;
    // Steps over the parent and its backslash. With parent "a", from is 2: "a\b" has no backslash
    // from there on and is listed, while "a\b\c" has one at index 3 and is not.
    const size_t from = parent.empty() ? 0 : parent.size() + 1;
    if (e.lowerPath.find('\\', from) != std::string::npos) continue;  // not a direct child
    KeyFile kf;
    std::string error;
    // The file is read for its spelling, which the lower-cased path has lost. One that cannot be
    // read is left out of the list.
    if (LoadKeyFile(e.file, kf, error) != Load::kOk) continue;
    const std::vector<std::string> spelt = SplitKey(kf.path());
    if (!spelt.empty()) names.push_back(spelt.back());
  }
  // Compared in lower case, since plain byte order would put "Zeta" before "alpha".
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return LowerAscii(a) < LowerAscii(b); });
  return names;
}

std::vector<std::string> ListValues(const std::string& key) {
  KeyFile kf;
  if (!LoadForRead(key, kf)) return {};
  std::vector<std::string> names;
  // The order is that of the file: Set appends new names and replaces known ones in place, so
  // rewriting a value does not move it.
  for (const Value& v : kf.values()) names.push_back(v.name);
  return names;
}

// Takes all values under one lock, so they belong to one state of the key, where separate reads
// could have a write between them. `out` is left alone on failure, and the result says why.
platform::Result ReadValues(const std::string& key, std::vector<Value>& out) {
  const std::vector<std::string> parts = SplitKey(key);
  if (parts.empty()) return Result::Fail("the registry root holds no values");
  const std::string folder = platform::paths::RegistryFolder();
  StoreLock lock(folder, false);
  if (!lock.ok()) return Result::Fail(lock.error());
  KeyFile kf;
  std::string error;
  switch (LoadKey(folder, LowerAscii(JoinKey(parts, parts.size())), kf, error)) {
    case Load::kMissing: return Result::Fail(Describe(key) + " not found");
    case Load::kBad: return Result::Fail("cannot read " + Describe(key) + ": " + error);
    case Load::kOk: break;
  }
  out = kf.values();
  return Result::Ok();
}

}  // namespace platform::registry
