#pragma once
// The Windows agent program's liveness pipe (AgentLivenessPipe): the host
// writes a 528-byte UTF-16 "Running" and expects "RunningYes" back.
#include <string>

#include "servicehost/ServiceHostTimings.h"

inline constexpr const char* kAgentLivenessPipe = "VarnelActiveNamedPipe";
inline constexpr size_t kLivenessMessageSize = 528;

// The request: "Running" in UTF-16LE, zero bytes up to 528.
std::string LivenessRequest();

// The buffer after a read: the reply's bytes over the request's, so a short
// or missing reply leaves the request's own text behind. Alive when its
// UTF-16 text up to the first zero unit is "RunningYes".
bool IsAliveReply(const std::string& buffer);

// Connects (tries and pauses from `timings`), writes the request and reads the
// answer (each read bounded by livenessReadWait, so a program that never
// answers cannot hold the check). False when the pipe cannot be reached or
// the answer is anything but "RunningYes".
bool CheckLiveness(const std::string& pipeName, const ServiceHostTimings& timings);
