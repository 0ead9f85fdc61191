// Feeds arbitrary bytes to the frame decoder and, for every frame it accepts,
// to each parameter decoder; whatever decodes must encode back to the same
// fields. Built as a libFuzzer target where the compiler has one, and run
// over the fixed corpus by the ordinary tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fpolicy/FilerFacts.h"
#include "platform/fpolicy/FpolicyMessages.h"
#include "platform/fpolicy/WireFormat.h"

namespace {

using namespace platform::fpolicy;

void Check(bool condition) {
  if (!condition) std::abort();
}

void DecodeParameters(const FieldList& fields) {
  for (bool v2 : {false, true}) {
    RegisterRequest reg;
    if (DecodeRegister(fields, v2, &reg)) Check(EncodeRegister(reg, v2) == fields);
    CompletionRequest done;
    if (DecodeCompletion(fields, v2, &done)) Check(EncodeCompletion(done, v2) == fields);
    int32_t a = 0;
    int32_t b = 0;
    DecodeRegisterReply(fields, v2, &a, &b);
    DecodeHandle(fields, v2, &a);
  }
  ScreenRequestV1Params v1;
  if (DecodeScreenV1(fields, &v1)) Check(EncodeScreenV1(v1) == fields);
  ScreenRequestV2Params v2;
  if (DecodeScreenV2(fields, &v2)) Check(EncodeScreenV2(v2) == fields);
  int32_t result = 0;
  DecodeResult(fields, &result);
  DecodeZeroReplyCall(fields);
  DecodeNoOpCall(fields);
  std::string s1, s2, s3;
  uint32_t u1 = 0, u2 = 0;
  int64_t i64 = 0;
  int32_t i32 = 0;
  FactsWire::ReadLookupSidCall(fields, &s1);
  FactsWire::ReadGetSecurityCall(fields, &s1, &u1);
  FactsWire::ReadAddConnectionCall(fields, &s1, &s2, &s3);
  FactsWire::ReadTimeOfDayReply(fields, &u1, &i64, &i32);
  FactsWire::ReadGetAttributesReply(fields, &u1, &u2);
  FactsWire::ReadLookupSidReply(fields, &u1, &s1, &s2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Frame frame;
  size_t consumed = 0;
  std::string error;
  if (DecodeFrame(bytes, &frame, &consumed, &error)) {
    Check(consumed <= size);
    DecodeParameters(frame.fields);
    // A decoded frame encodes again and decodes to the same frame: the
    // decoder accepts nothing the encoder could not have written, apart from
    // text that was not valid UTF-16, which is replaced.
    std::string again;
    if (EncodeFrame(frame, &again, &error)) {
      Frame second;
      size_t used = 0;
      Check(DecodeFrame(again, &second, &used, &error));
      Check(used == again.size());
      Check(second.type == frame.type && second.fields.size() == frame.fields.size());
    }
  }
  // The body decoder alone, without the length prefix.
  DecodeFrameBody(bytes, &frame, &error);
  return 0;
}
