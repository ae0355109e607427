// Arena: the bump allocator that owns every node of one Python syntax tree. Nodes are trivially
// destructible records, so the whole tree is released at once when the arena goes away; nothing
// allocated here may own memory elsewhere (strings are copied into the arena as well).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace yelmo::python_syntax {

// A view of `size` consecutive values allocated in an arena; it never owns them.
template <typename T>
struct Span {
  T* data = nullptr;
  uint32_t size = 0;

  T* begin() const { return data; }
  T* end() const { return data + size; }
  T& operator[](uint32_t index) const { return data[index]; }
  bool empty() const { return size == 0; }
};

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Raw storage of `bytes` bytes aligned for any node; never fails short of running out of memory.
  // The common case (room left in the current block) stays inline: trees are built from many
  // small records.
  void* allocate(size_t bytes, size_t align = alignof(std::max_align_t)) {
    // Blocks come from operator new[], aligned for any fundamental type, so offsets need only
    // rounding within the block.
    size_t start = (used_ + align - 1) & ~(align - 1);
    if (base_ == nullptr || start + bytes > capacity_) return allocate_in_new_block(bytes);
    used_ = start + bytes;
    return base_ + start;
  }

  // A new T built from `args`; T must be trivially destructible since the arena never runs destructors.
  template <typename T, typename... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena values are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  // A span holding a copy of `values`.
  template <typename T>
  Span<T> copy_span(const T* values, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>, "arena spans hold plain values");
    if (count == 0) return {};
    T* data = static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
    std::memcpy(static_cast<void*>(data), values, sizeof(T) * count);
    return Span<T>{data, static_cast<uint32_t>(count)};
  }
  // A span holding a copy of a contiguous list (std::vector, SmallList).
  template <typename List>
  auto copy_span(const List& values) {
    return copy_span(values.data(), values.size());
  }

  // Forgets every value while keeping the newest block (the largest, unless a single value
  // outgrew the block size) for the values that follow, so that an arena reused for one parse
  // after another stops allocating once it has reached the size its trees need. Every node and
  // span handed out before is invalid afterwards.
  void reset() {
    if (!blocks_.empty() && capacity_ <= kMaxBlockSize) {
      if (blocks_.size() > 1) {
        std::unique_ptr<std::byte[]> newest = std::move(blocks_.back());
        blocks_.clear();
        blocks_.push_back(std::move(newest));
      }
    } else {
      blocks_.clear();
      base_ = nullptr;
      capacity_ = 0;
    }
    used_ = 0;
  }

  // Bytes of the one block held (after reset(), the block kept); SIZE_MAX while older blocks are
  // held as well.
  size_t retained_bytes() const { return blocks_.size() > 1 ? SIZE_MAX : capacity_; }

  // A copy of `text` owned by the arena.
  std::string_view copy_text(std::string_view text) {
    if (text.empty()) return {};
    char* data = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(data, text.data(), text.size());
    return std::string_view(data, text.size());
  }

 private:
  // Starts a new block big enough for `bytes` and takes them from its start.
  [[gnu::noinline]] void* allocate_in_new_block(size_t bytes) {
    // Blocks double from a small first one: most trees are small, a few are large.
    size_t size = next_block_;
    if (next_block_ < kMaxBlockSize) next_block_ *= 2;
    if (size < bytes) size = bytes;
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    base_ = blocks_.back().get();
    capacity_ = size;
    used_ = bytes;
    return base_;
  }

  static constexpr size_t kFirstBlockSize = 2 * 1024;
  static constexpr size_t kMaxBlockSize = 256 * 1024;
  size_t next_block_ = kFirstBlockSize;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* base_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
};

}  // namespace yelmo::python_syntax
