// Runs every file of the rule-set corpus through the fuzz target's check, so
// builds without libFuzzer still check its property on every run.
#include <gtest/gtest.h>

#include "platform/testing/FuzzCorpus.h"

#include <cstdint>

int RuleSetFuzzOne(const uint8_t* data, size_t size);

TEST(RuleSetFuzzCorpus, EveryCorpusFileKeepsOrRoundTrips) {
  fuzztest_support::ReplayCorpus(RULE_SET_FUZZ_CORPUS_DIR, RuleSetFuzzOne);
}
