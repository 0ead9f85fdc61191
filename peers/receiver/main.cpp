// agent-receiver: the central server's agent port for tests and the demo. It
// reads each agent message by the server's rules and prints what arrived.
//
//   agent-receiver [--listen ADDR] [--port N] [--deny] [--drop-before-final-ack]
//                  [--store FILE] [--exit-on-stdin-eof]
//
// Prints "PORT <n>" on stdout once it listens (port 0 picks a free one). With
// --store, appends one "MESSAGE" line per message and one "RECORD" line per
// event record (fields joined by a tab) to FILE.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "peers/receiver/AgentMessageReceiver.h"

namespace {

using peers::receiver::AgentMessageReceiver;
using peers::receiver::PayloadKind;
using peers::receiver::ReceivedMessage;
using peers::receiver::ReceiverAction;

// The handler only sets this flag, as little else is allowed inside a signal handler; the main
// loop looks at it and does the actual stopping.
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

const char* KindName(PayloadKind kind) {
  switch (kind) {
    case PayloadKind::kStartNotice: return "start";
    case PayloadKind::kStopNotice: return "stop";
    case PayloadKind::kFilerStatus: return "status";
    case PayloadKind::kEventBatch: return "batch";
  }
  return "?";
}

// Returns 2, the exit code for a bad command line; main returns 1 when listening fails.
int Usage(const std::string& why) {
  std::fprintf(stderr,
               "agent-receiver: %s\n"
               "usage: agent-receiver [--listen ADDR] [--port N] [--deny] [--drop-before-final-ack]\n"
               "                      [--store FILE] [--exit-on-stdin-eof]\n",
               why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1";
  std::string store;
  long port = 0;
  bool exitOnEof = false;
  ReceiverAction action = ReceiverAction::kAcknowledge;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Steps i past the value, so it is not read as an option too: "--port --deny" takes "--deny"
    // as the port and is refused.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (option == "--listen") {
      const char* v = value();
      if (!v) return Usage("--listen needs a value");
      listen = v;
    } else if (option == "--port") {
      const char* v = value();
      if (!v) return Usage("--port needs a value");
      char* end = nullptr;
      port = std::strtol(v, &end, 10);
      // Refuses trailing text such as "80x", and checks the range while the number is still a
      // long, since 65536 would become 0 in the later cast to uint16_t.
      if (*end != '\0' || port < 0 || port > 65535) return Usage("bad port");
    } else if (option == "--store") {
      const char* v = value();
      if (!v) return Usage("--store needs a value");
      store = v;
    } else if (option == "--deny") {
      action = ReceiverAction::kDeny;
    } else if (option == "--drop-before-final-ack") {
      action = ReceiverAction::kDropBeforeFinalAck;
    } else if (option == "--exit-on-stdin-eof") {
      exitOnEof = true;
    } else {
      return Usage("unknown option " + option);
    }
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Without this, printing to a pipe whose reader has gone would end the process.
  signal(SIGPIPE, SIG_IGN);

  AgentMessageReceiver receiver;
  receiver.SetDefaultAction(action);
  std::mutex outputMutex;
  // Set before Start() so that the first message is not missed. Runs on the receiver's thread.
  receiver.SetOnMessage([&](const ReceivedMessage& m) {
    std::lock_guard<std::mutex> lock(outputMutex);
    std::string line = std::string("MESSAGE ") + KindName(m.kind) + " length=" + std::to_string(m.announcedLength) +
                       " complete=" + (m.complete ? "1" : "0") + " acknowledged=" + (m.acknowledged ? "1" : "0") +
                       " field1=" + m.field1 + " field2=" + m.field2 + " field3=" + m.field3;
    if (m.kind == PayloadKind::kFilerStatus) line += " status=" + m.filerStatus;
    if (m.kind == PayloadKind::kEventBatch) {
      line += " records=" + std::to_string(m.batch.records.size());
      if (m.batch.cutShort) line += " cut-short";
    }
    std::printf("%s\n", line.c_str());
    // Output to a pipe is buffered, so without the flush a reader would not see the line when the
    // message arrives.
    std::fflush(stdout);
    if (store.empty()) return;
    // Opened for appending and closed again per message, so the lines are in the file once the
    // callback returns.
    std::ofstream out(store, std::ios::app | std::ios::binary);
    out << line << '\n';
    // Empty for notices and status messages, which therefore write no RECORD lines.
    for (const auto& r : m.batch.records) {
      out << "RECORD";
      for (const std::string& f : r.fields) out << '\t' << f;
      out << '\n';
    }
  });
  if (auto r = receiver.Start(listen, static_cast<uint16_t>(port)); !r) {
    std::fprintf(stderr, "agent-receiver: %s\n", r.error().c_str());
    return 1;
  }
  // Printed only after listening has succeeded, so whoever reads this line can connect at once.
  std::printf("PORT %u\n", static_cast<unsigned>(receiver.Port()));
  std::fflush(stdout);

  while (!g_stop) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // Wakes at least every 200 ms to look at g_stop. Without --exit-on-stdin-eof no descriptor is
    // watched and this is a plain sleep.
    const int n = poll(exitOnEof ? &in : nullptr, exitOnEof ? 1 : 0, 200);
    if (exitOnEof && n > 0) {
      char buf[256];
      // Input is read and thrown away; only its end, or a read error, leaves the loop.
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
  }
  // Joins the thread while outputMutex still exists: it is declared after receiver, so it is
  // destroyed before it, and the callback uses it.
  receiver.Stop();
  return 0;
}
