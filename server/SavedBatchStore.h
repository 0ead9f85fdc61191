#pragma once
// SavedBatchFile: an event batch kept on disk until its events are stored,
// "NEW<hex>.tmp" in the folder SettingsConsole/<sender's host name>. Little
// endian, no header:
//
//   int32 n1, n1 UTF-16 units   the sender's address (second header text)
//   int32 n2, n2 UTF-16 units   the third header text
//   int32 length, length bytes  the batch as received
//
// Every batch is saved before the server's final "ACKNOW", so that the agent
// deletes its spool only once the batch is safe on this side; the file goes
// once its events are stored, or keeps the events that could not be.
// Files being worked on are marked busy so that no replay takes them twice,
// and a stored file that cannot be deleted is never listed again.
//
// The hexadecimal number is 128 random bits, so a file name is never used
// twice: the audit database records it as the batch's key when its events
// are stored (StoredBatchKeys), and a file found again after a crash is
// known by it.
//
// LastBatchFile: "LastBatch.sum" in a host folder, the SHA-256 of the saved
// bytes (texts 1 and 2 and the payload) of the host's last batch, then 'S'
// and its saved file's name, written and synced before that file takes its
// name, so no saved batch is ever listed without its digest. An agent sends
// its parts one at a time and a part again only when it did not hear its
// answer, so a batch byte-identical to its host's last one is that batch
// sent again (the agent died or timed out after the server saved it): it
// is answered without being saved or stored again. At the start a digest
// whose file never took its name (its ".part" is there instead) is
// forgotten. An 'A' in place of the 'S' marks a batch whose "ACKNOW" failed:
// its file goes, at the latest at the next start, and its copy sent again
// is stored. A file of 32 bytes (an earlier server's) is a digest alone.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

inline constexpr const char* kLastBatchFileName = "LastBatch.sum";

struct SavedBatch {
  std::string address;  // text 1
  std::string domain;   // text 2
  std::string payload;
};

class CSavedBatchStore {
 public:
  explicit CSavedBatchStore(std::string settingsFolder);
  CSavedBatchStore(const CSavedBatchStore&) = delete;
  CSavedBatchStore& operator=(const CSavedBatchStore&) = delete;

  static std::string Encode(const SavedBatch& batch);
  // nullopt unless the bytes are exactly one saved batch.
  static std::optional<SavedBatch> Decode(std::string_view bytes);

  // The folder of a host. A host text that could leave the settings folder
  // ("/", "." or ".." as a name) has those characters replaced by "_".
  std::string HostFolder(const std::string& host) const;

  // Writes a new file in the host's folder (made when missing): the bytes go
  // to "NEW<hex>.part", are synced and only then take their final name, so a
  // listed file is always complete. The new file is marked busy; the caller
  // releases it.
  platform::Result Save(const std::string& host, const SavedBatch& batch, std::string& path);
  // The same for a batch received: the host's LastBatchFile names it
  // before it is listed. On failure no last batch is known.
  platform::Result SaveAsLast(const std::string& host, const SavedBatch& batch, std::string& path);
  // The key the audit database records for a stored file: its host
  // folder's name, "/" and its file name.
  static std::string BatchKey(const std::string& path);

  // Replacing a saved file with its remainder, in two steps around the
  // commit of what was stored. Prepare writes and syncs the remainder as
  // RemainderPath(path), a name no listing takes. Install gives it a saved
  // batch's name of its own (a new key: the old one is recorded as stored)
  // and discards the file. Drop forgets it when the commit did not happen.
  // A remainder left by a crash is installed or dropped when its file is
  // next taken, as the file's key says.
  static std::string RemainderPath(const std::string& path);
  platform::Result PrepareReplacement(const std::string& path, const SavedBatch& remainder,
                                      std::string& pendingPath);
  platform::Result InstallReplacement(const std::string& pendingPath, const std::string& path,
                                      std::string& newPath);
  void DropReplacement(const std::string& pendingPath);
  // Its events are stored: the file is deleted; when it cannot be, it is
  // renamed out of the listing, or emptied, and in any case never listed
  // again by this process. False with error when only the last resort held.
  bool Discard(const std::string& path, std::string& error);

  // nullopt with error when the file cannot be read; *malformed (when given)
  // tells a file that is no saved batch from one that could not be read.
  static std::optional<SavedBatch> Read(const std::string& path, std::string& error, bool* malformed = nullptr);

  // Saved batches of a host that nobody is working on, oldest first.
  std::vector<std::string> List(const std::string& host);
  // Host folder names that hold saved batches.
  std::vector<std::string> HostsWithBatches();
  // Removes the ".part" files a crash left behind (their agents were never
  // acknowledged and send them again).
  void RemoveLeftovers();

  // A file in a host folder that is no saved batch: left alone and not
  // listed again by this process.
  void Ignore(const std::string& path);

  // At the start, before any batch is received or replayed: settles what
  // a crash left of each host's LastBatchFile (see above).
  void RecoverLastBatches();
  // A host's batches one at a time, from the resend check until the
  // "ACKNOW" went out or the copy was given up: a copy sent again while the
  // first is still being answered waits and is then known. Released when
  // the holder goes.
  std::shared_ptr<void> TakeTurn(const std::string& host);
  // True when batch is the host's last acknowledged batch sent again.
  bool IsResent(const std::string& host, const SavedBatch& batch);
  // Its "ACKNOW" went out: a byte-identical batch now is a resend.
  void NoteAcknowledged(const std::string& host, const std::string& path);
  // Its "ACKNOW" could not be sent: its file goes and the agent's copy sent
  // again is stored. The digest is marked given up before the file goes.
  void AbandonLast(const std::string& host, const std::string& path);

  // Busy marks: Claim is false when the file is busy already.
  bool Claim(const std::string& path);
  void Release(const std::string& path);

 private:
  platform::Result SaveFile(const std::string& host, const SavedBatch& batch, std::string& path, bool asLast);
  // A fresh "NEW<hex>.part" in folder holding bytes, synced.
  platform::Result WritePart(const std::string& folder, const std::string& bytes, std::string& part,
                             std::string& hex);

  struct LastBatch {
    std::string digest;  // empty: none known
    std::string path;    // its saved file; empty when read from the folder
    bool acknowledged = false;
  };
  // Caller holds lastMutex_.
  LastBatch& LastOf(const std::string& host);
  // Writes and syncs the host's LastBatchFile; caller holds lastMutex_.
  platform::Result WriteLastLocked(const std::string& folder, const std::string& digest, char state,
                                   const std::string& path);
  void RemoveLastLocked(const std::string& folder);

  std::string folder_;
  std::mutex lastMutex_;
  std::map<std::string, LastBatch> last_;  // by host folder
  std::mutex turnsMutex_;
  std::map<std::string, std::shared_ptr<std::mutex>> turns_;  // by host folder
  std::mutex mutex_;
  std::set<std::string> busy_;
  std::set<std::string> done_;  // stored but still on disk, or no saved batch
};
