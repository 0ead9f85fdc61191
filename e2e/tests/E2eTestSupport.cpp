/*
 * Turns the records found in the agent's spool and in the server's saved batches into
 * "path|operation" keys, the same form that scripted operations and stored rows are given, so that
 * all of them can be compared as plain strings. A test first adds a stream to a script, then waits
 * until the last kept operation is stored and no file still holds a batch, and finally checks the
 * rows against the filer's journal. Unreadable or missing files count as empty throughout, so a
 * wait can poll while the files come and go.
 */
#include "e2e/tests/E2eTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool EmptyOrMissing(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec || size == 0;
}

// Batches the server keeps aside: SettingsConsole/<host>/NEW<hex>.tmp.
std::vector<std::string> SavedBatchFiles(const Installation& system) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code overload turns a missing folder into an empty range, so a server that has saved
  // nothing yet gives no files instead of an exception.
  for (const auto& host : fs::directory_iterator(system.Root() + "/SettingsConsole", ec)) {
    if (!host.is_directory()) continue;
    std::error_code inner;
    for (const auto& file : fs::directory_iterator(host.path(), inner)) {
      const std::string name = file.path().filename().string();
      if (name.rfind("NEW", 0) == 0 && file.path().extension() == ".tmp") out.push_back(file.path().string());
    }
  }
  return out;
}

}  // namespace

// Reads records until one is torn or lacks its closing "##"; the keys gathered before that point
// are still returned. A record such as "t|u|DE|p|x##" yields code "DE" and path "p", which
// EventKey turns into the key.
std::vector<std::string> BatchRecordKeys(std::string_view bytes) {
  platform::text::ByteReader reader(bytes);
  std::vector<std::string> keys;
  while (!reader.AtEnd()) {
    const auto text = reader.ReadCountedUtf16(100000);
    if (!text) break;  // a torn last record
    const std::string record = platform::text::Utf16ToUtf8(*text);
    // The size test must come first: with fewer than two characters the unsigned subtraction would
    // wrap and compare would throw.
    if (record.size() < 2 || record.compare(record.size() - 2, 2, "##") != 0) break;
    // time|user|code|path|...
    std::vector<std::string> fields;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
      const size_t bar = record.find('|', at);
      fields.push_back(record.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
    // The record itself was whole, so the reader already stands at the next one and reading can go
    // on.
    if (fields.size() < 4) continue;
    StoredEvent e;
    e.code = fields[2];
    e.path = fields[3];
    keys.push_back(EventKey(e));
  }
  return keys;
}

std::vector<std::string> SpoolFileKeys(const std::string& file) { return BatchRecordKeys(ReadBytes(file)); }

std::vector<std::string> SavedBatchKeys(const Installation& system) {
  std::vector<std::string> keys;
  for (const std::string& file : SavedBatchFiles(system)) {
    // Two counted texts (the sender's address and the third header text),
    // then the batch as received behind its int32 length.
    const std::string bytes = ReadBytes(file);
    platform::text::ByteReader reader(bytes);
    if (!reader.ReadCountedUtf16(100000) || !reader.ReadCountedUtf16(100000)) continue;
    const auto length = reader.ReadInt32();
    // A negative length would become a huge size_t in the cast below.
    if (!length || *length < 0) continue;
    const auto payload = reader.ReadBytes(static_cast<size_t>(*length));
    // Unlike a torn record, an incomplete payload drops the whole file, including the records that
    // did arrive.
    if (!payload) continue;
    const std::vector<std::string> batch = BatchRecordKeys(*payload);
    keys.insert(keys.end(), batch.begin(), batch.end());
  }
  return keys;
}

std::string DbErrorState(const Installation& system) {
  const std::string bytes = ReadBytes(system.Root() + "/dbErr.db");
  platform::text::ByteReader reader(bytes);
  std::string out;
  while (!reader.AtEnd()) {
    const auto text = reader.ReadCountedUtf16(100000);
    if (!text) break;
    out += (out.empty() ? "" : " ") + platform::text::Utf16ToUtf8(*text);
  }
  return out;
}

// The six kinds repeat, so 12 requests hold 8 kept ones. Number 3 in folder "a" renames f3.txt to
// f3-r.txt as Bob. Numbering restarts at 0 on each call, so a second call in one script needs
// another folder, or its keys would collide with the first.
void AddStream(FilerScriptBuilder& script, const std::string& folder, int count, int pauseMs) {
  struct Kind {
    const char* op;
    bool kept;
  };
  static const Kind kKinds[] = {{"create", true}, {"write", true},  {"read", false},
                                {"rename", true}, {"delete", true}, {"open", false}};
  const std::string base = "\\vol\\vol0\\" + folder + "\\f";
  for (int i = 0; i < count; ++i) {
    const Kind& k = kKinds[i % 6];
    const std::string path = base + std::to_string(i) + ".txt";
    const std::string extra = std::string(k.op) == "rename" ? "rename=" + base + std::to_string(i) + "-r.txt" : "";
    script.Screen(k.op, path, i % 2 == 0 ? kAnn : kBob, k.kept, false, extra);
    if (pauseMs > 0) script.Line("sleep " + std::to_string(pauseMs));
  }
}

bool SystemIsQuiet(const Installation& system) {
  const std::string agent = system.AgentFolder();
  // The side file counts as waiting by merely existing, while the spool may remain as an empty
  // file.
  return EmptyOrMissing(agent + "/EventInfo.ini") && !fs::exists(agent + "/EventInfo.ini.upload") &&
         SavedBatchFiles(system).empty();
}

bool WaitUntilQuiet(const Installation& system, const FilerScriptBuilder& script, std::vector<StoredEvent>& stored,
                    std::chrono::milliseconds limit) {
  const ScriptedOperation* last = nullptr;
  for (const ScriptedOperation& op : script.Operations()) {
    // Dropped operations are passed over because they never become rows: a stream of six ends with
    // an open, so the wait is for the delete before it.
    if (op.kept) last = &op;
  }
  // Without a kept operation there is nothing to wait for, so the answer is false at once.
  if (last == nullptr) return false;
  const std::string key = OperationKey(*last);
  return WaitUntil(
      [&] {
        if (!system.StoredEvents(stored)) return false;
        const bool lastStored =
            std::any_of(stored.begin(), stored.end(), [&](const StoredEvent& e) { return EventKey(e) == key; });
        if (!lastStored || !SystemIsQuiet(system)) return false;
        // Events may have moved from the spool to the database after the first query; reading
        // again once the files are empty brings those rows into `stored`.
        return system.StoredEvents(stored);
      },
      limit);
}

// Compares in both directions: each scripted operation against its rows, then each row's key
// against the script. The EXPECT checks don't stop the loop, so the counts cover the whole script
// even after a failure. Keys must be unique in the script, since two operations sharing one would
// each be charged with the rows of both.
StreamOutcome CheckStream(const FilerScriptBuilder& script, const FilerJournal& journal,
                          const std::vector<StoredEvent>& stored, const std::set<std::string>& spooledAtCut,
                          const std::set<std::string>& mayRepeat, bool lossAllowed) {
  StreamOutcome outcome;
  outcome.stored = stored.size();
  const auto rows = CountByOperation(stored);
  std::set<std::string> scripted;
  for (const ScriptedOperation& op : script.Operations()) {
    const std::string key = OperationKey(op);
    scripted.insert(key);
    const auto found = rows.find(key);
    const size_t count = found == rows.end() ? 0 : found->second.size();
    const bool completed = journal.completed.count(op.requestId) != 0;
    if (completed) ++outcome.screened;
    if (!completed || !op.kept) {
      EXPECT_EQ(count, 0u) << op.op << " " << op.path
                           << (completed ? " is dropped by the rule set"
                                         : " was never "
                                           "completed")
                           << " but stored";
      continue;
    }
    ++outcome.kept;
    if (count == 0) {
      ++outcome.neverSpooled;
      EXPECT_TRUE(lossAllowed) << op.op << " " << op.path << " was lost";
      // Checked whatever `lossAllowed` says: a spooled event had already reached the disk.
      EXPECT_EQ(spooledAtCut.count(key), 0u) << op.op << " " << op.path << " was spooled and is lost";
    } else if (count > 1) {
      // Three rows count as two duplicates, and they fail the check below even for a key in
      // `mayRepeat`, which excuses one repeat only.
      outcome.duplicates += count - 1;
      EXPECT_EQ(count, 2u) << op.op << " " << op.path;
      EXPECT_EQ(mayRepeat.count(key), 1u)
          << op.op << " " << op.path << " was stored " << count << " times outside the interrupted exchange";
    }
  }
  // The loop above looks up scripted keys only, so rows nobody scripted would go unnoticed without
  // this pass.
  for (const auto& [key, events] : rows) {
    EXPECT_EQ(scripted.count(key), 1u) << "stored but never screened: " << key;
  }
  return outcome;
}

}  // namespace e2e
