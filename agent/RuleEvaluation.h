#pragma once
// Decides from the rule set whether an event is audited, which console rule
// it belongs to and with which object scope.
//
// The agent evaluates a compiled form of the set (CCompiledRuleSet), built
// once when "Sett.ndr" is loaded: names compared without case are stored in
// lower case, wildcard patterns as lower-case UTF-16, the built-in list names
// as flags, operation lists as bit sets and monitoring times as numbers. Per
// event, its texts are lower-cased and converted once (RuleEventScratch), not
// once per rule. A compiled set never changes, so the worker may evaluate it
// while a reload builds the next one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/EventRecords.h"
#include "agent/MonitoringTime.h"
#include "agent/RulesSet.h"

// Object scope of a kept event.
namespace RuleScope {
constexpr int32_t kAllObjects = 0;
constexpr int32_t kSharedOnly = 1;
constexpr int32_t kAllButShared = 2;  // the event is dropped
constexpr int32_t kNone = 3;          // no scope named: the file filters are skipped
}  // namespace RuleScope

struct RuleVerdict {
  bool kept = false;
  std::string ruleId;  // set only when kept
  int32_t scope = RuleScope::kNone;
  bool operator==(const RuleVerdict&) const = default;
};

// The name rules use for an operation ("Create", "Open (Fail)" for a folder,
// "Open/Modify (Fail)" for a file, ...); empty for an operation without one.
std::string OperationRuleName(int32_t operation, bool isFolder);

// What one event's texts become for the tests, computed at most once per
// event; the buffers keep their capacity from one event to the next, so a
// worker that reuses one scratch allocates nothing per event.
class RuleEventScratch {
 public:
  void Reset(const ST_EVENT_INFO& event);

  const ST_EVENT_INFO* event = nullptr;
  std::string lowerUser;      // the whole user name
  std::string lowerUserName;  // the part after its last backslash
  std::string lowerProcess;
  bool dateDone = false;
  std::optional<OleDateParts> date;

  // Path-derived forms, one set for the path and one for the new path.
  struct PathForms {
    bool done = false;
    std::string lower;            // the whole path
    size_t folderWithSlash = 0;   // length of the folder part with its final backslash
    size_t folderUnits = 0;       // UTF-16 units of the folder part (without the backslash)
    std::u16string folders;       // lower-case UTF-16 of the folder names matched by name patterns
    std::u16string name;          // lower-case UTF-16 of the text after the last backslash
    // The records whose folder lists name one of the folders exactly (no
    // wildcard): hits[record] == stamp.
    bool hitsDone = false;
    uint32_t stamp = 0;
    std::vector<uint32_t> hits;
  };
  PathForms path;
  PathForms newPath;

  PathForms& Path(bool ofNewPath);
};

class CCompiledRuleSet {
 public:
  CCompiledRuleSet();
  ~CCompiledRuleSet();
  CCompiledRuleSet(const CCompiledRuleSet&) = delete;
  CCompiledRuleSet& operator=(const CCompiledRuleSet&) = delete;

  // Compiles a whole set; the set itself is not kept.
  static std::shared_ptr<const CCompiledRuleSet> Compile(const CRulesSet& set);

  // Monitoring times are tested against `nowSecondsOfDay`, the agent's local
  // time of day (not the event's); the event's own date picks the weekday,
  // month and day of the month. `scratch` is reset for the event.
  RuleVerdict Evaluate(const ST_EVENT_INFO& event, int nowSecondsOfDay, RuleEventScratch& scratch) const;

  // The number of CRules compiled.
  size_t RuleCount() const;

  // Folder names without wildcards, sorted, with the records (by number)
  // whose folder lists name them: one look-up per folder of the path finds
  // every record such a name lets through.
  struct FolderNameIndex {
    std::vector<std::pair<std::u16string, std::vector<uint32_t>>> names;
    uint32_t records = 0;
  };

  struct Items;
  struct Masks;
  struct Events;
  struct Time;
  struct Record;
  struct Policy;
  struct Rules;

 private:
  std::vector<Rules> rules_;
  FolderNameIndex folderNames_;
};

// The compiled set's verdict for a set compiled on the spot (for callers that
// evaluate a set once).
RuleVerdict EvaluateRuleSet(const CRulesSet& set, const ST_EVENT_INFO& event, int nowSecondsOfDay);
// The same at the machine's current local time.
RuleVerdict EvaluateRuleSet(const CRulesSet& set, const ST_EVENT_INFO& event);
