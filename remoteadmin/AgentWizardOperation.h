#pragma once
// The operation the console's agent wizard runs on each selected file server.
enum AgentWizardOperation : int {
  kOpInstallAll = 111,
  kOpUninstallAll = 112,
  kOpStartAll = 113,
  kOpStopAll = 114,
  kOpInstallSelected = 115,
  kOpUninstallSelected = 116,
  kOpStartSelected = 117,
  kOpStopSelected = 118,
  kOpAddFileServer = 119,
  kOpUninstallMovedFiler = 120,
  kOpInstallMovedFiler = 121,
};

// The install operations: the filer agent info file is written first.
inline bool IsInstallOperation(int operation) {
  return operation == kOpInstallAll || operation == kOpInstallSelected || operation == kOpAddFileServer ||
         operation == kOpInstallMovedFiler;
}

// The flow the wizard's worker runs for an operation on each server.
enum class AgentWizardFlow { kNone, kInstall, kUninstall, kStartAuditing, kStopAuditing };

inline AgentWizardFlow FlowOfOperation(int operation) {
  switch (operation) {
    case kOpInstallAll:
    case kOpInstallSelected:
    case kOpAddFileServer:
    case kOpInstallMovedFiler:
      return AgentWizardFlow::kInstall;
    case kOpUninstallAll:
    case kOpUninstallSelected:
    case kOpUninstallMovedFiler:
      return AgentWizardFlow::kUninstall;
    case kOpStartAll:
    case kOpStartSelected:
      return AgentWizardFlow::kStartAuditing;
    case kOpStopAll:
    case kOpStopSelected:
      return AgentWizardFlow::kStopAuditing;
    default:
      return AgentWizardFlow::kNone;
  }
}
