// ownership_propagate and its closure step.
#include "ownership/propagation.h"

#include <utility>

namespace yelmo::ownership {

// Works out what must survive a retirement by closing sets upward with work lists. The result set
// doubles as the visited mark: an ID is queued only when its insert is new, so a cycle ends and
// each member is expanded once. ownership_propagate feeds the closed relationships into the region
// set, then closes that over parent rows; the root's lineage is a separate run of the same step.
DenseSet ownership_propagate_step(const OwnershipIndex& index, DenseSet start) {
  DenseSet result = std::move(start);
  std::vector<uint32_t> work;
  for (size_t id = 0; id < result.capacity(); ++id) {
    if (result.contains(id)) work.push_back(static_cast<uint32_t>(id));
  }
  while (!work.empty()) {
    const uint32_t f = work.back();
    work.pop_back();
    for (uint32_t above : index.upward_edges[f]) {
      if (result.insert(above)) work.push_back(above);
    }
  }
  return result;
}

Propagation ownership_propagate(const OwnershipIndex& index, RelationshipId root_id, uint64_t cutoff,
                                const DenseSet& kept_ids, const std::vector<uint64_t>& kept_region_ids) {
  const OwnershipRows& rows = index.rows;
  DenseSet kept = kept_ids;
  DenseSet regions(rows.regions.size());
  for (uint64_t id : kept_region_ids) {
    auto row = index.region_by_id.find(id);
    if (!row) continue;
    regions.insert(*row);
    const RegionRow& region = rows.regions[*row];
    // A kept region newer than the cutoff stays kept but does not make its owner kept: with cutoff
    // 10, order 10 adds the owner and order 11 does not.
    if (region.order <= cutoff && region.owner_id) kept.insert(*region.owner_id);
  }

  Propagation out;
  out.kept_relationships = ownership_propagate_step(index, std::move(kept));

  for (size_t t = 0; t < out.kept_relationships.capacity(); ++t) {
    if (!out.kept_relationships.contains(t)) continue;
    for (uint32_t row : index.invocations_by_render[t]) {
      const InvocationRow& invocation = rows.invocations[row];
      if (invocation.order > cutoff || !invocation.region_id) continue;
      if (auto region = index.region_by_id.find(*invocation.region_id)) regions.insert(*region);
    }
  }

  // Every region above a kept one is kept too; no order test applies here.
  std::vector<uint32_t> work;
  for (size_t row = 0; row < rows.regions.size(); ++row) {
    if (regions.contains(row)) work.push_back(static_cast<uint32_t>(row));
  }
  while (!work.empty()) {
    const uint32_t row = work.back();
    work.pop_back();
    const uint32_t parent = index.region_parent_rows[row];
    // The kNoRow test must come first, because insert() would grow the set to hold whatever number
    // it is given.
    if (parent != kNoRow && regions.insert(parent)) work.push_back(parent);
  }
  out.kept_regions = std::move(regions);

  DenseSet lineage;
  lineage.insert(root_id);
  out.root_lineage = ownership_propagate_step(index, std::move(lineage));
  return out;
}

}  // namespace yelmo::ownership
