/*
 * Turns service configurations and command replies into key=value text and back. ConfigWords and
 * ParseConfigWords must change together, because the parser refuses a key it does not know, while
 * ParseReply keeps unknown keys for Get and All. Both parsers split at the first "=", so a value
 * may hold further ones.
 */
#include "remoteadmin/HostControl/HostControlWire.h"

#include <cstdlib>
#include <sstream>

namespace hostcontrol {

namespace svc = platform::service;

std::vector<std::string> ConfigWords(const svc::ServiceConfig& config) {
  std::vector<std::string> words = {
      "name=" + config.name,
      "display=" + config.displayName,
      "description=" + config.description,
      "program=" + config.programPath,
      "start=" + std::to_string(static_cast<unsigned>(config.startType)),
      "account=" + config.account,
  };
  // One word per argument keeps blanks inside an argument and the order, which the parser restores
  // by appending.
  for (const std::string& argument : config.arguments) words.push_back("arg=" + argument);
  return words;
}

bool ParseConfigWords(const std::vector<std::string>& words, svc::ServiceConfig& config, std::string& error) {
  // Filled apart from config, so a refused word leaves the caller's configuration as it was.
  svc::ServiceConfig parsed;
  for (const std::string& word : words) {
    const size_t eq = word.find('=');
    const std::string key = eq == std::string::npos ? word : word.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    if (eq == std::string::npos) {
      error = "The parameter is incorrect: " + word;
      return false;
    }
    if (key == "name") {
      parsed.name = value;
    } else if (key == "display") {
      parsed.displayName = value;
    } else if (key == "description") {
      parsed.description = value;
    } else if (key == "program") {
      parsed.programPath = value;
    } else if (key == "account") {
      parsed.account = value;
    } else if (key == "arg") {
      parsed.arguments.push_back(value);
    } else if (key == "start") {
      // Compared as text, so "02" is refused and the conversion below cannot meet anything but the
      // three digits.
      if (value != "2" && value != "3" && value != "4") {
        error = "The parameter is incorrect: unknown start type.";
        return false;
      }
      parsed.startType = static_cast<svc::StartType>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key != "state" && key != "statecode" && key != "stateerror") {
      // The state keys are skipped instead of refused, so the lines of a query reply can be parsed
      // as a configuration.
      error = "The parameter is incorrect: " + key;
      return false;
    }
  }
  if (parsed.name.empty()) {
    error = "The parameter is incorrect: no service name.";
    return false;
  }
  config = std::move(parsed);
  return true;
}

std::string Reply::Get(const std::string& key) const {
  for (const auto& [k, v] : values) {
    if (k == key) return v;
  }
  return {};
}

std::vector<std::string> Reply::All(const std::string& key) const {
  std::vector<std::string> all;
  for (const auto& [k, v] : values) {
    if (k == key) all.push_back(v);
  }
  return all;
}

Reply ParseReply(const std::string& output) {
  Reply reply;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (key == "code") {
      // The code and the error go to their own fields and are not found through Get or All. Text
      // that is no number gives code 0.
      reply.code = std::atoi(value.c_str());
    } else if (key == "error") {
      reply.error = value;
    } else {
      reply.values.emplace_back(std::move(key), std::move(value));
    }
  }
  return reply;
}

std::string Line(const std::string& key, const std::string& value) {
  // A line break left in the value would start a new line, which ParseReply would read as another
  // pair or drop.
  std::string clean = value;
  for (char& c : clean) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return key + "=" + clean + "\n";
}

}  // namespace hostcontrol
