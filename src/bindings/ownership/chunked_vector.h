// Append-only storage in chunks for the rows of Journal and RecordTable.
//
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

// RecordCells: the cells of fixed-width records in chunks of whole records (about kChunkCells cells
// each, a power of two records), so that a record's fields are contiguous and found with one shift.
template <typename T>
class RecordCells {
 public:
  explicit RecordCells(size_t width = 0) : width_(width) {
    size_t per_chunk = width == 0 ? kChunkCells : kChunkCells / width;
    while ((size_t{2} << shift_) <= per_chunk) ++shift_;
  }
  size_t width() const { return width_; }
  T* record(size_t r) { return chunks_[r >> shift_].get() + (r & mask()) * width_; }
  const T* record(size_t r) const { return chunks_[r >> shift_].get() + (r & mask()) * width_; }
  // The fields of a new record at the end (default-constructed); `count` is the current number.
  T* append(size_t count) {
    if ((count >> shift_) == chunks_.size()) chunks_.push_back(std::make_unique<T[]>((size_t{1} << shift_) * width_));
    return record(count);
  }

 private:
  static constexpr size_t kChunkCells = 4096;
  size_t mask() const { return (size_t{1} << shift_) - 1; }
  size_t width_;
  unsigned shift_ = 0;  // log2 of the records per chunk
  std::vector<std::unique_ptr<T[]>> chunks_;
};

}  // namespace yelmo::bindings::ownership
