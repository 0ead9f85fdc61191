#pragma once
// The options of varnel-demo-config: what an administrator would type into
// the consoles to set up one filer, its agent system, the audit database and
// one alerting rule. Every value has a default except the ports of the
// programs the caller started (they run on free ports).
#include <string>
#include <vector>

struct DemoOptions {
  // The file server: a NetApp filer entered by its address, with its domain
  // and the account the agent system uses on it.
  std::string filer = "127.0.0.1";
  std::string filerDomain = "CORP";
  std::string filerUser = "CORP\\vsadmin";
  std::string filerPassword = "filer-demo-pw";
  // The agent system that runs the filer's agent; empty: this computer.
  std::string agentSystem;
  // The program folder (schema script, agent programs); empty: the folder of
  // this program.
  std::string programFolder;

  // settings
  std::string pgEnvFile;  // scripts/pg-local's env file
  std::string database = "VarnelAudit";
  int serverPort = 0;                    // "Agent Communication Port"
  std::string serverAddress = "127.0.0.1";  // "Central Server Address"
  int smtpPort = 0;
  std::string smtpCaFile;  // empty: plain SMTP; else STARTTLS checked against this CA file
  std::string mailFrom = "auditor@example.org";
  std::string mailTo = "security-desk@example.org";
  int modemPort = 3;  // COM<n>
  std::string smsTo = "+15550100";

  // deploy-agent
  int fpolicyPort = 0;
  int ontapiPort = 0;
  std::string filerCertFile;  // the filer's certificate, pinned for ONTAPI
  int waitSeconds = 120;      // for the agent's first contact with the filer
};

enum class DemoCommand { kSettings, kDeployAgent, kHelp };

// Parses argv[1..]: the command ("settings" or "deploy-agent") and its
// options. False with *error set on anything it does not understand or on a
// missing required value.
bool ParseDemoOptions(const std::vector<std::string>& args, DemoCommand& command, DemoOptions& options,
                      std::string& error);

std::string DemoUsage();
