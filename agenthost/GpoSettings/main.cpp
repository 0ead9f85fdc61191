// GpoSettings: no arguments; reports or applies the null-session settings
// as the flag file beside the program says. Always ends with 0. A command
// line is a person's: the usage, and nothing changes (applying loosens the
// host's anonymous access).
#include <cstdio>
#include <string>

#include "agenthost/GpoSettings/NullSessionSettings.h"
#include "platform/base/HelpSwitch.h"
#include "platform/paths/Paths.h"

namespace {

const char* const kUsage =
    "usage: GpoSettings\n"
    "  takes no arguments: the local-settings service of the agent folder runs it. The flag file\n"
    "  LocalSettflag.sys beside it chooses: 1 reports the four null-session settings into\n"
    "  SerRegistryupt.ini; any other value, or no file, applies what the filer needs\n"
    "  (RestrictAnonymous=0, EveryoneIncludesAnonymous=1, restrictnullsessaccess=0, NTAPVSRQ in\n"
    "  NullSessionPipes), which lets anonymous sessions reach the host\n"
    "exit codes: 0 done (a value that cannot be written is skipped); 1 a command line was given\n"
    "  (nothing read or changed); --help changes nothing either\n";

}  // namespace

int main(int argc, char** argv) {
  if (int code = 0; platform::AnswerArgumentsOfNoArgumentProgram(argc, argv, kUsage, code)) return code;
  RunGpoSettings(platform::paths::ExecutableFolder());
  return 0;
}
