#pragma once
// Event times: the filer reports UTC FILETIMEs; the pipeline compares and
// spools local date-times (OLE automation dates, whole seconds).
#include <ctime>

#include "agent/EventRecords.h"

// Seconds between 1601-01-01 and 1970-01-01.
inline constexpr long long kFileTimeUnixEpochSeconds = 11644473600LL;

// The agent's UTC clock as a FILETIME.
FileTime CurrentFileTime();

FileTime FileTimeFromUnix(std::time_t seconds);

// The FILETIME in local time, cut to the second as the old conversion did;
// invalid when it lies outside what the date-time form holds.
EventDateTime FileTimeToLocalDateTime(FileTime fileTime);
