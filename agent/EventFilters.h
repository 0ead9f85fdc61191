#pragma once
// Filters that remove events saying nothing about what a user did to a
// document: desktop.ini, tilde and temporary/link files, objects under the
// temporary folders, and everything of the scope "all but shares"; and the
// Office save that works by renaming through a .tmp file, which becomes one
// modify of the document.
#include <cstdint>
#include <string>
#include <vector>

#include "agent/EventRecords.h"

// Remembers an Office document renamed to a temporary name (report.ppt ->
// ppt1A3.tmp) when renameAndDelete is 1, so that the rename back can be
// reported as a modify of the document. The event itself goes on unchanged.
void SaveOfficeRename(const ST_EVENT_WORK& event, int32_t renameAndDelete, ST_EVENT_WORK& savedOfficeRename);

// The file filters of a kept event with scope 0, 1 or 2. False drops the
// event; true keeps it, possibly turned into a modify (6) of the saved
// Office document.
bool ApplyFileFilters(ST_EVENT_INFO& event, int32_t scope, const ST_EVENT_WORK& savedOfficeRename,
                      const std::vector<std::string>& tempPrefixes);

// Lower-case prefixes of the temporary folders: $TMPDIR (when set), /tmp and
// /var/tmp.
std::vector<std::string> TempFolderPrefixes();
