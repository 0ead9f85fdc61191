#pragma once
// "Error: <code> <the system's message for it>", as the FPolicy side logs
// errors and reports them to the central server.
#include <cstdint>
#include <string>

// The code is written as a signed number; the message has blanks and line
// ends trimmed at both ends; the whole text is at most 255 characters.
std::string FormatSystemErrorText(uint32_t code);
