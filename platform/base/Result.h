#pragma once
// The system's functions report success as a flag with an error text that the
// caller shows or logs; Result carries both without exceptions. A failure may
// also carry the Win32-style number callers tell failures apart by (5 access
// denied, 53 host unreachable, 1326 logon failure, 1060 no such service, ...);
// 0 means none or unknown.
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
  static Result Fail(std::string error, int code) {
    Result r = Fail(std::move(error));
    r.code_ = code;
    return r;
  }
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }
  int code() const { return code_; }

 private:
  bool ok_ = true;
  std::string error_;
  int code_ = 0;
};

}  // namespace platform
