#pragma once
// EventInfoCode: an event's operation as two letters with its denied ("!"),
// folder ("F") and shared ("Z") marks, e.g. "FCRZ" for a folder created on a
// share, "!DEZ" for a denied delete. The central server stores it and takes
// the denied status from the "!"; the report console decodes it.
#include <cstdint>
#include <string>

struct ST_EVENT_NODE;

// The two letters of an operation code; empty for a code without letters.
std::string OperationLetters(int32_t operation);

// "!" when result is 112 (denied), "F" when isFolder is 1, the letters, "Z"
// when isShared is 1.
std::string BuildEventInfoCode(int32_t operation, int32_t result, int32_t isFolder, int32_t isShared);
std::string BuildEventInfoCode(const ST_EVENT_NODE& node);

// The security field of a spooled event: the security text of a permission
// (9) or owner (11) change, possibly empty; "(null)" for every other event
// (and for a change that carries none), which the central server reads as no
// security information.
std::string SecurityInformationText(const ST_EVENT_NODE& node);
