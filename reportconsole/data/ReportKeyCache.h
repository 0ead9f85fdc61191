#pragma once
// The keys kept per report for keyset paging: for each statement of the
// report, the key (LOG_TIME_STAMP, num) of rows at known positions of its
// newest-first order, and its row count once known. A page then starts
// right after a known key (or is read backwards from one), so no page is
// ever skipped to by OFFSET. Everything is forgotten when the session's
// report views are built from other statements.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "auditdb/OdbcConnection.h"

struct RowKey {
  SqlTimestamp time;
  int64_t num = 0;
};

class ReportKeyCache {
 public:
  struct Entry {
    std::map<long, RowKey> keys;  // position (0-based, newest first) -> key
    std::optional<long> total;    // rows of the statement
  };

  // Forgets every entry when the views' signature changed.
  void MatchViews(const std::string& viewSignature) {
    if (viewSignature != views_) {
      entries_.clear();
      views_ = viewSignature;
    }
  }
  Entry& For(const std::string& signature) { return entries_[signature]; }
  void Forget(const std::string& signature) { entries_.erase(signature); }
  void Clear() {
    entries_.clear();
    families_.clear();
    views_.clear();
  }

  // Row counts of a group family, by group key; nullptr until counted.
  using FamilyCounts = std::map<std::string, long>;
  const FamilyCounts* Family(const std::string& signature) const {
    auto it = families_.find(signature);
    return it == families_.end() ? nullptr : &it->second;
  }
  void SetFamily(const std::string& signature, FamilyCounts counts) { families_[signature] = std::move(counts); }
  // A grouped report generated anew counts its groups again.
  void ClearFamilies() { families_.clear(); }

 private:
  std::string views_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, FamilyCounts> families_;
};

// A text that tells statements with different text or values apart.
inline std::string StatementSignature(const std::string& sql, const SqlParams& params) {
  std::string s = std::to_string(sql.size()) + ":" + sql;
  for (const SqlParam& p : params) {
    switch (p.kind) {
      case SqlParam::Kind::Text:
        s += "|T" + std::to_string(p.text.size()) + ":" + p.text;
        break;
      case SqlParam::Kind::Int:
        s += "|I" + std::to_string(p.number);
        break;
      case SqlParam::Kind::BigInt:
        s += "|B" + std::to_string(p.bignumber);
        break;
      case SqlParam::Kind::Timestamp:
        s += "|S" + p.timestamp.ToText();
        break;
      case SqlParam::Kind::Null:
      default:
        s += "|N";
        break;
    }
  }
  return s;
}
