// libFuzzer's entry point for the spool scan target.
#include <cstddef>
#include <cstdint>

int SpoolScanFuzzOne(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return SpoolScanFuzzOne(data, size); }
