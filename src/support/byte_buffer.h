// ByteBuffer: a growing output of bytes for writers that append many small pieces (a byte, a short
// token). Appends are inline with one capacity check; growth doubles and never zero-fills.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace yelmo::support {

class ByteBuffer {
 public:
  explicit ByteBuffer(size_t capacity = 256) : data_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

  void put(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  void push_back(char c) { put(c); }  // for the generic appenders (support::append_utf8)
  void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
  void append(const char* bytes, size_t length) {
    if (capacity_ - size_ < length) grow(length);
    if (length != 0) std::memcpy(data_.get() + size_, bytes, length);
    size_ += length;
  }

  size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(data_.get(), size_); }

 private:
  void grow(size_t extra) {
    size_t capacity = capacity_ * 2;
    if (capacity < size_ + extra) capacity = size_ + extra;
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t capacity_;
  size_t size_ = 0;
};

}  // namespace yelmo::support
