#pragma once
// RegistryTool: lists, reads, sets (string or DWORD) and deletes values and
// keys of the registry store (platform/registry), so that locking and the
// file format stay the store's own. Keys are backslash-separated paths such
// as "SOFTWARE\Varnel\Meltrix\Ontapi"; the empty value name is the key's
// default value. A secret is never an argument: "set --stdin" reads the text
// from standard input, where other local users cannot see it.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// Exit codes.
inline constexpr int kRegistryToolOk = 0;
inline constexpr int kRegistryToolFailed = 1;   // the store refused; why is on standard error
inline constexpr int kRegistryToolUsage = 2;    // a bad command line

// The help text of --help.
std::string RegistryToolUsage();

// The whole run; `args` without the program name.
int RunRegistryTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
