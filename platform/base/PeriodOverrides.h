#pragma once
// Test-only shortening of a program's periods from outside: a text of
// "name=milliseconds" pairs separated by commas, applied to the members of
// the program's constants record that a table names. Unknown names, bad or
// negative numbers are ignored, so the product's value stays.
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <variant>

namespace platform {

// A member the text may set: periods kept in milliseconds, or windows kept in
// whole seconds (the milliseconds given are rounded down).
using PeriodTarget = std::variant<std::chrono::milliseconds*, std::chrono::seconds*>;

inline void ApplyPeriodOverrides(const std::map<std::string, PeriodTarget>& targets, const std::string& text) {
  std::istringstream in(text);
  std::string pair;
  while (std::getline(in, pair, ',')) {
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    const auto target = targets.find(pair.substr(0, eq));
    if (target == targets.end()) continue;
    const std::string number = pair.substr(eq + 1);
    char* end = nullptr;
    const long long value = std::strtoll(number.c_str(), &end, 10);
    if (number.empty() || end == nullptr || *end != '\0' || value < 0) continue;
    if (auto* ms = std::get_if<std::chrono::milliseconds*>(&target->second)) {
      **ms = std::chrono::milliseconds(value);
    } else {
      *std::get<std::chrono::seconds*>(target->second) = std::chrono::seconds(value / 1000);
    }
  }
}

}  // namespace platform
