/*
 * Asks the filer for its facts by remote calls and offers them in two shapes: status codes for the
 * FilerFacts methods, and the simpler probe, DACL and account look-ups built on top of those. A
 * query packs its arguments with FactsWire, goes through the one binding and unpacks the reply.
 * The only state kept here besides the binding is a table of connections by remote name, guarded
 * by a mutex and used to refuse a second account for the same name.
 */
#include "platform/fpolicy/FilerFactsClient.h"

#include <algorithm>
#include <cctype>

#include "platform/fpolicy/Interfaces.h"
#include "platform/fpolicy/StatusCodes.h"

namespace platform::fpolicy {

namespace sec = platform::security;

namespace {
// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char holds for bytes above 127 where it is signed.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

FilerFactsClient::FilerFactsClient(const std::string& host, uint16_t port, Binding::Timeouts timeouts)
    : binding_(host, port, FilerFactsInterface(), std::nullopt, timeouts) {}

// Three sources share the one return value: the fault code when the call did not complete,
// kBadStubData when the reply does not unpack, and otherwise the filer's own status. The other
// queries follow the same pattern, so callers should rely on the outputs only after kOk.
uint32_t FilerFactsClient::TimeOfDay(int64_t* unixSeconds, int32_t* hundredths) {
  CallResult r = binding_.Call(FactsOp::kTimeOfDay, {});
  if (r.fault) return r.code;
  uint32_t status = 0;
  if (!FactsWire::ReadTimeOfDayReply(r.out, &status, unixSeconds, hundredths)) return Status::kBadStubData;
  return status;
}

uint32_t FilerFactsClient::LookupSid(const std::string& sidText, std::string* domain, std::string* name) {
  CallResult r = binding_.Call(FactsOp::kLookupSid, FactsWire::LookupSidCall(sidText));
  if (r.fault) return r.code;
  uint32_t status = 0;
  if (!FactsWire::ReadLookupSidReply(r.out, &status, domain, name)) return Status::kBadStubData;
  return status;
}

uint32_t FilerFactsClient::GetAttributes(const std::string& path, uint32_t* attributes) {
  CallResult r = binding_.Call(FactsOp::kGetAttributes, FactsWire::GetAttributesCall(path));
  if (r.fault) return r.code;
  uint32_t status = 0;
  if (!FactsWire::ReadGetAttributesReply(r.out, &status, attributes)) return Status::kBadStubData;
  return status;
}

uint32_t FilerFactsClient::GetSecurity(const std::string& path, uint32_t information, std::string* sddl) {
  CallResult r = binding_.Call(FactsOp::kGetSecurity, FactsWire::GetSecurityCall(path, information));
  if (r.fault) return r.code;
  uint32_t status = 0;
  if (!FactsWire::ReadGetSecurityReply(r.out, &status, sddl)) return Status::kBadStubData;
  return status;
}

uint32_t FilerFactsClient::AddConnection(const std::string& remoteName, const std::string& user,
                                         const std::string& password) {
  const std::string key = Lower(remoteName);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = connections_.find(key);
    // Names and users are compared without regard to case. After a connection as "Admin", a
    // request as "admin" goes on to the filer, while "backup" is refused here without a call.
    if (it != connections_.end() && Lower(it->second) != Lower(user)) return Status::kSessionCredentialConflict;
  }
  CallResult r = binding_.Call(FactsOp::kAddConnection, FactsWire::AddConnectionCall(remoteName, user, password));
  if (r.fault) return r.code;
  uint32_t status = 0;
  if (!FactsWire::ReadStatusReply(r.out, &status)) return Status::kBadStubData;
  // Recorded only once the filer has accepted, so a failed attempt does not block a later one with
  // another account. The lock is taken anew because it was released for the duration of the remote
  // call.
  if (status == Status::kOk) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_[key] = user;
  }
  return status;
}

// Only removes the entry from the local table; the filer is not called. After that, another
// account may be used for the name.
uint32_t FilerFactsClient::CancelConnection(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.erase(Lower(name)) > 0 ? Status::kOk : Status::kNotConnected;
}

// Any status but kOk counts as unreachable, a missing object included. Otherwise the directory bit
// decides: attributes 0x11 contain 0x10 and give a folder, 0x20 gives a file.
sec::ObjectKind FilerFactsClient::Probe(const std::string& path) {
  uint32_t attributes = 0;
  if (GetAttributes(path, &attributes) != Status::kOk) return sec::ObjectKind::kUnreachable;
  return (attributes & kFileAttributeDirectory) != 0 ? sec::ObjectKind::kFolder : sec::ObjectKind::kFile;
}

// Just one output is written: `sddl` on success, `error` on failure. The text is read into a local
// first, so a failed read leaves the caller's string as it was.
bool FilerFactsClient::ReadDacl(const std::string& path, std::string* sddl, uint32_t* error) {
  std::string text;
  const uint32_t status = GetSecurity(path, SecurityInfo::kDacl, &text);
  if (status != Status::kOk) {
    *error = status;
    return false;
  }
  *sddl = std::move(text);
  return true;
}

// The system name is only tested for being empty; the question goes to the filer this client is
// bound to. The account is filled after success only, and the reason for a failure is not passed
// on.
bool FilerFactsClient::LookupSid(const std::string& systemName, const sec::Sid& sid, sec::Account* account) {
  if (systemName.empty()) return false;
  std::string domain;
  std::string name;
  if (LookupSid(sid.ToString(), &domain, &name) != Status::kOk) return false;
  account->domain = std::move(domain);
  account->name = std::move(name);
  return true;
}

}  // namespace platform::fpolicy
