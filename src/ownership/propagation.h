// Upward propagation: what a retirement must keep. Kept relationships and regions are closed
// upward (to parents, selector render IDs, link targets and parent regions); the root's lineage is
// closed the same way. Work lists, not recursion: deep chains use no call stack.
#pragma once

#include "ownership/index.h"

namespace yelmo::ownership {

struct Propagation {
  DenseSet kept_relationships;  // relationship IDs that survive, and everything above them
  DenseSet root_lineage;        // the root relationship and everything above it
  DenseSet kept_regions;        // region rows that survive, and every region row above them
};

// Closes `start` (consumed) under the upward edges: relationship parent, the parent and selector
// render IDs of the invocations rendering a member, and the link targets of a member.
DenseSet ownership_propagate_step(const OwnershipIndex& index, DenseSet start);

// `kept_ids` are relationship IDs, `kept_region_ids` region IDs (IDs without a region row have no
// effect: nothing ever asks whether they are kept). Cannot fail.
Propagation ownership_propagate(const OwnershipIndex& index, RelationshipId root_id, uint64_t cutoff,
                                const DenseSet& kept_ids, const std::vector<uint64_t>& kept_region_ids);

}  // namespace yelmo::ownership
