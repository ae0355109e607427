// The one walk over the inline expressions of a Fluent pattern that the compiler's collectors
// share (pattern variables, analysis references, the decoded-string bidi check). Pre-order, in
// source order: a placeable's expression; a select expression's selector, then each variant's
// pattern in variant order; a function reference, then its positional arguments and the values
// of its named arguments; a term reference, then its call arguments when it has them; a nested
// placeable's expression. Text elements and variant keys are not visited.
#pragma once

#include <string>
#include <variant>

#include "i18n/fluent/parser.h"
#include "i18n/fluent/syntax_tree.h"
#include "support/internal_fault.h"
#include "support/stack_bounds.h"

namespace yelmo::i18n::compiler {

// Recursion bound of the walk. The parser bounds the nesting of placeables and call arguments
// (fluent::kMaxNestingDepth); each such level costs the walk at most two frames.
inline constexpr int kMaxPatternWalkDepth = 2 * fluent::kMaxNestingDepth + 8;

// The parser's text for nesting past its bound. The walks that return errors give it, as
// I18N_FTL_SYNTAX, when their thread's stack runs short: a tree parsed on a larger stack may nest
// deeper than a small one holds.
inline std::string fluent_nesting_error_text() {
  return fluent::ParseError{fluent::ParseErrorKind::kNestingTooDeep, {}, {}}.message();
}

namespace detail {

template <typename Visit>
void walk_expression(const fluent::Expression& expression, Visit& visit, int depth);

inline void check_walk_depth(int depth) {
  if (depth > kMaxPatternWalkDepth || support::stack_is_short()) {
    throw support::InternalFault("pattern nesting exceeds the walk limit");
  }
}

template <typename Visit>
void walk_arguments(const fluent::CallArguments& arguments, Visit& visit, int depth);

template <typename Visit>
void walk_inline(const fluent::InlineExpression& expression, Visit& visit, int depth) {
  check_walk_depth(depth);
  visit(expression);
  if (const auto* function = std::get_if<fluent::FunctionReference>(&expression.node)) {
    walk_arguments(function->arguments, visit, depth + 1);
  } else if (const auto* term = std::get_if<fluent::TermReference>(&expression.node)) {
    if (term->arguments.has_value()) walk_arguments(*term->arguments, visit, depth + 1);
  } else if (const auto* placeable = std::get_if<fluent::Placeable>(&expression.node)) {
    walk_expression(*placeable->expression, visit, depth + 1);
  }
}

template <typename Visit>
void walk_arguments(const fluent::CallArguments& arguments, Visit& visit, int depth) {
  for (const fluent::InlineExpression& positional : arguments.positional) walk_inline(positional, visit, depth);
  for (const fluent::NamedArgument& named : arguments.named) walk_inline(named.value, visit, depth);
}

template <typename Visit>
void walk_pattern(const fluent::Pattern& pattern, Visit& visit, int depth) {
  check_walk_depth(depth);
  for (const fluent::PatternElement& element : pattern.elements) {
    if (const auto* placeable = std::get_if<fluent::Placeable>(&element.node)) {
      walk_expression(*placeable->expression, visit, depth + 1);
    }
  }
}

template <typename Visit>
void walk_expression(const fluent::Expression& expression, Visit& visit, int depth) {
  if (const auto* select = std::get_if<fluent::SelectExpression>(&expression.node)) {
    walk_inline(select->selector, visit, depth);
    for (const fluent::Variant& variant : select->variants) walk_pattern(variant.value, visit, depth + 1);
  } else {
    walk_inline(std::get<fluent::InlineExpression>(expression.node), visit, depth);
  }
}

}  // namespace detail

// Calls `visit(const fluent::InlineExpression&)` for every inline expression of `pattern`.
template <typename Visit>
void for_each_inline_expression(const fluent::Pattern& pattern, Visit&& visit) {
  detail::walk_pattern(pattern, visit, 0);
}

}  // namespace yelmo::i18n::compiler
