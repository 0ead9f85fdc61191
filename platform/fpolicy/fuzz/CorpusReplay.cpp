// Runs every file of the fixed corpus through the fuzz target's entry point,
// so the compilers without libFuzzer still check the corpus on every run.
#include <gtest/gtest.h>

#include "platform/testing/FuzzCorpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FrameFuzzCorpus, EveryCorpusFileDecodesWithoutFault) {
  fuzztest_support::ReplayCorpus(FPOLICY_CORPUS_DIR, LLVMFuzzerTestOneInput);
}
