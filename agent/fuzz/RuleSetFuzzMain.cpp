// libFuzzer's entry point for the rule-set reader target.
#include <cstddef>
#include <cstdint>

int RuleSetFuzzOne(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RuleSetFuzzOne(data, size); }
