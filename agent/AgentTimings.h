#pragma once
// Periods and time-outs of the filer agent in one record. The defaults are the
// product's values; tests pass a copy with shorter ones.
#include <chrono>

#include "agent/FpolicyTimings.h"

struct AgentTimings {
  // View timers (one-shot, re-armed by their work).
  std::chrono::milliseconds flushPeriod{20000};       // pending reads, then the spool writer
  std::chrono::milliseconds uploadPeriod{30000};      // spool upload when the flag file says 1
  std::chrono::milliseconds ruleReloadPeriod{15000};  // looks at "Sett.ndr"

  // Start-up.
  std::chrono::milliseconds startMessageDelay{2000};  // frame created -> start message
  std::chrono::milliseconds startNoticeDelay{5000};   // start sequence -> start notice
  std::chrono::milliseconds fpolicyStartDelay{50};    // FpolicyThread started -> FPolicy routine

  // Pending reads and duplicates.
  std::chrono::seconds pendingReadMergeWindow{15};  // reads of one object closer than this merge
  std::chrono::seconds copyDuplicateWindow{25};     // duplicate window of copies (others use the hold time)

  // Permission changes: the filer applies the new DACL after completing the
  // request, so it is read this long after.
  std::chrono::milliseconds daclSettleDelay{100};

  // Stop.
  std::chrono::milliseconds workerStopWait{60000};
  // The stop pipe's 8-byte answer to a client that stopped reading.
  std::chrono::milliseconds stopPipeReplyTimeout{5000};

  // Agent-to-server exchange. Each time-out bounds one wait for the peer, so a
  // large batch that keeps moving is never cut off.
  std::chrono::milliseconds connectTimeout{20000};
  std::chrono::milliseconds sendTimeout{60000};
  std::chrono::milliseconds receiveTimeout{60000};
  // Pause after the final reply so that the server closes first.
  std::chrono::milliseconds closeDelay{300};

  // Registration with the filer, probes and screen requests.
  FpolicyTimings fpolicy;
};
