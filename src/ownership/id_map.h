// IdMap: unsigned 64-bit ID -> row index, an open-addressing hash table sized once for a known
// number of entries. The retirement core builds three per call (invocations, fills and regions by
// ID) and then only reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace yelmo::ownership {

class IdMap {
 public:
  explicit IdMap(size_t expected) {
    size_t capacity = 8;
    while (capacity < expected + expected / 2) capacity *= 2;  // load stays below two thirds
    mask_ = capacity - 1;
    keys_ = std::make_unique_for_overwrite<uint64_t[]>(capacity);  // read only where a row is set
    rows_.assign(capacity, kEmpty);
  }

  // Enters `id` -> `row`; false (and no change) when `id` is present already.
  bool insert(uint64_t id, uint32_t row) {
    for (size_t slot = hash(id) & mask_;; slot = (slot + 1) & mask_) {
      if (rows_[slot] == kEmpty) {
        keys_[slot] = id;
        rows_[slot] = row;
        return true;
      }
      if (keys_[slot] == id) return false;
    }
  }

  std::optional<uint32_t> find(uint64_t id) const {
    for (size_t slot = hash(id) & mask_;; slot = (slot + 1) & mask_) {
      if (rows_[slot] == kEmpty) return std::nullopt;
      if (keys_[slot] == id) return rows_[slot];
    }
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;  // row indexes stay below it (see kMaxRows)
  // splitmix64's finaliser: IDs are often small consecutive integers.
  static size_t hash(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<size_t>(x);
  }
  size_t mask_ = 0;
  std::unique_ptr<uint64_t[]> keys_;
  std::vector<uint32_t> rows_;
};

}  // namespace yelmo::ownership
