#pragma once
// AlertChangeMarkerFile, "VarnelzyrAlert.nuc" in the program folder (the
// system root): rewritten after every change of rules, alerts, alert queries,
// recipients or the e-mail server, and after a settings restore. The central
// server reloads its alert settings when the file's modification time
// changes; the content, the two bytes 55 00 (UTF-16LE "U"), only makes the
// write change that time.
#include <string>

inline constexpr const char* kAlertChangeMarkerFileName = "VarnelzyrAlert.nuc";

std::string AlertChangeMarkerPath();

// Replaces the file whole. False when it could not be written; the console
// goes on without a message either way.
bool WriteAlertChangeMarker();
