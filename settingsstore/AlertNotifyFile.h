#pragma once
// The audit status notification file ("Alt.ndr"): an int32 flag (non-zero:
// mail agent start and stop notices) followed by the e-mail address as an
// archive string. The settings console writes it, its agent view and the
// central server read it; both sides use this one codec.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kAlertNotifyFile = "Alt.ndr";

// "Alt.ndr" in the system root, the folder of the programs.
std::string AlertNotifyFilePath();

// The file's bytes for a flag and an address.
std::vector<uint8_t> EncodeAlertNotifyAddress(const std::string& address, int32_t flag);

// Replaces the file whole: a new one is 0644 less the umask, one that exists
// keeps its mode. False when it cannot be written (the old file stays whole
// and nothing is left beside it).
bool WriteAlertNotifyAddress(const std::string& path, const std::string& address, int32_t flag);

// False, both unchanged, when the file cannot be read whole.
bool LoadAlertNotifyAddress(const std::string& path, int32_t& flag, std::string& address);
