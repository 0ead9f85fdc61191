// Record deletion: the three delete procedures of the audit database, each
// run on a cancellable connection of its own (CAsyncDatabase) and stoppable
// by the user. A procedure call is one statement in autocommit, so a
// cancelled deletion is rolled back whole.
#include <chrono>
#include <thread>

#include "auditdb/AuditDatabaseSchema.h"
#include "reportconsole/data/AsyncDatabase.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportDateTime.h"

namespace {

SqlParam BoundOrNull(const ReportDateTime& moment, std::chrono::seconds shift = std::chrono::seconds{0}) {
  if (!moment.IsValid()) return SqlParam::Null();
  return SqlParam::Timestamp(*SqlTimestamp::Parse(FormatIsoDateTime(moment.value + shift)));
}

// The exclusive end of a to-bound picked to the second: the second after it.
SqlParam AfterSecond(const ReportDateTime& to) { return BoundOrNull(to, std::chrono::seconds{1}); }

// How often a running deletion is looked at to notice its end; the cancel
// flag is read at the poll period only, as the progress dialog expects.
constexpr auto kEndCheck = std::chrono::milliseconds(50);

int RunPolledDeletion(DBManupulation& owner, const char* call, const SqlParams& params) {
  CAsyncDatabase db;
  // No query time-out: a deletion takes as long as it takes; Stop ends it.
  if (!db.Open(owner.ReportConnectionString(), owner.GetConnectionTimeout(), 0)) {
    owner.SetLastErrorText(db.GetLastErrorText());
    return 0;
  }
  const long handle = db.ExecuteAsync(call, params);
  if (handle == 0) {
    owner.SetLastErrorText(db.GetLastErrorText());
    return 0;
  }
  const auto period = std::chrono::milliseconds(DBManupulation::kDeletePollMilliseconds);
  int state = db.PollAsync(handle);
  auto nextPoll = std::chrono::steady_clock::now() + period;
  while (state == 1) {
    std::this_thread::sleep_for(kEndCheck);
    state = db.PollAsync(handle);
    if (state != 1 || std::chrono::steady_clock::now() < nextPoll) continue;
    nextPoll += period;
    if (owner.m_nCancel.load() == 1) {
      db.CancelStatement(handle);
      state = db.WaitAsync(handle);
      if (state == 0) break;  // it had finished before the cancel arrived
      state = -1;
    }
  }
  if (state == 0) {
    db.Close();
    return 1;
  }
  owner.SetLastErrorText(db.GetLastErrorText());
  db.Close();
  return 0;
}

}  // namespace

int DBManupulation::RunDeleteFilteredRecords(const std::string& fileServer, const std::string& userName,
                                             const ReportDateTime& from, const ReportDateTime& to) {
  return RunPolledDeletion(*this, kCallDeleteFltrRecords,
                           {SqlParam::Text(fileServer), SqlParam::Text(userName), BoundOrNull(from),
                            AfterSecond(to)});
}

int DBManupulation::RunDeleteExceptFilteredRecords(const ReportDateTime& from, const ReportDateTime& to) {
  return RunPolledDeletion(*this, kCallDeleteExpectFltrRecords, {BoundOrNull(from), AfterSecond(to)});
}

int DBManupulation::RunDeleteAllRecords() { return RunPolledDeletion(*this, kCallDeleteAllRecords, {}); }
