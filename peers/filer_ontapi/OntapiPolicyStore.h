#pragma once
// The filer's side of ONTAPI for FPolicy: the policies it keeps and the
// answers it gives, apart from any transport so another front end (the
// FPolicy side of the filer stand-in) can share one store.
//
// Faults can be injected per API: a failed reply with a given reason, a reply
// that is not XML, or a connection dropped without any reply, each for a
// number of calls or for good.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ontapi/OntapiXml.h"

namespace filerpeer {

struct FpolicyPolicy {
  std::string type;  // "screen"
  bool enabled = false;
  bool cifsSetattr = false;
};

struct OntapiFault {
  enum Kind { kFail, kGarbage, kDrop } kind = kFail;
  std::string reason;  // for kFail
  int times = -1;      // calls it applies to; -1: every call
};

// What the front end sends back for one request.
struct OntapiOutcome {
  enum Kind { kReply, kGarbage, kDrop } kind = kReply;
  platform::ontapi::OntapiReply reply;
};

inline constexpr const char* kDefaultVersionText =
    "NetApp Release 8.1 7-Mode: Thu Mar 29 13:56:17 PDT 2012";

class OntapiPolicyStore {
 public:
  explicit OntapiPolicyStore(std::string versionText = kDefaultVersionText);

  OntapiOutcome Handle(const platform::ontapi::OntapiRequest& request);

  void AddPolicy(const std::string& name, const FpolicyPolicy& policy);
  std::optional<FpolicyPolicy> Policy(const std::string& name) const;
  std::map<std::string, FpolicyPolicy> Policies() const;
  bool FpolicyEnabled() const;

  void InjectFault(const std::string& api, const OntapiFault& fault);
  void ClearFaults();

  // Every request handled so far, in order (faulted ones included).
  std::vector<platform::ontapi::OntapiRequest> Requests() const;

  // The reason texts the filer gives; callers match on them.
  static std::string NotFoundReason(const std::string& policy);        // "Policy name <p> not found"
  static std::string AlreadyEnabledReason(const std::string& policy);  // "... already enabled"

 private:
  platform::ontapi::OntapiReply Answer(const platform::ontapi::OntapiRequest& request);

  mutable std::mutex mutex_;
  std::string versionText_;
  bool fpolicyEnabled_ = false;
  std::map<std::string, FpolicyPolicy> policies_;
  std::map<std::string, OntapiFault> faults_;
  std::vector<platform::ontapi::OntapiRequest> requests_;
};

}  // namespace filerpeer
