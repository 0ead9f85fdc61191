#pragma once
// The console's values under the product key (SOFTWARE\Varnel\Meltrix):
// "Agent Update Status", "AgentStatus", "Duplicate Entry", "Rename-Delete".
#include <string>

namespace console {

// A text value; empty when the key or value is missing or it is longer than
// 129 characters (what a 260-byte buffer held).
std::string ReadProductRegistryValue(const std::string& name);

// type 1: the text as a string value; type 4: its decimal value as a DWORD;
// any other type writes nothing and succeeds. Texts over 259 characters are
// refused. False with `error` ("Error: %d %s") when the write fails.
bool WriteProductRegistryValue(int type, const std::string& name, const std::string& text, std::string& error);

}  // namespace console
