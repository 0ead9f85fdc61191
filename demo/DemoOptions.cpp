/*
 * Turns the argument list into a DemoCommand and a filled DemoOptions, and holds the usage text.
 * The first argument picks the command; the rest are read as name and value pairs through one
 * table of setters that write straight into the caller's options, and last the values which the
 * chosen command cannot do without are checked. Both commands share the table, so an option of the
 * other command is accepted too. Options not given keep the defaults of DemoOptions.
 */
#include "demo/DemoOptions.h"

#include <charconv>
#include <functional>
#include <map>

#include "platform/text/SecretSource.h"

namespace {

// The whole text has to be a number from 1 to limit: "12x" fails because from_chars stops before
// the x, and "70000" fails against a limit of 65535. Zero is refused, which lets a port field of 0
// mean "not given" in the checks at the end of ParseDemoOptions. On failure out keeps its value.
bool ToNumber(const std::string& text, int limit, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0 || value > limit) return false;
  out = value;
  return true;
}

}  // namespace

std::string DemoUsage() {
  return "usage: varnel-demo-config settings --pg-env FILE --server-port N --smtp-port N [options]\n"
         "       varnel-demo-config deploy-agent --fpolicy-port N --ontapi-port N --filer-cert FILE [options]\n"
         "\n"
         "Configures the installation of VARNEL_SYSROOT as the consoles would.\n"
         "settings: the settings database, the file server, the rule with its alert query and\n"
         "  recipients, the e-mail account, the modem, the audit database and its connection file.\n"
         "deploy-agent: the filer agent's files on this machine (the agent system), the service\n"
         "  AuditAgent started, the upload flag set; waits for the agent's first contact with the filer.\n"
         "\n"
         "file server:  --filer ADDRESS (127.0.0.1)  --filer-domain NAME (CORP)\n"
         "              --filer-user DOMAIN\\NAME (CORP\\vsadmin)\n"
         "              --filer-password-file FILE (mode 0600; -: the first line of standard input)\n"
         "              --agent-system NAME (this computer)  --programs DIR (this program's folder)\n"
         "settings:     --pg-env FILE  --database NAME (VarnelAudit)  --server-port N\n"
         "              --server-address A (127.0.0.1)  --smtp-port N  --smtp-ca FILE (STARTTLS)\n"
         "              --mail-from A  --mail-to A  --modem-port N (3: COM3)  --sms-to NUMBER\n"
         "deploy-agent: --fpolicy-port N  --ontapi-port N\n"
         "              --filer-cert FILE  --wait SECONDS (120)\n";
}

bool ParseDemoOptions(const std::vector<std::string>& args, DemoCommand& command, DemoOptions& o,
                      std::string& error) {
  // A call without arguments counts as a request for help and succeeds, so main prints the usage
  // and exits with 0, not 2.
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    command = DemoCommand::kHelp;
    return true;
  }
  if (args[0] == "settings") {
    command = DemoCommand::kSettings;
  } else if (args[0] == "deploy-agent") {
    command = DemoCommand::kDeployAgent;
  } else {
    error = "unknown command " + args[0];
    return false;
  }

  using Setter = std::function<bool(const std::string&)>;
  auto text = [](std::string& field) -> Setter {
    return [&field](const std::string& v) {
      field = v;
      return true;
    };
  };
  auto number = [](int& field, int limit) -> Setter {
    // The limit is captured by value because the parameter ends with this call, while field refers
    // to a member of the caller's options, which outlives the table.
    return [&field, limit](const std::string& v) { return ToNumber(v, limit, field); };
  };
  auto port = [&number](int& field) { return number(field, 65535); };
  const std::map<std::string, Setter> setters{
      {"--filer", text(o.filer)},
      {"--filer-domain", text(o.filerDomain)},
      {"--filer-user", text(o.filerUser)},
      {"--filer-password-file",
       [&o, &error](const std::string& v) {
         const platform::Result read = platform::text::ReadSecret(v, &o.filerPassword);
         if (!read) error = read.error();
         return read.ok();
       }},
      {"--pg-env", text(o.pgEnvFile)},
      {"--database", text(o.database)},
      {"--server-port", port(o.serverPort)},
      {"--server-address", text(o.serverAddress)},
      {"--smtp-port", port(o.smtpPort)},
      {"--smtp-ca", text(o.smtpCaFile)},
      {"--mail-from", text(o.mailFrom)},
      {"--mail-to", text(o.mailTo)},
      {"--modem-port", number(o.modemPort, 255)},
      {"--sms-to", text(o.smsTo)},
      {"--agent-system", text(o.agentSystem)},
      {"--fpolicy-port", port(o.fpolicyPort)},
      {"--ontapi-port", port(o.ontapiPort)},
      {"--filer-cert", text(o.filerCertFile)},
      {"--programs", text(o.programFolder)},
      {"--wait", number(o.waitSeconds, 3600)},
  };
  for (size_t i = 1; i < args.size(); ++i) {
    // Help ends the parse before the required values are checked. It is seen only where an option
    // name is expected: in "--filer -h" the -h is the filer's value.
    if (args[i] == "-h" || args[i] == "--help") {
      command = DemoCommand::kHelp;
      return true;
    }
    const auto it = setters.find(args[i]);
    if (it == setters.end()) {
      error = "unknown option " + args[i];
      return false;
    }
    if (i + 1 >= args.size()) {
      error = args[i] + " needs a value";
      return false;
    }
    // Cleared so that text found here after a failed setter is that setter's own reason. Only the
    // password reader gives one; for the others the message quotes the value, as in "bad value for
    // --fpolicy-port: 70000".
    error.clear();
    if (!it->second(args[i + 1])) {
      error = "bad value for " + args[i] + ": " + (error.empty() ? args[i + 1] : error);
      return false;
    }
    ++i;
  }

  // Missing options are gathered first, so one message names them together, as in "missing
  // --server-port --smtp-port". An empty string given for a required file counts as missing.
  std::vector<std::string> missing;
  if (command == DemoCommand::kSettings) {
    if (o.pgEnvFile.empty()) missing.push_back("--pg-env");
    if (o.serverPort == 0) missing.push_back("--server-port");
    if (o.smtpPort == 0) missing.push_back("--smtp-port");
  } else {
    if (o.fpolicyPort == 0) missing.push_back("--fpolicy-port");
    if (o.ontapiPort == 0) missing.push_back("--ontapi-port");
    if (o.filerCertFile.empty()) missing.push_back("--filer-cert");
  }
  if (!missing.empty()) {
    error = "missing";
    for (const std::string& m : missing) error += " " + m;
    return false;
  }
  return true;
}
