// The retirement core without an interpreter: index duplicates, the upward propagation and the
// walk over a deep chain (work lists, no recursion).
#include <gtest/gtest.h>

#include "ownership/walk.h"

namespace yelmo::ownership {
namespace {

// Builds an index over `rows`, or the build's error text.
support::Result<OwnershipIndex, std::string> build(OwnershipRows rows) {
  // The rows are moved into the index first, because ownership_build_index works on the index it
  // is given. The caller gets either the finished index or the error text, never a half-built
  // index.
  OwnershipIndex index;
  index.rows = std::move(rows);
  auto built = ownership_build_index(index);
  if (!built.ok()) return support::unexpected(built.error());
  return index;
}

// Makes a row that links a parent relationship to the one it renders; std::nullopt means that it
// renders none. Chains in the tests are made by using one row's render ID as the next row's
// parent.
InvocationRow invocation(uint64_t id, RelationshipId parent, std::optional<RelationshipId> render, uint64_t order = 1) {
  InvocationRow row;
  row.invocation_id = id;
  row.parent_id = parent;
  row.render_id = render;
  row.order = order;
  return row;
}

RegionRow region(uint64_t id, uint64_t fill, std::optional<RelationshipId> owner, std::optional<uint64_t> parent,
                 uint64_t order = 1) {
  RegionRow row;
  row.region_id = id;
  row.fill_id = fill;
  row.owner_id = owner;
  row.parent_region_id = parent;
  row.order = order;
  row.captured = true;
  return row;
}

TEST(OwnershipIndex, DuplicatesInTableOrder) {
  OwnershipRows rows;
  // Invocations and fills both hold a duplicate at first, and the invocation is the one reported.
  // Each later step removes the reported duplicate, so the next table in the order comes up. build
  // takes its rows by value, so `rows` can be changed and used again.
  rows.invocations = {invocation(1, 0, std::nullopt), invocation(1, 0, std::nullopt)};
  FillRow fill;
  fill.fill_id = 2;
  rows.fills = {fill, fill};
  rows.relationship_count = 1;
  auto built = build(rows);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "duplicate invocation ID");
  rows.invocations.pop_back();
  rows.regions = {region(1, 2, std::nullopt, std::nullopt), region(1, 2, std::nullopt, std::nullopt)};
  EXPECT_EQ(build(rows).error(), "duplicate fill ID");
  rows.fills.pop_back();
  EXPECT_EQ(build(rows).error(), "duplicate region ID");
  rows.regions.pop_back();
  EXPECT_TRUE(build(rows).ok());  // an invocation, fill and region may share an ID
}

TEST(OwnershipWalk, ChainRetiresInvocationsAndRegions) {
  // root = 0, r = 1, s = 2
  OwnershipRows rows;
  // The invocations form the chain 0 to 1 to 2. Region 10 is owned by relationship 2, and region
  // 11 has no owner and hangs on region 10, so it can only be retired through its parent.
  rows.invocations = {invocation(1, 0, 1), invocation(2, 1, 2)};
  rows.regions = {region(10, 99, 2, std::nullopt), region(11, 99, std::nullopt, 10)};
  rows.relationship_count = 3;
  auto built = build(std::move(rows));
  ASSERT_TRUE(built.ok());
  const OwnershipIndex& index = built.value();
  DenseSet kept;
  Propagation propagation = ownership_propagate(index, 0, 5, kept, {});
  EXPECT_TRUE(propagation.root_lineage.contains(0));
  // The lineage runs upward from the root and does not take in the relationships rendered below
  // it.
  EXPECT_FALSE(propagation.root_lineage.contains(1));
  RetirementOutcome out = ownership_retire_pass(index, 0, 5, kept, propagation, {});
  // The outcome holds row positions, not IDs: 0 and 1 stand for invocations 1 and 2, and in the
  // next line for regions 10 and 11.
  EXPECT_EQ(out.retired_invocations, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(out.retired_regions, (std::vector<uint32_t>{0, 1}));
}

TEST(OwnershipWalk, KeptRegionKeepsItsOwnerAndAncestors) {
  OwnershipRows rows;
  rows.invocations = {invocation(1, 0, 1), invocation(2, 3, 2)};  // 2 (parent 3) renders relationship 2
  rows.regions = {region(10, 99, std::nullopt, std::nullopt), region(11, 99, 2, 10)};
  rows.relationship_count = 4;
  auto built = build(std::move(rows));
  ASSERT_TRUE(built.ok());
  DenseSet kept;
  // The region to keep is given by its ID, 11, while the resulting sets hold row positions, so it
  // appears as 1 and its parent region 10 as 0. Keeping it also keeps its owner 2, and through the
  // invocation that renders 2, relationship 3.
  Propagation propagation = ownership_propagate(built.value(), 0, 5, kept, {11});
  EXPECT_TRUE(propagation.kept_regions.contains(1));
  EXPECT_TRUE(propagation.kept_regions.contains(0));  // the parent of a kept region
  EXPECT_TRUE(propagation.kept_relationships.contains(2));
  EXPECT_TRUE(propagation.kept_relationships.contains(3));  // the parent of the invocation rendering 2
  // Relationship 1 hangs on the root through another invocation, and nothing that is kept leads up
  // to it.
  EXPECT_FALSE(propagation.kept_relationships.contains(1));
}

TEST(OwnershipWalk, DeepChainsNeedNoCallStack) {
  constexpr uint32_t kDepth = 200000;
  OwnershipRows rows;
  // Invocation i has parent i and renders i + 1, so the chain uses the relationships 0 to kDepth.
  // That is one more than there are invocations, hence the count below.
  for (uint32_t i = 0; i < kDepth; ++i) rows.invocations.push_back(invocation(i, i, i + 1));
  rows.relationship_count = kDepth + 1;
  auto built = build(std::move(rows));
  ASSERT_TRUE(built.ok());
  DenseSet kept;
  // Only the bottom end is kept, so reaching relationship 0 takes kDepth steps upward.
  kept.insert(kDepth);
  Propagation propagation = ownership_propagate(built.value(), 0, 10, kept, {});
  EXPECT_TRUE(propagation.kept_relationships.contains(0));  // closed upward through the whole chain
  DenseSet none;
  // The second run keeps nothing, so the whole chain is retired. The propagation is computed again
  // for the empty set, since the first one marks every relationship in the chain as kept.
  Propagation free = ownership_propagate(built.value(), 0, UINT64_MAX, none, {});
  RetirementOutcome out = ownership_retire_pass(built.value(), 0, UINT64_MAX, none, free, {});
  EXPECT_EQ(out.retired_invocations.size(), kDepth);
}

TEST(OwnershipWalk, NoRowsGiveAnEmptyOutcome) {
  auto built = build(OwnershipRows{});
  ASSERT_TRUE(built.ok());
  DenseSet kept;
  // The propagation is a temporary that lives until the end of this statement, and the outcome is
  // read only after it is gone.
  RetirementOutcome out = ownership_retire_pass(built.value(), 0, 0, kept, ownership_propagate(built.value(), 0, 0, kept, {}), {});
  EXPECT_TRUE(out.retired_invocations.empty() && out.retired_relationships.empty() && out.retired_links.empty() &&
              out.retired_fills.empty() && out.retired_regions.empty() && out.fill_moves.empty() &&
              out.region_moves.empty());
}

}  // namespace
}  // namespace yelmo::ownership
