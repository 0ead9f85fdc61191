#pragma once
// Two small side files of the server, read by the settings console.
//
// FilerStatusFile: VarnelZyrNettApps/<name without ".">/FilerErr.db, the
// last "FILER_INFO//" text of a filer: int32 n, then n UTF-16 LE units. The
// filer's folder must exist (the console makes it); it is not created here.
//
// DbErrorStateFile: dbErr.db in the program folder, the outcome of the last
// batch: three items of int32 n and n UTF-16 LE units, the sender's host
// name, its address and "SHOW" (something could not be stored) or "CLOSE".
// Both are replaced whole, so a reader never sees half a file.
#include <string>

inline constexpr const char* kDbStateShow = "SHOW";
inline constexpr const char* kDbStateClose = "CLOSE";

// False when the filer's folder is missing or the file cannot be written.
bool StoreFilerStatus(const std::string& netAppsFolder, const std::string& name, const std::string& status);
std::string FilerStatusPath(const std::string& netAppsFolder, const std::string& name);

bool WriteDbErrorState(const std::string& path, const std::string& host, const std::string& address,
                       const std::string& state);
