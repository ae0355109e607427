// Authored expression spans (expression_span.h).
#include "i18n/compiler/expression_span.h"

#include <string>
#include <variant>

#include "i18n/compiler/decoded_string_bidi.h"
#include "i18n/compiler/pattern_walk.h"
#include "support/internal_fault.h"
#include "support/stack_bounds.h"
#include "support/utf8.h"

namespace yelmo::i18n::compiler {
namespace {

support::Unexpected<I18nError> source_map_fail(std::string message) {
  return i18n_fail(kInternalSourceMap, std::move(message));
}

// The common last gate of the spans built here. The size test comes before the boundary tests, so
// those see only offsets within the source, and the narrowing to 32 bits happens only after all of
// them pass.
I18nResult<fluent::Span> checked_span(size_t start, size_t end, std::string_view source) {
  if (start > end || end > source.size() || !support::is_char_boundary(source, start) ||
      !support::is_char_boundary(source, end)) {
    return source_map_fail("invalid operation range " + std::to_string(start) + ".." + std::to_string(end));
  }
  return fluent::Span{static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
}

constexpr bool is_ascii_white_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Throws instead of returning an error, because the end walks return a bare size_t and have no way
// to report one.
void check_depth(int depth) {
  if (depth > kMaxPatternWalkDepth || support::stack_is_short()) {
    throw support::InternalFault("expression nesting exceeds the span limit");
  }
}

// The span walks that return errors meet a short stack (a tree parsed on a larger one) with the
// catalog's nesting error rather than the fault, early enough that the end walks below them (a
// few small frames a level) stay within the fault's margin.
bool span_stack_is_short() { return support::stack_is_short(support::kStackMarginBytes + 16 * 1024); }

// An attribute is written after the identifier, so it decides the end when present: "menu.title"
// ends after "title", "menu" after itself.
uint32_t reference_end(const fluent::Identifier& id, const std::optional<fluent::Identifier>& attribute) {
  return attribute.has_value() ? attribute->name.end() : id.name.end();
}

// Declared ahead because the end walks call each other: an inline placeable leads to an
// expression, a select to a pattern, and a pattern's last element back to an expression.
size_t expression_end(const fluent::Expression& expression, int depth);

// Where the last written piece of an inline expression ends: its literal value (before a closing
// quote), its variable name, its identifier or attribute, or its function name.
size_t inline_end(const fluent::InlineExpression& expression, int depth) {
  check_depth(depth);
  return std::visit(
      [&](const auto& node) -> size_t {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, fluent::StringLiteral> || std::is_same_v<Node, fluent::NumberLiteral>) {
          return node.value.end();
        } else if constexpr (std::is_same_v<Node, fluent::VariableReference> ||
                             std::is_same_v<Node, fluent::FunctionReference>) {
          // Stops at the function name and leaves out the call. A select whose last variant ends
          // in NUMBER($n) therefore has its end placed after "NUMBER".
          return node.id.name.end();
        } else if constexpr (std::is_same_v<Node, fluent::Placeable>) {
          return expression_end(*node.expression, depth + 1);
        } else {
          // Message and term references are what remain here. The arguments of a term are not
          // looked at, in line with the function case.
          return reference_end(node.id, node.attribute);
        }
      },
      expression.node);
}

// The end of a pattern's last element; an empty pattern (no tree the parser builds has one) ends
// at 0, which the range check then refuses.
size_t pattern_end(const fluent::Pattern& pattern, int depth) {
  check_depth(depth);
  if (pattern.elements.empty()) return 0;
  const fluent::PatternElement& last = pattern.elements.back();
  if (const auto* text = std::get_if<fluent::TextElement>(&last.node)) return text->value.end();
  return expression_end(*std::get<fluent::Placeable>(last.node).expression, depth + 1);
}

size_t expression_end(const fluent::Expression& expression, int depth) {
  if (const auto* select = std::get_if<fluent::SelectExpression>(&expression.node)) {
    // Like an empty pattern, a select without variants yields 0 for the range check to judge.
    if (select->variants.empty()) return 0;
    return pattern_end(select->variants.back().value, depth + 1);
  }
  // The depth is passed on unchanged, as unwrapping the inline expression enters no new level; the
  // steps into a variant or a placeable are what add one.
  return inline_end(std::get<fluent::InlineExpression>(expression.node), depth);
}

I18nResult<fluent::Span> reference_span(const fluent::InlineExpression& expression, std::string_view source,
                                        int depth);

I18nResult<fluent::Span> select_span(const fluent::Expression& expression, std::string_view source, int depth) {
  check_depth(depth);
  // Uses a larger stack margin than check_depth, so as the recursion deepens this returned error
  // is reached before the thrown fault.
  if (span_stack_is_short()) return i18n_fail("I18N_FTL_SYNTAX", fluent_nesting_error_text());
  const auto* select = std::get_if<fluent::SelectExpression>(&expression.node);
  if (select == nullptr) return reference_span(std::get<fluent::InlineExpression>(expression.node), source, depth);
  if (select->variants.empty()) return source_map_fail("select has no variants");
  // The whole selector is checked, including the parentheses of a call, though only its start
  // enters the result. A malformed selector thus fails here instead of giving a plausible span.
  auto selector = reference_span(select->selector, source, depth + 1);
  if (!selector.ok()) return selector;
  return checked_span(selector->start, pattern_end(select->variants.back().value, depth + 1), source);
}

I18nResult<fluent::Span> reference_span(const fluent::InlineExpression& expression, std::string_view source,
                                        int depth) {
  check_depth(depth);
  if (span_stack_is_short()) return i18n_fail("I18N_FTL_SYNTAX", fluent_nesting_error_text());
  size_t start = 0;
  size_t end = 0;
  if (const auto* literal = std::get_if<fluent::StringLiteral>(&expression.node)) {
    // Returned directly, since the callee has already added the quotes and checked the range.
    return string_literal_source_span(*literal, source);
  } else if (const auto* number = std::get_if<fluent::NumberLiteral>(&expression.node)) {
    start = number->value.start();
    end = number->value.end();
  } else if (const auto* variable = std::get_if<fluent::VariableReference>(&expression.node)) {
    // The recorded name starts after the "$", so the sigil is one byte earlier. A name at 0 has no
    // such byte, and subtracting would wrap.
    if (variable->id.name.start() == 0) return source_map_fail("variable has no dollar sign");
    start = variable->id.name.start() - 1;
    end = variable->id.name.end();
  } else if (const auto* message = std::get_if<fluent::MessageReference>(&expression.node)) {
    start = message->id.name.start();
    end = reference_end(message->id, message->attribute);
  } else if (const auto* term = std::get_if<fluent::TermReference>(&expression.node)) {
    // The same rule as for "$": the identifier excludes the hyphen, which is the byte before it.
    // For "-brand" at 10..16 the name is recorded at 11..16.
    if (term->id.name.start() == 0) return source_map_fail("term has no leading hyphen");
    start = term->id.name.start() - 1;
    end = reference_end(term->id, term->attribute);
    // Only a term written with arguments has parentheses to look for; for a plain term the search
    // would fail on whatever follows it. The search starts after the attribute if there is one.
    if (term->arguments.has_value()) {
      auto call_end = source_map_check_call(source, end);
      if (!call_end.ok()) return support::unexpected(std::move(call_end).error());
      end = *call_end;
    }
  } else if (const auto* function = std::get_if<fluent::FunctionReference>(&expression.node)) {
    start = function->id.name.start();
    // A function reference is a call by its syntax, so a missing "(" is an error here and not an
    // optional part.
    auto call_end = source_map_check_call(source, function->id.name.end());
    if (!call_end.ok()) return support::unexpected(std::move(call_end).error());
    end = *call_end;
  } else {
    const auto& placeable = std::get<fluent::Placeable>(expression.node);
    // Goes through select_span, since the braces may hold a select as well as an inline
    // expression. The result takes the inner range, so nested braces add nothing to it.
    auto inner = select_span(*placeable.expression, source, depth + 1);
    if (!inner.ok()) return inner;
    start = inner->start;
    end = inner->end;
  }
  return checked_span(start, end, source);
}

}  // namespace

I18nError unbalanced_call_error() { return I18nError::of(kInternalSourceMap, "unbalanced call parenthesis"); }

I18nResult<size_t> source_map_check_call(std::string_view source, size_t offset) {
  size_t i = offset;
  while (i < source.size() && is_ascii_white_space(source[i])) ++i;
  // Reached only after white space, so "NUMBER ($n)" is accepted. The message names the offset the
  // caller gave, not the place the search stopped.
  if (i >= source.size() || source[i] != '(') {
    return source_map_fail("expected call parenthesis after byte " + std::to_string(offset));
  }
  // The scan starts on the "(" itself, so the depth is 1 after the first byte and the ")" that
  // brings it back to 0 is the match. For "NUMBER($n)" with offset 6, the parentheses lie at 6 and
  // 9 and the result is 10.
  size_t depth = 0;
  bool in_string = false;
  for (; i < source.size(); ++i) {
    const char c = source[i];
    if (in_string) {
      if (c == '\\') {
        // Without this skip an escaped quote would end the string early, and a parenthesis after
        // it would be counted. For a Unicode escape only the letter after the backslash is
        // skipped; the digits that follow are neither quote nor backslash.
        ++i;  // the escaped byte, whatever it is
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return support::unexpected(unbalanced_call_error());
      if (--depth == 0) return i + 1;
    }
  }
  // The source ended with a parenthesis or a string still open.
  return source_map_fail("unterminated call after byte " + std::to_string(offset));
}

I18nResult<fluent::Span> source_map_check_reference(const fluent::InlineExpression& expression,
                                                    std::string_view source) {
  return reference_span(expression, source, 0);
}

I18nResult<fluent::Span> source_map_check_select(const fluent::Expression& expression, std::string_view source) {
  return select_span(expression, source, 0);
}

}  // namespace yelmo::i18n::compiler
