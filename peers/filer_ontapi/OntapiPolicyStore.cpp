/*
 * Plays the filer behind the ONTAPI calls: it keeps policies, shares and faults in memory and
 * turns each parsed request into an outcome for a front end to send. Handle is the way in; it
 * records the request, lets an injected fault answer first, then tries the share listing and
 * finally the remaining APIs. One mutex guards all the changing state. Answer and AnswerShares run
 * with it already held, and as it is not recursive they must not call the public methods that lock
 * it. A share listing spans several calls, tied together by a tag.
 */
#include "peers/filer_ontapi/OntapiPolicyStore.h"

#include <cstdlib>

namespace filerpeer {
namespace {

using platform::ontapi::OntapiReply;
using platform::ontapi::OntapiRequest;

// errno values of the filer's management interface.
constexpr int kEInvalidInput = 13115;
constexpr int kEApiNotFound = 13005;
constexpr int kEObjectNotFound = 13040;
constexpr int kEObjectExists = 13080;
// Besides refusing to enable a policy twice or to destroy an enabled one, this is the errno of
// every injected kFail, whatever its reason.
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

// Text for an element's content.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // One pass over the input, so the ampersands it writes are not escaped again: "a&<b" becomes
    // "a&amp;&lt;b".
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// A passed reply whose results hold `results` (already XML) as they are.
std::string PassedDocument(const std::string& results) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE netapp SYSTEM \"file:/etc/netapp_filer.dtd\">\n"
         "<netapp version=\"1.1\" xmlns=\"http://www.netapp.com/filer/admin\"><results status=\"passed\">" +
         results + "</results></netapp>\n";
}

// The first argument of that name wins. A missing argument and an empty one look the same to the
// callers.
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
    // Copied because the erase below destroys the map entry while its kind and reason are still
    // needed.
    const OntapiFault f = fault->second;
    // Only positive counts run down: with times 2 the second call brings it to 0 and removes the
    // fault, and the third is answered normally. A negative count is left alone and lasts until
    // the fault is replaced or cleared.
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
  if (std::optional<OntapiOutcome> shares = AnswerShares(request)) return *shares;
  OntapiOutcome out;
  out.reply = Answer(request);
  return out;
}

std::optional<OntapiOutcome> OntapiPolicyStore::AnswerShares(const OntapiRequest& request) {
  const std::string& api = request.api;
  if (api != "cifs-share-list-iter-start" && api != "cifs-share-list-iter-next" && api != "cifs-share-list-iter-end") {
    return std::nullopt;
  }
  OntapiOutcome out;
  if (api == "cifs-share-list-iter-start") {
    const std::string tag = "cifs-share-list-" + std::to_string(nextTag_++);
    // The listing works on its own copy, so a later SetShares does not disturb it. The counter
    // only goes up, so a new listing does not take the tag of an ended one.
    iterations_[tag] = ShareIteration{shares_, 0};
    out.reply = Passed();
    // This is the total number of shares, while the "records" of each later batch counts that
    // batch alone.
    out.reply.values = {{"records", std::to_string(shares_.size())}, {"tag", tag}};
    return out;
  }
  auto it = iterations_.find(Arg(request, "tag"));
  if (it == iterations_.end()) {
    out.reply = Failed("Invalid tag", kEInvalidInput);
    return out;
  }
  if (api == "cifs-share-list-iter-end") {
    // Running out of shares does not remove the iteration; this call does, and from then on its
    // tag is refused.
    iterations_.erase(it);
    out.reply = Passed();
    return out;
  }
  // A reference, so that the position moved by the loop below is kept for the next call.
  ShareIteration& iteration = it->second;
  const long asked = std::atol(Arg(request, "maximum").c_str());
  // atol gives 0 for a missing or non-numeric maximum; that and negative values become 1, so a
  // call still moves the listing forward.
  const size_t maximum = asked > 0 ? static_cast<size_t>(asked) : 1;
  std::string records;
  size_t count = 0;
  // With 5 shares and a maximum of 2, successive calls return 2, 2, 1 and then 0 records.
  for (; iteration.next < iteration.shares.size() && count < maximum; ++iteration.next, ++count) {
    const CifsShare& share = iteration.shares[iteration.next];
    records += "<cifs-share-info><share-name>" + Escaped(share.name) + "</share-name><mount-point>" +
               Escaped(share.mountPoint) + "</mount-point><description>" + Escaped(share.description) +
               "</description></cifs-share-info>";
  }
  out.kind = OntapiOutcome::kDocument;
  // An empty batch leaves out the cifs-shares element altogether and carries only a count of 0.
  out.document = PassedDocument((count > 0 ? "<cifs-shares>" + records + "</cifs-shares>" : std::string()) +
                                "<records>" + std::to_string(count) + "</records>");
  return out;
}

void OntapiPolicyStore::SetShares(std::vector<CifsShare> shares) {
  std::lock_guard<std::mutex> lock(mutex_);
  shares_ = std::move(shares);
}

OntapiReply OntapiPolicyStore::Answer(const OntapiRequest& request) {
  const std::string& api = request.api;
  const std::string name = Arg(request, "policy-name");
  // Looked up once for all the APIs below. The iterator may be dereferenced only where exists has
  // been checked.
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
    // This switch is separate from the enabled flag of each policy; neither affects the other
    // here.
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
    // A new policy starts disabled and without setattr; separate calls turn these on.
    policies_[name] = FpolicyPolicy{type, false, false};
    return Passed();
  }
  if (api == "fpolicy-set-policy-options") {
    if (!exists) return Failed(NotFoundReason(name), kEObjectNotFound);
    const std::string setattr = Arg(request, "is-cifs-setattr-enabled");
    // Without the argument the setting stays as it was. Any value other than exactly "true" turns
    // it off.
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
    // Unlike enabling, disabling is accepted again and again: a policy that is already disabled
    // still gets a passed reply.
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
  // Replaces a policy of the same name, where fpolicy-create-policy refuses it, and can put one in
  // already enabled.
  policies_[name] = policy;
}

std::optional<FpolicyPolicy> OntapiPolicyStore::Policy(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = policies_.find(name);
  if (it == policies_.end()) return std::nullopt;
  // Returned as a copy, so the caller holds nothing that a later request could change or erase.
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
  // A count of 0 takes the fault away. If stored, it would never run down and would apply to every
  // call, since Handle counts only positive values.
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
