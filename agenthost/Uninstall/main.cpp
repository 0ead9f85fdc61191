// Uninstall: removes the filer whose folder holds this program. It takes no
// command line: --help prints the usage, anything else the usage and 1, and
// neither opens the dialog, whose OK removes the filer.
#include <cstdio>

#include "agenthost/Uninstall/UninstallApp.h"
#include "platform/base/HelpSwitch.h"

namespace {

const char* const kUsage =
    "usage: Uninstall\n"
    "  takes no arguments: opens the dialog of the filer whose folder holds this program, with\n"
    "  the filer, account and policy of AuditAgentInfo.ini beside it. Its OK removes the filer's\n"
    "  FPolicy policy (PolicyRemover), then the filer's folder, and restarts, or stops and\n"
    "  deletes, the service AuditAgent; Cancel removes nothing\n"
    "exit codes: 0 the dialog closed; 1 no display, or a command line was given (no window\n"
    "  opened, nothing removed); --help opens no window either\n";

}  // namespace

int main(int argc, char** argv) {
  if (int code = 0; platform::AnswerArgumentsOfNoArgumentProgram(argc, argv, kUsage, code)) return code;
  return CUninstallApp().Run(argc, argv);
}
