#pragma once
// The report texts of a stored event: status and event words of an
// EVENT_INFO code, and the file name of a path.
#include <string>

// status "Denied" for a leading "!", else "Allowed"; eventText "Folder " or
// "File " and the operation's words, " (Shared)" for a shared object. Both
// outputs are replaced.
void DecodeEventInfo(std::string code, std::string& status, std::string& eventText);

// The text after the last backslash; empty when the path has none or only a
// leading one.
std::string GetTextAfterLastBackslash(const std::string& path);
