#pragma once
// The machine-wide key store that stands in for HKEY_LOCAL_MACHINE: any key
// path, typed values (string, DWORD, multi-string), safe for several processes.
//
// Storage, under paths::RegistryFolder() (folder 0700, files 0600 since values
// may hold scrambled passwords):
//  - one file per key, "<name>.key", where <name> is the key path with empty
//    pieces dropped, lower-cased (ASCII) and every byte outside [a-z0-9_-]
//    written as %XX, so no key or value name can reach outside the folder.
//    A name longer than 200 bytes is cut to 150 and followed by "~" and the
//    64-bit FNV-1a hash of the whole lower-cased path; the file's own key line
//    tells hash collisions apart.
//  - creating a key creates the files of its missing parents too, as the
//    registry does, so a parent outlives the deletion of its last subkey.
//  - every change is written to a temporary file, fsync'd and renamed over
//    the key's file while an exclusive flock on ".lock" is held; reads hold a
//    shared flock and, thanks to the rename, never see a half-written file.
//  File format (KeyFile.h): UTF-8 text lines, "VarnelRegistry 2", then
//  "key=<path as first created>", then one "type:name=value" line per value
//  in the order the values were created, then "end". A file that does not
//  parse whole is damaged: it reads as missing and is never overwritten.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/registry/KeyFile.h"

namespace platform::registry {

inline constexpr const char* kProductKey = "SOFTWARE\\Varnel\\Meltrix";

// Key paths use backslashes and compare without regard to ASCII case. Value
// names compare without case too; the empty name is the key's default value.
// Reads return false when the key or value is missing or has another type.
bool ReadString(const std::string& key, const std::string& name, std::string& out);
bool ReadDword(const std::string& key, const std::string& name, uint32_t& out);
bool ReadMultiString(const std::string& key, const std::string& name, std::vector<std::string>& out);

// Writes create the key (and its parents) when missing and replace a value of
// the same name whatever its type; the name keeps its first spelling.
platform::Result WriteString(const std::string& key, const std::string& name, const std::string& value);
platform::Result WriteDword(const std::string& key, const std::string& name, uint32_t value);
platform::Result WriteMultiString(const std::string& key, const std::string& name,
                                  const std::vector<std::string>& values);

// Fails when the value or key does not exist, as the registry does.
platform::Result DeleteValue(const std::string& key, const std::string& name);
// Deletes the key with all its subkeys, damaged ones included; the root
// cannot be deleted. A damaged key is deleted when its file is surely its
// own. Fails before deleting anything when a damaged file might be a subkey
// but cannot be told apart from another key, naming that file.
platform::Result DeleteKey(const std::string& key);

// The empty path is the root, which always exists.
bool KeyExists(const std::string& key);
// Names of the direct subkeys as first spelt, sorted without regard to case;
// a damaged subkey is listed when its file still names it.
std::vector<std::string> ListSubkeys(const std::string& key);
// Value names as first spelt, in the order they were created.
std::vector<std::string> ListValues(const std::string& key);
// The key's values with their types, in that order; fails saying why (not
// found, damaged, unreadable) when the key cannot be read.
platform::Result ReadValues(const std::string& key, std::vector<Value>& out);

}  // namespace platform::registry
