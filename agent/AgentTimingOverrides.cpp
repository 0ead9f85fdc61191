/*
 * Ties override names to the duration members of AgentTimings, so that
 * platform::ApplyPeriodOverrides can change them through pointers.
 */
#include "agent/AgentTimingOverrides.h"

#include <cstdlib>

#include "platform/base/PeriodOverrides.h"

AgentTimings ApplyAgentTimingOverrides(AgentTimings t, const std::string& overrides) {
  // A reference into the local copy: the "fpolicy." rows have to change the record that is
  // returned.
  FpolicyTimings& f = t.fpolicy;
  // The names are matched to members by hand, so a new period can be overridden only once it has a
  // row here. The size_t members heldEventBytesLimit, workQueueLimit and journalSpareBytes have
  // none and keep the values passed in.
  platform::ApplyPeriodOverrides(
      {{"flushPeriod", &t.flushPeriod},
       {"uploadPeriod", &t.uploadPeriod},
       {"ruleReloadPeriod", &t.ruleReloadPeriod},
       {"startMessageDelay", &t.startMessageDelay},
       {"startNoticeDelay", &t.startNoticeDelay},
       {"fpolicyStartDelay", &t.fpolicyStartDelay},
       {"pendingReadMergeWindow", &t.pendingReadMergeWindow},
       {"copyDuplicateWindow", &t.copyDuplicateWindow},
       {"daclSettleDelay", &t.daclSettleDelay},
       {"workerStopWait", &t.workerStopWait},
       {"journalSyncPeriod", &t.journalSyncPeriod},
       {"stopPipeReplyTimeout", &t.stopPipeReplyTimeout},
       {"connectTimeout", &t.connectTimeout},
       {"sendTimeout", &t.sendTimeout},
       {"receiveTimeout", &t.receiveTimeout},
       {"closeDelay", &t.closeDelay},
       {"fpolicy.coordinatorSettle", &f.coordinatorSettle},
       {"fpolicy.registerRetryPeriod", &f.registerRetryPeriod},
       {"fpolicy.probePeriod", &f.probePeriod},
       {"fpolicy.shareCancelRetry", &f.shareCancelRetry},
       {"fpolicy.shareCancelSettle", &f.shareCancelSettle},
       {"fpolicy.screenDelay", &f.screenDelay},
       {"fpolicy.connect", &f.connect},
       {"fpolicy.call", &f.call},
       {"fpolicy.callbackIo", &f.callbackIo},
       {"fpolicy.nameCacheLife", &f.nameCacheLife},
       {"fpolicy.clockOffsetLife", &f.clockOffsetLife}},
      overrides);
  return t;
}

AgentTimings AgentTimingsFromEnvironment() {
  const char* env = std::getenv(kAgentTimingsEnv);
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  return ApplyAgentTimingOverrides(AgentTimings{}, env != nullptr ? env : "");
}
