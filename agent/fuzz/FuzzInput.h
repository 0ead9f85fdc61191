#pragma once
// The fuzz targets' reader of their input: bytes taken in order, zeros once
// they run out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz_support {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  size_t Number(size_t limit) {  // 0 .. limit-1
    const size_t v = static_cast<size_t>(Byte()) | (static_cast<size_t>(Byte()) << 8);
    return limit == 0 ? 0 : v % limit;
  }
  std::string Text() {  // up to the next 0xFF (never part of UTF-8), at most 200 bytes
    std::string out;
    while (!Empty() && out.size() < 200) {
      const uint8_t c = Byte();
      if (c == 0xFF) break;
      out += static_cast<char>(c);
    }
    return out;
  }
  std::string_view Rest() const {
    return pos_ < size_ ? std::string_view(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_)
                        : std::string_view();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace fuzz_support
