#pragma once
// Runs every file of a fuzz target's fixed corpus through its entry point
// inside a unit test, so builds without libFuzzer still check the target's
// property on every run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzztest_support {

template <typename EntryPoint>
void ReplayCorpus(const std::filesystem::path& corpus, EntryPoint entry) {
  size_t files = 0;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << file.path();
    ++files;
  }
  EXPECT_GT(files, 0u) << "no corpus under " << corpus;
}

}  // namespace fuzztest_support
