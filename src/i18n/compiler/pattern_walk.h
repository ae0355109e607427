// The one walk over the inline expressions of a Fluent pattern that the compiler's collectors
// share (pattern variables, analysis references, the decoded-string bidi check). Pre-order, in
// source order: a placeable's expression; a select expression's selector, then each variant's
// pattern in variant order; a function reference, then its positional arguments and the values
// of its named arguments; a term reference, then its call arguments when it has them; a nested
// placeable's expression. Text elements and variant keys are not visited.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "i18n/fluent/parser.h"
#include "i18n/fluent/syntax_tree.h"
#include "support/internal_fault.h"

namespace yelmo::i18n::compiler {

// Nesting bound of the pattern walks. The parser bounds the nesting of placeables and call
// arguments (fluent::kMaxNestingDepth); each such level is at most two levels of a walk.
inline constexpr int kMaxPatternWalkDepth = 2 * fluent::kMaxNestingDepth + 8;

// The parser's text for nesting past its bound. The walks that return errors give it, as
// I18N_FTL_SYNTAX, when their thread's stack runs short: a tree parsed on a larger stack may nest
// deeper than a small one holds.
inline std::string fluent_nesting_error_text() {
  return fluent::ParseError{fluent::ParseErrorKind::kNestingTooDeep, {}, {}}.message();
}

namespace detail {

inline void check_walk_depth(int depth) {
  if (depth > kMaxPatternWalkDepth) throw support::InternalFault("pattern nesting exceeds the walk limit");
}

// One item of the walk's work list, with its nesting depth (placeables and call arguments).
struct WalkItem {
  std::variant<const fluent::Pattern*, const fluent::Expression*, const fluent::InlineExpression*> node;
  int depth;
};

// The walk over an explicit work list, so that it costs no stack however deep the tree: items are
// pushed in reverse and popped in source order.
template <typename Visit>
void walk_items(std::vector<WalkItem>& work, Visit& visit) {
  const auto push_arguments = [&work](const fluent::CallArguments& arguments, int depth) {
    for (auto named = arguments.named.rbegin(); named != arguments.named.rend(); ++named) {
      work.push_back({&named->value, depth});
    }
    for (auto positional = arguments.positional.rbegin(); positional != arguments.positional.rend(); ++positional) {
      work.push_back({&*positional, depth});
    }
  };
  while (!work.empty()) {
    const WalkItem item = work.back();
    work.pop_back();
    check_walk_depth(item.depth);
    if (const auto* pattern = std::get_if<const fluent::Pattern*>(&item.node)) {
      for (auto element = (*pattern)->elements.rbegin(); element != (*pattern)->elements.rend(); ++element) {
        if (const auto* placeable = std::get_if<fluent::Placeable>(&element->node)) {
          work.push_back({&*placeable->expression, item.depth + 1});
        }
      }
    } else if (const auto* expression = std::get_if<const fluent::Expression*>(&item.node)) {
      if (const auto* select = std::get_if<fluent::SelectExpression>(&(*expression)->node)) {
        for (auto variant = select->variants.rbegin(); variant != select->variants.rend(); ++variant) {
          work.push_back({&variant->value, item.depth + 1});
        }
        work.push_back({&select->selector, item.depth});
      } else {
        work.push_back({&std::get<fluent::InlineExpression>((*expression)->node), item.depth});
      }
    } else {
      const fluent::InlineExpression& inline_expression = *std::get<const fluent::InlineExpression*>(item.node);
      visit(inline_expression);
      if (const auto* function = std::get_if<fluent::FunctionReference>(&inline_expression.node)) {
        push_arguments(function->arguments, item.depth + 1);
      } else if (const auto* term = std::get_if<fluent::TermReference>(&inline_expression.node)) {
        if (term->arguments.has_value()) push_arguments(*term->arguments, item.depth + 1);
      } else if (const auto* placeable = std::get_if<fluent::Placeable>(&inline_expression.node)) {
        work.push_back({&*placeable->expression, item.depth + 1});
      }
    }
  }
}

template <typename Visit>
void walk_expression(const fluent::Expression& expression, Visit& visit, int depth) {
  std::vector<WalkItem> work{{&expression, depth}};
  walk_items(work, visit);
}

}  // namespace detail

// Calls `visit(const fluent::InlineExpression&)` for every inline expression of `pattern`.
template <typename Visit>
void for_each_inline_expression(const fluent::Pattern& pattern, Visit&& visit) {
  std::vector<detail::WalkItem> work{{&pattern, 0}};
  detail::walk_items(work, visit);
}

}  // namespace yelmo::i18n::compiler
