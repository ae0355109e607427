// Builds the OwnershipIndex: duplicate checks in table order, then the dense and ID-keyed indexes.
#include "ownership/index.h"

namespace yelmo::ownership {
namespace {

void check_row_count(size_t count) {
  if (count > kMaxRows) throw support::InternalFault("ownership table has too many rows");
}

// Sizes `map` for the IDs `id_of(row)` of `rows` and enters them; false at the first duplicate.
template <typename Rows, typename IdOf>
bool enter_ids(IdMap& map, std::vector<uint64_t>& scratch, const Rows& rows, IdOf id_of) {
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

  index.relationship_parents.assign(relationships, kNoRow);
  for (const RelationshipRow& row : rows.relationships) {
    if (row.parent_id) index.relationship_parents[row.relationship_id] = *row.parent_id;
  }

  auto& pairs = index.pair_scratch;
  auto build = [&](DenseMultimap& map, size_t keys, auto&& fill) {
    pairs.clear();
    fill();
    map.assign(keys, pairs);
  };
  const auto invocation_count = static_cast<uint32_t>(rows.invocations.size());
  build(index.invocations_by_parent, relationships, [&] {
    for (uint32_t i = 0; i < invocation_count; ++i) pairs.emplace_back(rows.invocations[i].parent_id, i);
  });
  build(index.invocations_by_render, relationships, [&] {
    for (uint32_t i = 0; i < invocation_count; ++i) {
      if (rows.invocations[i].render_id) pairs.emplace_back(*rows.invocations[i].render_id, i);
    }
  });
  build(index.invocations_by_region, rows.regions.size(), [&] {
    for (uint32_t i = 0; i < invocation_count; ++i) {
      const auto& region_id = rows.invocations[i].region_id;
      if (!region_id) continue;
      if (auto region = index.region_by_id.find(*region_id)) pairs.emplace_back(*region, i);
    }
  });

  build(index.upward_edges, relationships, [&] {
    for (uint32_t f = 0; f < relationships; ++f) {
      if (index.relationship_parents[f] != kNoRow) pairs.emplace_back(f, index.relationship_parents[f]);
    }
    for (const InvocationRow& row : rows.invocations) {
      if (!row.render_id) continue;
      pairs.emplace_back(*row.render_id, row.parent_id);
      for (uint32_t s = row.selector_begin; s < row.selector_end; ++s) {
        pairs.emplace_back(*row.render_id, rows.selector_ids[s]);
      }
    }
    for (const LinkRow& row : rows.links) pairs.emplace_back(row.source_id, row.target_id);
  });

  const auto region_count = static_cast<uint32_t>(rows.regions.size());
  index.region_fill_rows.assign(region_count, kNoRow);
  index.region_parent_rows.assign(region_count, kNoRow);
  for (uint32_t i = 0; i < region_count; ++i) {
    const RegionRow& row = rows.regions[i];
    if (auto fill = index.fill_by_id.find(row.fill_id)) index.region_fill_rows[i] = *fill;
    if (row.parent_region_id) {
      if (auto parent = index.region_by_id.find(*row.parent_region_id)) index.region_parent_rows[i] = *parent;
    }
  }
  build(index.regions_by_owner, relationships, [&] {
    for (uint32_t i = 0; i < region_count; ++i) {
      if (rows.regions[i].owner_id) pairs.emplace_back(*rows.regions[i].owner_id, i);
    }
  });
  build(index.regions_by_parent, region_count, [&] {
    for (uint32_t i = 0; i < region_count; ++i) {
      if (index.region_parent_rows[i] != kNoRow) pairs.emplace_back(index.region_parent_rows[i], i);
    }
  });
  build(index.regions_by_fill, rows.fills.size(), [&] {
    for (uint32_t i = 0; i < region_count; ++i) {
      if (index.region_fill_rows[i] != kNoRow) pairs.emplace_back(index.region_fill_rows[i], i);
    }
  });
  return support::Unit{};
}

}  // namespace yelmo::ownership
