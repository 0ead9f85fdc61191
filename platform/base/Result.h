#pragma once
// The system's functions report success as a flag with an error text that the
// caller shows or logs; Result carries both without exceptions.
#include <string>
#include <utility>

namespace platform {

class Result {
 public:
  Result() = default;  // success
  static Result Ok() { return Result(); }
  static Result Fail(std::string error) {
    Result r;
    r.ok_ = false;
    r.error_ = std::move(error);
    return r;
  }
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = true;
  std::string error_;
};

}  // namespace platform
