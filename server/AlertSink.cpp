/*
 * Answers the intake's calls when no alerting is connected: a batch notice is ignored, while
 * stored events and agent notices each leave a line in the error log and go no further.
 */
#include "server/AlertSink.h"

#include "server/ServerErrorLog.h"

void CLogOnlyAlertSink::OnBatchAccepted(const std::string&) {}

void CLogOnlyAlertSink::OnEventsStored(const std::vector<StoredEvent>& events) {
  // The front() below needs at least one event.
  if (events.empty()) return;
  log_.WriteErrorLog("No alert delivery: " + std::to_string(events.size()) + " stored events of " +
                     events.front().fileServer + " not matched against alert rules");
}

void CLogOnlyAlertSink::OnAgentNotice(const AgentNotice& notice) {
  const char* what = notice.kind == AgentNoticeKind::kStarted   ? "start notice"
                     : notice.kind == AgentNoticeKind::kStopped ? "stop notice"
                                                                : "filer status";
  log_.WriteErrorLog(std::string("No alert delivery: ") + what + " of " + notice.host + " not sent on");
}
