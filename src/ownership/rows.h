// The plain rows that the ownership retirement core works on, one list per table of a render, and
// the small dense sets the core keeps over them. The binding converts a journal and four record
// tables into these once per retirement call; nothing here knows about Python.
//
// Relationship IDs are dense unsigned 32-bit integers that the caller hands out per call (two rows
// name the same relationship exactly when their integers are equal). Invocation, fill and region IDs
// and all orders are unsigned 64-bit; "above the cutoff" always means strictly greater.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace yelmo::ownership {

using RelationshipId = uint32_t;

// One per journal row, in row order. The selector render IDs live in `OwnershipRows::selector_ids`
// from `selector_begin` (inclusive) to `selector_end` (exclusive), so a row owns no allocation.
struct InvocationRow {
  std::optional<uint64_t> region_id;
  std::optional<RelationshipId> render_id;
  uint64_t invocation_id = 0;
  uint64_t order = 0;
  uint32_t selector_begin = 0;
  uint32_t selector_end = 0;
  RelationshipId parent_id = 0;
};

struct RelationshipRow {
  std::optional<RelationshipId> parent_id;
  uint64_t order = 0;
  RelationshipId relationship_id = 0;
  bool active = false;  // the record's lifecycle marker equals the journal's `active` object
};

struct LinkRow {
  uint64_t order = 0;
  uint64_t invocation_id = 0;  // the link retires with that invocation
  RelationshipId target_id = 0;
  RelationshipId source_id = 0;
};

struct FillRow {
  std::optional<RelationshipId> parent_id;
  std::optional<RelationshipId> owner_id;
  uint64_t fill_id = 0;
  uint64_t order = 0;
};

struct RegionRow {
  std::optional<uint64_t> parent_region_id;
  std::optional<RelationshipId> owner_id;
  uint64_t region_id = 0;
  uint64_t order = 0;
  uint64_t fill_id = 0;
  bool captured = false;  // the record's state equals the caller's `captured` object
};

// The five row lists of one call. `relationship_count` is the number of relationship IDs handed out
// while the rows were built: every ID in the rows is below it.
struct OwnershipRows {
  std::vector<InvocationRow> invocations;
  std::vector<RelationshipId> selector_ids;
  std::vector<RelationshipRow> relationships;
  std::vector<LinkRow> links;
  std::vector<FillRow> fills;
  std::vector<RegionRow> regions;
  uint32_t relationship_count = 0;

  // Empties every list, keeping the storage for the next call.
  void clear() {
    invocations.clear();
    selector_ids.clear();
    relationships.clear();
    links.clear();
    fills.clear();
    regions.clear();
    relationship_count = 0;
  }
};

// A set of small dense integers (relationship IDs or row indexes) as one flag per possible member.
// Members at or above the size are absent; insert() grows the set.
class DenseSet {
 public:
  DenseSet() = default;
  explicit DenseSet(size_t size) : flags_(size, 0) {}
  bool contains(size_t member) const { return member < flags_.size() && flags_[member] != 0; }
  // Adds `member`; true when it was not there before.
  bool insert(size_t member) {
    if (member >= flags_.size()) flags_.resize(member + 1, 0);
    if (flags_[member] != 0) return false;
    flags_[member] = 1;
    return true;
  }
  size_t capacity() const { return flags_.size(); }

 private:
  std::vector<uint8_t> flags_;
};

// Key -> ascending list of values, for dense keys, in compressed form: the values of key k are
// values_[offsets_[k] .. offsets_[k + 1]). A key at or above the key count has no values.
class DenseMultimap {
 public:
  // Rebuilds the map in place (reusing its storage). `each(add)` must call add(key, value) for every
  // entry, keys below `key_count`, in the order the values keep within a key; it runs twice (once
  // to count, once to place), so no list of pairs is ever built.
  template <typename Each>
  void assign(size_t key_count, Each&& each) {
    offsets_.assign(key_count + 1, 0);
    each([this](uint32_t key, uint32_t) { ++offsets_[key + 1]; });
    for (size_t k = 0; k < key_count; ++k) offsets_[k + 1] += offsets_[k];
    values_.resize(offsets_[key_count]);
    // Place with offsets_[k] as key k's cursor, which leaves it at key k + 1's start; shift back.
    each([this](uint32_t key, uint32_t value) { values_[offsets_[key]++] = value; });
    for (size_t k = key_count; k > 0; --k) offsets_[k] = offsets_[k - 1];
    offsets_[0] = 0;
  }
  std::span<const uint32_t> operator[](size_t key) const {
    if (key + 1 >= offsets_.size()) return {};
    return std::span<const uint32_t>(values_).subspan(offsets_[key], offsets_[key + 1] - offsets_[key]);
  }

 private:
  std::vector<uint32_t> offsets_;
  std::vector<uint32_t> values_;
};

}  // namespace yelmo::ownership
