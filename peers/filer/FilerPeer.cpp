/*
 * Plays the filer's side of the fpolicy RPC exchange. It answers the register, complete, probe and
 * facts calls an agent makes, and sends screen, shutdown and handle-check calls to the callback
 * address in the latest registration. The Set methods fill tables of accounts, objects, share
 * users and answer rules that the call handlers read, under one mutex shared with the senders.
 * SendScreen parks a change under a fresh request id, and the agent's completion for that id takes
 * it out and applies it to the object table. Start must succeed before an agent can register, and
 * a registration must exist before anything can be sent back. Waiting methods sleep on one
 * condition variable, so code that changes what they test has to notify it.
 */
#include "peers/filer/FilerPeer.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <sstream>
#include <thread>

#include "platform/fpolicy/Endpoint.h"
#include "platform/fpolicy/FilerFacts.h"
#include "platform/fpolicy/Interfaces.h"
#include "platform/fpolicy/StatusCodes.h"
#include "platform/security/Sddl.h"

namespace filerpeer {

namespace fp = platform::fpolicy;
namespace sec = platform::security;

namespace {

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold for bytes above 0x7F.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The prefix is a plain string, so uppercase touches only the digits: 1450 gives 0x5AA.
std::string Hex(uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << v;
  return s.str();
}

// Owner and group are the built-in Administrators, with full file access for them and for Local
// System. Used for objects set without an SDDL and for objects that a completed change creates.
constexpr const char* kDefaultSddl = "O:BAG:BAD:(A;;FA;;;BA)(A;;FA;;;SY)";

}  // namespace

FilerPeer::FilerPeer(std::string name, std::string journalPath)
    : name_(std::move(name)), server_(fp::RpcServer::Options{256, 256, std::chrono::milliseconds(30000)}) {
  // An empty path leaves the stream closed, which turns Journal into a no-op. Append mode keeps
  // the lines of earlier runs.
  if (!journalPath.empty()) journal_.open(journalPath, std::ios::app);
  server_.SetLog([this](const std::string& line) { Journal("SERVER " + line); });
}

FilerPeer::~FilerPeer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that a held call cannot test its wait condition and then miss the
    // notification. Held calls are let go before the server shuts down; otherwise they could sit
    // in their wait for up to ten minutes.
    stopping_ = true;
  }
  changed_.notify_all();
  server_.Shutdown();
}

// Has its own mutex because OnFilerCall journals a refused registration while holding mutex_. The
// order is therefore mutex_ first, journalMutex_ second, and this method must never take mutex_.
void FilerPeer::Journal(const std::string& line) {
  std::lock_guard<std::mutex> lock(journalMutex_);
  if (journal_.is_open()) {
    journal_ << line << '\n';
    // Flushed per line so that a reader of the file sees an event as soon as it is journaled.
    journal_.flush();
  }
}

// Reduces a path to the form used for object keys, without prefix and host. For example
// \\?\UNC\filer1\vol\\a.txt becomes \\filer1\vol\\a.txt, then \vol\\a.txt, and at last \vol\a.txt.
// A bare \\filer1 gives a single backslash, and a path that is already local only has its repeated
// backslashes merged. Case is kept, so callers add Lower for a key.
std::string FilerPeer::FilerPath(const std::string& uncPath) {
  std::string p = uncPath;
  if (p.rfind("\\\\?\\UNC\\", 0) == 0) p = "\\\\" + p.substr(8);
  if (p.rfind("\\\\", 0) == 0) {
    const size_t slash = p.find('\\', 2);
    p = slash == std::string::npos ? std::string("\\") : p.substr(slash);
  }
  std::string out;
  for (char c : p) {
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  return out;
}

bool FilerPeer::Start(const std::string& listenAddress, uint16_t port, std::string* error) {
  auto filer = [this](const fp::RpcServer::CallInfo& info, const fp::FieldList& in) { return OnFilerCall(info, in); };
  // Both versions of the interface share one handler, which tells them apart by the major version
  // in the call info. The interfaces are registered before listening starts, so the first call
  // already finds its handler.
  server_.RegisterInterface(fp::FilerInterface(1), filer);
  server_.RegisterInterface(fp::FilerInterface(2), filer);
  server_.RegisterInterface(fp::FilerFactsInterface(),
                            [this](const fp::RpcServer::CallInfo& info, const fp::FieldList& in) {
                              return OnFactsCall(info, in);
                            });
  if (server_.UseEndpoint(listenAddress, port) != 0) {
    *error = server_.LastError();
    return false;
  }
  server_.StartListening();
  return true;
}

uint16_t FilerPeer::Port() const { return server_.Port(); }

void FilerPeer::SetAccount(const std::string& sid, const std::string& domain, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_[sid] = {domain, name};
}

void FilerPeer::SetObject(const std::string& path, bool folder, const std::string& sddl) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The key is normalised exactly as in the facts calls and ApplyChange, so a UNC path and a local
  // path in any letter case reach the same entry. Setting a path again replaces its entry.
  objects_[Lower(FilerPath(path))] = FilerObject{folder, sddl.empty() ? kDefaultSddl : sddl};
}

// User names match without regard to case, passwords exactly. The first user added ends the state
// in which every share connection is accepted.
void FilerPeer::SetShareUser(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  shareUsers_[Lower(user)] = password;
}

// A code set here overrides the user table, even when it is 0; nullopt hands the decision back to
// the table.
void FilerPeer::SetShareAnswer(std::optional<uint32_t> code) {
  std::lock_guard<std::mutex> lock(mutex_);
  shareAnswer_ = code;
}

void FilerPeer::SetClockOffset(std::chrono::seconds offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  clockOffset_ = offset;
}

// Rules queue up and are used in the order they were added, each for its remaining number of
// calls. A kNormal rule is not queued: it drops all waiting rules and restores the default answer.
void FilerPeer::SetProbeRule(AnswerRule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rule.mode == AnswerRule::Mode::kNormal) {
    probeRules_.clear();
  } else {
    probeRules_.push_back(rule);
  }
}

void FilerPeer::SetRegisterRule(AnswerRule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rule.mode == AnswerRule::Mode::kNormal) {
    registerRules_.clear();
  } else {
    registerRules_.push_back(rule);
  }
}


// The count is the total so far, not the number of new registrations, so waiting for an agent to
// register again means passing RegistrationCount() + 1. Returns false on timeout.
bool FilerPeer::WaitRegistrations(int count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return static_cast<int>(registrations_.size()) >= count; });
}

// Returns a copy, so the caller can use it without the lock while further registrations arrive.
std::optional<Registration> FilerPeer::LatestRegistration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (registrations_.empty()) return std::nullopt;
  return registrations_.back();
}

int FilerPeer::RegistrationCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(registrations_.size());
}

// Counts only completions that matched a pending request; unknown ids are journaled but not
// counted.
int FilerPeer::CompletedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return completed_;
}

// True once no request is pending, which is also the case at once when nothing was sent. Refused
// requests do not hold it up, because SendScreen removes them.
bool FilerPeer::WaitCompletions(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return pending_.empty(); });
}

// Lets go of every call held at this moment. The flag stays set afterwards, so each newly held
// call has to clear it before it waits.
void FilerPeer::ReleaseSilentCalls() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    releaseSilent_ = true;
  }
  changed_.notify_all();
}

// Uses up one call from the front rule and returns false when the default answer applies. With a
// kReturn rule for two calls followed by a kFault rule for one, calls 1 and 2 get the code, call 3
// the fault, and call 4 finds the queue empty. The caller must hold mutex_, and for a silent rule
// must do the waiting itself after letting the mutex go.
bool FilerPeer::ApplyRule(std::deque<AnswerRule>& rules, fp::CallResult* result, bool* silent) {
  *silent = false;
  while (!rules.empty() && rules.front().remaining <= 0) rules.pop_front();
  if (rules.empty()) return false;
  AnswerRule& rule = rules.front();
  --rule.remaining;
  switch (rule.mode) {
    case AnswerRule::Mode::kReturn:
      *result = fp::CallResult::Returned({fp::Field::Int32(static_cast<int32_t>(rule.code))});
      break;
    case AnswerRule::Mode::kFault:
      *result = fp::CallResult::Faulted(rule.code);
      break;
    case AnswerRule::Mode::kSilent:
      *silent = true;
      *result = fp::CallResult::Returned({fp::Field::Int32(0)});
      break;
    default:
      return false;
  }
  if (rule.remaining <= 0) rules.pop_front();
  return true;
}

// Clears the flag first, since a release meant for an earlier call would otherwise end this wait
// at once.
void FilerPeer::WaitSilent() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    releaseSilent_ = false;
  }
  WaitReleased();
}

// Waits without clearing the flag, for callers that cleared it themselves under the lock. The wait
// gives up the mutex while it sleeps, so other calls go on being served.
void FilerPeer::WaitReleased() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A silent call is held until released, the peer stops, or ten minutes.
  changed_.wait_for(lock, std::chrono::minutes(10), [&] { return releaseSilent_ || stopping_; });
}

fp::CallResult FilerPeer::OnFilerCall(const fp::RpcServer::CallInfo& info, const fp::FieldList& in) {
  const bool v2 = info.iface.major == 2;
  const std::string version = v2 ? "2" : "1";
  switch (info.opnum) {
    case fp::FilerOp::kRegister: {
      fp::RegisterRequest r;
      if (!fp::DecodeRegister(in, v2, &r)) {
        Journal("BAD-CALL register");
        return fp::CallResult::Faulted(fp::Status::kBadStubData);
      }
      fp::CallResult ruled;
      bool silent = false;
      Registration reg;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A return or fault rule ends the call before anything is stored, so the attempt does not
        // count as a registration, even if the rule's code is 0. A silent rule goes on and is
        // recorded.
        if (ApplyRule(registerRules_, &ruled, &silent) && !silent) {
          const std::string answer = ruled.fault ? "fault=" + Hex(ruled.code)
                                                 : "answer=" + std::to_string(*ruled.ReturnValue());
          Journal("REGISTER-REFUSED id=" + std::to_string(r.registrationId) + " " + answer);
          // ApplyRule builds a reply of one integer, but a register reply also depends on the
          // interface version and carries a handle. It is encoded anew with handle 0, as none was
          // given out.
          if (!ruled.fault) ruled.out = fp::EncodeRegisterReply(*ruled.ReturnValue(), v2, 0);
          return ruled;
        }
        reg.registrationId = r.registrationId;
        reg.version = v2 ? 2 : 1;
        reg.filerHandle = nextHandle_++;
        reg.operationMask = r.operationMask;
        // Strings that are null on the wire are stored as empty, so later code need not tell the
        // two apart.
        reg.policyName = r.policyName.value_or("");
        reg.serverIdentity = r.serverIdentity.value_or("");
        reg.callbackPipeName = r.callbackPipeName.value_or("");
        reg.callbackAddress = r.callbackAddress.value_or("");
        reg.callbackKey = r.callbackKey.value_or("");
        registrations_.push_back(reg);
        // An agent started again registers with the same id from a new
        // endpoint: the binding to the old one must not be used any more.
        callbackBindings_.erase(reg.registrationId);
        // Held: taken, but answered only once released.
        if (silent) releaseSilent_ = false;
      }
      changed_.notify_all();
      Journal("REGISTER id=" + std::to_string(reg.registrationId) + " version=" + version +
              " one=" + std::to_string(r.one) + " zero=" + std::to_string(r.zero) + " policy=" + reg.policyName +
              " mask=" + Hex(static_cast<uint32_t>(reg.operationMask)) + " identity=" + reg.serverIdentity +
              " pipe=" + reg.callbackPipeName + " endpoint=" + reg.callbackAddress +
              " handle=" + std::to_string(reg.filerHandle) + (silent ? " held" : ""));
      // WaitReleased rather than WaitSilent: the registration is already visible to
      // WaitRegistrations, so a test may have called ReleaseSilentCalls by now. Clearing the flag
      // again here would lose that release.
      if (silent) WaitReleased();
      return fp::CallResult::Returned(fp::EncodeRegisterReply(0, v2, reg.filerHandle));
    }
    case fp::FilerOp::kCompleteRequest: {
      fp::CompletionRequest c;
      if (!fp::DecodeCompletion(in, v2, &c)) {
        Journal("BAD-CALL complete");
        return fp::CallResult::Faulted(fp::Status::kBadStubData);
      }
      // Taken before the lock, so that time spent waiting for the mutex does not count as latency.
      const auto receivedAt = std::chrono::steady_clock::now();
      std::optional<PendingChange> change;
      bool quiet = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the entry out under the lock means a second completion for the same id finds
        // nothing and is journaled as unknown, although it still gets the answer 0.
        auto it = pending_.find(c.requestId);
        if (it != pending_.end()) {
          change = std::move(it->second);
          pending_.erase(it);
          ++completed_;
          if (timing_) latencies_.push_back(std::chrono::duration<double>(receivedAt - change->sentAt).count());
        }
        quiet = quiet_;
      }
      // Outside the locked block because ApplyChange takes mutex_ itself, and a std::mutex must
      // not be locked twice by one thread.
      if (change) ApplyChange(*change);
      // During a rate run matched completions are left out of the journal, but unknown ones still
      // show up.
      if (!quiet || !change) {
        Journal("COMPLETE id=" + std::to_string(c.requestId) + " result=" + std::to_string(c.result) +
                " handle=" + std::to_string(c.filerHandle) + " path=" + c.path.value_or("(null)") +
                (change ? "" : " unknown"));
      }
      changed_.notify_all();
      return fp::CallResult::Returned(fp::EncodeResult(0));
    }
    case fp::FilerOp::kShutdownNotice: {
      int32_t handle = 0;
      if (!fp::DecodeHandle(in, v2, &handle)) return fp::CallResult::Faulted(fp::Status::kBadStubData);
      Journal("SHUTDOWN-NOTICE handle=" + std::to_string(handle));
      return fp::CallResult::Returned(fp::EncodeResult(0));
    }
    case fp::FilerOp::kProbe: {
      int32_t handle = 0;
      if (!fp::DecodeHandle(in, v2, &handle)) return fp::CallResult::Faulted(fp::Status::kBadStubData);
      fp::CallResult ruled;
      bool silent = false;
      bool decided = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The rule is picked under the lock, but the answer is given outside it, because
        // WaitSilent locks the mutex again.
        decided = ApplyRule(probeRules_, &ruled, &silent);
      }
      if (!decided) {
        Journal("PROBE handle=" + std::to_string(handle) + " answer=0");
        return fp::CallResult::Returned(fp::EncodeResult(0));
      }
      if (silent) {
        Journal("PROBE handle=" + std::to_string(handle) + " silent");
        WaitSilent();
        return ruled;
      }
      Journal("PROBE handle=" + std::to_string(handle) +
              (ruled.fault ? " fault=" + Hex(ruled.code) : " answer=" + std::to_string(*ruled.ReturnValue())));
      return ruled;
    }
    default:
      Journal("BAD-CALL opnum=" + std::to_string(info.opnum));
      return fp::CallResult::Faulted(fp::Status::kProcNumOutOfRange);
  }
}

fp::CallResult FilerPeer::OnFactsCall(const fp::RpcServer::CallInfo& info, const fp::FieldList& in) {
  namespace W = fp::FactsWire;
  std::string a, b, c;
  uint32_t information = 0;
  switch (info.opnum) {
    case fp::FactsOp::kTimeOfDay: {
      std::chrono::seconds offset;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        offset = clockOffset_;
      }
      const auto now = std::chrono::system_clock::now().time_since_epoch() + offset;
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
      // The reply takes whole seconds and hundredths: 5678 ms becomes 5 and 67, the last digit
      // being cut off rather than rounded.
      return fp::CallResult::Returned(W::TimeOfDayReply(0, ms / 1000, static_cast<int32_t>((ms % 1000) / 10)));
    }
    case fp::FactsOp::kLookupSid: {
      if (!W::ReadLookupSidCall(in, &a)) return fp::CallResult::Faulted(fp::Status::kBadStubData);
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = accounts_.find(a);
      // An unknown SID is a normal reply with a status inside, not an RPC fault. Faults are kept
      // for calls that cannot be decoded or have an unknown opnum.
      if (it == accounts_.end()) return fp::CallResult::Returned(W::LookupSidReply(fp::Status::kNoneMapped, "", ""));
      return fp::CallResult::Returned(W::LookupSidReply(0, it->second.first, it->second.second));
    }
    case fp::FactsOp::kGetAttributes: {
      if (!W::ReadGetAttributesCall(in, &a)) return fp::CallResult::Faulted(fp::Status::kBadStubData);
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = objects_.find(Lower(FilerPath(a)));
      if (it == objects_.end()) return fp::CallResult::Returned(W::GetAttributesReply(fp::Status::kFileNotFound, 0));
      return fp::CallResult::Returned(W::GetAttributesReply(0, it->second.folder ? fp::kFileAttributeDirectory : 0x20));
    }
    case fp::FactsOp::kGetSecurity: {
      if (!W::ReadGetSecurityCall(in, &a, &information)) return fp::CallResult::Faulted(fp::Status::kBadStubData);
      std::string stored;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(Lower(FilerPath(a)));
        if (it == objects_.end()) return fp::CallResult::Returned(W::GetSecurityReply(fp::Status::kFileNotFound, ""));
        // Copied so that parsing and writing the SDDL run without the mutex.
        stored = it->second.sddl;
      }
      sec::SecurityDescriptor sd;
      sec::SecurityDescriptor part;
      std::string text;
      // A stored text that does not parse is answered with access denied. SetObject does not check
      // its text, so this is where a bad one shows.
      if (!sec::ParseSddl(stored, &sd)) return fp::CallResult::Returned(W::GetSecurityReply(fp::Status::kAccessDenied, ""));
      // Only the parts asked for are copied; the others stay unset in the descriptor that is
      // written out.
      if (information & fp::SecurityInfo::kOwner) part.owner = sd.owner;
      if (information & fp::SecurityInfo::kGroup) part.group = sd.group;
      if (information & fp::SecurityInfo::kDacl) part.dacl = sd.dacl;
      if (information & fp::SecurityInfo::kSacl) part.sacl = sd.sacl;
      if (!sec::WriteSddl(part, &text)) return fp::CallResult::Returned(W::GetSecurityReply(fp::Status::kAccessDenied, ""));
      return fp::CallResult::Returned(W::GetSecurityReply(0, text));
    }
    case fp::FactsOp::kAddConnection: {
      if (!W::ReadAddConnectionCall(in, &a, &b, &c)) return fp::CallResult::Faulted(fp::Status::kBadStubData);
      uint32_t answer = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A fixed answer wins, then the user table; with neither, the answer stays 0 and any user
        // is let in.
        if (shareAnswer_) {
          answer = *shareAnswer_;
        } else if (!shareUsers_.empty()) {
          auto it = shareUsers_.find(Lower(b));
          answer = (it != shareUsers_.end() && it->second == c) ? 0 : fp::Status::kLogonFailure;
        }
      }
      // The password is checked, never written down.
      Journal("SHARE name=" + a + " user=" + b + " answer=" + std::to_string(answer));
      return fp::CallResult::Returned(W::StatusReply(answer));
    }
    default:
      return fp::CallResult::Faulted(fp::Status::kProcNumOutOfRange);
  }
}

// Carries a completed operation over to the object table, so later facts calls see its effect.
// Takes mutex_, so it must be called without it. Operations not handled below leave the table as
// it is.
void FilerPeer::ApplyChange(const PendingChange& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = Lower(FilerPath(change.path));
  // Only the low 24 bits select the operation: 0x01000002 is treated as 0x2.
  const uint32_t code = change.operation & 0x00FFFFFF;
  if (code == 0x2 || code == 0x80) {
    // An object already in the table keeps its security; only a missing one is added, as a folder
    // for 0x80 and as a file for 0x2.
    if (!objects_.count(key)) objects_[key] = FilerObject{code == 0x80, kDefaultSddl};
    return;
  }
  auto it = objects_.find(key);
  if (it == objects_.end()) return;
  if (code == 0x10 || code == 0x20) {
    objects_.erase(it);
  } else if ((code == 0x4 || code == 0x40) && !change.renameTo.empty()) {
    // Copied first, because erasing the entry invalidates the iterator. An entry already at the
    // new path is overwritten.
    FilerObject moved = it->second;
    objects_.erase(it);
    objects_[Lower(FilerPath(change.renameTo))] = moved;
  } else if (code == 0x200 && (change.newDacl || change.newOwner)) {
    sec::SecurityDescriptor sd;
    if (!sec::ParseSddl(it->second.sddl, &sd)) return;
    if (change.newDacl) {
      sec::SecurityDescriptor d;
      // A DACL or owner that does not parse is passed over and the stored value kept, so one bad
      // part does not stop the other from being applied.
      if (sec::ParseSddl(*change.newDacl, &d)) sd.dacl = d.dacl;
    }
    if (change.newOwner) {
      if (auto sid = sec::SidFromSddl(*change.newOwner)) sd.owner = *sid;
    }
    std::string text;
    if (sec::WriteSddl(sd, &text)) it->second.sddl = text;
  }
}

// Keeps one binding per registration id and builds it on first use. The mutex is held throughout,
// so two senders cannot build two. Returns null if the callback address does not parse; that is
// not remembered, so the next call tries again. Shared ownership keeps a binding alive for a call
// in progress when a new registration drops it from the map.
std::shared_ptr<fp::Binding> FilerPeer::CallbackBinding(Registration* reg) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = callbackBindings_.find(reg->registrationId);
  if (it != callbackBindings_.end()) return it->second;
  std::string host;
  uint16_t port = 0;
  if (!fp::ParseHostPort(reg->callbackAddress, &host, &port)) return nullptr;
  auto binding = std::make_shared<fp::Binding>(host, port, fp::CallbackInterface(), reg->callbackKey,
                                               fp::BindingTimeouts{std::chrono::milliseconds(5000),
                                                                   std::chrono::milliseconds(30000)});
  callbackBindings_[reg->registrationId] = binding;
  return binding;
}

// Sends one request and reports the immediate answer; the completion arrives separately through
// OnFilerCall. The request id in the template is overwritten. On a fault, result holds the fault
// code as a signed number, so check fault first.
FilerPeer::ScreenOutcome FilerPeer::SendScreen(const fp::ScreenRequestV2Params& v2Template, bool useV1,
                                               PendingChange change) {
  ScreenOutcome outcome;
  std::optional<Registration> reg = LatestRegistration();
  if (!reg) {
    outcome.fault = true;
    outcome.result = static_cast<int32_t>(fp::Status::kServerUnavailable);
    Journal("SCREEN no registration");
    return outcome;
  }
  std::shared_ptr<fp::Binding> binding = CallbackBinding(&*reg);
  fp::ScreenRequestV2Params p = v2Template;
  bool quiet = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    p.requestId = nextRequestId_++;
    // Recorded before the call: the completion may come before the answer.
    change.sentAt = std::chrono::steady_clock::now();
    pending_[p.requestId] = std::move(change);
    quiet = quiet_;
  }
  outcome.requestId = p.requestId;
  fp::CallResult r;
  // The request is already pending here, so a missing binding is turned into a fault and goes
  // through the same clean-up as a failed call.
  if (!binding) {
    r = fp::CallResult::Faulted(fp::Status::kInvalidBinding);
  } else if (useV1) {
    fp::ScreenRequestV1Params v1;
    v1.filerHandle = reg->registrationId;
    v1.requestId = p.requestId;
    v1.clientAddress = p.clientAddress;
    v1.clientSid = p.clientSid.sid;
    v1.operation = static_cast<int32_t>(p.operation);
    v1.displayPath = p.displayPath;
    v1.path = p.path;
    v1.renameDisplayPath = p.renameDisplayPath;
    v1.renamePath = p.renamePath;
    r = binding->Call(fp::CallbackOp::kScreenRequestV1, fp::EncodeScreenV1(v1));
  } else {
    r = binding->Call(fp::CallbackOp::kScreenRequestV2, fp::EncodeScreenV2(p));
  }
  int32_t value = 0;
  // A reply that arrives but cannot be decoded counts as a fault, not as an acceptance with value
  // 0.
  if (!r.fault && !fp::DecodeResult(r.out, &value)) r = fp::CallResult::Faulted(fp::Status::kBadStubData);
  outcome.fault = r.fault;
  outcome.result = r.fault ? static_cast<int32_t>(r.code) : value;
  // No completion is expected for a refused or failed request. Left in the table, it would keep
  // WaitCompletions waiting until its timeout.
  if (outcome.fault || outcome.result != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.erase(p.requestId);
  }
  changed_.notify_all();
  if (!quiet || outcome.fault || outcome.result != 0) {
    Journal("SCREEN id=" + std::to_string(p.requestId) + " op=" + Hex(p.operation) + " version=" +
            (useV1 ? "1" : "2") + (outcome.fault ? " fault=" + Hex(r.code) : " result=" + std::to_string(value)));
  }
  return outcome;
}

// Sends count requests at a fixed rate from several threads, waits for the completions and sums up
// both. Timing, quiet mode and the latency list are shared by the whole peer, so only one run may
// be active at a time. perSecond must not be 0, as it is a divisor.
RateReport FilerPeer::RunRate(const RateOptions& options) {
  RateReport report;
  const int senders = std::max(1, options.senders);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timing_ = true;
    quiet_ = true;
    latencies_.clear();
    latencies_.reserve(static_cast<size_t>(std::max(0LL, options.count)));
  }
  auto make = options.make;
  if (!make) {
    make = [this](long long i, fp::ScreenRequestV2Params* p, PendingChange* change) {
      static const uint32_t kMix[] = {0x1, 0x2000, 0x4000, 0x2};
      // The default load cycles through 1000 files and four operations. As 1000 is a multiple of
      // 4, a file gets the same operation each time: request 1003 goes to f3.txt with 0x2, just as
      // request 3 does.
      p->path = "\\vol\\vol0\\bench\\f" + std::to_string(i % 1000) + ".txt";
      p->displayPath = "\\\\" + name_ + *p->path;
      p->clientAddress = "127.0.0.1";
      p->operation = kMix[i % 4];
      change->path = *p->path;
      change->operation = p->operation;
    };
  }
  struct Counts {
    long long sent = 0, accepted = 0, refusedFull = 0, refusedOther = 0, faults = 0;
    double lag = 0;
    std::chrono::steady_clock::time_point lastSend{};
  };
  // Sized before the threads start, so their references stay valid. Each thread writes only its
  // own element, and the elements are read after the join, so no lock is needed.
  std::vector<Counts> counts(static_cast<size_t>(senders));
  // Lies a little ahead so that the threads can be created before the first request is due.
  const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  std::vector<std::thread> threads;
  for (int k = 0; k < senders; ++k) {
    threads.emplace_back([&, k] {
      Counts& c = counts[static_cast<size_t>(k)];
      // The senders take turns: with 4 senders and 1000 per second, sender 1 sends requests 1, 5
      // and 9, due 1, 5 and 9 ms after the start. Due times are counted from the start, not from
      // the previous call, so a slow answer delays later requests only until the sender has caught
      // up, and the delay shows as lag.
      for (long long i = k; i < options.count; i += senders) {
        const auto due = start + std::chrono::nanoseconds(i * 1000000000LL / options.perSecond);
        std::this_thread::sleep_until(due);
        const auto now = std::chrono::steady_clock::now();
        c.lag = std::max(c.lag, std::chrono::duration<double>(now - due).count());
        fp::ScreenRequestV2Params p;
        PendingChange change;
        make(i, &p, &change);
        const ScreenOutcome outcome = SendScreen(p, false, std::move(change));
        // The time before the call, so sendSeconds does not include the wait for the last answer.
        c.lastSend = now;
        ++c.sent;
        if (outcome.fault) {
          ++c.faults;
        } else if (outcome.result == 0) {
          ++c.accepted;
        } else if (outcome.result == 1450) {
          ++c.refusedFull;
        } else {
          ++c.refusedOther;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Begins at start so that a sender without any request, whose time is still the clock's epoch,
  // cannot pull the result below zero.
  auto lastSend = start;
  for (const Counts& c : counts) {
    report.sent += c.sent;
    report.accepted += c.accepted;
    report.refusedFull += c.refusedFull;
    report.refusedOther += c.refusedOther;
    report.faults += c.faults;
    report.latestSendLag = std::max(report.latestSendLag, c.lag);
    lastSend = std::max(lastSend, c.lastSend);
  }
  report.sendSeconds = std::chrono::duration<double>(lastSend - start).count();
  // The result is not checked: after a timeout the report simply covers the completions that have
  // arrived.
  WaitCompletions(options.completionWait);
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timing_ = false;
    quiet_ = false;
    // Swapped out in the same locked block that turns timing off, so a late completion cannot add
    // to the list of a finished run.
    report.latencies.swap(latencies_);
  }
  report.completed = static_cast<long long>(report.latencies.size());
  return report;
}

// The handle is passed on as given, without comparing it with the registration, so a test can send
// a wrong one. With no registration the fault is returned at once and nothing is journaled.
fp::CallResult FilerPeer::SendShutdown(int32_t handle) {
  std::optional<Registration> reg = LatestRegistration();
  if (!reg) return fp::CallResult::Faulted(fp::Status::kServerUnavailable);
  std::shared_ptr<fp::Binding> binding = CallbackBinding(&*reg);
  fp::CallResult r = binding ? binding->Call(fp::CallbackOp::kShutdown, fp::EncodeHandle(handle))
                             : fp::CallResult::Faulted(fp::Status::kInvalidBinding);
  // A journaled result of -1 may mean that the reply held no return value.
  Journal("SHUTDOWN-SENT handle=" + std::to_string(handle) +
          (r.fault ? " fault=" + Hex(r.code) : " result=" + std::to_string(r.ReturnValue().value_or(-1))));
  return r;
}

// Takes the same path as SendShutdown, and the agent's reply is returned undecoded for the caller
// to judge.
fp::CallResult FilerPeer::SendCheckHandle(int32_t handle) {
  std::optional<Registration> reg = LatestRegistration();
  if (!reg) return fp::CallResult::Faulted(fp::Status::kServerUnavailable);
  std::shared_ptr<fp::Binding> binding = CallbackBinding(&*reg);
  fp::CallResult r = binding ? binding->Call(fp::CallbackOp::kCheckHandle, fp::EncodeHandle(handle))
                             : fp::CallResult::Faulted(fp::Status::kInvalidBinding);
  Journal("CHECK-HANDLE handle=" + std::to_string(handle) +
          (r.fault ? " fault=" + Hex(r.code) : " result=" + std::to_string(r.ReturnValue().value_or(-1))));
  return r;
}

}  // namespace filerpeer
