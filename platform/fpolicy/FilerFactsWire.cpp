/*
 * Turns the filer-facts calls and replies into field lists and back. A builder and its matching
 * reader must name the same fields in the same order, because only position and type tell the
 * fields apart. Replies begin with an unsigned 32-bit status, and the fields after it are required
 * whatever that status says. The readers chain their steps with &&, so the first failure ends the
 * decoding, and they finish with Done() so that surplus fields are refused too.
 */
#include "platform/fpolicy/FilerFacts.h"

namespace platform::fpolicy::FactsWire {

namespace {

Field U32(uint32_t v) { return Field::Int32(static_cast<int32_t>(v)); }

// Undoes U32: a status of 0xFFFFFFFF travels as -1 and comes back as 0xFFFFFFFF. When the field
// cannot be read, *v keeps its old value.
bool ReadU32(FieldReader& r, uint32_t* v) {
  int32_t x = 0;
  if (!r.Int32(&x)) return false;
  *v = static_cast<uint32_t>(x);
  return true;
}

// A null string is refused where the operation needs a text.
bool ReadText(FieldReader& r, std::string* v) {
  std::optional<std::string> s;
  if (!r.String(&s) || !s) return false;
  *v = std::move(*s);
  return true;
}

}  // namespace

FieldList TimeOfDayReply(uint32_t status, int64_t unixSeconds, int32_t hundredths) {
  return {U32(status), Field::Int64(unixSeconds), Field::Int32(hundredths)};
}

// The outputs are filled while the fields are read, so on false *status may already be set and the
// later ones not. Callers must look at the return value first.
bool ReadTimeOfDayReply(const FieldList& f, uint32_t* status, int64_t* unixSeconds, int32_t* hundredths) {
  FieldReader r(f);
  return ReadU32(r, status) && r.Int64(unixSeconds) && r.Int32(hundredths) && r.Done();
}

FieldList LookupSidCall(const std::string& sid) { return {Field::String(sid)}; }

bool ReadLookupSidCall(const FieldList& f, std::string* sid) {
  FieldReader r(f);
  return ReadText(r, sid) && r.Done();
}

FieldList LookupSidReply(uint32_t status, const std::string& domain, const std::string& name) {
  return {U32(status), Field::String(domain), Field::String(name)};
}

// A reply that reports a failed look-up must still carry two texts, empty ones if need be: a null
// or absent name makes the whole reply unreadable.
bool ReadLookupSidReply(const FieldList& f, uint32_t* status, std::string* domain, std::string* name) {
  FieldReader r(f);
  return ReadU32(r, status) && ReadText(r, domain) && ReadText(r, name) && r.Done();
}

FieldList GetAttributesCall(const std::string& path) { return {Field::String(path)}; }

bool ReadGetAttributesCall(const FieldList& f, std::string* path) {
  FieldReader r(f);
  return ReadText(r, path) && r.Done();
}

FieldList GetAttributesReply(uint32_t status, uint32_t attributes) { return {U32(status), U32(attributes)}; }

bool ReadGetAttributesReply(const FieldList& f, uint32_t* status, uint32_t* attributes) {
  FieldReader r(f);
  return ReadU32(r, status) && ReadU32(r, attributes) && r.Done();
}

FieldList GetSecurityCall(const std::string& path, uint32_t information) {
  return {Field::String(path), U32(information)};
}

bool ReadGetSecurityCall(const FieldList& f, std::string* path, uint32_t* information) {
  FieldReader r(f);
  return ReadText(r, path) && ReadU32(r, information) && r.Done();
}

FieldList GetSecurityReply(uint32_t status, const std::string& sddl) { return {U32(status), Field::String(sddl)}; }

bool ReadGetSecurityReply(const FieldList& f, uint32_t* status, std::string* sddl) {
  FieldReader r(f);
  return ReadU32(r, status) && ReadText(r, sddl) && r.Done();
}

FieldList AddConnectionCall(const std::string& remoteName, const std::string& user, const std::string& password) {
  return {Field::String(remoteName), Field::String(user), Field::String(password)};
}

bool ReadAddConnectionCall(const FieldList& f, std::string* remoteName, std::string* user, std::string* password) {
  FieldReader r(f);
  return ReadText(r, remoteName) && ReadText(r, user) && ReadText(r, password) && r.Done();
}

FieldList StatusReply(uint32_t status) { return {U32(status)}; }

bool ReadStatusReply(const FieldList& f, uint32_t* status) {
  FieldReader r(f);
  return ReadU32(r, status) && r.Done();
}

}  // namespace platform::fpolicy::FactsWire
