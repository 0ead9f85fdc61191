#pragma once
// The "deploy-agent" step of varnel-demo-config: the settings console's
// install of a filer agent on its agent system (this machine), in the order
// of its agent wizard, on the local host's IRemoteHost:
//
//   1. the filer agent info file (FilerAgentInfoFile writer) in the console's
//      folder of the filer, with what this build adds for the filer: its
//      FPolicy port "{FPOLICYPORT} " and its pinned certificate FilerCert.pem;
//   2. DrvVer.ver, the staged settings files (BuildAgentSettingsFiles), the
//      service host, the agent programs and the filer's folder copied into
//      the agent folder;
//   3. the upload flag 0, the service AuditAgent created and started, the
//      flag 1: the service starts the agent, which runs the filer
//      coordinator for the pending policy install and marks its first
//      contact with TestAccess.txt;
//   4. the coordinator's result read back, the filer marked installed and
//      audited in the settings.
//
// The console ships the agent programs in VarnelZyrNettApps/Agent/QvrAgent
// (the service host and GpoSettings with its flag file, copied into the
// agent folder) and VarnelZyrNettApps/AgentFile (the agent as "services" and
// the coordinator); the step fills them from the program folder as the
// console's installation does (ShipAgentSystemTemplates).
#include <cstdio>
#include <string>

#include "demo/DemoOptions.h"

inline constexpr const char* kFilerAgentServiceName = "AuditAgent";

bool DeployDemoAgent(const DemoOptions& options, std::string& error, std::FILE* out);
