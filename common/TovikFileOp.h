#pragma once
// CTovikFileOp: a binary C stream opened for appending or for update, with its
// size and position and a text saying what went wrong.
#include <cstdio>
#include <string>

class CTovikFileOp {
 public:
  CTovikFileOp() = default;
  virtual ~CTovikFileOp();  // closes a stream still open
  CTovikFileOp(const CTovikFileOp&) = delete;
  CTovikFileOp& operator=(const CTovikFileOp&) = delete;

  // mode 1: read and append ("ab+"), created when missing; mode 0: read and
  // write an existing file ("rb+"); other modes fail without a text. A stream
  // already open is closed first. The path is UTF-8 as the system takes it.
  bool Open(const std::string& path, int mode);
  long GetSize();      // -1 without a stream; the position is kept
  long GetPosition();  // -1 without a stream
  bool Close();        // false without a stream or when closing fails

  const std::string& GetErrorText() const { return error_; }
  void SetError(std::string text) { error_ = std::move(text); }

 private:
  std::FILE* stream_ = nullptr;
  std::string error_;
};
