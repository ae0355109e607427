// OwnershipIndex: the rows of one retirement call and the indexes over them, built once by
// ownership_build_index and only read afterwards.
//
// Relationship-keyed indexes are dense (relationship IDs are small integers handed out per call);
// region- and fill-keyed indexes are keyed by row index, translated through the ID maps. A key that
// names no row has no entries: the walk only ever looks up region IDs of existing region rows, and
// fills by the ID of an existing fill row.
#pragma once

#include <string>
#include <utility>

#include "ownership/id_map.h"
#include "ownership/rows.h"
#include "support/result.h"

namespace yelmo::ownership {

// Every row index must fit the 32-bit index lists with room for the empty marker.
constexpr size_t kMaxRows = UINT32_MAX - 1;
constexpr uint32_t kNoRow = UINT32_MAX;

struct OwnershipIndex {
  OwnershipRows rows;
  // relationship ID -> parent relationship ID (kNoRow: none); the last row with the ID wins.
  std::vector<uint32_t> relationship_parents;
  DenseMultimap invocations_by_parent;  // relationship ID -> invocation rows
  DenseMultimap invocations_by_render;  // relationship ID -> invocation rows
  DenseMultimap invocations_by_region;  // region row -> invocation rows with that region ID
  DenseMultimap regions_by_owner;       // relationship ID -> region rows
  DenseMultimap regions_by_parent;      // region row -> region rows whose parent it is
  DenseMultimap regions_by_fill;        // fill row -> region rows placed for it
  // relationship ID -> every relationship one step above it: its parent, the parent and selector
  // render IDs of each invocation rendering it, and its link targets (the propagation's edges).
  DenseMultimap upward_edges;
  std::vector<uint32_t> region_fill_rows;    // region row -> fill row of its fill ID, or kNoRow
  std::vector<uint32_t> region_parent_rows;  // region row -> region row of its parent ID, or kNoRow
  IdMap invocation_by_id;
  IdMap fill_by_id;
  IdMap region_by_id;

  // Working storage of the build, kept so that a reused index allocates nothing.
  std::vector<uint64_t> id_scratch;

  uint32_t relationship_count() const { return rows.relationship_count; }
};

// Builds the indexes over `index.rows` in place, reusing the storage of an index built before.
// Fails with "duplicate invocation ID", "duplicate fill ID" or "duplicate region ID" at the first
// duplicate, tested in that order of tables; the indexes are then unusable until the next build.
support::Result<support::Unit, std::string> ownership_build_index(OwnershipIndex& index);

}  // namespace yelmo::ownership
