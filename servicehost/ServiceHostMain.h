#pragma once
// The main of a service host program: the command line, or, with none (or,
// in the full set, one that is no switch), the service itself: the host's
// threads, then the dispatcher until the service stops. Exit code 0 after
// success, 1 after a bad command line or a failed request (said on stderr).
#include <functional>
#include <memory>

#include "servicehost/HostChildren.h"
#include "servicehost/ServiceHostCommandLine.h"
#include "servicehost/ServiceHostTimings.h"

using HostFactory = std::function<std::unique_ptr<HostChildren>(const ServiceHostTimings& timings)>;

int ServiceHostMain(const ServiceHostProgram& program, const HostFactory& makeHost, int argc, char** argv);
