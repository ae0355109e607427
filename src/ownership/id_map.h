// IdMap: unsigned 64-bit ID -> row index, built once per retirement call for a known number of
// entries and then only read. IDs are usually small and dense (counters of one render), so when
// every ID fits a table a few times larger than the entry count, the map is a plain array indexed
// by ID; otherwise it is an open-addressing hash table with keys and rows side by side.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace yelmo::ownership {

class IdMap {
 public:
  // Sizes the map for `ids` (the IDs that will be inserted; duplicates allowed) and empties it,
  // reusing its storage.
  void reset(std::span<const uint64_t> ids) {
    uint64_t largest = 0;
    for (uint64_t id : ids) largest = id > largest ? id : largest;
    dense_ = largest < kDenseFactor * ids.size() + kDenseSlack;
    if (dense_) {
      rows_.assign(ids.empty() ? 0 : static_cast<size_t>(largest) + 1, kEmpty);
      slots_.clear();
      return;
    }
    size_t capacity = 8;
    while (capacity < ids.size() + ids.size() / 2) capacity *= 2;  // load stays below two thirds
    mask_ = capacity - 1;
    slots_.assign(capacity, Slot{});
    rows_.clear();
  }

  // Enters `id` -> `row`; false (and no change) when `id` is present already.
  bool insert(uint64_t id, uint32_t row) {
    if (dense_) {
      if (id >= rows_.size()) return false;  // cannot happen for the IDs the map was sized for
      if (rows_[id] != kEmpty) return false;
      rows_[id] = row;
      return true;
    }
    for (size_t slot = hash(id) & mask_;; slot = (slot + 1) & mask_) {
      Slot& s = slots_[slot];
      if (s.row == kEmpty) {
        s = Slot{id, row};
        return true;
      }
      if (s.id == id) return false;
    }
  }

  std::optional<uint32_t> find(uint64_t id) const {
    if (dense_) {
      if (id >= rows_.size() || rows_[id] == kEmpty) return std::nullopt;
      return rows_[id];
    }
    if (slots_.empty()) return std::nullopt;
    for (size_t slot = hash(id) & mask_;; slot = (slot + 1) & mask_) {
      const Slot& s = slots_[slot];
      if (s.row == kEmpty) return std::nullopt;
      if (s.id == id) return s.row;
    }
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;  // row indexes stay below it (see kMaxRows)
  static constexpr uint64_t kDenseFactor = 4;     // an array at most this many times the entries...
  static constexpr uint64_t kDenseSlack = 1024;   // ... plus this many slots
  struct Slot {
    uint64_t id = 0;
    uint32_t row = kEmpty;
  };
  // splitmix64's finaliser: consecutive IDs spread over the whole table.
  static size_t hash(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<size_t>(x);
  }
  bool dense_ = false;
  std::vector<uint32_t> rows_;  // dense: row by ID
  size_t mask_ = 0;
  std::vector<Slot> slots_;     // hashed
};

}  // namespace yelmo::ownership
