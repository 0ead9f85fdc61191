/*
 * Asks for consent and then takes the agent down in a fixed order: stop gate, service, files and
 * folder, driver's service. A failed service step returns at once and leaves everything after it
 * in place. RunAgentUninstaller returns 0 whatever the outcome, so the closing lines are the only
 * sign of a completed removal.
 */
#include "agenthost/AgentUninstaller/AgentRemoval.h"

#include <unistd.h>

#include <thread>

#include "platform/paths/Paths.h"
#include "platform/text/Int32File.h"
#include "platform/text/Text.h"

namespace {

bool AskYesNo(const std::string& question, std::istream& in, std::FILE* out) {
  std::fprintf(out, "%s: %s [y/N] ", kUninstallCaption, question.c_str());
  // The question has no line end, so it must be flushed to show before the read waits.
  std::fflush(out);
  std::string answer;
  if (!std::getline(in, answer)) return false;
  answer = platform::text::TrimWhite(answer);
  return platform::text::EqualsNoCaseAscii(answer, "y") || platform::text::EqualsNoCaseAscii(answer, "yes");
}

}  // namespace

const std::vector<std::string>& WindowsAgentFiles() {
  static const std::vector<std::string> files = {
      "WinAgentService", "EventInfo.ini",    "VarnelZyr_32.sys", "VarnelZyr_64.sys",
      "CommSett.txt",    "DrvStat.txt",      "ConSett.txt",      "VarnelZyr_32.inf",
      "VarnelZyr_64.inf", "services",        "Sett.ndr"};
  return files;
}

bool RemoveWindowsAgent(HostServices& services, std::FILE* out, const AgentRemovalConstants& constants) {
  const std::string root = platform::paths::AgentRoot();
  std::fputs("Please wait uninstalling agent...\n", out);
  std::fflush(out);

  // Open the gate first: the service host refuses to stop while it is shut.
  platform::text::WriteInt32File(platform::paths::Join(root, kStopGateFile), 0);

  if (!services.Connect()) return false;
  // A service that is not registered is skipped, so a run can carry on where an earlier one ended.
  if (services.QueryState(kWinAgentServiceName)) {
    StopServiceWhilePending(services, kWinAgentServiceName, constants.stop);
    std::this_thread::sleep_for(constants.beforeServiceDelete);
    // Returning here keeps the files of a service that is still registered.
    if (!services.Delete(kWinAgentServiceName)) return false;
  }

  std::this_thread::sleep_for(constants.beforeFileDelete);
  // Results are ignored, so a missing file does not stop the rest. The gate file is in the list
  // and goes only after the service was stopped.
  for (const std::string& name : WindowsAgentFiles()) ::unlink(platform::paths::Join(root, name).c_str());
  ::rmdir(root.c_str());  // stays when anything else is left in it

  std::this_thread::sleep_for(constants.beforeDriverDelete);
  if (!services.Delete(kDriverServiceName)) return false;
  std::fputs("Finished uninstalling agent...\n", out);
  std::fprintf(out, "%s: Uninstall agent completed successfully.\nSome agent file and folder needs to be manually deleted.\n",
               kUninstallCaption);
  std::fflush(out);
  return true;
}

int RunAgentUninstaller(bool assumeYes, std::istream& in, std::FILE* out, HostServices& services,
                        const AgentRemovalConstants& constants) {
  if (!assumeYes && !AskYesNo("Do you want to uninstall agent?", in, out)) return 0;
  RemoveWindowsAgent(services, out, constants);
  return 0;
}
