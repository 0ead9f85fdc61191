#pragma once
// The filer's script: one command a line, run in order ("#" starts a
// comment). Paths are the filer's own ("\vol\vol0\a.txt"); the display path
// the agent sees is "\\<filer name>" followed by it.
//
//   account <SID> <DOMAIN\name | name>        answer for a SID look-up
//   object <path> file|folder [<SDDL>]       an object, with its descriptor
//   share-user <user> <password>             accounts the connection accepts
//   share-answer <code> | share-answer normal
//   clock-offset <seconds>                   the filer's clock against ours
//   probe normal | probe return <code> [<n>] | probe fault <code> [<n>] | probe silent [<n>]
//   register normal | register return <code> [<n>] | register fault <code> [<n>]
//          | register silent [<n>]          rules queue up and apply in turn, each to
//                                            its n calls (all calls without n);
//                                            "normal" clears the queue; a silent
//                                            registration is taken, its answer held
//   wait-register [<count>]                  until that many registrations (default 1)
//   screen <op> <path> [client=<address>] [sid=<SID>] [rename=<path>] [flags=<n>]
//          [owner1=<SID>] [owner2=<SID>] [newdacl=<SDDL>] [newowner=<SID>] [kind=<n>] [v1]
//          op: open create create-folder rename rename-folder delete delete-folder
//          setattr read write, or a number
//   wait-complete                            until every accepted request is completed
//   check-handle [<handle>]                  default: the latest registration id
//   shutdown [<handle>]                      the filer's shutdown message, same default
//   release-probes                           lets held (silent) probes and registrations go
//   rate <per second> <count>                screen requests for benchmarks
//   wait-file <path> [<seconds>]             until the file exists (default: the wait time-out)
//   sleep <ms>
//   exit                                     ends the filer
// Numbers may be decimal or 0x hex. Waits give up after the wait time-out,
// which fails the script.
#include <chrono>
#include <istream>
#include <string>

#include "peers/filer/FilerPeer.h"

namespace filerpeer {

class FilerScript {
 public:
  explicit FilerScript(FilerPeer& peer, std::chrono::milliseconds waitTimeout = std::chrono::seconds(120))
      : peer_(peer), waitTimeout_(waitTimeout) {}

  // Runs every line; false at the first line that fails (*error says
  // which). *exitRequested tells whether the script said "exit".
  bool Run(std::istream& in, bool* exitRequested, std::string* error);

  // One line.
  bool RunLine(const std::string& line, bool* exitRequested, std::string* error);

 private:
  FilerPeer& peer_;
  std::chrono::milliseconds waitTimeout_;
};

}  // namespace filerpeer
