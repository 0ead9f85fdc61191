// Runs every file of the ONTAPI reply corpus through the fuzz target's check,
// so builds without libFuzzer still check its property on every run.
#include <gtest/gtest.h>

#include "platform/testing/FuzzCorpus.h"

#include <cstdint>

int OntapiReplyFuzzOne(const uint8_t* data, size_t size);

TEST(OntapiReplyFuzzCorpus, EveryCorpusFileIsRefusedOrRoundTrips) {
  fuzztest_support::ReplayCorpus(ONTAPI_REPLY_FUZZ_CORPUS_DIR, OntapiReplyFuzzOne);
}
