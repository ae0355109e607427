// SmallList: a list of plain values that keeps its first N in place and moves to the heap only
// past them. The parser and the rewriter gather many short lists (a call's keywords, a
// comparison's operators, a comprehension's clauses and names) before copying them into the
// arena; most of them never leave the stack this way.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace yelmo::python_syntax {

template <typename T, size_t N>
class SmallList {
  static_assert(std::is_trivially_copyable_v<T>, "small lists hold plain values");

 public:
  SmallList() = default;
  // The data may point into the list itself: it is neither copied nor moved.
  SmallList(const SmallList&) = delete;
  SmallList& operator=(const SmallList&) = delete;

  void push_back(const T& value) {
    if (size_ == capacity_) grow();
    new (static_cast<void*>(data_ + size_)) T(value);
    ++size_;
  }
  void pop_back() { --size_; }
  void erase(size_t index) {
    std::memmove(static_cast<void*>(data_ + index), data_ + index + 1, sizeof(T) * (size_ - index - 1));
    --size_;
  }
  void clear() { size_ = 0; }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t index) { return data_[index]; }
  const T& operator[](size_t index) const { return data_[index]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  void grow() {
    std::vector<T> larger(capacity_ * 2);
    std::memcpy(static_cast<void*>(larger.data()), data_, sizeof(T) * size_);
    heap_ = std::move(larger);
    data_ = heap_.data();
    capacity_ = heap_.size();
  }

  // Raw bytes rather than T[N]: a T with a default constructor (std::string_view) would otherwise
  // have all N values written on every construction of the list, most of which hold only a few.
  alignas(T) unsigned char inline_[sizeof(T) * N];
  T* data_ = reinterpret_cast<T*>(inline_);
  size_t size_ = 0;
  size_t capacity_ = N;
  std::vector<T> heap_;
};

}  // namespace yelmo::python_syntax
