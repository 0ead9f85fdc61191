#pragma once
// The last connection report of a NetApp filer's agent, as the central server
// writes it: <system root>/VarnelZyrNettApps/<filer without dots>/FilerErr.db,
// a 32-bit little-endian count n and n UTF-16 units, no terminator.
#include <string>

inline constexpr const char* kFilerConnectedText = "FILER_INFO//Connected";

// Reads the report into `text` and replaces a known error report by its
// explanation. `text` stays as given when the file is missing, unreadable,
// or its count is above 2,047 units or past the end of the file.
void ReadFilerStatus(const std::string& filer, std::string& text);

// The explanation of a known error report ("Error: 233", "Error: 53", ...,
// tested in that order), else the text itself.
std::string ExplainFilerError(const std::string& text);

// What the selection pane's status line shows for a report: empty for none
// or "FILER_INFO//Connected", else "Error:- " and the report without its
// "FILER_INFO//" markers.
std::string FilerStatusLine(const std::string& report);
