#pragma once
// Periods, time-outs and limits of the central server in one record. The
// defaults are the product's values; tests pass a copy with shorter ones.
#include <chrono>
#include <cstddef>

struct ServerTimings {
  // Timers of the frame: each run re-arms its own timer when it ends.
  std::chrono::milliseconds settingsReloadPeriod{30000};
  std::chrono::milliseconds agentPollPeriod{300000};
  // An agent without a batch for longer than this is restarted by the poll.
  std::chrono::milliseconds agentSilence{300000};

  // Agent port. The listener waits this long before every bind attempt, the
  // first one included, and tries a busy port again after the same pause.
  std::chrono::milliseconds bindDelay{5000};
  // Each single wait for the agent while a message is read or answered: a
  // connection that stops sending for this long is closed.
  std::chrono::milliseconds receiveTimeout{60000};
  std::chrono::milliseconds sendTimeout{60000};
  // Threads that serve whole messages (save, acknowledge, store); every
  // connection is read by the one intake thread, whatever this number.
  // Further whole messages wait for a free thread.
  size_t maxConnections = 64;
  // A longer payload is logged and refused (the agent sends at most 4 MiB).
  size_t maxPayloadBytes = 64u * 1024u * 1024u;

  // On SIGTERM: how long batches in flight may still be stored before the
  // process ends (what is not stored by then stays saved for the restart).
  std::chrono::milliseconds stopGrace{30000};

  // Audit database: login and query time-out of every batch's connection.
  unsigned databaseLoginTimeoutSeconds = 120;
  unsigned databaseQueryTimeoutSeconds = 120;
  // A connection to an audit database is kept this long after its last
  // batch for the next one (at most maxConnections are kept).
  std::chrono::milliseconds databaseConnectionKeep{60000};

  // Keys of stored batches in the audit database: kept this long (a saved
  // file that outlived its commit longer than this would be stored again),
  // pruned at most once per period and database; a database that cannot
  // keep keys is asked again after the same period.
  std::chrono::milliseconds storedBatchKeyRetention{std::chrono::hours(24 * 30)};
  std::chrono::milliseconds storedBatchKeyPrunePeriod{std::chrono::hours(1)};
};
