#pragma once
// What the agent wizard sheet is for each operation code: its pages in
// order, the header icon, one header line per page and the help topic.
// The sheet, its caller and the help command read this one table.
#include <string>
#include <vector>

#include "remoteadmin/AgentWizardOperation.h"
#include "remoteadmin/ConsoleHooks.h"  // kHostTypeWindows, kHostTypeFiler

enum class AgentWizardPage { kHostList, kLogin, kStatus, kAddFiler, kAddWindowsServer, kDatabase, kNetAgent };

// Kinds of file server the sheet's m_nHostType holds, besides the two of
// ConsoleHooks.h.
inline constexpr int kHostTypeAllServers = 5;
inline constexpr int kHostTypeNotGiven = -1;

struct AgentWizardPlan {
  std::string caption;  // the caller's caption
  int headerIcon = 0;   // icon resource number
  std::vector<AgentWizardPage> pages;
  std::vector<std::string> descriptions;  // one per page, same order
  int helpTopic = 0;                      // 0: no help
};

// Codes 111-119; hostType matters for 119 only. Codes 120 and 121 keep the
// sheet as it was built: their plan has only the help topic. Any other code
// gives the default header texts with no pages.
AgentWizardPlan PlanForOperation(int operation, int hostType);

// The header lines the sheet shows when its window is created.
std::vector<std::string> HeaderDescriptions(int operation, int hostType);

// 0 outside 111-121: help then does nothing.
int HelpTopicForOperation(int operation, int hostType);

// The code Back from the status page turns an operation into: 121 after an
// install-type run, 120 after an uninstall-type run, unchanged otherwise.
int RetryOperation(int operation);

// Whether the operation works on the one server selected in the agent view.
inline bool IsSelectedServerOperation(int operation) { return operation >= 115 && operation <= 118; }
