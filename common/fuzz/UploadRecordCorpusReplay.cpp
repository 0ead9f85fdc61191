// Runs every file of the upload record corpus through the fuzz target's
// check, so builds without libFuzzer still check its property on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int UploadRecordFuzzOne(const uint8_t* data, size_t size);

TEST(UploadRecordFuzzCorpus, EveryCorpusFileRoundTrips) {
  const std::filesystem::path corpus = UPLOAD_RECORD_FUZZ_CORPUS_DIR;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(UploadRecordFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 0u) << "no corpus under " << corpus;
}
