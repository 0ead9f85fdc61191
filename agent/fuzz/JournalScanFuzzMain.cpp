// libFuzzer's entry point for the crash journal's reader.
#include <cstddef>
#include <cstdint>

int JournalScanFuzzOne(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return JournalScanFuzzOne(data, size); }
