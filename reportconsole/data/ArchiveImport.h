#pragma once
// The import copy: archived events of the archive connection's copy view
// VarnelView6 back into the report database, one InsertEventInfo call each,
// so the report database gives them keys and name rows of its own.
//
// An archived event equal in every column (names compared without case, as
// the report database looks them up) to one the report database held before
// the import began is skipped, so importing a window twice adds nothing; two
// equal events of the archive itself both arrive. The rows are read a block
// at a time and each block is committed on its own, so a broken import
// keeps the blocks it finished.
#include <cstdint>

#include "auditdb/OdbcConnection.h"

class DBManupulation;

struct ImportStats {
  int64_t read = 0;       // events of the window in the archive
  int64_t skipped = 0;    // held by the report database already
  int64_t stored = 0;
  int64_t notStored = 0;  // refused by InsertEventInfo
};

struct ImportOptions {
  size_t readBlockRows = 5000;
};

// archive: the connection on which the copy views were made. The report
// database is written on a connection of its own made from report's
// settings. False when the view cannot be read or a block cannot be
// committed; the message is report's last error text.
bool ImportArchivedRows(OdbcConnection& archive, DBManupulation& report, ImportStats* stats = nullptr,
                        const ImportOptions& options = {});
