/*
 * Converts the FPolicy parameter records to flat field lists and back. The lists carry no version
 * or field names, so both ends must agree on the version2 or withHandle flag beforehand, and each
 * encoder must keep step with its decoder. Most decoders read into a local record, ignore the
 * results of the single reads and let Done() give the verdict; the caller's output is assigned
 * only after that, so a refused list leaves it unchanged.
 */
#include "platform/fpolicy/FpolicyMessages.h"

namespace platform::fpolicy {

namespace {

// A SID takes two fields. The length is passed on as given and is not compared with the text on
// either side.
void AddSid(FieldList& f, const SidMember& m) {
  f.push_back(Field::Int32(m.length));
  f.push_back(Field::String(m.sid));
}

bool ReadSid(FieldReader& r, SidMember* m) { return r.Int32(&m->length) && r.String(&m->sid); }

}  // namespace

FieldList EncodeRegister(const RegisterRequest& r, bool version2) {
  FieldList f{Field::Int32(r.registrationId), Field::Int32(r.one),          Field::Int32(r.operationMask),
              Field::Int32(r.zero),           Field::String(r.policyName), Field::String(r.serverIdentity)};
  if (version2) f.push_back(Field::String(r.callbackPipeName));
  f.push_back(Field::String(r.callbackAddress));
  f.push_back(Field::String(r.callbackKey));
  return f;
}

// Version 1 has 8 fields and version 2 has 9. The extra one is a string among strings, so a wrong
// version2 flag shows up in the field count, not in a type.
bool DecodeRegister(const FieldList& fields, bool version2, RegisterRequest* out) {
  RegisterRequest r;
  FieldReader rd(fields);
  rd.Int32(&r.registrationId) && rd.Int32(&r.one) && rd.Int32(&r.operationMask) && rd.Int32(&r.zero) &&
      rd.String(&r.policyName) && rd.String(&r.serverIdentity);
  if (version2) rd.String(&r.callbackPipeName);
  rd.String(&r.callbackAddress) && rd.String(&r.callbackKey);
  if (!rd.Done()) return false;
  *out = std::move(r);
  return true;
}

FieldList EncodeRegisterReply(int32_t result, bool version2, int32_t filerHandle) {
  FieldList f{Field::Int32(result)};
  if (version2) f.push_back(Field::Int32(filerHandle));
  return f;
}

// For version 1 a successful decode sets *filerHandle to 0, so the caller must not take that for a
// handle the filer gave.
bool DecodeRegisterReply(const FieldList& fields, bool version2, int32_t* result, int32_t* filerHandle) {
  FieldReader rd(fields);
  int32_t res = 0;
  int32_t handle = 0;
  rd.Int32(&res);
  if (version2) rd.Int32(&handle);
  if (!rd.Done()) return false;
  *result = res;
  *filerHandle = handle;
  return true;
}

// The handle goes last, so the first four fields are the same in both versions.
FieldList EncodeCompletion(const CompletionRequest& r, bool version2) {
  FieldList f{Field::Int32(r.requestId), Field::Int32(r.result), Field::String(r.path), Field::String(r.secondText)};
  if (version2) f.push_back(Field::Int32(r.filerHandle));
  return f;
}

bool DecodeCompletion(const FieldList& fields, bool version2, CompletionRequest* out) {
  CompletionRequest r;
  FieldReader rd(fields);
  rd.Int32(&r.requestId) && rd.Int32(&r.result) && rd.String(&r.path) && rd.String(&r.secondText);
  if (version2) rd.Int32(&r.filerHandle);
  if (!rd.Done()) return false;
  *out = std::move(r);
  return true;
}

// nullopt gives an empty list, while a handle of 0 is still sent as one field.
FieldList EncodeHandle(std::optional<int32_t> handle) {
  if (!handle) return {};
  return {Field::Int32(*handle)};
}

// Without a handle the list must be empty, and *handle becomes 0.
bool DecodeHandle(const FieldList& fields, bool withHandle, int32_t* handle) {
  FieldReader rd(fields);
  int32_t h = 0;
  if (withHandle) rd.Int32(&h);
  if (!rd.Done()) return false;
  *handle = h;
  return true;
}

FieldList EncodeResult(int32_t result) { return {Field::Int32(result)}; }

bool DecodeResult(const FieldList& fields, int32_t* result) {
  FieldReader rd(fields);
  int32_t r = 0;
  rd.Int32(&r);
  if (!rd.Done()) return false;
  *result = r;
  return true;
}

// Always 14 fields: the rename paths are sent for every operation, as null strings when unset. The
// display path comes before the path here, the reverse of version 2.
FieldList EncodeScreenV1(const ScreenRequestV1Params& r) {
  FieldList f{Field::Int32(r.filerHandle), Field::Int32(r.requestId), Field::String(r.clientAddress),
              Field::String(r.clientSid), Field::Int32(r.operation)};
  for (int32_t v : r.values) f.push_back(Field::Int32(v));
  f.push_back(Field::String(r.displayPath));
  f.push_back(Field::String(r.path));
  f.push_back(Field::String(r.renameDisplayPath));
  f.push_back(Field::String(r.renamePath));
  return f;
}

bool DecodeScreenV1(const FieldList& fields, ScreenRequestV1Params* out) {
  ScreenRequestV1Params r;
  FieldReader rd(fields);
  rd.Int32(&r.filerHandle) && rd.Int32(&r.requestId) && rd.String(&r.clientAddress) && rd.String(&r.clientSid) &&
      rd.Int32(&r.operation);
  for (int32_t& v : r.values) rd.Int32(&v);
  rd.String(&r.displayPath) && rd.String(&r.path) && rd.String(&r.renameDisplayPath) && rd.String(&r.renamePath);
  if (!rd.Done()) return false;
  *out = std::move(r);
  return true;
}

// The first 17 fields are common to all operations, the operation code being the 17th; the arm it
// selects follows. A read (0x2000) adds an offset and a length, which makes 19 fields, and a
// rename adds six, which makes 23.
FieldList EncodeScreenV2(const ScreenRequestV2Params& r) {
  FieldList f{Field::Int32(r.unused1), Field::Int32(r.requestId), Field::String(r.clientAddress)};
  AddSid(f, r.clientSid);
  AddSid(f, r.secondSid);
  f.push_back(Field::String(r.unused6));
  for (int32_t v : r.unused7) f.push_back(Field::Int32(v));
  f.push_back(Field::String(r.path));
  f.push_back(Field::String(r.displayPath));
  f.push_back(Field::Int64(r.unused10));
  f.push_back(Field::Int32(r.unused11));
  f.push_back(Field::Int32(static_cast<int32_t>(r.operation)));
  // The operation is compared as a whole value, not as a bit mask: 0x44 matches no case and sends
  // the common fields alone. The cases must stay the same as those in DecodeScreenV2.
  switch (r.operation) {
    case 0x1:
      f.push_back(Field::Int32(r.openFlags));
      f.push_back(Field::Int32(r.openValues[0]));
      f.push_back(Field::Int32(r.openValues[1]));
      break;
    case 0x2000:
      f.push_back(Field::Int64(r.readOffset));
      f.push_back(Field::Int32(r.readLength));
      break;
    case 0x200:
      f.push_back(Field::Int32(r.securityFlags));
      AddSid(f, r.ownerSid);
      AddSid(f, r.groupSid);
      break;
    case 0x4:
    case 0x40:
    case 0x400:
      for (int32_t v : r.renameValues) f.push_back(Field::Int32(v));
      // In this arm too the path precedes the display path, unlike in version 1; both are strings,
      // so a swap would pass the type checks unnoticed.
      f.push_back(Field::String(r.renamePath));
      f.push_back(Field::String(r.renameDisplayPath));
      break;
    default:
      break;
  }
  return f;
}

bool DecodeScreenV2(const FieldList& fields, ScreenRequestV2Params* out) {
  ScreenRequestV2Params r;
  FieldReader rd(fields);
  rd.Int32(&r.unused1) && rd.Int32(&r.requestId) && rd.String(&r.clientAddress) && ReadSid(rd, &r.clientSid) &&
      ReadSid(rd, &r.secondSid) && rd.String(&r.unused6);
  for (int32_t& v : r.unused7) rd.Int32(&v);
  int32_t op = 0;
  rd.String(&r.path) && rd.String(&r.displayPath) && rd.Int64(&r.unused10) && rd.Int32(&r.unused11) && rd.Int32(&op);
  r.operation = static_cast<uint32_t>(op);
  // The operation decides which fields come next, so decoding stops here if a read failed; op
  // could still be 0 and would pick the default arm.
  if (!rd.ok()) return false;
  switch (r.operation) {
    case 0x1:
      rd.Int32(&r.openFlags) && rd.Int32(&r.openValues[0]) && rd.Int32(&r.openValues[1]);
      break;
    case 0x2000:
      rd.Int64(&r.readOffset) && rd.Int32(&r.readLength);
      break;
    case 0x200:
      rd.Int32(&r.securityFlags) && ReadSid(rd, &r.ownerSid) && ReadSid(rd, &r.groupSid);
      break;
    case 0x4:
    case 0x40:
    case 0x400:
      for (int32_t& v : r.renameValues) rd.Int32(&v);
      rd.String(&r.renamePath) && rd.String(&r.renameDisplayPath);
      break;
    // An operation without an arm is accepted as long as nothing follows the common fields; Done()
    // refuses any extra ones.
    default:
      break;
  }
  if (!rd.Done()) return false;
  *out = std::move(r);
  return true;
}

// The values are read only to check the shape of the call, then dropped.
bool DecodeZeroReplyCall(const FieldList& fields) {
  FieldReader rd(fields);
  int32_t a = 0;
  int32_t b = 0;
  OptText s;
  rd.Int32(&a) && rd.Int32(&b) && rd.String(&s);
  return rd.Done();
}

FieldList EncodeZeroReplyReply(int32_t result, int32_t out) { return {Field::Int32(result), Field::Int32(out)}; }

bool DecodeNoOpCall(const FieldList& fields) {
  FieldReader rd(fields);
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  rd.Int32(&a) && rd.Int32(&b) && rd.Int32(&c);
  return rd.Done();
}

}  // namespace platform::fpolicy
