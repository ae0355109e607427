// free_nested_lists: drops a tree kept as lists of items, where each item may own a list of
// child items of the same kind (a template's elements and their node bodies, the template
// compiler's nested values), without recursion and without asking for memory.
//
// Trees are freed by destructors, and destructors also run while an allocation failure unwinds,
// when no memory is left for a work list of the bodies still to free. So the work list is threaded
// through the items being freed: an item whose children are still to be freed is taken out of its
// list (which then has room for one more item), it holds the rest of that list in place of its
// own children, and the link to the level above it is put into the room it left.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace yelmo::support {

// Frees every item of `root` and, through `children_of`, of the lists below it; `root` is left
// empty. `children_of(item)` gives the item's child list (a List, or a class derived from
// std::vector<Item>) or nullptr; an item whose child list is empty must own nothing nested.
// Constant stack, no allocation, linear in the number of items.
template <typename List, typename ChildrenOf>
void free_nested_lists(List& root, ChildrenOf&& children_of) noexcept {
  using Item = typename List::value_type;
  // A plain vector, so that a List whose own destructor frees this way is not entered again.
  std::vector<Item, typename List::allocator_type> current = std::move(root);
  // The item whose child list now holds what remained of the list above `current` and, below the
  // first level, the link to the next level up as that list's last item.
  std::optional<Item> up;
  size_t depth = 0;
  for (;;) {
    if (!current.empty()) {
      const auto* children = children_of(current.back());
      if (children == nullptr || children->empty()) {
        current.pop_back();
        continue;
      }
      Item item(std::move(current.back()));
      current.pop_back();
      if (up.has_value()) {
        current.push_back(std::move(*up));  // into the room just made: never reallocates
        up.reset();
      }
      if (auto* held = children_of(item)) held->swap(current);  // never null: it had children
      up.emplace(std::move(item));
      ++depth;
      continue;
    }
    if (!up.has_value()) return;
    if (auto* held = children_of(*up)) current = std::move(*held);  // never null, as above
    up.reset();  // its children were just taken: nothing nested goes with it
    if (--depth > 0) {
      up.emplace(std::move(current.back()));
      current.pop_back();
    }
  }
}

}  // namespace yelmo::support
