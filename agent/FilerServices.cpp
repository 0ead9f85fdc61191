/*
 * Answers questions about the filer by forwarding them to the client that Connect last installed.
 * Each forwarding call takes its own reference to that client and, while there is none, returns a
 * fixed failure value instead. DACL reads have two routes: the object's own goes through the
 * permission manager, the nested reader's straight to the client.
 */
#include "agent/FilerServices.h"

#include "agent/NTFSPermissionMgr.h"
#include "platform/fpolicy/FilerFactsClient.h"
#include "platform/fpolicy/StatusCodes.h"

namespace fp = platform::fpolicy;
namespace sec = platform::security;

CFilerServices::CFilerServices() = default;
CFilerServices::~CFilerServices() = default;

void CFilerServices::Connect(const std::string& host, uint16_t port, fp::BindingTimeouts timeouts) {
  auto client = std::make_shared<fp::FilerFactsClient>(host, port, timeouts);
  // The client is built before the lock is taken, so the mutex covers only the pointer's exchange.
  std::lock_guard<std::mutex> lock(mutex_);
  client_ = std::move(client);
}

bool CFilerServices::IsConnected() const { return Client() != nullptr; }

// Returns a copy of the shared pointer, so a call in progress keeps its client alive when Connect
// replaces it, and no request runs under the mutex.
std::shared_ptr<fp::FilerFactsClient> CFilerServices::Client() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return client_;
}

uint32_t CFilerServices::TimeOfDay(int64_t* unixSeconds, int32_t* hundredths) {
  auto c = Client();
  return c ? c->TimeOfDay(unixSeconds, hundredths) : fp::Status::kServerUnavailable;
}

uint32_t CFilerServices::LookupSid(const std::string& sidText, std::string* domain, std::string* name) {
  auto c = Client();
  return c ? c->LookupSid(sidText, domain, name) : fp::Status::kServerUnavailable;
}

uint32_t CFilerServices::GetAttributes(const std::string& path, uint32_t* attributes) {
  auto c = Client();
  return c ? c->GetAttributes(path, attributes) : fp::Status::kServerUnavailable;
}

uint32_t CFilerServices::GetSecurity(const std::string& path, uint32_t information, std::string* sddl) {
  auto c = Client();
  return c ? c->GetSecurity(path, information, sddl) : fp::Status::kServerUnavailable;
}

uint32_t CFilerServices::AddConnection(const std::string& remoteName, const std::string& user,
                                       const std::string& password) {
  auto c = Client();
  return c ? c->AddConnection(remoteName, user, password) : fp::Status::kServerUnavailable;
}

uint32_t CFilerServices::CancelConnection(const std::string& name) {
  auto c = Client();
  return c ? c->CancelConnection(name) : fp::Status::kNotConnected;
}

sec::ObjectKind CFilerServices::Probe(const std::string& path) {
  auto c = Client();
  return c ? c->Probe(path) : sec::ObjectKind::kUnreachable;
}

// Reports success with error 0 in every case; a caller that needs the failure code reads through
// NamedSecurity().
bool CFilerServices::ReadDacl(const std::string& path, std::string* sddl, uint32_t* error) {
  // The permission manager gives the empty text for anything unreadable;
  // the coding takes that as an empty DACL, as it always did.
  CNTFSPermissionMgr manager(path, *this);
  *sddl = manager.GetDaclSddl();
  *error = 0;
  return true;
}

bool CFilerServices::LookupSid(const std::string& systemName, const sec::Sid& sid, sec::Account* account) {
  auto c = Client();
  return c ? c->LookupSid(systemName, sid, account) : false;
}

// Unlike the outer ReadDacl, this one passes on the client's result and error, so a failed read
// stays distinct from an empty DACL.
bool CFilerServices::NamedSecurityReader::ReadDacl(const std::string& path, std::string* sddl, uint32_t* error) {
  auto c = owner_.Client();
  if (!c) {
    *error = fp::Status::kServerUnavailable;
    return false;
  }
  return c->ReadDacl(path, sddl, error);
}
