// WinAgentPeer: the Windows agent program as the Windows agent service host
// meets it. Installed (copied) as "services" in the agent root, it serves
//  - the stop pipe "varnelzyrnamedpipe": a client gets 8 bytes and the
//    program ends;
//  - the liveness pipe "VarnelActiveNamedPipe": a 528-byte UTF-16 "Running"
//    is answered with "RunningYes" (zero-padded to 528 bytes).
// Files in its folder change that, for the tests:
//  - "PeerLivenessReply.txt": its text is the liveness answer instead; an
//    empty file means no answer at all;
//  - "PeerIgnoreStop": stop requests are not answered.
// It logs to "WinAgentPeer.log" in its current folder.
//
//   WinAgentPeer --set-gate N   writes the stop gate "DrvStat.txt" of the
//                               program's folder, as its driver does.
//   WinAgentPeer --driver       plays the agent's driver as the service
//                               "VarnelZyrDriver" runs it: it starts auditing
//                               (DrvStat.txt of its folder = 1) and runs until
//                               SIGTERM or SIGINT.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/pipe/PipeServer.h"
#include "platform/text/Int32File.h"
#include "platform/text/Text.h"

namespace {

constexpr size_t kMessageSize = 528;
std::mutex gLogMu;

void Log(const std::string& line) {
  std::lock_guard<std::mutex> lock(gLogMu);
  std::ofstream out("WinAgentPeer.log", std::ios::app);
  out << line << "\n";
}

std::string Folder() { return platform::paths::ExecutableFolder(); }

bool Exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(Folder() + "/" + name, ec);
}

// The configured answer; nullopt for "no answer".
std::optional<std::string> LivenessAnswer() {
  std::ifstream in(Folder() + "/PeerLivenessReply.txt", std::ios::binary);
  if (!in) return std::string("RunningYes");
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

std::string TextOf(const std::string& bytes) {
  std::u16string text = platform::text::DecodeUtf16Le(bytes.substr(0, bytes.size() & ~size_t{1}));
  const size_t zero = text.find(u'\0');
  if (zero != std::u16string::npos) text.resize(zero);
  return platform::text::Utf16ToUtf8(text);
}

void ServeConnection(platform::pipe::PipeConnection conn) {
  for (;;) {
    std::string request;
    if (conn.ReadMessage(request, kMessageSize, platform::pipe::kWaitForever) != platform::pipe::IoStatus::kOk) return;
    const std::string text = TextOf(request);
    std::optional<std::string> answer = LivenessAnswer();
    Log("liveness " + text + " -> " + (answer ? *answer : "(no answer)"));
    if (text != "Running" || !answer) continue;
    std::string reply = platform::text::EncodeUtf16Le(platform::text::Utf8ToUtf16(*answer));
    reply.resize(kMessageSize, '\0');
    conn.WriteMessage(reply, std::chrono::seconds(5));
  }
}

void ServeLiveness(platform::pipe::PipeServer* server) {
  for (;;) {
    std::optional<platform::pipe::PipeConnection> conn = server->Accept(platform::pipe::kWaitForever);
    if (!conn) {
      if (server->Stopped()) return;
      continue;
    }
    std::thread(ServeConnection, std::move(*conn)).detach();
  }
}

int RunDriver() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (!platform::text::WriteInt32File(Folder() + "/DrvStat.txt", 1)) return 1;
  Log("driver up " + std::to_string(::getpid()));
  int signal = 0;
  sigwait(&signals, &signal);
  Log("driver down");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--set-gate") {
    return platform::text::WriteInt32File(Folder() + "/DrvStat.txt", std::atoi(argv[2])) ? 0 : 1;
  }
  if (argc == 2 && std::string(argv[1]) == "--driver") return RunDriver();
  platform::pipe::PipeServer stopPipe;
  platform::pipe::PipeServer livenessPipe;
  if (!stopPipe.Listen("varnelzyrnamedpipe") || !livenessPipe.Listen("VarnelActiveNamedPipe")) {
    Log("pipes taken: another instance runs");
    return 1;
  }
  Log("start " + std::to_string(::getpid()));
  std::thread(ServeLiveness, &livenessPipe).detach();
  // An ignored request keeps its connection open: a closed pipe would count
  // as the answer.
  std::vector<platform::pipe::PipeConnection> ignored;
  for (;;) {
    std::optional<platform::pipe::PipeConnection> conn = stopPipe.Accept(platform::pipe::kWaitForever);
    if (!conn) continue;
    if (Exists("PeerIgnoreStop")) {
      Log("stop ignored");
      ignored.push_back(std::move(*conn));
      continue;
    }
    Log("stop");
    conn->WriteMessage(std::string("S\0T\0O\0P\0", 8), std::chrono::seconds(5));
    std::_Exit(0);
  }
}
