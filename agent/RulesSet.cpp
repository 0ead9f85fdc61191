/*
 * Writes and reads the rule set as nested counted lists: the set holds CRules, each of these holds
 * user policies, and each policy holds its rule records. Every writer has a reader that must take
 * the same fields in the same order, because the data carries no field names. One budget is passed
 * by reference through all levels of a read, so it bounds the whole set and not just one list. A
 * failed read returns false at once and leaves the objects partly filled, so callers should read
 * into a set they can discard.
 */
#include "agent/RulesSet.h"

namespace {

using platform::archive::ArchiveReader;
using platform::archive::ArchiveWriter;

// Written into the header of both classes and required again on reading.
constexpr uint16_t kSchema = 1;

void WriteTexts(ArchiveWriter& ar, const std::vector<std::string>& texts) {
  ar.WriteInt32(static_cast<int32_t>(texts.size()));
  for (const std::string& t : texts) ar.WriteString(t);
}

// The fewest bytes an element can take in the file (narrow empty texts, class
// references), so a count that promises more than the data left is refused
// before anything is built.
constexpr size_t kMinTextBytes = 1;
// 18 for the time part (three integers of 4 and six texts of 1), 13 for the events, 9 for each of
// five item lists and the file names (54 less the 9 counted once for the names gives 45), and 1
// for the object list name: 18 + 13 + 45 + 1 = 77. A new field must raise this sum.
constexpr size_t kMinPolicyRulesBytes = 77;
// A class reference of 2, the count of 4, three texts of 1 and one integer of 4.
constexpr size_t kMinUserPolicyBytes = 13;
// A class reference of 2, the count of 4 and the two reserved integers.
constexpr size_t kMinRulesBytes = 14;

// Budget units an element costs: a record holds many texts and lists.
constexpr int64_t kTextCost = 1;
// The size is measured in std::string objects and rounded up, so records are charged by memory and
// not by number. With a 32-byte string, a 500-byte record would cost 500 / 32 + 1 = 16 units.
constexpr int64_t kPolicyRulesCost = sizeof(ST_POLICY_RULES) / sizeof(std::string) + 1;
constexpr int64_t kUserPolicyCost = sizeof(CUserPolicy) / sizeof(std::string) + 1;
constexpr int64_t kRulesCost = sizeof(CRules) / sizeof(std::string) + 1;

// A count of elements that follow; a negative one, one the data left cannot
// hold or one past the budget is corruption.
bool ReadCount(ArchiveReader& ar, int32_t& n, size_t minBytes, int64_t cost, RuleSetReadBudget& budget) {
  if (!ar.ReadInt32(n)) return false;
  // Must come before the cast to size_t below, which would turn a negative count into a huge one.
  if (n < 0) return ar.Fail("negative count " + std::to_string(n));
  // Dividing the remainder avoids an overflow that multiplying the count could cause. With 160
  // bytes left and 77 per record, 160 / 77 = 2, so a count of 3 is refused.
  if (static_cast<size_t>(n) > ar.remaining() / minBytes)
    return ar.Fail("count " + std::to_string(n) + " past the end of data");
  // The cost is 64-bit, so the product is computed in 64 bits.
  if (n * cost > budget.elements)
    return ar.Fail("count " + std::to_string(n) + " past the rule set's element limit of " +
                   std::to_string(kMaxRuleSetElements));
  // Charged before the elements are read and not given back, so nested lists draw on what their
  // parents left.
  budget.elements -= n * cost;
  return true;
}

bool ReadTexts(ArchiveReader& ar, std::vector<std::string>& texts, RuleSetReadBudget& budget) {
  int32_t n;
  if (!ReadCount(ar, n, kMinTextBytes, kTextCost, budget)) return false;
  for (int32_t i = 0; i < n; ++i) {
    std::string t;
    if (!ar.ReadString(t)) return false;
    texts.push_back(std::move(t));
  }
  return true;
}

void WriteItems(ArchiveWriter& ar, const ST_RULE_ITEMS& part) {
  ar.WriteString(part.listName);
  ar.WriteInt32(part.include);
  WriteTexts(ar, part.items);
}

bool ReadItems(ArchiveReader& ar, ST_RULE_ITEMS& part, RuleSetReadBudget& budget) {
  return ar.ReadString(part.listName) && ar.ReadInt32(part.include) && ReadTexts(ar, part.items, budget);
}

// Parts go in the stored order, which is not the declared one; the time part
// has its integers first.
void WritePolicyRules(ArchiveWriter& ar, const ST_POLICY_RULES& r) {
  ar.WriteString(r.objectListName);
  WriteItems(ar, r.directories);
  WriteItems(ar, r.drives);
  ar.WriteString(r.events.listName);
  ar.WriteInt32(r.events.include);
  WriteTexts(ar, r.events.fileEvents);
  WriteTexts(ar, r.events.folderEvents);
  ar.WriteString(r.fileNames.listName);
  ar.WriteInt32(r.fileNames.include);
  WriteTexts(ar, r.fileNames.masks);
  WriteItems(ar, r.fileTypes);
  ar.WriteInt32(r.time.monthlyMode);
  ar.WriteInt32(r.time.dayOfMonth);
  ar.WriteInt32(r.time.type);
  ar.WriteString(r.time.oneTimeDate);
  ar.WriteString(r.time.endTime);
  ar.WriteString(r.time.listName);
  ar.WriteString(r.time.days);
  ar.WriteString(r.time.weekOfMonth);
  ar.WriteString(r.time.startTime);
  WriteItems(ar, r.processes);
}

// The && chain reads strictly left to right and stops at the first failure. Its order must match
// WritePolicyRules exactly: two swapped texts would still parse, but land in the wrong fields.
bool ReadPolicyRules(ArchiveReader& ar, ST_POLICY_RULES& r, RuleSetReadBudget& b) {
  return ar.ReadString(r.objectListName) && ReadItems(ar, r.directories, b) && ReadItems(ar, r.drives, b) &&
         ar.ReadString(r.events.listName) && ar.ReadInt32(r.events.include) &&
         ReadTexts(ar, r.events.fileEvents, b) && ReadTexts(ar, r.events.folderEvents, b) &&
         ar.ReadString(r.fileNames.listName) && ar.ReadInt32(r.fileNames.include) &&
         ReadTexts(ar, r.fileNames.masks, b) && ReadItems(ar, r.fileTypes, b) && ar.ReadInt32(r.time.monthlyMode) &&
         ar.ReadInt32(r.time.dayOfMonth) && ar.ReadInt32(r.time.type) && ar.ReadString(r.time.oneTimeDate) &&
         ar.ReadString(r.time.endTime) && ar.ReadString(r.time.listName) && ar.ReadString(r.time.days) &&
         ar.ReadString(r.time.weekOfMonth) && ar.ReadString(r.time.startTime) && ReadItems(ar, r.processes, b);
}

}  // namespace

// The pointer refers to an element owned by policyRules. The reader fills each record before
// adding the next, so it doesn't rely on an earlier pointer outliving growth of the list.
ST_POLICY_RULES* CUserPolicy::AddPolicyRules() { return &policyRules.emplace_back(); }

void CUserPolicy::Serialize(ArchiveWriter& ar) const {
  ar.WriteInt32(static_cast<int32_t>(policyRules.size()));
  for (const ST_POLICY_RULES& r : policyRules) WritePolicyRules(ar, r);
}

// Records follow the count directly, without object headers, unlike the policies and CRules above
// them.
bool CUserPolicy::Serialize(ArchiveReader& ar, RuleSetReadBudget& budget) {
  int32_t n;
  if (!ReadCount(ar, n, kMinPolicyRulesBytes, kPolicyRulesCost, budget)) return false;
  for (int32_t i = 0; i < n; ++i)
    if (!ReadPolicyRules(ar, *AddPolicyRules(), budget)) return false;
  return true;
}

CUserPolicy* CRules::AddUserPolicy() { return &policies.emplace_back(); }

void CRules::Serialize(ArchiveWriter& ar) const {
  ar.WriteInt32(static_cast<int32_t>(policies.size()));
  for (const CUserPolicy& p : policies) {
    (void)ar.WriteObjectHeader(CUserPolicy::kClassName, kSchema);  // fixed ASCII name: cannot fail
    p.Serialize(ar);
    ar.WriteString(p.userName);
    ar.WriteInt32(p.usersMode);
    ar.WriteString(p.policyName);
    ar.WriteString(p.ruleId);
  }
}

bool CRules::Serialize(ArchiveReader& ar, RuleSetReadBudget& budget) {
  int32_t n;
  if (!ReadCount(ar, n, kMinUserPolicyBytes, kUserPolicyCost, budget)) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (!ar.ReadObjectHeader(CUserPolicy::kClassName, kSchema)) return false;
    CUserPolicy* p = AddUserPolicy();
    // The nested records come before the policy's own texts, as the writer puts them.
    if (!p->Serialize(ar, budget) || !ar.ReadString(p->userName) || !ar.ReadInt32(p->usersMode) ||
        !ar.ReadString(p->policyName) || !ar.ReadString(p->ruleId))
      return false;
  }
  return true;
}

CRules* CRulesSet::AddRules() { return &rules.emplace_back(); }

void CRulesSet::Serialize(ArchiveWriter& ar) const {
  ar.WriteInt32(static_cast<int32_t>(rules.size()));
  for (const CRules& r : rules) {
    (void)ar.WriteObjectHeader(CRules::kClassName, kSchema);
    r.Serialize(ar);
    // The reserved values are kept as read, so loading and storing a set preserves them.
    ar.WriteInt32(r.reserved1);
    ar.WriteInt32(r.reserved2);
  }
}

bool CRulesSet::Serialize(ArchiveReader& ar, RuleSetReadBudget& budget) {
  int32_t n;
  if (!ReadCount(ar, n, kMinRulesBytes, kRulesCost, budget)) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (!ar.ReadObjectHeader(CRules::kClassName, kSchema)) return false;
    CRules* r = AddRules();
    if (!r->Serialize(ar, budget) || !ar.ReadInt32(r->reserved1) || !ar.ReadInt32(r->reserved2)) return false;
  }
  return true;
}
