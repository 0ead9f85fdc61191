#include "agenthost/PolicyRemover/PolicyRemover.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "agenthost/FilerCoordinator/OntapiSequences.h"
#include "platform/base/HelpSwitch.h"
#include "platform/ontapi/OntapiConnection.h"
#include "platform/paths/Paths.h"
#include "platform/text/FileReplace.h"
#include "platform/text/SecretSource.h"

namespace {

using platform::ontapi::OntapiConnection;

// One call whose failure the filer may state as "the policy does not exist",
// which is what the removal wants. Sets `why` on any other failure.
bool CallAllowingMissingPolicy(OntapiConnection& c, const std::string& api, const std::string& policy,
                               std::string& why) {
  const std::optional<platform::ontapi::OntapiReply> reply = c.Invoke({api, {{"policy-name", policy}}});
  if (!reply) {
    why = c.LastError().empty() ? api + " got no answer from the filer" : c.LastError();
    return false;
  }
  if (reply->passed || ReasonSaysPolicyNotFound(reply->reason, policy)) return true;
  why = reply->reason.empty() ? api + " was refused by the filer" : reply->reason;
  return false;
}

// The log holds the reason of this run only: empty after a removal.
void WriteLog(const std::string& folder, const std::string& reason) {
  std::string line = reason;
  for (char& ch : line) {
    if (ch == '\r' || ch == '\n') ch = ' ';  // the uninstaller shows the first line
  }
  platform::text::ReplaceFileContents(platform::paths::Join(folder, kPolicyRemoverLogFile),
                                      line.empty() ? std::string() : line + "\r\n");
}

}  // namespace

int RunPolicyRemover(const std::vector<std::string>& args, const std::string& folder,
                     const PolicyRemoverConstants& constants) {
  // A person at the terminal, not the uninstaller: the usage there, and the
  // log beside the program stays the last removal's.
  if (args.size() == 1 && platform::IsHelpSwitch(args[0])) {
    std::fputs(kPolicyRemoverUsage, stdout);
    return 0;
  }
  if (args.size() != 4) {
    std::fputs(kPolicyRemoverUsage, stderr);
    return kPolicyRemoverBadCommandLine;
  }
  const std::string& policy = args[3];
  if (policy.empty()) {
    WriteLog(folder, "No policy name given");
    return kPolicyNotRemoved;
  }

  platform::ontapi::OntapiConnectionOptions options;
  options.host = args[0];
  options.user = args[1];
  if (args[2] == kPasswordOnStandardInput) {
    if (!platform::text::ReadSecret(kPasswordOnStandardInput, &options.password)) {
      WriteLog(folder, "No password on standard input");
      return kPolicyNotRemoved;
    }
  } else {
    options.password = args[2];
  }
  // The port the console reached the filer on, as the coordinator dials it.
  options.port = OntapiPortOfFolder(folder);
  options.connectTimeout = constants.connectTimeout;
  options.readTimeout = constants.readTimeout;
  const std::string pin = platform::paths::Join(folder, kFilerCertFile);
  if (::access(pin.c_str(), F_OK) == 0) options.pinnedCertFile = pin;
  OntapiConnection connection(options);

  // An enabled policy cannot be destroyed; a disabled one may stay disabled.
  std::string why;
  if (!CallAllowingMissingPolicy(connection, "fpolicy-disable-policy", policy, why) ||
      !CallAllowingMissingPolicy(connection, "fpolicy-destroy-policy", policy, why)) {
    WriteLog(folder, why);
    return kPolicyNotRemoved;
  }
  WriteLog(folder, "");
  return kPolicyRemoved;
}
