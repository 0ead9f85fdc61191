/*
 * Walks a list of servers and pushes fresh agent settings to each in turn. A run first trims the
 * names and then takes one server at a time: credentials come from the store, the name is
 * resolved, the settings are pushed, and the time of success is written back. Progress and results
 * leave through callbacks on the thread that runs the loop. Another thread steers the run through
 * the gate and the cancel flag, which are looked at only between steps, so a push under way is
 * never interrupted.
 */
#include "settingsconsole/agents/AgentUpdateRun.h"

#include <chrono>

#include "common/StringListNoCase.h"
#include "platform/text/Text.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"
#include "settingsstore/SettingDBManagement.h"

// A name already held under another domain still gets its own row. With SRV1/A collected, srv1/a
// is dropped and SRV1/B is appended.
void AppendUpdateServer(std::vector<std::string>& names, std::vector<std::string>& domains, const std::string& name,
                        const std::string& domain) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (!EqualsNoCase(names[i], name)) continue;
    if (i < domains.size() && EqualsNoCase(domains[i], domain)) return;
    break;
  }
  names.push_back(name);
  domains.push_back(domain);
}

std::string FormatLastUpdate(const std::tm& local) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%s %02d %04d %02d:%02d %s", kMonths[(local.tm_mon % 12 + 12) % 12], local.tm_mday,
                local.tm_year + 1900, hour12, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

std::string OneLineStatus(const std::string& text) {
  std::string line;
  for (char c : text)
    if (c != '\r' && c != '\n') line += c;
  return line;
}

void CWorkerGate::Hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = true;
}

void CWorkerGate::Release() {
  {
    // The lock ends before the notify, so a woken worker does not at once block on the mutex
    // again.
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
  }
  released_.notify_all();
}

void CWorkerGate::Pass() {
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return !held_; });
}

CAgentUpdateRun::CAgentUpdateRun(CSettingDBManagement& store, std::vector<std::string> hosts,
                                 std::vector<std::string> domains)
    : store_(store), hosts_(std::move(hosts)), domains_(std::move(domains)) {
  // Makes both lists equally long, so domains_[k] is valid for every host; missing domains become
  // empty.
  domains_.resize(hosts_.size());
}

bool CAgentUpdateRun::UpdateOne(size_t k, const std::string& trimmed, std::string& status) {
  std::string logonName, password, lastUpdate;
  if (!store_.GetHostCredentials(hosts_[k], domains_[k], logonName, password, lastUpdate)) {
    status = store_.GetErrorText();
    if (status.empty()) status = kNoLoginInformation;
    return false;
  }
  // The updater takes this by reference and may change it; the comparison further down uses the
  // changed value.
  std::string resolved = resolver ? resolver(trimmed) : store_.ResolveHostName(trimmed);
  const std::string rules = ruleSetPath.empty() ? StagedRuleSetPath() : ruleSetPath;
  std::string error;
  const bool ok = updater ? updater(resolved, trimmed, domains_[k], logonName, password, rules, error)
                          : UpdateAgentSettingsOnHost(resolved, store_, trimmed, domains_[k], logonName, password,
                                                      rules, error);
  if (!ok) {
    status = error.empty() ? kUnableToUpdateAgent : error;
    return false;
  }
  std::tm local{};
  if (clock) {
    local = clock();
  } else {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    localtime_r(&now, &local);
  }
  const std::string stamp = FormatLastUpdate(local);
  // A failed write of the time does not undo the update itself.
  store_.SetHostLastUpdate(hosts_[k], domains_[k], stamp);
  // The time is stored under the address too when that differs from the listed name.
  if (!resolved.empty() && !EqualsNoCase(resolved, hosts_[k])) store_.SetHostLastUpdate(resolved, domains_[k], stamp);
  status = kUpdateSuccessful;
  m_bAnyUpdated = 1;
  console::WriteActivityLog(kAgentUpdatedAction, trimmed);
  return true;
}

bool CAgentUpdateRun::Run(const Callbacks& callbacks) {
  auto progress = [&](int position) {
    if (callbacks.progress) callbacks.progress(position);
  };
  progress(0);
  m_bAnyUpdated = 0;
  std::vector<std::string> trimmed;
  for (const std::string& host : hosts_) trimmed.push_back(platform::text::TrimWhite(host));
  // The gate is passed before the flag is read: a user thread that sets m_bCancel before releasing
  // the gate is sure to be obeyed here.
  gate_.Pass();
  if (m_bCancel) return false;
  if (hosts_.empty()) {
    if (callbacks.hideProgress) callbacks.hideProgress();
    return true;
  }
  // The empty list has returned already, so this cannot divide by zero. Three servers give a step
  // of 33 and a last position of 99.
  const int step = 100 / static_cast<int>(hosts_.size());
  int total = step;
  for (size_t k = 0; k < hosts_.size(); ++k) {
    m_nCurrent = static_cast<int>(k);
    progress(total / 2);
    gate_.Pass();
    if (m_bCancel) {
      progress(static_cast<int>(k + 1) * step);
      return false;
    }
    if (callbacks.rowStarted) callbacks.rowStarted(static_cast<int>(k));
    std::string status;
    const bool ok = UpdateOne(k, trimmed[k], status);
    progress(total);
    gate_.Pass();
    // The server just handled gets no rowDone, though its update may have succeeded and set
    // m_bAnyUpdated.
    if (m_bCancel) return false;
    if (callbacks.rowDone) callbacks.rowDone(static_cast<int>(k), ok, OneLineStatus(status));
    total += step;
  }
  if (callbacks.hideProgress) callbacks.hideProgress();
  return true;
}
