#pragma once
// The filer of tests and the demo: serves the filer's FPolicy interface
// (registration, completions, probes, the agent's shutdown notice) and the
// filer-facts interface (clock, accounts, attributes, security descriptors,
// connections) on one TCP endpoint, and sends screen requests, handle checks
// and its shutdown message to the agents registered with it.
//
// Everything it sees and does is written to a journal, one line each, for
// tests to read.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fpolicy/Binding.h"
#include "platform/fpolicy/FpolicyMessages.h"
#include "platform/fpolicy/RpcServer.h"

namespace filerpeer {

struct Registration {
  int32_t registrationId = 0;
  int version = 1;
  int32_t filerHandle = 0;
  int32_t operationMask = 0;
  std::string policyName;
  std::string serverIdentity;
  std::string callbackPipeName;
  std::string callbackAddress;
  std::string callbackKey;
};

struct FilerObject {
  bool folder = false;
  std::string sddl;  // the whole descriptor: owner, group, DACL
};

// What one screen request changes on the filer once it is completed.
struct PendingChange {
  std::string path;  // within the filer, e.g. \vol\vol0\a.txt
  uint32_t operation = 0;
  std::string renameTo;
  std::optional<std::string> newDacl;  // SDDL "D:..." replacing the DACL
  std::optional<std::string> newOwner;  // SID text replacing the owner
  // Set by the peer: when the request was sent, for rate mode's latencies.
  std::chrono::steady_clock::time_point sentAt{};
};

// Rate mode: screen requests at a steady rate, from several threads (each
// on a connection of its own), with the time from sending each request to
// receiving its completion.
struct RateOptions {
  long long perSecond = 0;
  long long count = 0;
  int senders = 4;
  // The i-th request and what it changes; empty: a mix of open, read, write
  // and create on a thousand files.
  std::function<void(long long i, platform::fpolicy::ScreenRequestV2Params* request, PendingChange* change)> make;
  std::chrono::milliseconds completionWait{120000};
};

struct RateReport {
  long long sent = 0;
  long long accepted = 0;     // answered with 0
  long long refusedFull = 0;  // answered with 1450: no screen worker free
  long long refusedOther = 0; // any other answer
  long long faults = 0;       // the call failed
  long long completed = 0;    // of the accepted
  double seconds = 0;         // first request .. last completion (or the end of the wait)
  double sendSeconds = 0;     // first .. last request sent
  double latestSendLag = 0;   // how far behind its time the latest request went out, at worst
  std::vector<double> latencies;  // seconds, request sent -> completion received, of the completed
};

// How the filer answers probes and registrations.
struct AnswerRule {
  enum class Mode { kNormal, kReturn, kFault, kSilent };
  Mode mode = Mode::kNormal;
  uint32_t code = 0;
  int remaining = 0;  // how many calls it applies to; then normal again
};

class FilerPeer {
 public:
  FilerPeer(std::string name, std::string journalPath);
  ~FilerPeer();

  bool Start(const std::string& listenAddress, uint16_t port, std::string* error);
  uint16_t Port() const;
  const std::string& Name() const { return name_; }

  // Tables.
  void SetAccount(const std::string& sid, const std::string& domain, const std::string& name);
  void SetObject(const std::string& path, bool folder, const std::string& sddl);
  void SetShareUser(const std::string& user, const std::string& password);
  void SetShareAnswer(std::optional<uint32_t> code);
  void SetClockOffset(std::chrono::seconds offset);
  // Rules apply in the order they were added, each to its count of calls;
  // a rule of mode kNormal clears the queue.
  void SetProbeRule(AnswerRule rule);
  void SetRegisterRule(AnswerRule rule);

  // Waits until `count` registrations were accepted in all; false after
  // the time-out.
  bool WaitRegistrations(int count, std::chrono::milliseconds timeout);
  std::optional<Registration> LatestRegistration() const;
  int RegistrationCount() const;

  // Sends one screen request to the latest registration; the screen call's
  // return value, or the fault code with *fault set. The change is applied
  // when the request is completed.
  struct ScreenOutcome {
    int32_t requestId = 0;
    bool fault = false;
    int32_t result = 0;
  };
  ScreenOutcome SendScreen(const platform::fpolicy::ScreenRequestV2Params& v2Template, bool useV1,
                           PendingChange change);
  // Waits until every request answered with 0 was completed.
  bool WaitCompletions(std::chrono::milliseconds timeout);
  int CompletedCount() const;

  // Sends the requests of rate mode to the latest registration and waits for
  // their completions; nothing is journalled per request.
  RateReport RunRate(const RateOptions& options);

  // Sends the shutdown message (callback operation 3) or a handle check.
  platform::fpolicy::CallResult SendShutdown(int32_t handle);
  platform::fpolicy::CallResult SendCheckHandle(int32_t handle);
  // Lets silent probes and held registrations go.
  void ReleaseSilentCalls();

  void Journal(const std::string& line);
  // The filer path of a UNC path ("\\FAS01\vol\a" -> "\vol\a"; "\\?\UNC\FAS01\vol\a" too).
  static std::string FilerPath(const std::string& uncPath);

 private:
  platform::fpolicy::CallResult OnFilerCall(const platform::fpolicy::RpcServer::CallInfo& info,
                                            const platform::fpolicy::FieldList& in);
  platform::fpolicy::CallResult OnFactsCall(const platform::fpolicy::RpcServer::CallInfo& info,
                                            const platform::fpolicy::FieldList& in);
  std::shared_ptr<platform::fpolicy::Binding> CallbackBinding(Registration* reg);
  // Applies a rule: true with *result when the rule decides the answer.
  bool ApplyRule(std::deque<AnswerRule>& rules, platform::fpolicy::CallResult* result, bool* silent);
  void WaitSilent();
  void WaitReleased();
  void ApplyChange(const PendingChange& change);

  const std::string name_;
  platform::fpolicy::RpcServer server_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::ofstream journal_;
  std::mutex journalMutex_;

  std::map<std::string, std::pair<std::string, std::string>> accounts_;  // SID -> domain, name
  std::map<std::string, FilerObject> objects_;  // by lower-case filer path
  std::map<std::string, std::string> shareUsers_;  // lower-case user -> password
  std::optional<uint32_t> shareAnswer_;
  std::chrono::seconds clockOffset_{0};
  std::deque<AnswerRule> probeRules_;
  std::deque<AnswerRule> registerRules_;
  bool releaseSilent_ = false;
  bool stopping_ = false;

  std::vector<Registration> registrations_;
  std::map<int32_t, std::shared_ptr<platform::fpolicy::Binding>> callbackBindings_;  // by registration id
  int32_t nextHandle_ = 100;
  int32_t nextRequestId_ = 1;
  std::map<int32_t, PendingChange> pending_;  // answered with 0, not completed yet
  int completed_ = 0;
  bool timing_ = false;             // rate mode: latencies are kept
  bool quiet_ = false;              // rate mode: no journal line per request
  std::vector<double> latencies_;  // seconds
};

}  // namespace filerpeer
