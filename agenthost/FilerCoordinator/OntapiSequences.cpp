/*
 * Turns the four policy operations into ONTAPI requests. Each public method calls Connect, which
 * hands back a connection only after the filer has accepted the job's account, and then runs the
 * private steps in order until one that matters fails. A step can fail in two ways: no reply at
 * all, or a reply that did not pass and carries a reason. Some refusals count as success because
 * the wanted state is already there. The log keeps one message, so a later write replaces an
 * earlier one.
 */
#include "agenthost/FilerCoordinator/OntapiSequences.h"

#include <algorithm>
#include <cctype>

namespace {

using platform::ontapi::OntapiConnection;
using platform::ontapi::OntapiReply;
using platform::ontapi::OntapiRequest;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII text.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Case is ignored, so "Already Enabled" counts as well; the policy-not-found check is exact.
bool ReasonSaysAlreadyEnabled(const std::string& reason) {
  return Lower(reason).find("already enabled") != std::string::npos;
}

// The name is matched together with the words around it, so a message about "p10" is not taken for
// one about "p1".
bool ReasonSaysPolicyNotFound(const std::string& reason, const std::string& policy) {
  return reason.find("Policy name " + policy + " not found") != std::string::npos;
}

// The log is held by reference and the console as a bare pointer, so both must outlive this
// object. The console may be null; Print then does nothing.
OntapiSequences::OntapiSequences(platform::ontapi::OntapiConnectionOptions connection, CoordinatorLog& log,
                                 std::FILE* console)
    : connection_(std::move(connection)), log_(log), console_(console) {}

void OntapiSequences::Print(const std::string& text) {
  if (console_ != nullptr) std::fputs(text.c_str(), console_);
}

std::unique_ptr<OntapiConnection> OntapiSequences::Connect(const FilerJob& job) {
  std::string error;
  if (!platform::ontapi::OntapiStartup(error)) {
    Print("\n na_startup Failed Error: " + error);
    log_.Write("na_startup Failed Error: " + error);
    return nullptr;
  }
  // The job's host and account go into a copy, so connection_ stays a template without credentials
  // and every operation starts from the same port, time-outs and pinned certificate.
  platform::ontapi::OntapiConnectionOptions options = connection_;
  options.host = job.filer;
  options.user = job.user;
  options.password = job.password;
  options.majorVersion = 1;
  options.minorVersion = 3;
  auto connection = std::make_unique<OntapiConnection>(options);

  // The first request doubles as the check of address, certificate and account, so the later steps
  // start from a connection that has worked once.
  const auto reply = connection->Invoke({"system-get-info", {}});
  // An empty reply covers every case without an answer, for example a certificate that was not
  // accepted, although the text speaks of memory.
  if (!reply) {
    log_.Write("Memory allocation error in na_server_invoke from zapi_connect_filer in verify connection \n");
    return nullptr;
  }
  if (!reply->passed) {
    // RunFilerCoordinator searches this message for the missing logon server, so the filer's
    // reason must stay in it for the retry to work.
    log_.Write("Error in verify connection with the Filer: " + reply->reason);
    return nullptr;
  }
  return connection;
}

bool OntapiSequences::GetVersion(OntapiConnection& c, FilerJob& job) {
  const auto reply = c.Invoke({"system-get-version", {}});
  if (!reply) {
    log_.Write("Memory allocation error in na_server_invoke from zapi_Get_Version\n");
    return false;
  }
  if (!reply->passed) {
    log_.Write(reply->reason);
    return false;
  }
  // The whole text is kept; ReleaseFromVersionText cuts the release out when the results are
  // written.
  job.version = reply->ChildValue("version");
  return true;
}

bool OntapiSequences::EnableFpolicy(OntapiConnection& c) {
  const auto reply = c.Invoke({"fpolicy-enable", {}});
  if (!reply) return false;
  if (!reply->passed) {
    log_.Write(reply->reason);
    return false;
  }
  return true;
}

bool OntapiSequences::CreatePolicy(OntapiConnection& c, const std::string& policy) {
  const auto listed = c.Invoke({"fpolicy-list-info", {{"policy-name", policy}}});
  if (!listed) return false;
  // A list request that passes means the policy is there, so a repeated install goes on without
  // creating it. Any refusal is taken as "not there", and the create request below then settles
  // the matter.
  if (listed->passed) {
    log_.Write("Probably the policy already exists \n");
    Print("\n Probably the policy already exists");
    return true;
  }
  const auto created = c.Invoke({"fpolicy-create-policy", {{"policy-name", policy}, {"policy-type", "screen"}}});
  if (!created) {
    log_.Write("Memory allocation error in na_server_invoke from Create Policy \n");
    Print("\n Memory allocation error in na_server_invoke \n");
    return false;
  }
  if (!created->passed) {
    log_.Write(created->reason);
    Print("\n Error creating policy " + policy + " " + created->reason);
    return false;
  }
  return true;
}

// Failures go to the console only, so they do not replace the message in the log.
bool OntapiSequences::SetPolicyOptions(OntapiConnection& c, const std::string& policy) {
  const auto reply =
      c.Invoke({"fpolicy-set-policy-options", {{"is-cifs-setattr-enabled", "true"}, {"policy-name", policy}}});
  if (!reply) {
    Print("\n Memory allocation error in na_server_invoke from zapi_CifsEnable\n");
    return false;
  }
  if (!reply->passed) {
    Print("\n Error in CIFS_setAttr policy " + policy + " " + reply->reason);
    return false;
  }
  return true;
}

bool OntapiSequences::EnablePolicy(OntapiConnection& c, const std::string& policy) {
  const auto reply = c.Invoke({"fpolicy-enable-policy", {{"policy-name", policy}}});
  if (!reply) return false;
  if (!reply->passed) {
    // Logged before the reason is judged, so "already enabled" also ends up in the log although
    // the step succeeds.
    log_.Write(reply->reason);
    // A policy that is enabled already is what was asked for; any other
    // refusal leaves it disabled and must not pass for an install.
    return ReasonSaysAlreadyEnabled(reply->reason);
  }
  return true;
}

bool OntapiSequences::DisablePolicy(OntapiConnection& c, const std::string& policy) {
  const auto reply = c.Invoke({"fpolicy-disable-policy", {{"policy-name", policy}}});
  if (!reply) {
    Print("\n Memory allocation error in na_server_invoke from zapi_set_Disable\n");
    log_.Write("Memory allocation error in na_server_invoke from zapi_set_Disable \n");
    return false;
  }
  if (!reply->passed) {
    Print("\n Error in Disable policy " + policy + " " + reply->reason);
    // Tested before the log is written: a missing policy needs no disabling, and the log keeps its
    // earlier message. Uninstall can then go on to DestroyPolicy, which accepts the same reason.
    if (ReasonSaysPolicyNotFound(reply->reason, policy)) return true;
    log_.Write(reply->reason);
    return false;
  }
  return true;
}

bool OntapiSequences::DestroyPolicy(OntapiConnection& c, const std::string& policy) {
  const auto reply = c.Invoke({"fpolicy-destroy-policy", {{"policy-name", policy}}});
  if (!reply) {
    log_.Write("Memory allocation error in na_server_invoke from zapi_Destroy in destroy \n");
    return false;
  }
  if (!reply->passed) {
    if (ReasonSaysPolicyNotFound(reply->reason, policy)) return true;
    log_.Write(reply->reason);
    return false;
  }
  return true;
}

// The policy must exist before its options are set and it is enabled, so the order of the steps is
// fixed. Each failure that ends the install also clears resultFlag, and nothing done on the filer
// is rolled back.
bool OntapiSequences::Install(FilerJob& job) {
  auto c = Connect(job);
  // The test of c comes first, so GetVersion is never called through a null pointer.
  if (!c || !GetVersion(*c, job)) {
    job.resultFlag = 0;
    return false;
  }
  EnableFpolicy(*c);  // the filer may have it on already
  if (!CreatePolicy(*c, job.policyName)) {
    job.resultFlag = 0;
    return false;
  }
  SetPolicyOptions(*c, job.policyName);  // the policy works without the option
  if (!EnablePolicy(*c, job.policyName)) {
    job.resultFlag = 0;
    return false;
  }
  // Only the text is printed here; the connection object itself is released when c goes out of
  // scope.
  Print("\n Disconnecting ONTAPI connection from Install \n");
  return true;
}

bool OntapiSequences::Uninstall(const FilerJob& job) {
  auto c = Connect(job);
  // The order of the conditions is the order of the requests: a policy that could not be disabled
  // is not destroyed.
  if (!c || !DisablePolicy(*c, job.policyName) || !DestroyPolicy(*c, job.policyName)) return false;
  Print("\n Disconnecting ONTAPI connection from Unistall");
  return true;
}

// Unlike Install, this creates no policy and does not touch resultFlag.
bool OntapiSequences::Start(const FilerJob& job) {
  auto c = Connect(job);
  if (!c) return false;
  EnableFpolicy(*c);
  if (!EnablePolicy(*c, job.policyName)) return false;
  Print("\n Disconnecting ONTAPI connection from Start");
  return true;
}

// Only the one policy is disabled; FPolicy as a whole, which Start and Install switch on, is left
// as it is.
bool OntapiSequences::Stop(const FilerJob& job) {
  auto c = Connect(job);
  if (!c || !DisablePolicy(*c, job.policyName)) return false;
  Print("\n Disconnecting ONTAPI connection from Stop");
  return true;
}
