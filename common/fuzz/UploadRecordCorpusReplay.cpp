// Runs every file of the upload record corpus through the fuzz target's
// check, so builds without libFuzzer still check its property on every run.
#include <gtest/gtest.h>

#include "platform/testing/FuzzCorpus.h"

#include <cstdint>

int UploadRecordFuzzOne(const uint8_t* data, size_t size);

TEST(UploadRecordFuzzCorpus, EveryCorpusFileRoundTrips) {
  fuzztest_support::ReplayCorpus(UPLOAD_RECORD_FUZZ_CORPUS_DIR, UploadRecordFuzzOne);
}
