// filer-coordinator-standin: takes the filer coordinator's place in tests
// until the agent-host tools provide it. Run without arguments from an agent
// folder, it does what a successful policy install leaves behind: it writes
// "{RESUST} " = "1", "{PIPENAME} " = the policy name and "{VSRSION} " into the
// first section of "AuditAgentInfo.ini" beside itself, and creates
// "coordinator-ran.txt" there. VARNEL_STANDIN_RESULT and
// VARNEL_STANDIN_VERSION change the result and release written (defaults 1
// and 8.1).
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/IniFile.h"
#include "platform/paths/Paths.h"

int main() {
  const std::string folder = platform::paths::ExecutableFolder();
  CIniFile ini(platform::paths::Join(folder, "AuditAgentInfo.ini"), /*readOnly=*/false, 0600);
  if (!ini.IsOpen()) return 1;
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  if (sections.empty()) return 1;
  const char* result = std::getenv("VARNEL_STANDIN_RESULT");
  const char* version = std::getenv("VARNEL_STANDIN_VERSION");
  CIniFile::CIniSection* section = sections.front();
  section->SetKeyValue("{PIPENAME} ", section->GetKeyValue("{POLICYNAME} "));
  section->SetKeyValue("{RESUST} ", result ? result : "1");
  section->SetKeyValue("{VSRSION} ", version ? version : "8.1");
  if (!ini.Save()) return 1;
  std::ofstream(platform::paths::Join(folder, "coordinator-ran.txt")) << "ran\n";
  return 0;
}
