// Builds the OwnershipIndex: duplicate checks in table order, then the dense and ID-keyed indexes.
#include "ownership/index.h"

#include <utility>

namespace yelmo::ownership {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

void check_row_count(size_t count) {
  if (count > kMaxRows) throw support::InternalFault("ownership table has too many rows");
}

}  // namespace

support::Result<OwnershipIndex, std::string> ownership_build_index(OwnershipRows rows) {
  check_row_count(rows.invocations.size());
  check_row_count(rows.relationships.size());
  check_row_count(rows.links.size());
  check_row_count(rows.fills.size());
  check_row_count(rows.regions.size());
  const size_t relationships = rows.relationship_count;

  OwnershipIndex index;
  std::vector<uint64_t> ids;
  ids.reserve(rows.invocations.size());
  for (const InvocationRow& row : rows.invocations) ids.push_back(row.invocation_id);
  index.invocation_by_id = IdMap(ids);
  for (uint32_t i = 0; i < rows.invocations.size(); ++i) {
    if (!index.invocation_by_id.insert(rows.invocations[i].invocation_id, i)) {
      return support::unexpected(std::string("duplicate invocation ID"));
    }
  }
  ids.clear();
  for (const FillRow& row : rows.fills) ids.push_back(row.fill_id);
  index.fill_by_id = IdMap(ids);
  for (uint32_t i = 0; i < rows.fills.size(); ++i) {
    if (!index.fill_by_id.insert(rows.fills[i].fill_id, i)) return support::unexpected(std::string("duplicate fill ID"));
  }
  ids.clear();
  for (const RegionRow& row : rows.regions) ids.push_back(row.region_id);
  index.region_by_id = IdMap(ids);
  for (uint32_t i = 0; i < rows.regions.size(); ++i) {
    if (!index.region_by_id.insert(rows.regions[i].region_id, i)) {
      return support::unexpected(std::string("duplicate region ID"));
    }
  }

  index.relationship_parents.assign(relationships, kNoRow);
  for (const RelationshipRow& row : rows.relationships) {
    if (row.parent_id) index.relationship_parents[row.relationship_id] = *row.parent_id;
  }

  Pairs by_parent, by_render, by_region;
  by_parent.reserve(rows.invocations.size());
  for (uint32_t i = 0; i < rows.invocations.size(); ++i) {
    const InvocationRow& row = rows.invocations[i];
    by_parent.emplace_back(row.parent_id, i);
    if (row.render_id) by_render.emplace_back(*row.render_id, i);
    if (row.region_id) {
      if (auto region = index.region_by_id.find(*row.region_id)) by_region.emplace_back(*region, i);
    }
  }
  index.invocations_by_parent = DenseMultimap::build(relationships, by_parent);
  index.invocations_by_render = DenseMultimap::build(relationships, by_render);
  index.invocations_by_region = DenseMultimap::build(rows.regions.size(), by_region);

  Pairs targets;
  targets.reserve(rows.links.size());
  for (const LinkRow& row : rows.links) targets.emplace_back(row.source_id, row.target_id);
  index.link_targets = DenseMultimap::build(relationships, targets);

  Pairs by_owner, by_parent_region, by_fill;
  index.region_fill_rows.assign(rows.regions.size(), kNoRow);
  index.region_parent_rows.assign(rows.regions.size(), kNoRow);
  for (uint32_t i = 0; i < rows.regions.size(); ++i) {
    const RegionRow& row = rows.regions[i];
    if (auto fill = index.fill_by_id.find(row.fill_id)) {
      index.region_fill_rows[i] = *fill;
      by_fill.emplace_back(*fill, i);
    }
    if (row.owner_id) by_owner.emplace_back(*row.owner_id, i);
    if (row.parent_region_id) {
      if (auto parent = index.region_by_id.find(*row.parent_region_id)) {
        index.region_parent_rows[i] = *parent;
        by_parent_region.emplace_back(*parent, i);
      }
    }
  }
  index.regions_by_owner = DenseMultimap::build(relationships, by_owner);
  index.regions_by_parent = DenseMultimap::build(rows.regions.size(), by_parent_region);
  index.regions_by_fill = DenseMultimap::build(rows.fills.size(), by_fill);

  index.rows = std::move(rows);
  return index;
}

}  // namespace yelmo::ownership
