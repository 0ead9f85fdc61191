#pragma once
// The parameters of the FPolicy calls as records, with their field lists.
// Encoders give the fields in the order the operations define; decoders check
// every field's type and count and refuse anything else (false).
//
// Strings are the protocol's unique strings: nullopt stands for a null
// pointer, which is not the empty text.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/fpolicy/WireFormat.h"

namespace platform::fpolicy {

using OptText = std::optional<std::string>;

// Filer operation 1. Version 2 adds the callback pipe name and returns the
// filer handle. The callback address ("host:port") and key say where and how
// the filer reaches the agent's callback interface; they take the place of
// the named pipe, which the filer found on the agent's host by its name.
struct RegisterRequest {
  int32_t registrationId = 0;
  int32_t one = 1;
  int32_t operationMask = 0;
  int32_t zero = 0;
  OptText policyName;
  OptText serverIdentity;
  OptText callbackPipeName;  // version 2 only
  OptText callbackAddress;
  OptText callbackKey;
};
FieldList EncodeRegister(const RegisterRequest& r, bool version2);
bool DecodeRegister(const FieldList& fields, bool version2, RegisterRequest* r);
// The reply: return value, and for version 2 the filer handle.
FieldList EncodeRegisterReply(int32_t result, bool version2, int32_t filerHandle);
bool DecodeRegisterReply(const FieldList& fields, bool version2, int32_t* result, int32_t* filerHandle);

// Filer operation 0: complete a screen request. Version 2 adds the handle.
struct CompletionRequest {
  int32_t requestId = 0;
  int32_t result = 0;
  OptText path;
  OptText secondText;
  int32_t filerHandle = 0;  // version 2 only
};
FieldList EncodeCompletion(const CompletionRequest& r, bool version2);
bool DecodeCompletion(const FieldList& fields, bool version2, CompletionRequest* r);

// Filer operations 3 and 4 and callback operations 1 and 3: version 2 (and
// the callbacks) carry one handle, version 1 of the filer's operations none.
FieldList EncodeHandle(std::optional<int32_t> handle);
bool DecodeHandle(const FieldList& fields, bool withHandle, int32_t* handle);

// Every call's reply of a single int32 return value.
FieldList EncodeResult(int32_t result);
bool DecodeResult(const FieldList& fields, int32_t* result);

// Callback operation 0: screen request of protocol version 1.
struct ScreenRequestV1Params {
  int32_t filerHandle = 0;
  int32_t requestId = 0;
  OptText clientAddress;
  OptText clientSid;
  int32_t operation = 0;
  int32_t values[5] = {0, 0, 0, 0, 0};  // parameters 6 to 10
  OptText displayPath;
  OptText path;
  OptText renameDisplayPath;
  OptText renamePath;
};
FieldList EncodeScreenV1(const ScreenRequestV1Params& r);
bool DecodeScreenV1(const FieldList& fields, ScreenRequestV1Params* r);

// A {long; unique string} member of the version-2 structure.
struct SidMember {
  int32_t length = 0;
  OptText sid;
};

// Callback operation 4: the version-2 request structure, members in order;
// member 12 is a union selected by the operation code.
struct ScreenRequestV2Params {
  int32_t unused1 = 0;
  int32_t requestId = 0;
  OptText clientAddress;
  SidMember clientSid;
  SidMember secondSid;  // first owner SID of an owner change
  OptText unused6;
  int32_t unused7[4] = {0, 0, 0, 0};
  OptText path;
  OptText displayPath;
  int64_t unused10 = 0;
  int32_t unused11 = 0;
  uint32_t operation = 0;
  // Arm of 0x1 (open).
  int32_t openFlags = 0;
  int32_t openValues[2] = {0, 0};
  // Arm of 0x2000 (read).
  int64_t readOffset = 0;
  int32_t readLength = 0;
  // Arm of 0x200 (set attributes).
  int32_t securityFlags = 0;
  SidMember ownerSid;  // second owner SID
  SidMember groupSid;
  // Arm of 0x4, 0x40, 0x400 (renames).
  int32_t renameValues[4] = {0, 0, 0, 0};
  OptText renamePath;
  OptText renameDisplayPath;
};
FieldList EncodeScreenV2(const ScreenRequestV2Params& r);
bool DecodeScreenV2(const FieldList& fields, ScreenRequestV2Params* r);

// Callback operation 2 (long, long, string, out long) and 5 (three longs).
bool DecodeZeroReplyCall(const FieldList& fields);
FieldList EncodeZeroReplyReply(int32_t result, int32_t out);
bool DecodeNoOpCall(const FieldList& fields);

}  // namespace platform::fpolicy
