/*
 * Starts a child in its program's folder and later ends it, first asking over its stop pipe and
 * then killing it whatever came back.
 */
#include "servicehost/ChildStart.h"

#include "platform/pipe/PipeConnection.h"
#include "platform/text/Text.h"

bool StartChild(const std::string& program, platform::service::ChildProcess& out) {
  // Counted in UTF-16 units, not bytes: "/a/é" is five bytes but four units, so it is refused.
  if (platform::text::Utf8ToUtf16(program).size() <= 4) return false;
  platform::service::SpawnOptions options;
  options.program = program;
  options.workingDirectory = FolderOfProgram(program);
  return platform::service::ChildProcess::Spawn(options, out).ok();
}

bool AskToStop(const std::string& pipeName, const ServiceHostTimings& timings) {
  platform::pipe::PipeConnection conn;
  if (!platform::pipe::PipeConnection::Connect(pipeName, timings.stopPipeConnect, conn)) return false;
  // Up to 8 bytes; what they say does not matter, nor does an answer that is
  // longer or the pipe closing: each ends the wait.
  std::string answer;
  conn.ReadMessage(answer, 8, timings.stopWait);
  return true;
}

void StopHandshake(const std::string& pipeName, platform::service::ChildProcess& child,
                   const ServiceHostTimings& timings) {
  // A child that has already ended is not asked, which spares the connect and answer waits.
  if (child.IsRunning()) AskToStop(pipeName, timings);
  child.Kill();
  child = platform::service::ChildProcess();
}

std::string FolderOfProgram(const std::string& program) {
  const size_t slash = program.rfind('/');
  if (slash == std::string::npos) return std::string();
  // For "/prog" the slash is at 0 and substr would give an empty folder, hence "/".
  return slash == 0 ? "/" : program.substr(0, slash);
}
