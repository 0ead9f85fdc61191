// Runs every file of the spool scan corpus through the fuzz target's check,
// so builds without libFuzzer still check its property on every run.
#include <gtest/gtest.h>

#include "platform/testing/FuzzCorpus.h"

#include <cstdint>

int SpoolScanFuzzOne(const uint8_t* data, size_t size);

TEST(SpoolScanFuzzCorpus, EveryCorpusFileKeepsItsSoundRecords) {
  fuzztest_support::ReplayCorpus(SPOOL_SCAN_FUZZ_CORPUS_DIR, SpoolScanFuzzOne);
}
