#pragma once
// The filer's side of ONTAPI for FPolicy: the policies it keeps and the
// answers it gives, apart from any transport so another front end (the
// FPolicy side of the filer stand-in) can share one store.
//
// Faults can be injected per API: a failed reply with a given reason, a reply
// that is not XML, or a connection dropped without any reply, each for a
// number of calls or for good.
//
// Besides the FPolicy calls it answers system-get-info, system-get-version
// and the CIFS share listing as a 7-mode filer gives it:
//   cifs-share-list-iter-start            -> <records>N</records><tag>T</tag>
//   cifs-share-list-iter-next tag maximum -> <cifs-shares><cifs-share-info>
//                                              <share-name/><mount-point/>
//                                              <description/>
//                                            </cifs-share-info>...</cifs-shares>
//                                            <records>n</records>  (0 at the end)
//   cifs-share-list-iter-end tag
// A tag that was never given or has ended is refused (errno 13115).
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
  enum Kind { kReply, kGarbage, kDrop, kDocument } kind = kReply;
  platform::ontapi::OntapiReply reply;
  std::string document;  // kDocument: the whole reply, for results with nested elements
};

struct CifsShare {
  std::string name;        // "vol0"
  std::string mountPoint;  // "/vol/vol0"
  std::string description;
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

  // The CIFS shares the filer lists, in this order.
  void SetShares(std::vector<CifsShare> shares);

  void InjectFault(const std::string& api, const OntapiFault& fault);
  void ClearFaults();

  // Every request handled so far, in order (faulted ones included).
  std::vector<platform::ontapi::OntapiRequest> Requests() const;

  // The reason texts the filer gives; callers match on them.
  static std::string NotFoundReason(const std::string& policy);        // "Policy name <p> not found"
  static std::string AlreadyEnabledReason(const std::string& policy);  // "... already enabled"

 private:
  platform::ontapi::OntapiReply Answer(const platform::ontapi::OntapiRequest& request);
  // The share listing; nullopt for any other API.
  std::optional<OntapiOutcome> AnswerShares(const platform::ontapi::OntapiRequest& request);

  struct ShareIteration {
    std::vector<CifsShare> shares;  // as they were when the listing started
    size_t next = 0;
  };

  mutable std::mutex mutex_;
  std::string versionText_;
  bool fpolicyEnabled_ = false;
  std::map<std::string, FpolicyPolicy> policies_;
  std::map<std::string, OntapiFault> faults_;
  std::vector<CifsShare> shares_;
  std::map<std::string, ShareIteration> iterations_;
  int nextTag_ = 1;
  std::vector<platform::ontapi::OntapiRequest> requests_;
};

}  // namespace filerpeer
