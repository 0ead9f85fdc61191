#pragma once
// Small helpers every part of the report console shares.
#include <string>
#include <string_view>

// The folder of the running program, no trailing "/" (help pages and
// pictures lie there). Written files live under the system root instead:
// ReportSettingsFolder() (reportconsole/data/ArchiveScheduleFile.h).
std::string GetProgramFolder();

// "Error: <code>\r\n<the system's text for it>\r\n" (strerror).
std::string FormatSystemError(int code);

// Lets queued events of the calling thread run (a long step of the
// interface thread); returns when none is waiting.
void DispatchPendingMessages();

// Every UTF-16 unit of the (UTF-8) text as "\u<n>  " with n the signed
// 16-bit value RTF readers expect: U+20AC gives \u8364, U+FEFF gives
// \u-257. Stops at a NUL.
std::string EscapeRtfText(std::string_view utf8);

// A file-mask filter value against a file name, as the file manager matches one:
// "*" any run, "?" one character, case ignored, several masks separated by
// ";" (any one matching is enough; blanks around each mask ignored).
bool MatchFileMask(std::string_view masks, std::string_view fileName);

// The server's OS version as the schedule dialog compares it (only with
// 2000, the old servers): 6 here, never 2000.
int GetServerOsVersion(const std::string& server);

// gethostname, upper case; getpwuid of the real user.
std::string ComputerNameUpper();
std::string CurrentUserName();
