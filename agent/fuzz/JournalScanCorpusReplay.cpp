// Runs every file of the journal reader's corpus through the fuzz target's
// check, so builds without libFuzzer still check its property on every run.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/testing/FuzzCorpus.h"

int JournalScanFuzzOne(const uint8_t* data, size_t size);

TEST(JournalScanFuzzCorpus, EveryCorpusFileInventsNothingAndKeepsItsSoundRecords) {
  fuzztest_support::ReplayCorpus(JOURNAL_SCAN_FUZZ_CORPUS_DIR, JournalScanFuzzOne);
}
