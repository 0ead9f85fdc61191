#pragma once
// The rule objects that the settings console builds per file server and the
// agent evaluates for every event: CRulesSet > CRules > CUserPolicy >
// ST_POLICY_RULES with its seven parts. Both sides store and load them
// through the same archive codec, so the bytes of "Sett.ndr" are fixed here.
//
// Lists are deques: they keep insertion order and the addresses that the
// Add* builders hand out stay valid while later elements are appended.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ArchiveWriter.h"

// What a load from outside bytes may build, in units of one text: a damaged
// file must not make the reader allocate without bound. Far above the largest
// rule set the settings store produces (see RuleSetFile.h).
inline constexpr int64_t kMaxRuleSetElements = 4'000'000;

struct RuleSetReadBudget {
  int64_t elements = kMaxRuleSetElements;
};

// A list of names (process names, folders, drives, file types).
struct ST_RULE_ITEMS {
  std::string listName;
  std::vector<std::string> items;
  int32_t include = 0;  // 1 Include, 0 Exclude
  bool operator==(const ST_RULE_ITEMS&) const = default;
};

// File-name wildcard masks such as "*.doc".
struct ST_RULE_FILE_MASKS {
  std::string listName;
  int32_t include = 0;
  std::vector<std::string> masks;
  bool operator==(const ST_RULE_FILE_MASKS&) const = default;
};

// Operation names ("Create", "Security Change (Owner)", ...).
struct ST_RULE_EVENTS {
  std::string listName;
  int32_t include = 0;
  std::vector<std::string> fileEvents;
  std::vector<std::string> folderEvents;
  bool operator==(const ST_RULE_EVENTS&) const = default;
};

// Monitoring time.
struct ST_RULE_TIME {
  enum Type : int32_t { kAlways = 0, kDaily = 1, kWeekly = 2, kMonthly = 3, kOneTime = 4 };
  std::string listName;
  int32_t type = kAlways;
  std::string startTime;  // time of day
  std::string endTime;
  std::string days;  // weekly: English weekday names; monthly: "Jan".."Dec"
  int32_t monthlyMode = 0;  // 0 a day of the month, else a weekday of a week
  int32_t dayOfMonth = 0;
  std::string weekOfMonth;  // "First".."Fourth"/"Last", "-", weekday name
  std::string oneTimeDate;
  bool operator==(const ST_RULE_TIME&) const = default;
};

struct ST_POLICY_RULES {
  std::string objectListName;
  ST_RULE_TIME time;
  ST_RULE_FILE_MASKS fileNames;
  ST_RULE_ITEMS fileTypes;  // carried, not evaluated by the agent
  ST_RULE_ITEMS processes;
  ST_RULE_ITEMS drives;  // carried, not evaluated by the agent
  ST_RULE_ITEMS directories;
  ST_RULE_EVENTS events;
  bool operator==(const ST_POLICY_RULES&) const = default;
};

class CUserPolicy {
 public:
  static constexpr const char* kClassName = "CUserPolicy";
  static constexpr int32_t kAllUsersExceptListed = 3;  // usersMode

  // Appends an empty record and returns it.
  ST_POLICY_RULES* AddPolicyRules();

  // The policy's own body (its records); the owning CRules writes the fields.
  void Serialize(platform::archive::ArchiveWriter& ar) const;
  // Appends the records read to policyRules.
  bool Serialize(platform::archive::ArchiveReader& ar, RuleSetReadBudget& budget);

  bool operator==(const CUserPolicy&) const = default;

  std::string userName;    // "domain\name", "name" or "Any Live User"
  std::string policyName;  // a built-in scope name or a user-made policy
  std::string ruleId;      // the console rule that produced the entry
  int32_t usersMode = -1;
  std::deque<ST_POLICY_RULES> policyRules;
};

class CRules {
 public:
  static constexpr const char* kClassName = "CRules";

  // Appends a new, empty policy and returns it.
  CUserPolicy* AddUserPolicy();

  // The body (the policies with their fields); the owning set writes the
  // reserved fields after it.
  void Serialize(platform::archive::ArchiveWriter& ar) const;
  bool Serialize(platform::archive::ArchiveReader& ar, RuleSetReadBudget& budget);

  bool operator==(const CRules&) const = default;

  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  std::deque<CUserPolicy> policies;
};

class CRulesSet {
 public:
  // Appends a new, empty CRules and returns it.
  CRules* AddRules();
  void RemoveAll() { rules.clear(); }

  // The set is stored by its body alone (no object record for the set).
  void Serialize(platform::archive::ArchiveWriter& ar) const;
  // Fails (archive error) once the file asks for more than the budget; the
  // budget is left with what remains.
  bool Serialize(platform::archive::ArchiveReader& ar, RuleSetReadBudget& budget);
  bool Serialize(platform::archive::ArchiveReader& ar) {
    RuleSetReadBudget budget;
    return Serialize(ar, budget);
  }

  bool operator==(const CRulesSet&) const = default;

  std::deque<CRules> rules;
};
