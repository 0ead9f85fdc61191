/*
 * Builds the host's timings from the struct's defaults, replaced one by one from an environment
 * variable of pairs such as "stopWait=500,livenessReadTries=3". A pair that cannot be used is
 * skipped without a message and leaves the others in force.
 */
#include "servicehost/ServiceHostTimings.h"

#include <cstdlib>
#include <map>
#include <sstream>

ServiceHostTimings ApplyTimingOverrides(ServiceHostTimings t, const std::string& overrides) {
  // The pointers lead into t, the function's own copy, which is returned at the end. A new timing
  // can be overridden only once it has an entry here.
  const std::map<std::string, ServiceHostTimings::ms*> periods = {
      {"childStartPause", &t.childStartPause},   {"stopPipeConnect", &t.stopPipeConnect},
      {"stopWait", &t.stopWait},                 {"flagScanPause", &t.flagScanPause},
      {"coordinatorDelay", &t.coordinatorDelay}, {"markerDelay", &t.markerDelay},
      {"watchdogPeriod", &t.watchdogPeriod},     {"livenessPeriod", &t.livenessPeriod},
      {"livenessPipeWait", &t.livenessPipeWait}, {"livenessConnectPause", &t.livenessConnectPause},
      {"livenessReadWait", &t.livenessReadWait}, {"livenessReadPause", &t.livenessReadPause},
      {"serverGrace", &t.serverGrace}};
  const std::map<std::string, int*> counts = {{"livenessConnectTries", &t.livenessConnectTries},
                                              {"livenessReadTries", &t.livenessReadTries}};
  std::istringstream in(overrides);
  std::string pair;
  while (std::getline(in, pair, ',')) {
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = pair.substr(0, eq);
    const std::string number = pair.substr(eq + 1);
    char* end = nullptr;
    const long long value = std::strtoll(number.c_str(), &end, 10);
    // "500ms" stops the parse at the m and is skipped whole; zero is accepted.
    if (number.empty() || end == nullptr || *end != '\0' || value < 0) continue;
    if (auto p = periods.find(name); p != periods.end()) *p->second = ServiceHostTimings::ms(value);
    // A count above 1000 is ignored, not cut down to 1000, which also keeps the cast within int.
    if (auto c = counts.find(name); c != counts.end() && value <= 1000) *c->second = static_cast<int>(value);
  }
  return t;
}

ServiceHostTimings TimingsFromEnvironment() {
  const char* env = std::getenv(kServiceHostTimingsEnv);
  return ApplyTimingOverrides(ServiceHostTimings{}, env != nullptr ? env : "");
}
