// filer-ontapi-peer: the filer's ONTAPI endpoint for tests and the demo.
//
//   filer-ontapi-peer --cert FILE --key FILE [--listen ADDR] [--port N]
//                     [--user NAME] [--password-file FILE|-] [--version TEXT]
//                     [--policy NAME] [--enabled-policy NAME]
//                     [--share NAME=MOUNT-POINT[=DESCRIPTION]]...
//                     [--fail API=REASON] [--fail-once API=REASON]
//                     [--garbage API] [--drop API] [--exit-on-stdin-eof]
//
// The password is the first line of a file of mode 0600 or, with "-", of
// standard input. Prints "PORT <n>" once it listens and runs until SIGTERM or SIGINT (or the
// end of its standard input with --exit-on-stdin-eof).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "peers/filer_ontapi/FilerOntapiPeer.h"
#include "platform/text/SecretSource.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: filer-ontapi-peer --cert FILE --key FILE [--listen ADDR] [--port N]\n"
               "                         [--user NAME] [--password-file FILE|-] [--version TEXT]\n"
               "                         [--policy NAME] [--enabled-policy NAME]\n"
               "                         [--share NAME=MOUNT-POINT[=DESCRIPTION]]\n"
               "                         [--fail API=REASON] [--fail-once API=REASON]\n"
               "                         [--garbage API] [--drop API] [--exit-on-stdin-eof]\n");
}

// Splits at the first '=', so the reason may hold more of them: "fpolicy-enable=a=b" gives the API
// "fpolicy-enable" and the reason "a=b". An empty reason is accepted, an empty API name is not. On
// failure the outputs are untouched.
bool SplitFault(const std::string& text, std::string& api, std::string& reason) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  api = text.substr(0, eq);
  reason = text.substr(eq + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  filerpeer::FilerOntapiPeerOptions options;
  std::string version = filerpeer::kDefaultVersionText;
  bool exitOnStdinEof = false;
  struct Policy {
    std::string name;
    bool enabled;
  };
  std::vector<Policy> policies;
  std::vector<std::pair<std::string, filerpeer::OntapiFault>> faults;
  std::vector<filerpeer::CifsShare> shares;

  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it as an option. At the end of the list it returns false and leaves the output as it was.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    bool ok = true;
    if (option == "--cert") {
      ok = value(options.certFile);
    } else if (option == "--key") {
      ok = value(options.keyFile);
    } else if (option == "--listen") {
      ok = value(options.bindAddress);
    } else if (option == "--port") {
      ok = value(v);
      options.port = static_cast<uint16_t>(std::atoi(v.c_str()));
    } else if (option == "--user") {
      ok = value(options.user);
    } else if (option == "--password-file") {
      ok = value(v);
      if (ok) {
        const platform::Result read = platform::text::ReadSecret(v, &options.password);
        // The cause is printed here because the common failure path below prints only the usage
        // text.
        if (!read) std::fprintf(stderr, "filer-ontapi-peer: %s\n", read.error().c_str());
        ok = read.ok();
      }
    } else if (option == "--version") {
      ok = value(version);
    } else if (option == "--policy" || option == "--enabled-policy") {
      ok = value(v);
      // A missing value adds an entry with an empty name, but it is never used: the check at the
      // end of the loop body exits first.
      policies.push_back({v, option == "--enabled-policy"});
    } else if (option == "--share") {
      ok = value(v);
      const size_t first = v.find('=');
      ok = ok && first != std::string::npos && first > 0;
      if (ok) {
        const size_t second = v.find('=', first + 1);
        filerpeer::CifsShare share;
        share.name = v.substr(0, first);
        // For "vol0=/vol/vol0=Main" the signs are at 4 and 14, so the mount point is the 14 - 4 -
        // 1 = 9 characters from 5 on. Without a second sign it takes the rest of the text. Any
        // further '=' belongs to the description.
        share.mountPoint = v.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos) share.description = v.substr(second + 1);
        shares.push_back(share);
      }
    } else if (option == "--fail" || option == "--fail-once") {
      filerpeer::OntapiFault fault;
      std::string api;
      ok = value(v) && SplitFault(v, api, fault.reason);
      // One call for --fail-once; -1 makes the fault permanent. --garbage and --drop set no count
      // and so keep the permanent default.
      fault.times = option == "--fail-once" ? 1 : -1;
      faults.emplace_back(api, fault);
    } else if (option == "--garbage" || option == "--drop") {
      filerpeer::OntapiFault fault;
      fault.kind = option == "--garbage" ? filerpeer::OntapiFault::kGarbage : filerpeer::OntapiFault::kDrop;
      ok = value(v);
      faults.emplace_back(v, fault);
    } else if (option == "--exit-on-stdin-eof") {
      exitOnStdinEof = true;
    } else {
      ok = false;
    }
    if (!ok) {
      Usage();
      return 2;
    }
  }
  if (options.certFile.empty() || options.keyFile.empty()) {
    Usage();
    return 2;
  }

  // Signals are taken by sigwait below, never by a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Blocked before any thread is started, because new threads inherit the mask. With the signals
  // open in some thread, SIGTERM could end the process by its default action instead of reaching
  // sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a connection that the client has closed then fails with an error instead of killing
  // the process.
  signal(SIGPIPE, SIG_IGN);

  auto store = std::make_shared<filerpeer::OntapiPolicyStore>(version);
  for (const Policy& p : policies) store->AddPolicy(p.name, filerpeer::FpolicyPolicy{"screen", p.enabled, false});
  // Faults are kept by API name, so of several options for the same API the last one counts.
  // Policies, faults and shares are all in place before Start, so the first request already meets
  // them.
  for (const auto& [api, fault] : faults) store->InjectFault(api, fault);
  store->SetShares(shares);

  filerpeer::FilerOntapiPeer peer(options, store);
  const platform::Result started = peer.Start();
  if (!started) {
    std::fprintf(stderr, "filer-ontapi-peer: %s\n", started.error().c_str());
    return 1;
  }
  // Printed only after Start has succeeded, so a reader of this line can connect at once. With
  // port 0 it is the way to learn which port was picked.
  std::printf("PORT %u\n", static_cast<unsigned>(peer.port()));
  // Output to a pipe is buffered, and without the flush a waiting parent process would not see the
  // port.
  std::fflush(stdout);

  if (exitOnStdinEof) {
    // Discards input until read reports the end or an error, then sends the process SIGTERM, so
    // both ways of ending go through sigwait. It is detached because it may still be blocked in
    // read when main returns.
    std::thread([] {
      char buffer[256];
      while (::read(0, buffer, sizeof buffer) > 0) {
      }
      ::kill(::getpid(), SIGTERM);
    }).detach();
  }
  int signal = 0;
  // Holds the main thread until one of the two signals is pending. Which one it was makes no
  // difference: the peer is stopped in order and the exit status is 0.
  sigwait(&signals, &signal);
  peer.Stop();
  return 0;
}
