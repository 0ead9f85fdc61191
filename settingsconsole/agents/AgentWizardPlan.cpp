/*
 * Maps an operation code to the wizard's caption, icon, pages, header lines and help topic. The
 * install, uninstall, start and stop codes share one small table, while adding a file server
 * builds its own page list by host type. Pages and header lines are pushed in pairs, so the same
 * index fits both. Nothing is kept between calls.
 */
#include "settingsconsole/agents/AgentWizardPlan.h"

namespace {

using P = AgentWizardPage;

struct ChosenServerRow {
  int operation;
  const char* caption;
  int icon;
  const char* verb;  // "install agent", "start auditing", ...
  int help;
};

// Rows are picked by position, so their order must follow that of the operation codes.
constexpr ChosenServerRow kRows[] = {
    {kOpInstallAll, "Install Agent", 617, "install agent", 124},
    {kOpUninstallAll, "Uninstall Agent", 622, "uninstall agent", 125},
    {kOpStartAll, "Start Auditing", 620, "start auditing", 126},
    {kOpStopAll, "Stop Auditing", 649, "stop auditing", 127},
};

const char* kStatusLine = "Status...";

}  // namespace

AgentWizardPlan PlanForOperation(int operation, int hostType) {
  AgentWizardPlan plan;
  // Set before any branch, so the plans that return early without pages still carry their help
  // topic.
  plan.helpTopic = HelpTopicForOperation(operation, hostType);
  if (operation >= kOpInstallAll && operation <= kOpStopSelected) {
    const bool selected = IsSelectedServerOperation(operation);
    // The codes for all servers and for the selected one run in the same order, four each. An
    // offset of 5 from kOpInstallAll gives 5 % 4 = 1, the uninstall row.
    const ChosenServerRow& row = kRows[(operation - kOpInstallAll) % 4];
    plan.caption = row.caption;
    plan.headerIcon = row.icon;
    // With a server already selected there is nothing to pick, so the sheet starts at the login
    // page.
    if (!selected) {
      plan.pages.push_back(P::kHostList);
      plan.descriptions.push_back(std::string("Select file server to ") + row.verb + ".");
    }
    plan.pages.push_back(P::kLogin);
    plan.descriptions.push_back(std::string("Click next to ") + row.verb + " on selected file server.");
    plan.pages.push_back(P::kStatus);
    plan.descriptions.push_back(kStatusLine);
    return plan;
  }
  if (operation == kOpAddFileServer) {
    const bool filer = hostType == kHostTypeFiler;
    plan.caption = "Add File Server";
    plan.headerIcon = 566;
    plan.pages.push_back(filer ? P::kAddFiler : P::kAddWindowsServer);
    plan.descriptions.push_back("Add File Server you want to audit and click Next.");
    plan.pages.push_back(P::kDatabase);
    plan.descriptions.push_back("Please provide SQL Server information.");
    // A filer gets one more page, for its agent server, between the database and the status page.
    if (filer) {
      plan.pages.push_back(P::kNetAgent);
      plan.descriptions.push_back("Enter agent server details and click Next.");
    }
    plan.pages.push_back(P::kStatus);
    plan.descriptions.push_back(kStatusLine);
    return plan;
  }
  if (operation == kOpUninstallMovedFiler || operation == kOpInstallMovedFiler) return plan;
  plan.descriptions = {"Add file server you want to audit and click Next.",
                       "Click next to install agent on selected file server.", kStatusLine};
  return plan;
}

std::vector<std::string> HeaderDescriptions(int operation, int hostType) {
  // The moved-filer codes lie above this range and their plan has no header lines, so they get the
  // default ones through code 0.
  if (operation < kOpInstallAll || operation > kOpAddFileServer) {
    return PlanForOperation(0, hostType).descriptions;
  }
  return PlanForOperation(operation, hostType).descriptions;
}

int HelpTopicForOperation(int operation, int hostType) {
  switch (operation) {
    case kOpInstallAll:
    case kOpInstallSelected:
    case kOpInstallMovedFiler:
      return 124;
    case kOpUninstallAll:
    case kOpUninstallSelected:
    case kOpUninstallMovedFiler:
      return 125;
    case kOpStartAll:
    case kOpStartSelected:
      return 126;
    case kOpStopAll:
    case kOpStopSelected:
      return 127;
    case kOpAddFileServer:
      return hostType == kHostTypeFiler ? 122 : 111;
    default:
      return 0;
  }
}

// Both moved-filer codes map to themselves, so retrying again and again keeps the same operation.
int RetryOperation(int operation) {
  switch (operation) {
    case kOpInstallAll:
    case kOpInstallSelected:
    case kOpAddFileServer:
    case kOpInstallMovedFiler:
      return kOpInstallMovedFiler;
    case kOpUninstallAll:
    case kOpUninstallSelected:
    case kOpUninstallMovedFiler:
      return kOpUninstallMovedFiler;
    default:
      return operation;
  }
}
