// ownership_retire_pass: the three-phase walk over work lists, then the classification of rows.
#include "ownership/walk.h"

#include <utility>

namespace yelmo::ownership {

// The working values of one walk. Work lists are stacks (the last element is taken first); each
// has a processed set, and an element already processed is skipped when taken again.
struct WalkState {
  uint64_t cutoff;
  const Propagation& propagation;
  DenseSet retired_relationships;
  DenseSet retired_invocations;  // invocation rows (invocation IDs are unique per call)
  DenseSet reached_regions;      // region rows (region IDs are unique per call)
  std::vector<uint32_t> relationship_queue;
  std::vector<uint32_t> render_queue;
  std::vector<uint32_t> region_queue;  // region rows
  DenseSet relationship_done;
  DenseSet render_done;
  DenseSet region_done;
  std::vector<uint32_t> retired_order;
};

namespace {

// Reaches a region once. A kept or too new region is neither marked nor queued, so the walk does
// not pass through it to its child regions or invocations.
void visit_region(const OwnershipIndex& index, WalkState& state, uint32_t row) {
  const RegionRow& region = index.rows.regions[row];
  if (state.propagation.kept_regions.contains(row)) return;
  if (region.order > state.cutoff) return;
  if (state.reached_regions.insert(row)) state.region_queue.push_back(row);
}

// Pops the next unprocessed element of `queue`, or false when it is empty.
bool take(std::vector<uint32_t>& queue, DenseSet& done, uint32_t& out) {
  while (!queue.empty()) {
    out = queue.back();
    queue.pop_back();
    // Marking happens at the pop, not the push, so an ID may be queued twice; the root can be,
    // when an invocation rendering it retires, and its second pop is skipped.
    if (done.insert(out)) return true;
  }
  return false;
}

// The owner a moving fill goes to, and that owner's active relationship row (kNoRow: none).
std::pair<RelationshipId, uint32_t> choose_owner(const OwnershipIndex& index, const FillRow& fill,
                                                 const std::vector<uint32_t>& live,
                                                 const std::vector<uint32_t>& active_owners, bool any_active,
                                                 RelationshipId root_id) {
  auto active_row = [&](RelationshipId id) { return id < active_owners.size() ? active_owners[id] : kNoRow; };
  if (!any_active) return {root_id, active_row(root_id)};
  // Preference runs from the fill's own owner, to the first live region whose owner is active, to
  // the root, which may have no active row itself.
  if (fill.owner_id && active_row(*fill.owner_id) != kNoRow) return {*fill.owner_id, active_row(*fill.owner_id)};
  for (uint32_t row : live) {
    const RegionRow& region = index.rows.regions[row];
    if (region.owner_id && active_row(*region.owner_id) != kNoRow) return {*region.owner_id, active_row(*region.owner_id)};
  }
  return {root_id, active_row(root_id)};
}

}  // namespace

void ownership_order_lookup(const OwnershipIndex& index, WalkState& state, uint32_t row) {
  const InvocationRow& invocation = index.rows.invocations[row];
  if (invocation.order > state.cutoff) return;
  // This return comes before any marking, so a kept render also shields the invocation's row, and
  // nothing below it is queued from here.
  if (invocation.render_id && state.propagation.kept_relationships.contains(*invocation.render_id)) return;
  // One row can be reached by parent, by render ID and by region; the first visit counts, which
  // keeps retired_order free of duplicates.
  if (!state.retired_invocations.insert(row)) return;
  state.retired_order.push_back(row);
  if (invocation.render_id && state.retired_relationships.insert(*invocation.render_id)) {
    // The first queue leads to the regions and child invocations of the render ID, the second to
    // its other invocations, so both are needed.
    state.relationship_queue.push_back(*invocation.render_id);
    state.render_queue.push_back(*invocation.render_id);
  }
}

// The classification reads the finished retired sets, so it starts only after the walk. Within it,
// relationships come before fills, which need active_owners, and fills before regions, which need
// retired_fills.
RetirementOutcome ownership_retire_pass(const OwnershipIndex& index, RelationshipId root_id, uint64_t cutoff,
                                        const DenseSet& kept_ids, const Propagation& propagation,
                                        std::vector<RelationshipId> candidate_ids) {
  const OwnershipRows& rows = index.rows;
  WalkState state{cutoff, propagation, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  state.retired_relationships = DenseSet(index.relationship_count());
  state.retired_invocations = DenseSet(rows.invocations.size());
  state.reached_regions = DenseSet(rows.regions.size());
  state.relationship_done = DenseSet(index.relationship_count());
  state.render_done = DenseSet(index.relationship_count());
  state.region_done = DenseSet(rows.regions.size());
  // The root starts out queued for its children and regions only: unlike a candidate, it is not
  // marked retired here, which is why the fill test below compares with root_id itself.
  state.relationship_queue.push_back(root_id);
  for (RelationshipId id : candidate_ids) {
    state.retired_relationships.insert(id);
    state.relationship_queue.push_back(id);
  }
  state.render_queue = std::move(candidate_ids);

  uint32_t r = 0;
  // A later phase can refill an earlier queue, as when a region's invocation renders a new
  // relationship, so the phases repeat until all three are empty. The processed sets bound the
  // work.
  while (!state.relationship_queue.empty() || !state.render_queue.empty() || !state.region_queue.empty()) {
    while (take(state.relationship_queue, state.relationship_done, r)) {
      for (uint32_t region : index.regions_by_owner[r]) visit_region(index, state, region);
      for (uint32_t row : index.invocations_by_parent[r]) ownership_order_lookup(index, state, row);
    }
    while (take(state.render_queue, state.render_done, r)) {
      for (uint32_t row : index.invocations_by_render[r]) ownership_order_lookup(index, state, row);
    }
    while (take(state.region_queue, state.region_done, r)) {
      for (uint32_t region : index.regions_by_parent[r]) visit_region(index, state, region);
      for (uint32_t row : index.invocations_by_region[r]) ownership_order_lookup(index, state, row);
    }
  }

  RetirementOutcome out;
  out.retired_invocations = std::move(state.retired_order);

  std::vector<uint32_t> active_owners(index.relationship_count(), kNoRow);
  bool any_active = false;
  for (uint32_t i = 0; i < rows.relationships.size(); ++i) {
    const RelationshipRow& row = rows.relationships[i];
    // With cutoff 10 and a retired ID 4, its row of order 10 retires, while an active row of order
    // 12 still makes 4 an active owner.
    if (row.order <= cutoff && state.retired_relationships.contains(row.relationship_id)) {
      out.retired_relationships.push_back(i);
    } else if (row.active) {
      active_owners[row.relationship_id] = i;
      any_active = true;
    }
  }

  for (uint32_t i = 0; i < rows.links.size(); ++i) {
    const LinkRow& row = rows.links[i];
    if (row.order > cutoff) continue;
    auto invocation = index.invocation_by_id.find(row.invocation_id);
    if ((invocation && state.retired_invocations.contains(*invocation)) ||
        state.retired_relationships.contains(row.source_id)) {
      out.retired_links.push_back(i);
    }
  }

  DenseSet retired_fills(rows.fills.size());
  std::vector<uint32_t> live;
  for (uint32_t i = 0; i < rows.fills.size(); ++i) {
    const FillRow& fill = rows.fills[i];
    if (fill.order > cutoff) continue;
    std::span<const uint32_t> placed = index.regions_by_fill[i];
    if (!placed.empty()) {
      live.clear();
      bool any_kept = false;
      for (uint32_t row : placed) {
        const RegionRow& region = rows.regions[row];
        if (region.order > cutoff && region.captured) live.push_back(row);
        if (propagation.kept_regions.contains(row)) any_kept = true;
      }
      // One live region, captured and newer than the cutoff, is enough to move the fill, before
      // any_kept or the retirement test is looked at.
      if (!live.empty()) {
        auto [owner, owner_row] = choose_owner(index, fill, live, active_owners, any_active, root_id);
        out.fill_moves.push_back({i, owner, owner_row != kNoRow, owner_row == kNoRow ? 0 : owner_row});
        for (uint32_t row : live) {
          const RegionRow& region = rows.regions[row];
          // Say the fill's owner is inactive and live rows 3 and 5 belong to inactive 7 and active
          // 8: the fill goes to 8, row 3 moves to 8 and row 5 stays as it is.
          const bool keeps = region.owner_id && *region.owner_id < active_owners.size() &&
                             active_owners[*region.owner_id] != kNoRow;
          if (!keeps) out.region_moves.push_back({row, owner});
        }
        continue;
      }
      if (any_kept) continue;
    } else if (fill.owner_id && kept_ids.contains(*fill.owner_id)) {
      // A kept owner protects a fill here only when no region places it; for a placed one,
      // any_kept is asked instead.
      continue;
    }
    const bool retires = (fill.parent_id && (*fill.parent_id == root_id ||
                                             state.retired_relationships.contains(*fill.parent_id))) ||
                         (fill.owner_id && state.retired_relationships.contains(*fill.owner_id));
    if (retires) {
      retired_fills.insert(i);
      out.retired_fills.push_back(i);
    }
  }

  for (uint32_t i = 0; i < rows.regions.size(); ++i) {
    const RegionRow& region = rows.regions[i];
    if (region.order > cutoff) continue;
    const uint32_t fill = index.region_fill_rows[i];
    // A region the walk never reached still retires when its fill did.
    if (state.reached_regions.contains(i) || (fill != kNoRow && retired_fills.contains(fill))) {
      out.retired_regions.push_back(i);
    }
  }
  return out;
}

}  // namespace yelmo::ownership
