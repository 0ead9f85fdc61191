#pragma once
// Two small side files the central server writes and the settings console
// reads; writer and reader share this one codec.
//
// FilerStatusFile: VarnelZyrNettApps/<name without ".">/FilerErr.db, the
// last "FILER_INFO//" text of a filer: int32 n, then n UTF-16 LE units. The
// filer's folder must exist (the console makes it); it is not created here.
//
// DbErrorStateFile: dbErr.db in the program folder, the outcome of the last
// batch: three items of int32 n and n UTF-16 LE units, the sender's host
// name, its address and "SHOW" (something could not be stored) or "CLOSE".
// Both are replaced whole, so a reader never sees half a file.
//
// The console's readers held 260 units per dbErr.db text and 2,048 per
// filer status, the terminator included; a count above that, or one that
// runs past the end of the file, makes the file unreadable rather than
// being cut.
#include <cstddef>
#include <string>

inline constexpr const char* kDbStateShow = "SHOW";
inline constexpr const char* kDbStateClose = "CLOSE";
inline constexpr const char* kDbErrorStateFileName = "dbErr.db";
inline constexpr const char* kFilerStatusFileName = "FilerErr.db";
inline constexpr size_t kDbErrorTextMaxUnits = 259;
inline constexpr size_t kFilerStatusMaxUnits = 2047;

// False when the filer's folder is missing or the file cannot be written.
bool StoreFilerStatus(const std::string& netAppsFolder, const std::string& name, const std::string& status);
std::string FilerStatusPath(const std::string& netAppsFolder, const std::string& name);

bool WriteDbErrorState(const std::string& path, const std::string& host, const std::string& address,
                       const std::string& state);

// The three texts of a dbErr.db.
struct DbErrorState {
  std::string host;
  std::string address;
  std::string state;
};

// False (out unchanged) when the file is missing, cannot be read or a text
// is out of bounds.
bool ReadDbErrorState(const std::string& path, DbErrorState& out);
// False (text unchanged) likewise for a FilerErr.db.
bool ReadFilerStatusFile(const std::string& path, std::string& text);
