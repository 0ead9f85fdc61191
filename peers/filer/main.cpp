// filer-peer: the NetApp filer of tests and the demo, speaking the FPolicy
// layer of platform/fpolicy: it accepts agents' registrations, answers their
// probes, completions and filer-fact questions, and sends them the screen
// requests of a script (see FilerScript.h) or a steady rate of them.
//
//   filer-peer [--name FAS01] [--listen ADDR] [--port N] [--journal FILE]
//              [--script FILE] [--rate PER_SECOND --count N] [--exit-on-stdin-eof]
//
// Prints "PORT <n>" on stdout once it listens (port 0 picks a free one). After
// the script it goes on serving until "exit", standard input's end (with
// --exit-on-stdin-eof) or a signal.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "peers/filer/FilerPeer.h"
#include "peers/filer/FilerScript.h"

namespace {

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "filer-peer: %s\n"
               "usage: filer-peer [--name NAME] [--listen ADDR] [--port N] [--journal FILE]\n"
               "                  [--script FILE] [--rate PER_SECOND --count N] [--exit-on-stdin-eof]\n",
               why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string name = "FAS01";
  std::string listen = "127.0.0.1";
  std::string journal;
  std::string script;
  long port = 0;
  long rate = 0;
  long count = 0;
  bool exitOnStdinEof = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (option == "--name") {
      if (!value(&name)) return Usage("--name needs a value");
    } else if (option == "--listen") {
      if (!value(&listen)) return Usage("--listen needs a value");
    } else if (option == "--port") {
      if (!value(&text)) return Usage("--port needs a value");
      port = std::strtol(text.c_str(), nullptr, 10);
      if (port < 0 || port > 65535) return Usage("bad port " + text);
    } else if (option == "--journal") {
      if (!value(&journal)) return Usage("--journal needs a value");
    } else if (option == "--script") {
      if (!value(&script)) return Usage("--script needs a value");
    } else if (option == "--rate") {
      if (!value(&text)) return Usage("--rate needs a value");
      rate = std::strtol(text.c_str(), nullptr, 10);
    } else if (option == "--count") {
      if (!value(&text)) return Usage("--count needs a value");
      count = std::strtol(text.c_str(), nullptr, 10);
    } else if (option == "--exit-on-stdin-eof") {
      exitOnStdinEof = true;
    } else {
      return Usage("unknown option " + option);
    }
  }
  if ((rate > 0) != (count > 0)) return Usage("--rate and --count go together");

  filerpeer::FilerPeer peer(name, journal);
  std::string error;
  if (!peer.Start(listen, static_cast<uint16_t>(port), &error)) {
    std::fprintf(stderr, "filer-peer: %s\n", error.c_str());
    return 1;
  }
  std::printf("PORT %u\n", static_cast<unsigned>(peer.Port()));
  std::fflush(stdout);

  // The test that started the peer has gone once its end of standard input
  // closes: the peer ends then, also in the middle of its script (a script
  // waiting for an agent that never comes would otherwise keep it running).
  // After a finished script, with its outcome.
  std::atomic<int> outcome{-1};
  if (exitOnStdinEof) {
    std::thread([&outcome] {
      char buffer[256];
      for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
      }
      const int finished = outcome.load();
      std::_Exit(finished >= 0 ? finished : 1);
    }).detach();
  }

  filerpeer::FilerScript runner(peer);
  bool exitRequested = false;
  bool ok = true;
  if (!script.empty()) {
    std::ifstream in(script);
    if (!in) {
      peer.Journal("SCRIPT-ERROR cannot open " + script);
      ok = false;
    } else {
      ok = runner.Run(in, &exitRequested, &error);
    }
  }
  if (ok && !exitRequested && rate > 0) {
    std::istringstream generated("wait-register 1\nrate " + std::to_string(rate) + " " + std::to_string(count) + "\n");
    ok = runner.Run(generated, &exitRequested, &error);
  }
  // Before the journal line a test may wait for.
  outcome.store(ok ? 0 : 1);
  peer.Journal(ok ? "SCRIPT-DONE" : "SCRIPT-ERROR " + error);
  if (!ok) std::fprintf(stderr, "filer-peer: %s\n", error.c_str());
  if (exitRequested) return ok ? 0 : 1;
  // Until standard input ends (the thread above) or a signal.
  for (;;) ::pause();
}
