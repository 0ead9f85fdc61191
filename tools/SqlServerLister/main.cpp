// SqlServerLister: started hidden by a server list dialog, which it tells
// the database servers it finds, then "FINISH". It reads no command line
// but --help.
#include <iostream>
#include <vector>

#include "platform/base/HelpSwitch.h"
#include "tools/SqlServerLister/SqlServerLister.h"

namespace {

const char* const kUsage =
    "usage: SqlServerLister\n"
    "  a server list dialog (\"SQL Server List\") starts it: it sends the dialog the database servers\n"
    "  it finds (the clusters running on this machine, then the configured servers), then \"FINISH\";\n"
    "  without an open dialog it finds them and sends nothing. Other arguments are ignored\n"
    "exit codes: 0 always (a name too long to send is skipped with a line on standard error)\n";

}  // namespace

int main(int argc, char** argv) {
  if (platform::AsksForHelp({argv + (argc > 0 ? 1 : 0), argv + argc})) {
    std::cout << kUsage;
    return 0;
  }
  return RunLister(ListerConstants::FromEnvironment(), std::cerr);
}
