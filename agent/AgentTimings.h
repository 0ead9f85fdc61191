#pragma once
// Periods, time-outs and limits of the filer agent in one record. The
// defaults are the product's values; tests pass a copy with shorter ones.
#include <chrono>
#include <cstddef>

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

  // Memory. Past heldEventBytesLimit of queued events, parked reads and
  // events waiting for a merge (about 300 bytes a queued event with texts of
  // common length, some 3.5 million events), the flush writes queued events
  // to the spool before their hold time is up, down to three quarters of the
  // limit.
  size_t heldEventBytesLimit = size_t{1} << 30;
  // Events handed over and not yet taken by the worker; beyond it the
  // hand-over waits for the worker.
  size_t workQueueLimit = 65536;

  // The crash journal is synced to disk at least this often: what a power
  // cut can cost.
  std::chrono::milliseconds journalSyncPeriod{1000};
  // The journal's spare segment, kept ahead so that a disk that fills
  // leaves room for the operations completed meanwhile (some 25,000 of
  // common length); 0: none.
  size_t journalSpareBytes = size_t{16} << 20;

  // Stop: the worker gets this long to finish what was handed over; then
  // the agent writes what is queued and ends the process (exit code 99).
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
