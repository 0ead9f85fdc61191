#pragma once
// The filter picker's saved values: one small binary file per page under
// <system root>/ZyrFilters ("users.ini", "hosts.ini", "paths.ini",
// "processes.ini", "files.ini"; INI only by name). Each value is a record of
// a little-endian 32-bit byte count and that many bytes of UTF-16LE text;
// the file ends after the last record, and an empty list is an empty file.
// Also the built-in lists three pages offer when nothing is saved.
#include <string>
#include <string_view>
#include <vector>

// A record longer than this is taken for damage, not a value.
inline constexpr unsigned kMaxFilterRecordBytes = 64 * 1024;

// The file name of a picker page (105 users, 106 file servers, 107
// directories, 108 processes, 110 file masks); empty for any other page.
std::string FilterListFileName(int filterKind);

// <root>/ZyrFilters/<file> of the page, the folder created when missing (a
// failure is left to the read or write that follows); the folder itself for
// a page without a file.
std::string FilterListPath(int filterKind);

// The values of a file's bytes, in order. Reading stops at the end, at a
// count of 0, at an odd count or one above kMaxFilterRecordBytes, and at a
// record cut short; the values before it are kept, the cut one is dropped.
std::vector<std::string> DecodeFilterList(std::string_view bytes);
std::string EncodeFilterList(const std::vector<std::string>& values);

// The saved values of the file; none when it is missing or unreadable.
std::vector<std::string> ReadFilterListFile(const std::string& path);
// Replaces the file whole, so a failure leaves the old list in place; false
// when it could not be written.
bool WriteFilterListFile(const std::string& path, const std::vector<std::string>& values);

// The built-in lists of the directories, processes and file-masks pages.
const std::vector<std::string>& DefaultDirectoryNames();
const std::vector<std::string>& DefaultProcessNames();
const std::vector<std::string>& DefaultFileMasks();
