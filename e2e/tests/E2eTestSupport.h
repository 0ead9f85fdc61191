#pragma once
// Shared pieces of the end-to-end tests: the filer's accounts, matching
// stored events to scripted operations, and the wait for a quiet system.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/testing/FilerGroundTruth.h"
#include "e2e/testing/Installation.h"

namespace e2e {

inline constexpr const char* kAnnSid = "S-1-5-21-7-8-9-1101";
inline constexpr const char* kBobSid = "S-1-5-21-7-8-9-1102";
inline constexpr const char* kAnn = "CORP\\ann";
inline constexpr const char* kBob = "CORP\\bob";

inline void AddAccounts(FilerScriptBuilder& script) {
  script.Account(kAnnSid, kAnn);
  script.Account(kBobSid, kBob);
}

// The operation of an event code without its marks for denied ("!") and
// shared ("Z"); a move counts as a rename (which of the two depends on the
// folders). A folder's code keeps its "F".
inline std::string CodeCategory(std::string code) {
  if (!code.empty() && code.front() == '!') code.erase(0, 1);
  if (!code.empty() && code.back() == 'Z') code.pop_back();
  const size_t letters = code.size() >= 2 ? code.size() - 2 : 0;
  if (code.compare(letters, 2, "MV") == 0) code.replace(letters, 2, "RE");
  return code;
}

inline std::string OperationCategory(const std::string& op) {
  static const std::map<std::string, std::string> kCategories{
      {"create", "CR"}, {"write", "MD"},   {"rename", "RE"},         {"delete", "DE"},        {"read", "RD"},
      {"open", "OP"},   {"setattr", "DS"}, {"create-folder", "FCR"}, {"delete-folder", "FDE"}};
  const auto it = kCategories.find(op);
  return it == kCategories.end() ? op : it->second;
}

inline std::string OperationKey(const ScriptedOperation& op) { return op.path + "|" + OperationCategory(op.op); }
inline std::string EventKey(const StoredEvent& e) { return e.FilerPath() + "|" + CodeCategory(e.code); }

inline std::map<std::string, std::vector<StoredEvent>> CountByOperation(const std::vector<StoredEvent>& stored) {
  std::map<std::string, std::vector<StoredEvent>> out;
  for (const StoredEvent& e : stored) out[EventKey(e)].push_back(e);
  return out;
}

inline size_t KeptCount(const FilerScriptBuilder& script) {
  return static_cast<size_t>(std::count_if(script.Operations().begin(), script.Operations().end(),
                                           [](const ScriptedOperation& o) { return o.kept; }));
}

inline std::string Describe(const std::vector<StoredEvent>& stored) {
  std::string text = "\nstored events (" + std::to_string(stored.size()) + "):";
  for (const StoredEvent& e : stored) {
    text += "\n  " + e.time + "  " + e.user + "  " + e.code + "  " + e.path +
            (e.renamePath.empty() ? "" : " -> " + e.renamePath);
  }
  return text;
}

// The mails of the alert rule (not the agent's start and stop notices).
inline std::vector<std::string> AlertMails(const Installation& system) {
  std::vector<std::string> out;
  for (const std::string& m : system.Mails()) {
    if (m.find(std::string("Subject: ") + kAlertSubject) != std::string::npos) out.push_back(m);
  }
  return out;
}

// The event keys (filer path and operation, as EventKey) of the whole records
// of a batch: an event spool ("EventInfo.ini", its side file) or the payload
// of a batch the server keeps aside.
std::vector<std::string> BatchRecordKeys(std::string_view bytes);
std::vector<std::string> SpoolFileKeys(const std::string& file);
// The keys of every batch the server keeps aside now.
std::vector<std::string> SavedBatchKeys(const Installation& system);

// dbErr.db of the central server: the sender's host name, its address and
// "SHOW" or "CLOSE", joined by blanks; empty when there is none.
std::string DbErrorState(const Installation& system);

// A steady stream of screen requests, each on a path of its own under
// \vol\vol0\<folder>: creates, modifications, renames and deletes (kept)
// between reads and opens (dropped), one every `pauseMs` milliseconds.
void AddStream(FilerScriptBuilder& script, const std::string& folder, int count, int pauseMs);

// What became of the screened operations once the system is quiet.
struct StreamOutcome {
  size_t screened = 0;      // completed by an agent
  size_t kept = 0;          // of those, kept by the rule set
  size_t stored = 0;        // rows in the audit database
  size_t neverSpooled = 0;  // kept, completed, and never stored
  size_t duplicates = 0;    // extra rows of an event stored twice
};

// Checks the outcome against the filer's journal: operations the agent did
// not complete and those the rule set drops are not stored; every kept one
// that was spooled (in `spooledAtCut`) is stored; kept ones are stored once,
// or twice when they are in `mayRepeat` (the batch of an exchange the cut
// interrupted). Kept ones that were never stored are allowed only when
// `lossAllowed` (the agent's memory went with a kill) and never for spooled
// ones.
StreamOutcome CheckStream(const FilerScriptBuilder& script, const FilerJournal& journal,
                          const std::vector<StoredEvent>& stored, const std::set<std::string>& spooledAtCut,
                          const std::set<std::string>& mayRepeat, bool lossAllowed);

// Nothing waits anywhere any more: the agent's spool and side file are empty,
// the server keeps no batch aside, and the events in the database stand
// still across one upload period (the agent uploads every second).
bool SystemIsQuiet(const Installation& system);

// Waits until the last kept operation of the script is stored and the system
// is quiet; `stored` gets the events then in the database.
bool WaitUntilQuiet(const Installation& system, const FilerScriptBuilder& script, std::vector<StoredEvent>& stored,
                    std::chrono::milliseconds limit);

}  // namespace e2e
