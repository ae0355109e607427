// ChunkedVector<T>: an append-only sequence stored in fixed-size chunks. Growing it allocates one
// small chunk at a time and never moves the elements already stored, so appending a row to a large
// table costs the same as appending to a small one (no reallocation, no page-fault storms of one
// huge buffer), and references to elements stay valid while the table grows.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace yelmo::bindings::ownership {

template <typename T, size_t kChunk>
class ChunkedVector {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

  // Allocates the chunks for `count` more elements, so that the next `count` emplace_back calls
  // cannot fail (a record is then appended whole or not at all).
  void reserve_more(size_t count) {
    while (chunks_.size() * kChunk < size_ + count) chunks_.push_back(std::make_unique<T[]>(kChunk));
  }

  // A new default-constructed element at the end.
  T& emplace_back() {
    if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<T[]>(kChunk));
    return (*this)[size_++];
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t size_ = 0;
};

}  // namespace yelmo::bindings::ownership
