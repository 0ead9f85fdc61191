#pragma once
// Test support: a FILE* whose output the test reads back, for the agent-host
// tools that write their console to a stream. Header-only.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace agenthost::testing {

class ConsoleCapture {
 public:
  ConsoleCapture() { file_ = open_memstream(&buffer_, &size_); }
  ~ConsoleCapture() {
    std::fclose(file_);
    std::free(buffer_);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  std::FILE* file() { return file_; }
  // Everything written so far.
  std::string text() {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace agenthost::testing
