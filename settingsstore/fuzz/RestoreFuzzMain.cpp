// libFuzzer's entry point for the settings restore target.
#include <cstddef>
#include <cstdint>

int RestoreFuzzOne(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RestoreFuzzOne(data, size); }
