#pragma once
// The duplicate filter of one batch: an event that repeats an event already
// in the batch on the same path, within the hold time, is dropped before it
// is stored. The batch map is ordered by path (UTF-16 code units, case
// sensitive); events of one path keep their arrival order.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "server/EventBatch.h"

using BatchMap = std::multimap<std::u16string, EventNode>;

// An event time "'YYYY-MM-DDTHH:MM:SS'" (quotes optional) as seconds since
// 1970-01-01 on the same clock; nullopt when the six numbers make no valid
// date and time.
std::optional<int64_t> ParseEventTime(const std::string& text);

// Inserts node under its path unless an entry of that path has the same
// four identities and event code, lies within holdSeconds of it in either
// direction, and either the code contains "CR" and the node's status is "0",
// or the rename paths are equal. An event whose time cannot be read is never
// a duplicate. True when inserted.
bool AddEventIfNotDuplicate(BatchMap& map, EventNode node, int32_t holdSeconds);
