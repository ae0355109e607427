// The Slot rules and Slot counts of linked patterns (slot_usage.h).
#include "i18n/compiler/slot_usage.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "i18n/compiler/diagnostics.h"
#include "i18n/compiler/expression_span.h"
#include "i18n/compiler/pattern_walk.h"
#include "support/internal_fault.h"
#include "support/stack_bounds.h"

namespace yelmo::i18n::compiler {
namespace {

// The counts of the references walked so far. A reference's counts depend only on the link graph
// and the type map, and a reference whose walk succeeded reaches no cycle, so each is walked once:
// a graph in which every message references the next one twice stays linear.
using SlotMemo = std::map<MessageRef, SlotCounts>;

// Everything one walk over a catalog's pattern reads.
struct SlotWalk {
  // The walk borrows everything it refers to, so the caller's objects must outlive it.
  const std::vector<CatalogInput>& catalogs;
  // Index of the catalog that holds the pattern being walked. It changes with each followed
  // reference, because source spans make sense only against that catalog's text.
  size_t catalog;
  // Supplies the message id of located errors; it is not put on the path by the walk itself.
  const MessageRef& walked;
  const LinkGraph& link;
  const ParamTypeMap& types;
  // The references being walked right now, outermost first; meeting one of them again is a cycle.
  SlotWalkPath& path;
  // Holds finished references only, so an entry never stands for one that is still on the path.
  SlotMemo& memo;
};

// Declared ahead because following a message reference leads from inline_counts back into a new
// pattern walk.
I18nResult<SlotCounts> walk_reference(const std::vector<CatalogInput>& catalogs, const MessageRef& reference,
                                      const LinkGraph& link, const ParamTypeMap& types, SlotWalkPath& path,
                                      SlotMemo& memo);

bool is_slot_variable(const fluent::InlineExpression& expression, const ParamTypeMap& types) {
  const auto* variable = std::get_if<fluent::VariableReference>(&expression.node);
  if (variable == nullptr) return false;
  const auto type = types.find(std::string(variable->id.name.view()));
  // A variable without a declared type is treated as no Slot and raises no error here.
  return type != types.end() && type->second == "Slot";
}

// A located error in the walked pattern's catalog at the span of `expression`.
I18nResult<SlotCounts> fail_at(const SlotWalk& walk, std::string_view code, std::string_view message,
                               I18nResult<fluent::Span> span) {
  // When the span itself cannot be worked out, that error replaces the Slot error.
  if (!span.ok()) return support::unexpected(std::move(span).error());
  const CatalogInput& catalog = walk.catalogs.at(walk.catalog);
  I18nError error = diagnostic_set_location(I18nError::of(code, std::string(message)), catalog.path, catalog.source,
                                            span->start, span->end);
  return support::unexpected(diagnostic_set_message_id(std::move(error), walk.walked.message_id));
}

void add_counts(SlotCounts& total, const SlotCounts& part) {
  // A name new to the total starts at zero: {a: 1} plus {a: 1, b: 1} gives {a: 2, b: 1}.
  for (const auto& [name, count] : part) total[name] += count;
}

I18nResult<SlotCounts> expression_counts(const SlotWalk& walk, const fluent::Expression& expression, int depth);

I18nResult<SlotCounts> patterns_counts(const SlotWalk& walk, const fluent::Pattern& pattern, int depth) {
  // The parser already bounds nesting, so passing this limit is a fault of the program and not an
  // error of the catalog. Depth restarts at 0 for each followed reference; the length of the path
  // bounds those chains.
  if (depth > kMaxPatternWalkDepth) throw support::InternalFault("pattern nesting exceeds the Slot walk limit");
  SlotCounts total;
  for (const fluent::PatternElement& element : pattern.elements) {
    const auto* placeable = std::get_if<fluent::Placeable>(&element.node);
    if (placeable == nullptr) continue;
    auto counts = expression_counts(walk, *placeable->expression, depth + 1);
    if (!counts.ok()) return counts;
    // All elements of a pattern are rendered, so their counts add up, unlike the variants of a
    // select, of which one is rendered.
    add_counts(total, *counts);
  }
  return total;
}

I18nResult<SlotCounts> inline_counts(const SlotWalk& walk, const fluent::InlineExpression& expression, int depth) {
  const std::string_view source = walk.catalogs.at(walk.catalog).source;
  if (const auto* variable = std::get_if<fluent::VariableReference>(&expression.node)) {
    if (!is_slot_variable(expression, walk.types)) return SlotCounts{};
    return SlotCounts{{std::string(variable->id.name.view()), 1}};
  }
  if (const auto* function = std::get_if<fluent::FunctionReference>(&expression.node)) {
    // Gives nullopt for an acceptable argument, so that a returned value always means a failure to
    // pass on.
    auto check = [&](const fluent::InlineExpression& argument) -> std::optional<I18nResult<SlotCounts>> {
      if (!is_slot_variable(argument, walk.types)) return std::nullopt;
      return fail_at(walk, "I18N_SLOT_FUNCTION", "Slot values cannot be passed to authored Fluent functions",
                     source_map_check_reference(argument, source));
    };
    for (const fluent::InlineExpression& argument : function->arguments.positional) {
      if (auto failed = check(argument)) return std::move(*failed);
    }
    for (const fluent::NamedArgument& argument : function->arguments.named) {
      if (auto failed = check(argument.value)) return std::move(*failed);
    }
    return SlotCounts{};
  }
  if (const auto* message = std::get_if<fluent::MessageReference>(&expression.node)) {
    // The referenced message's Slots count as if its text stood here, and its variables are judged
    // by the same type map as the referring pattern.
    return walk_reference(walk.catalogs, message_ref_of(*message), walk.link, walk.types, walk.path, walk.memo);
  }
  if (const auto* placeable = std::get_if<fluent::Placeable>(&expression.node)) {
    // The inner expression is walked first, so an error inside it is reported ahead of the nesting
    // error. Slots reached through a message reference count here too.
    auto counts = expression_counts(walk, *placeable->expression, depth + 1);
    if (!counts.ok()) return counts;
    const bool renders_slot =
        std::any_of(counts->begin(), counts->end(), [](const auto& entry) { return entry.second >= 1; });
    if (renders_slot) {
      return fail_at(walk, "I18N_SLOT_NESTED", "Slot values must be direct standalone placeables",
                     source_map_check_select(*placeable->expression, source));
    }
    return SlotCounts{};
  }
  return SlotCounts{};  // term references and literals render no Slot
}

// Every name counted in some variant, with its smallest count over all variants.
I18nResult<SlotCounts> select_counts(const SlotWalk& walk, const fluent::SelectExpression& select, int depth) {
  if (is_slot_variable(select.selector, walk.types)) {
    return fail_at(walk, "I18N_SLOT_SELECTOR", "Slot values cannot be selectors",
                   source_map_check_reference(select.selector, walk.catalogs.at(walk.catalog).source));
  }
  std::vector<SlotCounts> variants;
  SlotCounts names;
  for (const fluent::Variant& variant : select.variants) {
    auto counts = patterns_counts(walk, variant.value, depth + 1);
    if (!counts.ok()) return counts;
    // Gathers the names of all variants before any minimum is taken, since a name that first
    // appears in a late variant must still count as 0 for the earlier ones.
    for (const auto& entry : *counts) names.emplace(entry.first, 0);
    variants.push_back(std::move(counts).value());
  }
  // Variants {a: 2} and {a: 1, b: 1} give a = min(2, 1) = 1 and b = min(0, 1) = 0. The result is
  // thus what a message renders whichever variant is chosen.
  for (auto& [name, smallest] : names) {
    bool first = true;
    for (const SlotCounts& counts : variants) {
      const auto found = counts.find(name);
      const size_t count = found == counts.end() ? 0 : found->second;
      // The stored 0 is a placeholder, so the first variant overwrites it; taking the minimum
      // against it would make every result 0.
      smallest = first ? count : std::min(smallest, count);
      first = false;
    }
  }
  return names;
}

I18nResult<SlotCounts> expression_counts(const SlotWalk& walk, const fluent::Expression& expression, int depth) {
  if (depth > kMaxPatternWalkDepth) throw support::InternalFault("pattern nesting exceeds the Slot walk limit");
  // Nesting that the parser accepted but this thread's stack does not hold is the catalog's
  // nesting error (as in the pattern compile), located at the expression.
  if (support::stack_is_short()) {
    return fail_at(walk, "I18N_FTL_SYNTAX", fluent_nesting_error_text(),
                   source_map_check_select(expression, walk.catalogs.at(walk.catalog).source));
  }
  if (const auto* select = std::get_if<fluent::SelectExpression>(&expression.node)) {
    return select_counts(walk, *select, depth);
  }
  return inline_counts(walk, std::get<fluent::InlineExpression>(expression.node), depth);
}

I18nResult<SlotCounts> walk_reference(const std::vector<CatalogInput>& catalogs, const MessageRef& reference,
                                      const LinkGraph& link, const ParamTypeMap& types, SlotWalkPath& path,
                                      SlotMemo& memo) {
  // Must come before the memo and the depth test, so that a loop is reported as a cycle and not as
  // a chain that is too long.
  if (std::find(path.begin(), path.end(), reference) != path.end()) {
    return i18n_fail("I18N_REFERENCE_CYCLE", "public reference cycle reaches " + format_reference_id(reference));
  }
  // A known result needs no further recursion, so it is returned even when the path has reached
  // its limit.
  if (const auto known = memo.find(reference); known != memo.end()) return known->second;
  // The reference walk skips references it linked already, so this walk's chains can be longer.
  if (path.size() >= kMaxReferenceDepth || support::stack_is_short()) {
    return support::unexpected(reference_depth_error(path.size(), format_reference_id(reference)));
  }
  // References are expected to have been linked before this walk, so a miss here or a missing
  // pattern below is an internal fault, not an authoring error.
  const std::optional<size_t> catalog = lookup_catalog_definition(link.messages, reference);
  if (!catalog.has_value()) throw support::InternalFault("Slot walk met a reference missing from the link graph");
  const fluent::Pattern* pattern = lookup_reference_pattern(*catalogs.at(*catalog).parsed, reference);
  if (pattern == nullptr) throw support::InternalFault("Slot walk met a reference without a pattern");
  // Pushed before the walk so that a reference leading back here is found on the path. The pop
  // runs on failure as well, because errors are returned values; a thrown InternalFault skips it.
  path.push_back(reference);
  auto counts = patterns_counts(SlotWalk{catalogs, *catalog, reference, link, types, path, memo}, *pattern, 0);
  path.pop_back();
  // Failures are not stored; the error travels straight up and ends the whole walk.
  if (counts.ok()) memo.emplace(reference, *counts);
  return counts;
}

}  // namespace

std::optional<std::string_view> next_slot_parameter(ParamTypeMap::const_iterator& position,
                                                    ParamTypeMap::const_iterator end) {
  for (; position != end; ++position) {
    // Steps past the match before returning, so repeated calls list all Slot parameters: with a:
    // int, b: Slot, c: Slot they give b, then c, then nullopt. The view points at the map's own
    // key and must not outlive it.
    if (position->second == "Slot") return std::string_view((position++)->first);
  }
  return std::nullopt;
}

I18nResult<SlotCounts> reference_slot_counts(const std::vector<CatalogInput>& catalogs, const MessageRef& reference,
                                             const LinkGraph& link, const ParamTypeMap& types, SlotWalkPath& path) {
  // A fresh memo for each call, since its counts hold for one link graph and one type map.
  SlotMemo memo;
  return walk_reference(catalogs, reference, link, types, path, memo);
}

I18nResult<SlotCounts> pattern_slot_counts(const std::vector<CatalogInput>& catalogs, const fluent::Pattern& pattern,
                                           size_t catalog, const MessageRef& walked, const LinkGraph& link,
                                           const ParamTypeMap& types, SlotWalkPath& path) {
  SlotMemo memo;
  // `walked` is not added to the path. Unless the caller has put it there, a reference back to it
  // is followed like any other, and the cycle shows when a reference already on the path comes up
  // again.
  return patterns_counts(SlotWalk{catalogs, catalog, walked, link, types, path, memo}, pattern, 0);
}

I18nResult<SlotCounts> check_slot_usage(const std::vector<CatalogInput>& catalogs, const fluent::Expression& expression,
                                        size_t catalog, const MessageRef& walked, const LinkGraph& link,
                                        const ParamTypeMap& types, SlotWalkPath& path) {
  SlotMemo memo;
  // Applies the same rules to a single expression, whose spans must belong to the source of
  // `catalog`.
  return expression_counts(SlotWalk{catalogs, catalog, walked, link, types, path, memo}, expression, 0);
}

}  // namespace yelmo::i18n::compiler
