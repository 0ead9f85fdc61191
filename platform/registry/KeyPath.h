#pragma once
// Key paths and the names of the files that hold the keys.
#include <string>
#include <vector>

namespace platform::registry {

// Pieces of a backslash-separated key path, empty pieces dropped
// ("\\A\\\\B\\" -> {"A", "B"}).
std::vector<std::string> SplitKey(const std::string& key);
std::string JoinKey(const std::vector<std::string>& parts, size_t count);
std::string LowerAscii(std::string s);

// File name ("....key") of the key whose lower-cased joined path is given.
std::string KeyFileName(const std::string& lowerPath);
// Is this one of the store's key files?
bool IsKeyFileName(const std::string& fileName);
// The lower-cased path a key file name stands for; false for hashed names,
// whose path only the file itself holds.
bool DecodeKeyFileName(const std::string& fileName, std::string& lowerPath);
// The start of the lower-cased path that a hashed file name keeps (an escape
// cut by the shortening dropped).
std::string HashedNamePrefix(const std::string& fileName);

}  // namespace platform::registry
