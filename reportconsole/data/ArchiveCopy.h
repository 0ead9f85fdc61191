#pragma once
// The archive copy: events of a time window, with the lookup rows the
// archive lacks, from the report database into an archive database, read and
// written by this program in blocks over two connections (the servers need
// not reach each other).
//
// Rows keep their keys, and rows whose key the archive holds already are
// left as they are (INSERT ... ON CONFLICT DO NOTHING), so copying a window
// twice adds nothing. The source is read in one repeatable-read snapshot, so
// every event's lookup rows are among those copied; the archive is written
// in one transaction per block, so a failure leaves whole blocks behind that
// a later run of the same window completes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "auditdb/OdbcConnection.h"
#include "reportconsole/data/ReportDateTime.h"

struct ArchiveCopyStats {
  int64_t lookupRowsRead = 0;  // lookup rows the archive lacked
  int64_t eventsRead = 0;      // events of the window
};

struct ArchiveCopyOptions {
  size_t readBlockRows = 5000;   // rows read from the source at a time
  size_t insertRows = 500;       // rows per INSERT statement
};

// [from, toExclusive): from not valid means from the first event on.
// A failure is passed to log (the statement's purpose and the server's
// message; no connection data) and its message returned in error.
bool CopyArchiveWindow(OdbcConnection& source, OdbcConnection& target, const ReportDateTime& from,
                       const ReportDateTime& toExclusive, std::string& error,
                       const std::function<void(const std::string&)>& log, ArchiveCopyStats* stats = nullptr,
                       const ArchiveCopyOptions& options = {});

// What the copy (and, on the archive, the purge and the marker) needs of the
// connection's role, looked up without running any of it: SELECT on the
// six tables of the source; on the archive SELECT and INSERT on them,
// DELETE on the events, and EXECUTE on the archive's routines. One text per
// missing privilege ("no INSERT on tblvarnelreportuser, tblvarnelreportlogs")
// and per object not found ("tblvarnelreportlogs is not found"); false, with
// error, when the lookup itself fails.
bool FindArchiveAccessLacks(OdbcConnection& db, bool archive, std::vector<std::string>& lacks, std::string& error);

// Whether two open connections reach the same database (same server
// instance, same database), whatever the server names they were opened
// with. False also when either cannot tell.
bool SameDatabase(OdbcConnection& a, OdbcConnection& b);
