// Runs every file of the restore corpus through the fuzz target's entry
// point, so builds without libFuzzer still check its property on every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/paths/Paths.h"

int RestoreFuzzOne(const uint8_t* data, size_t size);

TEST(RestoreFuzzCorpus, EveryCorpusFileKeepsItsPromise) {
  std::optional<std::string> previous;
  if (const char* root = std::getenv(platform::paths::kSysRootEnv)) previous = root;
  const std::filesystem::path corpus = RESTORE_FUZZ_CORPUS_DIR;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(RestoreFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 0u) << "no corpus under " << corpus;
  if (previous)
    ::setenv(platform::paths::kSysRootEnv, previous->c_str(), 1);
  else
    ::unsetenv(platform::paths::kSysRootEnv);
}
