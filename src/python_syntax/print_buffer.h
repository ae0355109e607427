// PrintBuffer: the code generator's output, written straight into the bytes of a target string.
// Printing appends a few bytes at a time, and a bounds check with a copy costs far less per append
// than the string's own append; printers outside the generator (the sandbox rewrite's direct
// printer) append through the same inline code.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace yelmo::python_syntax {

// While a PrintBuffer lives the target is sized to its capacity (more when it has to grow); the
// destructor cuts it back to what was written.
class PrintBuffer {
 public:
  explicit PrintBuffer(std::string& target) : target_(target), used_(target.size()) {
    target_.resize(std::max(target_.capacity(), used_ + kFirstRoom));
    data_ = target_.data();
    limit_ = target_.size();
  }
  ~PrintBuffer() { target_.resize(used_); }
  PrintBuffer(const PrintBuffer&) = delete;
  PrintBuffer& operator=(const PrintBuffer&) = delete;

  void put(char c) {
    if (used_ == limit_) grow(1);
    data_[used_++] = c;
  }
  void put(std::string_view text) {
    const size_t n = text.size();
    if (n == 0) return;
    if (limit_ - used_ < n) grow(n);
    char* to = data_ + used_;
    const char* from = text.data();
    // Names, numbers and separators are short: two overlapping fixed-size moves copy them
    // without a call.
    if (n >= 8 && n <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    } else {
      std::memcpy(to, from, n);
    }
    used_ += n;
  }
  // Room for `n` more bytes, written by the caller through the returned pointer and then
  // committed with commit(n) (at most the room asked for).
  char* reserve(size_t n) {
    if (limit_ - used_ < n) grow(n);
    return data_ + used_;
  }
  void commit(size_t n) { used_ += n; }
  size_t size() const { return used_; }
  void truncate(size_t size) { used_ = size; }

 private:
  static constexpr size_t kFirstRoom = 64;

  [[gnu::noinline]] void grow(size_t bytes) {
    target_.resize(std::max(limit_ * 2, used_ + bytes));
    data_ = target_.data();
    limit_ = target_.size();
  }

  std::string& target_;
  char* data_ = nullptr;
  size_t used_;
  size_t limit_ = 0;
};

}  // namespace yelmo::python_syntax
