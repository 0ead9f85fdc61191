#pragma once
// The alert rules in force and the matching of stored events against them.
//
// CAlertRules holds the current AlertRuleSnapshot. Matching takes the
// snapshot pointer under a short lock and works on it without any lock, so a
// reload (which builds a whole new snapshot first) never makes the intake
// wait, and a job carries the snapshot it matched to its delivery.
#include <memory>
#include <mutex>

#include "server/AlertRecords.h"

class CAlertRules {
 public:
  CAlertRules();

  std::shared_ptr<const AlertRuleSnapshot> Current() const;
  void Publish(std::shared_ptr<const AlertRuleSnapshot> snapshot);
  bool Empty() const;

  // Matches the job against the current rules (see MatchAlertRules).
  bool Match(ST_ALERT_JOB& job) const;

 private:
  mutable std::mutex mutex_;  // guards the pointer only
  std::shared_ptr<const AlertRuleSnapshot> current_;
};

// The first rule with the job's rule id whose file servers cover the job's
// file server (by name or address; the all-server names cover every server)
// and whose query holds for the event completes the job: its event text
// becomes "<description> (<verdict>)", the rule's recipients are added and,
// when the rule mails, the subject is set; job.rules = snapshot. False (job
// unchanged) when no rule matches.
bool MatchAlertRules(const std::shared_ptr<const AlertRuleSnapshot>& snapshot, ST_ALERT_JOB& job);
