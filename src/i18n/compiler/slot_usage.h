// The Slot rules of linked patterns. A Slot parameter stands for caller-rendered content that the
// runtime cuts out of the resolved text, so it may appear only as a direct, standalone placeable:
// never as a selector, a function argument or inside a nested placeable. The same walk counts how
// often each Slot is rendered on every path through the selects (the smallest count over the
// variants), which the linker uses to refuse translations that may drop a required Slot.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/compiler/link_graph.h"
#include "i18n/compiler/message_ref.h"
#include "i18n/compiler/package_graph.h"
#include "i18n/fluent/syntax_tree.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::compiler {

// Slot name -> how often every path renders it (0: some path does not).
using SlotCounts = std::map<std::string, size_t>;

// The message references being walked, innermost last.
using SlotWalkPath = std::vector<MessageRef>;

// Advances `position` (an iteration over a type map in name order) to the next name whose type is
// exactly "Slot" and returns it, leaving `position` after it; nothing at `end`.
std::optional<std::string_view> next_slot_parameter(ParamTypeMap::const_iterator& position,
                                                    ParamTypeMap::const_iterator end);

// The counts of reference `reference`'s pattern in its defining catalog of `link`. `types` is the
// type map of the output being linked: it decides which variables are Slots. A reference already
// on `path` is a cycle ("I18N_REFERENCE_CYCLE").
I18nResult<SlotCounts> reference_slot_counts(const std::vector<CatalogInput>& catalogs, const MessageRef& reference,
                                             const LinkGraph& link, const ParamTypeMap& types, SlotWalkPath& path);

// The same for one pattern, and one expression, of catalog `catalog`; errors are placed there with
// the id of `walked` (the reference whose pattern holds them).
I18nResult<SlotCounts> pattern_slot_counts(const std::vector<CatalogInput>& catalogs, const fluent::Pattern& pattern,
                                           size_t catalog, const MessageRef& walked, const LinkGraph& link,
                                           const ParamTypeMap& types, SlotWalkPath& path);
I18nResult<SlotCounts> check_slot_usage(const std::vector<CatalogInput>& catalogs, const fluent::Expression& expression,
                                        size_t catalog, const MessageRef& walked, const LinkGraph& link,
                                        const ParamTypeMap& types, SlotWalkPath& path);

}  // namespace yelmo::i18n::compiler
