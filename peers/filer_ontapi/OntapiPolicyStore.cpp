#include "peers/filer_ontapi/OntapiPolicyStore.h"

namespace filerpeer {
namespace {

using platform::ontapi::OntapiReply;
using platform::ontapi::OntapiRequest;

// errno values of the filer's management interface.
constexpr int kEInvalidInput = 13115;
constexpr int kEApiNotFound = 13005;
constexpr int kEObjectNotFound = 13040;
constexpr int kEObjectExists = 13080;
constexpr int kEBusy = 13001;

OntapiReply Passed() {
  OntapiReply r;
  r.passed = true;
  return r;
}

OntapiReply Failed(std::string reason, int errnoValue) {
  OntapiReply r;
  r.reason = std::move(reason);
  r.errnoValue = errnoValue;
  return r;
}

std::string Arg(const OntapiRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.args) {
    if (key == name) return value;
  }
  return std::string();
}

}  // namespace

OntapiPolicyStore::OntapiPolicyStore(std::string versionText) : versionText_(std::move(versionText)) {}

std::string OntapiPolicyStore::NotFoundReason(const std::string& policy) {
  return "Policy name " + policy + " not found";
}

std::string OntapiPolicyStore::AlreadyEnabledReason(const std::string& policy) {
  return "Policy " + policy + " is already enabled";
}

OntapiOutcome OntapiPolicyStore::Handle(const OntapiRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(request);
  auto fault = faults_.find(request.api);
  if (fault != faults_.end()) {
    const OntapiFault f = fault->second;
    if (fault->second.times > 0 && --fault->second.times == 0) faults_.erase(fault);
    OntapiOutcome out;
    if (f.kind == OntapiFault::kGarbage) {
      out.kind = OntapiOutcome::kGarbage;
    } else if (f.kind == OntapiFault::kDrop) {
      out.kind = OntapiOutcome::kDrop;
    } else {
      out.reply = Failed(f.reason, kEBusy);
    }
    return out;
  }
  OntapiOutcome out;
  out.reply = Answer(request);
  return out;
}

OntapiReply OntapiPolicyStore::Answer(const OntapiRequest& request) {
  const std::string& api = request.api;
  const std::string name = Arg(request, "policy-name");
  auto policy = policies_.find(name);
  const bool exists = policy != policies_.end();

  if (api == "system-get-info") {
    OntapiReply r = Passed();
    r.values = {{"system-info", "filer-ontapi-peer"}};
    return r;
  }
  if (api == "system-get-version") {
    OntapiReply r = Passed();
    r.values = {{"version", versionText_}, {"is-clustered", "false"}};
    return r;
  }
  if (api == "fpolicy-enable") {
    fpolicyEnabled_ = true;
    return Passed();
  }
  if (api == "fpolicy-list-info") {
    if (name.empty()) return Passed();
    if (!exists) return Failed(NotFoundReason(name), kEObjectNotFound);
    OntapiReply r = Passed();
    r.values = {{"policies", name}};
    return r;
  }
  if (api == "fpolicy-create-policy") {
    const std::string type = Arg(request, "policy-type");
    if (name.empty() || type != "screen") return Failed("Invalid policy name or type", kEInvalidInput);
    if (exists) return Failed("Policy " + name + " already exists", kEObjectExists);
    policies_[name] = FpolicyPolicy{type, false, false};
    return Passed();
  }
  if (api == "fpolicy-set-policy-options") {
    if (!exists) return Failed(NotFoundReason(name), kEObjectNotFound);
    const std::string setattr = Arg(request, "is-cifs-setattr-enabled");
    if (!setattr.empty()) policy->second.cifsSetattr = setattr == "true";
    return Passed();
  }
  if (api == "fpolicy-enable-policy") {
    if (!exists) return Failed(NotFoundReason(name), kEObjectNotFound);
    if (policy->second.enabled) return Failed(AlreadyEnabledReason(name), kEBusy);
    policy->second.enabled = true;
    return Passed();
  }
  if (api == "fpolicy-disable-policy") {
    if (!exists) return Failed(NotFoundReason(name), kEObjectNotFound);
    policy->second.enabled = false;
    return Passed();
  }
  if (api == "fpolicy-destroy-policy") {
    if (!exists) return Failed(NotFoundReason(name), kEObjectNotFound);
    if (policy->second.enabled) return Failed("Policy " + name + " is enabled; disable it first", kEBusy);
    policies_.erase(policy);
    return Passed();
  }
  return Failed("Unable to find API: " + api, kEApiNotFound);
}

void OntapiPolicyStore::AddPolicy(const std::string& name, const FpolicyPolicy& policy) {
  std::lock_guard<std::mutex> lock(mutex_);
  policies_[name] = policy;
}

std::optional<FpolicyPolicy> OntapiPolicyStore::Policy(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = policies_.find(name);
  if (it == policies_.end()) return std::nullopt;
  return it->second;
}

std::map<std::string, FpolicyPolicy> OntapiPolicyStore::Policies() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return policies_;
}

bool OntapiPolicyStore::FpolicyEnabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fpolicyEnabled_;
}

void OntapiPolicyStore::InjectFault(const std::string& api, const OntapiFault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault.times == 0) {
    faults_.erase(api);
  } else {
    faults_[api] = fault;
  }
}

void OntapiPolicyStore::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

std::vector<platform::ontapi::OntapiRequest> OntapiPolicyStore::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace filerpeer
