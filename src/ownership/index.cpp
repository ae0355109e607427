// Builds the OwnershipIndex: duplicate checks in table order, then the dense and ID-keyed indexes.
#include "ownership/index.h"

namespace yelmo::ownership {
namespace {

// Turns the rows of one OwnershipIndex into lookup tables. Row counts are checked first, then the
// three ID maps are filled, and only then are rows grouped, because the groupings by region and
// fill translate IDs through those maps. Too many rows throws, whereas a duplicate ID comes back
// as an error value. One scratch vector serves throughout, holding IDs while the maps are filled
// and region rows afterwards.
void check_row_count(size_t count) {
  if (count > kMaxRows) throw support::InternalFault("ownership table has too many rows");
}

// Sizes `map` for the IDs `id_of(row)` of `rows` and enters them; false at the first duplicate.
template <typename Rows, typename IdOf>
bool enter_ids(IdMap& map, std::vector<uint64_t>& scratch, const Rows& rows, IdOf id_of) {
  // All IDs are gathered before the first insert because reset() sizes the map from them. IDs 5
  // and 900 give an array of 901 slots, as 900 is below 4 * 2 + 1024; IDs 5 and 2000 give a hash
  // table of 8.
  scratch.clear();
  for (const auto& row : rows) scratch.push_back(id_of(row));
  map.reset(scratch);
  for (uint32_t i = 0; i < scratch.size(); ++i) {
    if (!map.insert(scratch[i], i)) return false;
  }
  return true;
}

}  // namespace

support::Result<support::Unit, std::string> ownership_build_index(OwnershipIndex& index) {
  const OwnershipRows& rows = index.rows;
  check_row_count(rows.invocations.size());
  check_row_count(rows.relationships.size());
  check_row_count(rows.links.size());
  check_row_count(rows.fills.size());
  check_row_count(rows.regions.size());
  const size_t relationships = rows.relationship_count;

  if (!enter_ids(index.invocation_by_id, index.id_scratch, rows.invocations,
                 [](const InvocationRow& row) { return row.invocation_id; })) {
    return support::unexpected(std::string("duplicate invocation ID"));
  }
  if (!enter_ids(index.fill_by_id, index.id_scratch, rows.fills, [](const FillRow& row) { return row.fill_id; })) {
    return support::unexpected(std::string("duplicate fill ID"));
  }
  if (!enter_ids(index.region_by_id, index.id_scratch, rows.regions,
                 [](const RegionRow& row) { return row.region_id; })) {
    return support::unexpected(std::string("duplicate region ID"));
  }

  // Indexed directly by relationship ID, so every ID in the rows must be below relationship_count.
  index.relationship_parents.assign(relationships, kNoRow);
  for (const RelationshipRow& row : rows.relationships) {
    if (row.parent_id) index.relationship_parents[row.relationship_id] = *row.parent_id;
  }

  const auto invocation_count = static_cast<uint32_t>(rows.invocations.size());
  // The callback may be run more than once, so it must add the same pairs each time and change
  // nothing.
  index.invocations_by_parent.assign(relationships, [&](auto&& add) {
    for (uint32_t i = 0; i < invocation_count; ++i) add(rows.invocations[i].parent_id, i);
  });
  index.invocations_by_render.assign(relationships, [&](auto&& add) {
    for (uint32_t i = 0; i < invocation_count; ++i) {
      if (rows.invocations[i].render_id) add(*rows.invocations[i].render_id, i);
    }
  });
  // The region row of each invocation's region ID, looked up once for both passes.
  auto& invocation_regions = index.id_scratch;
  // This overwrites the IDs left in the scratch vector, so it must follow the last enter_ids().
  // Its elements are 64 bits wide, hence the cast back to a row index below.
  invocation_regions.assign(invocation_count, kNoRow);
  for (uint32_t i = 0; i < invocation_count; ++i) {
    const auto& region_id = rows.invocations[i].region_id;
    if (!region_id) continue;
    // A region ID that matches no row leaves kNoRow, and the invocation is then listed under no
    // region.
    if (auto region = index.region_by_id.find(*region_id)) invocation_regions[i] = *region;
  }
  index.invocations_by_region.assign(rows.regions.size(), [&](auto&& add) {
    for (uint32_t i = 0; i < invocation_count; ++i) {
      if (invocation_regions[i] != kNoRow) add(static_cast<uint32_t>(invocation_regions[i]), i);
    }
  });
  index.upward_edges.assign(relationships, [&](auto&& add) {
    for (uint32_t f = 0; f < relationships; ++f) {
      if (index.relationship_parents[f] != kNoRow) add(f, index.relationship_parents[f]);
    }
    for (const InvocationRow& row : rows.invocations) {
      if (!row.render_id) continue;
      // An invocation with parent 2, render 5 and selectors 7 and 8 adds 5 -> 2, 5 -> 7 and 5 ->
      // 8. The selector range is half open, so equal ends add none.
      add(*row.render_id, row.parent_id);
      for (uint32_t s = row.selector_begin; s < row.selector_end; ++s) add(*row.render_id, rows.selector_ids[s]);
    }
    for (const LinkRow& row : rows.links) add(row.source_id, row.target_id);
  });

  const auto region_count = static_cast<uint32_t>(rows.regions.size());
  index.region_fill_rows.assign(region_count, kNoRow);
  index.region_parent_rows.assign(region_count, kNoRow);
  for (uint32_t i = 0; i < region_count; ++i) {
    const RegionRow& row = rows.regions[i];
    if (auto fill = index.fill_by_id.find(row.fill_id)) index.region_fill_rows[i] = *fill;
    if (row.parent_region_id) {
      // The region map is already complete, so a parent may stand later in the table than its
      // child.
      if (auto parent = index.region_by_id.find(*row.parent_region_id)) index.region_parent_rows[i] = *parent;
    }
  }
  index.regions_by_owner.assign(relationships, [&](auto&& add) {
    for (uint32_t i = 0; i < region_count; ++i) {
      if (rows.regions[i].owner_id) add(*rows.regions[i].owner_id, i);
    }
  });
  // Keyed by region row rather than by ID, unlike the owner grouping above, so it is sized by the
  // region count.
  index.regions_by_parent.assign(region_count, [&](auto&& add) {
    for (uint32_t i = 0; i < region_count; ++i) {
      if (index.region_parent_rows[i] != kNoRow) add(index.region_parent_rows[i], i);
    }
  });
  index.regions_by_fill.assign(rows.fills.size(), [&](auto&& add) {
    for (uint32_t i = 0; i < region_count; ++i) {
      if (index.region_fill_rows[i] != kNoRow) add(index.region_fill_rows[i], i);
    }
  });
  return support::Unit{};
}

}  // namespace yelmo::ownership
