/*
 * Encodes kept events as spool records, appends them durably to the agent's spool file and uploads
 * them in parts. An append first repairs the spool, then writes and syncs; on failure it tries to
 * cut the file back to its former size. An upload renames the spool to a side file under the spool
 * lock and sends that file without the lock, so appends can go on meanwhile. Acknowledged parts
 * are taken off the side file one by one, and a leftover side file goes out before the spool is
 * moved again. Appends and uploads share the verified size, so both need the spool lock for it.
 */
#include "agent/EventSpoolFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

#include "agent/AgentLog.h"
#include "agent/EventInfoCode.h"
#include "agent/MonitoringTime.h"
#include "platform/fpolicy/WireFormat.h"
#include "platform/paths/Paths.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"

// Fields 1 to 8 come from one filer request (paths, process, client) plus a
// short user name and codes, so they always fit the record cap with room to
// spare; only the security text, read separately, is ever shortened.
static_assert(upload_record::kMaxUnits >= 2 * size_t{platform::fpolicy::kMaxFrameBody});

namespace {

using platform::Result;
using platform::text::FormatErrno;
using platform::text::ReadWholeFile;
using platform::text::SyncFolder;
using platform::text::UniqueFd;
using platform::text::WriteAll;

// --- small file helpers; every change that removes or moves data is synced,
// folder included, before the next step relies on it.

Result Fail(int code, const std::string& what, const std::string& path) {
  return Result::Fail(what + ": " + FormatErrno(code) + ": " + path);
}

// Size of a file; nullopt when it does not exist (or cannot be examined).
std::optional<long long> FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<long long>(st.st_size);
}

// The new length is synced before success is reported, so a caller may append after the cut
// without old bytes coming back in a crash.
Result TruncateFile(const std::string& path, long long size) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.valid()) return Fail(errno, "cannot open", path);
  if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0 || ::fsync(fd.get()) != 0) {
    return Fail(errno, "cannot cut", path);
  }
  return Result::Ok();
}

// A file that is already gone counts as deleted, which makes a repeated call harmless. The folder
// is synced because the removal is a change to the folder, not to the file.
Result RemoveFileDurably(const std::string& path, const std::string& folder) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(errno, "cannot delete", path);
  SyncFolder(folder);
  return Result::Ok();
}

// The spool and its side file name users and the paths they touched: the
// owner's alone on every path that makes them, whatever the umask.
Result ReplacePrivate(const std::string& path, std::string_view bytes) {
  return platform::text::ReplaceFileContents(path, bytes,
                                             {.newFileMode = kAgentPrivateFileMode, .exactMode = true});
}

// A file an earlier version left readable by others is made private.
Result MakePrivate(const std::string& path) {
  if (::chmod(path.c_str(), kAgentPrivateFileMode) != 0 && errno != ENOENT) return Fail(errno, "cannot protect", path);
  return Result::Ok();
}

std::string FileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Log lines for the damaged stretches of a scan: one per stretch (at most
// ten), then the total.
void LogSkippedStretches(const std::string& name, size_t fileBytes, const SpoolScan& scan) {
  // Twelve stretches give ten lines and then the total, which still counts all twelve. Each
  // stretch is a half-open byte range, so its length is end minus begin.
  constexpr size_t kListed = 10;
  for (size_t i = 0; i < scan.skipped.size() && i < kListed; ++i) {
    const auto& [begin, end] = scan.skipped[i];
    WriteAgentLog("Damaged record skipped in " + name + ": " + std::to_string(end - begin) + " bytes at offset " +
                  std::to_string(begin) + (end == fileBytes ? " (the end of the file)" : ", going on at the next record"));
  }
  WriteAgentLog("Damaged records removed from " + name + ": " + std::to_string(scan.SkippedBytes()) +
                " bytes skipped, " + std::to_string(scan.records.size()) + " whole records kept");
}

}  // namespace

// The single quotes are part of the field. For 45296 seconds of the day the time reads 12:34:56:
// 45296 / 3600 is 12, 754 minutes modulo 60 is 34, and 56 seconds remain. A value that cannot be
// split into a date gives the same text as an invalid status.
std::string FormatSpoolTime(const EventDateTime& eventTime) {
  if (!eventTime.valid()) return "Invalid DateTime";
  auto parts = SplitOleDate(eventTime.value);
  if (!parts) return "Invalid DateTime";
  char buf[40];
  const int s = parts->secondsOfDay;
  std::snprintf(buf, sizeof buf, "'%04d-%02d-%02dT%02d:%02d:%02d'", parts->date.year, parts->date.month,
                parts->date.day, s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

// The slower way to build a record, which can shorten the security text. AppendSpoolRecord falls
// back on it when a security record comes out over the limit.
std::u16string BuildSpoolRecordText(const ST_EVENT_NODE& node) {
  const std::string time = FormatSpoolTime(node.eventTime);
  const std::string code = BuildEventInfoCode(node);
  const std::string_view fields[upload_record::kFieldCount - 1] = {
      time, node.userName, code, node.path, node.newPath, node.processName, node.ruleId, node.clientHost};
  // Measured on a record with an empty security text, so that whatever stands between the fields
  // is counted too. The end mark is taken off here and added again in the total.
  const size_t headUnits = upload_record::Text(fields, u"").size() - upload_record::kEnd.size();
  std::u16string security = platform::text::Utf8ToUtf16(SecurityInformationText(node));

  const size_t total = headUnits + security.size() + upload_record::kEnd.size();
  const bool hasSecurityText = (node.operation == EventOperation::kSecurityPermissions ||
                                node.operation == EventOperation::kSecurityOwner) &&
                               node.securityText.has_value();
  if (total > kSpoolRecordMaxUnits && hasSecurityText) {
    // Keep whole entries only: a cut entry would read as a different right.
    const size_t room = kSpoolRecordMaxUnits > headUnits + 2 ? kSpoolRecordMaxUnits - headUnits - 2 : 0;
    // The search runs backwards from index room, and the cut drops the comma itself, so at most
    // room units stay. With "aaaa,bbbb,cccc" and room 10 the comma at 9 is found and "aaaa,bbbb"
    // is kept; with room 8 it is the one at 4 and "aaaa" is kept. Without a comma in reach the
    // text becomes empty.
    const size_t comma = room == 0 ? std::u16string::npos : security.rfind(u',', room);
    const size_t before = security.size();
    security.resize(comma == std::u16string::npos ? 0 : comma);
    WriteAgentLog("Security text of " + node.path + " shortened from " + std::to_string(before) + " to " +
                  std::to_string(security.size()) + " characters to fit the server's record limit");
  }
  return upload_record::Text(fields, security);
}

std::string EncodeSpoolRecord(const ST_EVENT_NODE& node) {
  std::string out;
  AppendSpoolRecord(out, node);
  return out;
}

namespace {

// Field 1 of the events of one second is the same text: kept from the last.
const std::string& SpoolTimeText(const EventDateTime& eventTime) {
  // Per thread, so no lock is needed. The start value is an invalid time whose text is formatted
  // at once, so the pair matches from the first call. The returned reference changes with the next
  // call on the same thread.
  thread_local EventDateTime last{-1.0, EventDateTime::kInvalid};
  thread_local std::string text = FormatSpoolTime(last);
  if (eventTime.value != last.value || eventTime.status != last.status) {
    last = eventTime;
    text = FormatSpoolTime(eventTime);
  }
  return text;
}

}  // namespace

// Writes straight into the caller's buffer behind the records already there, without building an
// ST_EVENT_NODE unless the record turns out too long.
void AppendSpoolRecord(std::string& out, const EventNodeView& node) {
  // Marks where this record begins, so an overlong one can be taken out again without touching
  // those before it.
  const size_t start = out.size();
  const std::string code = BuildEventInfoCode(node.operation, node.result, node.isFolder, node.isShared);
  const bool security = node.operation == EventOperation::kSecurityPermissions ||
                        node.operation == EventOperation::kSecurityOwner;
  upload_record::Writer writer(out);
  writer.Field(SpoolTimeText(node.eventTime)).Field(node.userName).Field(code).Field(node.path);
  writer.Field(node.newPath).Field(node.processName).Field(node.ruleId).Field(node.clientHost);
  const size_t units =
      writer.End(security && node.securityText ? *node.securityText : std::string_view("(null)"));
  if (units > kSpoolRecordMaxUnits && (node.operation == EventOperation::kSecurityPermissions ||
                                       node.operation == EventOperation::kSecurityOwner) &&
      node.securityText.has_value()) {
    // Too long for the server: the record text shortens the security text.
    out.resize(start);
    platform::text::AppendCountedUtf16(out, BuildSpoolRecordText(node.ToNode()));
    return;
  }
}

// Groups whole records into byte ranges for the exchanges, in file order. Were the cap 100 bytes,
// record ends at 40, 90 and 130 would give [0, 90) and [90, 130), because 130 would pass the cap.
// Records must follow one another without gaps, so damaged bytes have to be removed before the
// scan.
std::vector<std::pair<size_t, size_t>> SplitUploadParts(const SpoolScan& scan) {
  std::vector<std::pair<size_t, size_t>> parts;
  size_t partBegin = 0;
  size_t recordBegin = 0;
  for (size_t end : scan.recordEnds) {
    const size_t size = end - recordBegin;
    // A record is a 4-byte count followed by 2-byte units: 24 bytes hold 10 units.
    const size_t units = (size - 4) / 2;
    // A record over either limit cannot share a part. The part collected so far is closed before
    // it, and the next one starts after it.
    const bool alone = units > kSpoolRecordMaxUnits || size > kUploadPartMaxBytes;
    if (recordBegin > partBegin && (alone || end - partBegin > kUploadPartMaxBytes)) {
      parts.emplace_back(partBegin, recordBegin);
      partBegin = recordBegin;
    }
    if (alone) {
      parts.emplace_back(recordBegin, end);
      partBegin = end;
    }
    recordBegin = end;
  }
  if (recordBegin > partBegin) parts.emplace_back(partBegin, recordBegin);
  return parts;
}

// Local time, because the events' own times are local. A leap second is held at 59. If no date can
// be made the result is 0.0, which lies before present-day events and so makes IsDueForSpool
// report them as due.
double CurrentLocalOleDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  auto ole = MakeOleDate(CivilDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min,
                         tm.tm_sec > 59 ? 59 : tm.tm_sec);
  return ole.value_or(0.0);
}

bool IsDueForSpool(const EventDateTime& eventTime, double nowOle, int32_t holdSeconds) {
  if (!eventTime.valid()) return true;
  const double age = std::round((nowOle - eventTime.value) * 86400.0);
  return age < 0 || age >= static_cast<double>(holdSeconds);
}

AgentEventSpoolFile::AgentEventSpoolFile(std::string agentFolder)
    : folder_(std::move(agentFolder)),
      path_(platform::paths::Join(folder_, kAgentEventSpoolFileName)),
      sidePath_(platform::paths::Join(folder_, kAgentEventSideFileName)) {}

// Leaves the file absent or made of whole records, or returns an error. With a verifiedSize the
// result is remembered there, and nullopt after success means that the file does not exist; with a
// null pointer the file is scanned on each call.
Result AgentEventSpoolFile::RepairFile(const std::string& path, std::optional<long long>* verifiedSize) {
  const auto size = FileSize(path);
  if (!size) {
    if (verifiedSize) *verifiedSize = std::nullopt;
    return Result::Ok();
  }
  // Spares reading the whole spool at each append. An empty optional equals no size, so resetting
  // it forces the full scan.
  if (verifiedSize && *verifiedSize == *size) return Result::Ok();
  auto bytes = ReadWholeFile(path);
  if (!bytes) return Fail(errno, "cannot read", path);
  const SpoolScan scan = ScanSpoolRecords(*bytes);
  if (scan.OnlyTornTail()) {
    Result r = TruncateFile(path, static_cast<long long>(scan.wholeBytes));
    if (!r) {
      WriteAgentLog("Damaged record in " + FileName(path) + " could not be cut: " + r.error());
      return r;
    }
    WriteAgentLog("Damaged last record cut from " + FileName(path) + ": " +
                  std::to_string(bytes->size() - scan.wholeBytes) + " bytes at offset " +
                  std::to_string(scan.wholeBytes) + " after " + std::to_string(scan.recordEnds.size()) +
                  " whole records");
  } else if (!scan.Sound()) {
    // Damage inside the file: the records after it stay; the file is
    // replaced whole, so a failure leaves it as it was.
    const std::string sound = SoundSpoolBytes(*bytes, scan);
    if (Result r = ReplacePrivate(path, sound); !r) {
      WriteAgentLog("Damaged records in " + FileName(path) + " could not be removed: " + r.error());
      return r;
    }
    LogSkippedStretches(FileName(path), bytes->size(), scan);
    if (verifiedSize) *verifiedSize = static_cast<long long>(sound.size());
    return Result::Ok();
  }
  if (verifiedSize) *verifiedSize = static_cast<long long>(scan.wholeBytes);
  return Result::Ok();
}

// Both files are tried even when the first cannot be repaired; the spool's error is the one
// returned if both fail. A failed change of mode is logged and does not stop the repair.
Result AgentEventSpoolFile::RepairOnStart() {
  verifiedSize_.reset();
  for (const std::string* path : {&path_, &sidePath_}) {
    if (Result r = MakePrivate(*path); !r) WriteAgentLog(r.error());
  }
  Result spool = RepairFile(path_, &verifiedSize_);
  Result side = RepairFile(sidePath_, nullptr);
  return spool ? side : spool;
}

// Takes records that are already encoded. The caller must keep an upload from renaming the spool
// between the repair and the write.
Result AgentEventSpoolFile::AppendRecords(std::string_view encodedRecords) {
  if (encodedRecords.empty()) return Result::Ok();
  if (Result r = RepairFile(path_, &verifiedSize_); !r) return r;
  UniqueFd fd(platform::text::OpenWithMode(path_, O_WRONLY | O_CREAT | O_APPEND, kAgentPrivateFileMode));
  if (!fd.valid()) return Fail(errno, "cannot open", path_);
  // After a successful repair no size means no file, so the open above has just made it.
  const bool created = !verifiedSize_.has_value();
  const off_t before = verifiedSize_.value_or(0);
  if (!WriteAll(fd.get(), encodedRecords) || ::fdatasync(fd.get()) != 0) {
    // Saved first, since the clean-up calls below may overwrite errno.
    const int code = errno;
    // Take back a partial write now rather than at the next append.
    if (::ftruncate(fd.get(), before) == 0) ::fdatasync(fd.get());
    // The cut may itself have failed, so the next append has to scan what is really there.
    verifiedSize_.reset();
    return Fail(code, "cannot append to", path_);
  }
  // Syncing the file does not secure its name in the folder; a new file needs this as well.
  if (created) SyncFolder(folder_);
  verifiedSize_ = static_cast<long long>(before) + static_cast<long long>(encodedRecords.size());
  return Result::Ok();
}

// Ends with written at either 0 or the full count, so the caller can keep all the nodes on
// failure.
Result AgentEventSpoolFile::AppendNodes(const CPackedEvents& nodes, size_t& written,
                                        const std::function<bool(long long sizeBefore)>& beforeWrite) {
  written = 0;
  if (nodes.empty()) return Result::Ok();
  if (Result r = RepairFile(path_, &verifiedSize_); !r) return r;
  UniqueFd fd(platform::text::OpenWithMode(path_, O_WRONLY | O_CREAT | O_APPEND, kAgentPrivateFileMode));
  if (!fd.valid()) return Fail(errno, "cannot open", path_);
  const bool created = !verifiedSize_.has_value();
  const off_t before = verifiedSize_.value_or(0);
  // Asked after the repair, so the size passed is where the new records will start, and before the
  // first byte goes out. A refusal leaves no record behind.
  if (beforeWrite && !beforeWrite(before)) {
    return Result::Fail("the event journal cannot note the append, which waits: " + path_);
  }
  // The records go out in parts while the later ones are encoded; one sync
  // at the end makes them all durable.
  std::string bytes;
  bytes.reserve(kSpoolWriteChunkBytes + 64 * 1024);
  long long total = 0;
  bool ok = true;
  for (size_t i = 0; ok && i < nodes.size(); ++i) {
    AppendSpoolRecord(bytes, nodes[i]);
    // The last node flushes whatever is left, even when the chunk is far from full.
    if (bytes.size() >= kSpoolWriteChunkBytes || i + 1 == nodes.size()) {
      ok = WriteAll(fd.get(), bytes);
      total += static_cast<long long>(bytes.size());
      bytes.clear();
    }
  }
  if (!ok || ::fdatasync(fd.get()) != 0) {
    const int code = errno;
    // Nothing of it stays: the events are still queued.
    if (::ftruncate(fd.get(), before) == 0) ::fdatasync(fd.get());
    verifiedSize_.reset();
    return Fail(code, "cannot append to", path_);
  }
  if (created) SyncFolder(folder_);
  verifiedSize_ = static_cast<long long>(before) + total;
  written = nodes.size();
  return Result::Ok();
}

// Sends the parts in order and stops at the first one not acknowledged, leaving it and the later
// ones in the side file for the next upload.
Result AgentEventSpoolFile::SendSideFile(const SendBatch& send, SpoolUploadResult& result) {
  auto bytes = ReadWholeFile(sidePath_);
  if (!bytes) return Fail(errno, "cannot read", sidePath_);
  SpoolScan scan = ScanSpoolRecords(*bytes);
  if (scan.OnlyTornTail()) {
    WriteAgentLog("Damaged last record cut from " + FileName(sidePath_) + ": " +
                  std::to_string(bytes->size() - scan.wholeBytes) + " bytes at offset " +
                  std::to_string(scan.wholeBytes));
    bytes->resize(scan.wholeBytes);
    if (Result r = ReplacePrivate(sidePath_, *bytes); !r) return r;
  } else if (!scan.Sound()) {
    std::string sound = SoundSpoolBytes(*bytes, scan);
    if (Result r = ReplacePrivate(sidePath_, sound); !r) return r;
    LogSkippedStretches(FileName(sidePath_), bytes->size(), scan);
    *bytes = std::move(sound);
    // The offsets of the first scan refer to the damaged bytes and would split the cleaned ones in
    // the wrong places.
    scan = ScanSpoolRecords(*bytes);
  }
  const auto parts = SplitUploadParts(scan);
  for (const auto& [begin, end] : parts) {
    const std::string_view payload = std::string_view(*bytes).substr(begin, end - begin);
    std::string error;
    if (!send(payload, error)) {
      return Result::Fail("the server did not acknowledge the batch" + (error.empty() ? "" : ": " + error));
    }
    ++result.partsSent;
    // Remove the acknowledged part before the next exchange: a crash now
    // resends at most the part under way.
    const std::string_view rest = std::string_view(*bytes).substr(end);
    // After the last part nothing remains, and the file is deleted below instead of being replaced
    // by an empty one. If a replacement fails, the acknowledged part is still in the file and is
    // sent again next time.
    if (!rest.empty()) {
      if (Result r = ReplacePrivate(sidePath_, rest); !r) {
        WriteAgentLog("Sent events could not be removed from " + FileName(sidePath_) + ": " + r.error());
        return r;
      }
    }
  }
  return RemoveFileDurably(sidePath_, folder_);
}

// Lets one upload run at a time and logs only when the error text changes: three failures with the
// same text give one line, and the next success gives one more.
SpoolUploadResult AgentEventSpoolFile::Upload(std::mutex& spoolLock, const SendBatch& send) {
  std::lock_guard<std::mutex> uploading(uploadMutex_);
  SpoolUploadResult result = UploadLocked(spoolLock, send);
  if (result.error != lastUploadError_) {
    if (!result.error.empty()) {
      WriteAgentLog("Event upload failed, the events stay for the next attempt: " + result.error);
    } else {
      WriteAgentLog("Event upload works again");
    }
    lastUploadError_ = result.error;
  }
  return result;
}

SpoolUploadResult AgentEventSpoolFile::UploadLocked(std::mutex& spoolLock, const SendBatch& send) {
  SpoolUploadResult result;
  for (;;) {
    // The side file must be gone before the rename below, which would replace it and lose its
    // unsent events. It also holds the older events, so they go first.
    if (!FileSize(sidePath_)) {
      std::lock_guard<std::mutex> lock(spoolLock);
      // A 0-byte spool stays where it is; nothing to send.
      if (Result r = RepairFile(path_, &verifiedSize_); !r) {
        result.error = r.error();
        return result;
      }
      const auto size = FileSize(path_);
      if (!size || *size == 0) {
        result.complete = true;
        return result;
      }
      if (::rename(path_.c_str(), sidePath_.c_str()) != 0) {
        result.error = Fail(errno, "cannot move aside", path_).error();
        return result;
      }
      // Private already when this run appended to it; a spool an earlier
      // version left is made so here.
      if (Result r = MakePrivate(sidePath_); !r) WriteAgentLog(r.error());
      SyncFolder(folder_);
      // The next append starts a new spool, for which the old size means nothing.
      verifiedSize_.reset();
    }
    // The spool lock is already released here, so a slow server does not hold up appends. After a
    // success the loop looks again for events appended meanwhile and ends when the spool is absent
    // or empty.
    if (Result r = SendSideFile(send, result); !r) {
      result.error = r.error();
      return result;
    }
  }
}

SpoolUploadResult UploadEventSpool(AgentEventSpoolFile& spool, std::mutex& spoolLock,
                                   const AgentExchangeContext& context) {
  // Made at the first batch, so an empty spool reads no settings, and then kept for all the parts
  // of this upload.
  std::optional<CTovikSocketManager> sender;
  return spool.Upload(spoolLock, [&](std::string_view payload, std::string& error) {
    if (!sender) {
      sender.emplace(context);
      sender->ReadServerSettings();  // a missing file leaves the texts empty: the exchanges fail
    }
    if (sender->SendEventBatchToServers(payload)) return true;
    error = sender->LastError();
    return false;
  });
}
