// libFuzzer's entry point for the ONTAPI reply target.
#include <cstddef>
#include <cstdint>

int OntapiReplyFuzzOne(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OntapiReplyFuzzOne(data, size); }
