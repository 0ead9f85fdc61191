// Runs every file of the INI corpus through the fuzz target's entry point, so
// builds without libFuzzer still check its property on every run.
#include <gtest/gtest.h>

#include "platform/testing/FuzzCorpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(IniFuzzCorpus, EveryCorpusFileRoundTrips) {
  fuzztest_support::ReplayCorpus(INI_FUZZ_CORPUS_DIR, LLVMFuzzerTestOneInput);
}
