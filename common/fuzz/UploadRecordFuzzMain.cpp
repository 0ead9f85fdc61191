// libFuzzer's entry point for the upload record target.
#include <cstddef>
#include <cstdint>

int UploadRecordFuzzOne(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return UploadRecordFuzzOne(data, size); }
