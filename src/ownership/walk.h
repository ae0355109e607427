// The retirement walk: from the root and the candidate relationships down to child invocations,
// the relationships they render, owned regions and child regions, retiring what it reaches within
// the cutoff; then the classification of every row, including the fills that move to a surviving
// owner instead of retiring.
#pragma once

#include "ownership/propagation.h"

namespace yelmo::ownership {

struct FillMove {
  uint32_t fill_row;
  RelationshipId owner;
  bool owner_has_row;   // the new owner has an active relationship row ...
  uint32_t owner_row;   // ... this one (meaningful only when owner_has_row)
};

struct RegionMove {
  uint32_t region_row;
  RelationshipId owner;
};

struct RetirementOutcome {
  std::vector<uint32_t> retired_invocations;    // in the order the walk retired them
  std::vector<uint32_t> retired_relationships;  // relationship rows, ascending
  std::vector<uint32_t> retired_links;          // ascending
  std::vector<uint32_t> retired_fills;          // ascending
  std::vector<uint32_t> retired_regions;        // ascending
  std::vector<FillMove> fill_moves;             // ascending fill row
  std::vector<RegionMove> region_moves;         // by fill in fill_moves order, then ascending region row
};

// One visit of the walk: retires invocation row `row` unless it is newer than the cutoff or renders
// a kept relationship; a newly retired render ID is queued for both relationship walks.
struct WalkState;
void ownership_order_lookup(const OwnershipIndex& index, WalkState& state, uint32_t row);

// Runs the walk and the classification. `candidate_ids` (consumed) holds no duplicate, nothing kept
// and nothing of the root's lineage (the caller removes those). Cannot fail.
RetirementOutcome ownership_retire_pass(const OwnershipIndex& index, RelationshipId root_id, uint64_t cutoff,
                                        const DenseSet& kept_ids, const Propagation& propagation,
                                        std::vector<RelationshipId> candidate_ids);

}  // namespace yelmo::ownership
