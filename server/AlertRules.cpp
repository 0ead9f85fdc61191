/*
 * Holds the rule set in force and matches stored events against it. Publish replaces the shared
 * pointer and Current hands out a copy of it under the same short lock; matching then reads the
 * snapshot with no lock, since its content is const. A job that matches keeps that pointer, so the
 * set stays alive for its delivery even after a newer one is published.
 */
#include "server/AlertRules.h"

#include "alertquery/AlertQuery.h"
#include "settingsstore/RuleHostList.h"

std::string AlertRuleSnapshot::RuleName(const std::string& ruleId) const {
  if (ruleId.empty()) return {};
  const auto it = ruleNames.find(ruleId);
  return it == ruleNames.end() ? std::string() : it->second;
}

CAlertRules::CAlertRules() : current_(std::make_shared<const AlertRuleSnapshot>()) {}

std::shared_ptr<const AlertRuleSnapshot> CAlertRules::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void CAlertRules::Publish(std::shared_ptr<const AlertRuleSnapshot> snapshot) {
  // Null becomes an empty set, as in the constructor, so callers can use Current()->rules without
  // a null test.
  if (!snapshot) snapshot = std::make_shared<const AlertRuleSnapshot>();
  std::lock_guard<std::mutex> lock(mutex_);
  current_.swap(snapshot);
  // The old snapshot is released outside the lock (jobs may still hold it).
}

bool CAlertRules::Empty() const { return Current()->rules.empty(); }

bool CAlertRules::Match(ST_ALERT_JOB& job) const { return MatchAlertRules(Current(), job); }

bool MatchAlertRules(const std::shared_ptr<const AlertRuleSnapshot>& snapshot, ST_ALERT_JOB& job) {
  if (!snapshot || snapshot->rules.empty()) return false;
  ST_ALERT_EVENT_INFO facts;
  facts.user = job.user;
  facts.path = job.path;
  facts.process = job.process;
  facts.clientHost = job.clientHost;
  facts.time = job.time;
  facts.folderFlag = job.folderFlag;
  std::string verdict;
  // job.eventText still holds the event code here. It is overwritten only after a match, so a job
  // without one stays unchanged.
  DescribeEventCode(job.eventText, facts.eventDescription, verdict);

  for (const ST_ALERT_RULE& rule : snapshot->rules) {
    if (rule.ruleId != job.ruleId) continue;
    if (!RuleHostListCovers(rule.hostText, job.fileServer, job.fileServerAddress)) continue;
    if (!EvaluateAlertQuery(rule.query, facts)) continue;
    job.eventText = facts.eventDescription + " (" + verdict + ")";
    job.networkRecipients.insert(job.networkRecipients.end(), rule.networkAccounts.begin(),
                                 rule.networkAccounts.end());
    job.networkAccountTypes.insert(job.networkAccountTypes.end(), rule.networkAccountTypes.begin(),
                                   rule.networkAccountTypes.end());
    job.smsNumbers.insert(job.smsNumbers.end(), rule.smsNumbers.begin(), rule.smsNumbers.end());
    job.emailAddresses.insert(job.emailAddresses.end(), rule.emailAddresses.begin(), rule.emailAddresses.end());
    if (!rule.emailAddresses.empty()) job.mailSubject = rule.subject;
    job.rules = snapshot;
    // The first match ends the search: a later rule with the same id adds no recipients.
    return true;
  }
  return false;
}
