#pragma once
// What the three hosts share about their children: starting one, and the
// stop handshake on its stop pipe.
#include <string>

#include "platform/service/ChildProcess.h"
#include "servicehost/ServiceHostTimings.h"

// Starts `program` without arguments, in its own folder (so the files a child
// opens by name land beside it), with the host's environment. A path of four
// characters or fewer is never started. False when the program cannot run;
// nothing is recorded then.
bool StartChild(const std::string& program, platform::service::ChildProcess& out);

// Opens `pipeName` and waits up to timings.stopWait for any answer (or the
// pipe closing): the stop request a Windows-style agent understands, since a
// connection alone asks it to stop. True when the pipe could be opened.
bool AskToStop(const std::string& pipeName, const ServiceHostTimings& timings);

// The stop handshake: AskToStop, then the child is ended (also when it has
// already ended) and reaped. A pipe that cannot be opened ends the child at
// once; one that never answers, after timings.stopWait.
void StopHandshake(const std::string& pipeName, platform::service::ChildProcess& child,
                   const ServiceHostTimings& timings);

// The folder of a program path ("/a/b/prog" gives "/a/b").
std::string FolderOfProgram(const std::string& program);
