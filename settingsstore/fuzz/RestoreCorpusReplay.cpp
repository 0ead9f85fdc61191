// Runs every file of the restore corpus through the fuzz target's entry
// point, so builds without libFuzzer still check its property on every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/paths/Paths.h"
#include "platform/testing/FuzzCorpus.h"

int RestoreFuzzOne(const uint8_t* data, size_t size);

TEST(RestoreFuzzCorpus, EveryCorpusFileKeepsItsPromise) {
  std::optional<std::string> previous;
  if (const char* root = std::getenv(platform::paths::kSysRootEnv)) previous = root;
  fuzztest_support::ReplayCorpus(RESTORE_FUZZ_CORPUS_DIR, RestoreFuzzOne);
  if (previous)
    ::setenv(platform::paths::kSysRootEnv, previous->c_str(), 1);
  else
    ::unsetenv(platform::paths::kSysRootEnv);
}
