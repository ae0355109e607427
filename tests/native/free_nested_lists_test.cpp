// free_nested_lists over trees of every shape: each item is destroyed exactly once, and a chain far
// deeper than the stack could hold by recursion is freed.
#include "support/free_nested_lists.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <utility>
#include <vector>

namespace yelmo::support {
namespace {

size_t destroyed = 0;

struct Item {
  std::vector<Item> children;
  bool live = true;

  Item() = default;
  Item(Item&& other) noexcept : children(std::move(other.children)), live(std::exchange(other.live, false)) {}
  Item& operator=(Item&&) = delete;
  ~Item() {
    free_nested_lists(children, [](Item& item) { return &item.children; });
    if (live) ++destroyed;
  }
};

// A tree of `count` items below `root`, each one added under a random earlier item.
size_t grow_random(std::vector<Item>& root, size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<Item>*> lists{&root};
  for (size_t i = 0; i < count; ++i) {
    std::vector<Item>* into = lists[random() % lists.size()];
    into->emplace_back();
    // Lists are reserved up front, so the pointers taken here stay valid.
    into->back().children.reserve(count);
    lists.push_back(&into->back().children);
  }
  return count;
}

TEST(FreeNestedLists, EveryItemOnceWhateverTheShape) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::vector<Item> root;
    root.reserve(64);
    const size_t made = grow_random(root, 60, seed);
    destroyed = 0;
    free_nested_lists(root, [](Item& item) { return &item.children; });
    EXPECT_EQ(destroyed, made) << "seed " << seed;
    EXPECT_TRUE(root.empty());
  }
}

TEST(FreeNestedLists, AChainDeeperThanAnyStack) {
  constexpr size_t kDepth = 2'000'000;
  std::vector<Item> root(1);
  std::vector<Item>* at = &root.front().children;
  for (size_t i = 1; i < kDepth; ++i) {
    at->emplace_back();
    at->emplace_back();  // a leaf beside each link of the chain
    at = &(*at)[0].children;
  }
  destroyed = 0;
  root.clear();
  EXPECT_EQ(destroyed, 1 + 2 * (kDepth - 1));
}

}  // namespace
}  // namespace yelmo::support
