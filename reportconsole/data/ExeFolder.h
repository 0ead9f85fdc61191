#pragma once
// The program's folder, where the schema scripts lie beside the programs.
#include <string>

// The report console's program file in that folder.
inline constexpr const char* kReportConsoleProgram = "ReportConsole";

// The folder of the running program with a trailing "/" (empty when it
// cannot be told), unless SetExeFolder named another.
std::string GetExeFolder();
// Names the folder GetExeFolder answers (tests, whose executables lie apart
// from the programs); empty returns to the program's own.
void SetExeFolder(const std::string& folder);
