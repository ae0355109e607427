// Span accessors of the tree's tagged unions and the fixed texts of the parser's errors.
#include "i18n/fluent/syntax_tree.h"

#include <string>

namespace yelmo::i18n::fluent {

// Answers two questions about parsed nodes: where a tagged node lies in the source, and how a
// parse error reads as text and as a code. The span accessors look at the alternative a variant
// holds and return that alternative's stored range, so nothing is computed or cached. The error
// functions each map the kind through a switch of their own, and a new ParseErrorKind therefore
// needs an entry in both.
Span InlineExpression::span() const {
  return std::visit([](const auto& inner) { return inner.span; }, node);
}

// A text element stores no span of its own, so its range comes from the Text it wraps; a
// placeable's includes the braces.
Span PatternElement::span() const {
  if (const auto* text = std::get_if<TextElement>(&node)) return text->value.span();
  return std::get<Placeable>(node).span;
}

// An inline expression passes the question on to its own alternative. A select returns its stored
// range, which ends before the closing brace of the placeable around it.
Span Expression::span() const {
  if (const auto* inline_expression = std::get_if<InlineExpression>(&node)) return inline_expression->span();
  return std::get<SelectExpression>(node).span;
}

namespace {

std::string quoted(const std::string& value) { return "\"" + value + "\""; }

}  // namespace

// Builds a new string on each call. argument is used only by the kinds whose text quotes it:
// kExpectedToken with argument "}" gives: Expected a token starting with "}".
std::string ParseError::message() const {
  switch (kind) {
    case ParseErrorKind::kExpectedToken: return "Expected a token starting with " + quoted(argument);
    case ParseErrorKind::kExpectedCharRange: return "Expected one of " + quoted(argument);
    case ParseErrorKind::kExpectedMessageField: return "Expected a message field for " + quoted(argument);
    case ParseErrorKind::kExpectedTermField: return "Expected a term field for " + quoted(argument);
    case ParseErrorKind::kForbiddenCallee: return "Callee is not allowed here";
    // Both kinds share one text; code() still tells them apart, as E0010 and E0011.
    case ParseErrorKind::kMissingDefaultVariant:
    case ParseErrorKind::kMissingVariants: return "The select expression must have a default variant";
    case ParseErrorKind::kMissingValue: return "Expected a value";
    case ParseErrorKind::kMultipleDefaultVariants: return "A select expression can only have one default variant";
    case ParseErrorKind::kMessageReferenceAsSelector: return "Message references can't be used as a selector";
    case ParseErrorKind::kTermReferenceAsSelector: return "Term references can't be used as a selector";
    case ParseErrorKind::kMessageAttributeAsSelector: return "Message attributes can't be used as a selector";
    case ParseErrorKind::kTermAttributeAsPlaceable: return "Term attributes can't be used as a selector";
    case ParseErrorKind::kUnterminatedStringLiteral: return "Unterminated string literal";
    case ParseErrorKind::kPositionalArgumentFollowsNamed: return "Positional arguments must come before named arguments";
    case ParseErrorKind::kDuplicatedNamedArgument: return "The " + quoted(argument) + " argument appears twice";
    case ParseErrorKind::kUnknownEscapeSequence: return "Unknown escape sequence";
    case ParseErrorKind::kInvalidUnicodeEscapeSequence: return "Invalid unicode escape sequence, " + quoted(argument);
    case ParseErrorKind::kUnbalancedClosingBrace: return "Unbalanced closing brace";
    case ParseErrorKind::kExpectedInlineExpression: return "Expected an inline expression";
    case ParseErrorKind::kExpectedSimpleExpressionAsSelector: return "Expected a simple expression as selector";
    case ParseErrorKind::kExpectedLiteral: return "Expected a string or number literal";
    case ParseErrorKind::kNestingTooDeep: return "Placeables and calls are nested too deeply";
  }
  // Reached only by a value outside the enumerators, since each of them returns above. With no
  // default label, compilers can warn when a new kind is left out of the switch.
  return "Unknown syntax error";
}

// The views refer to string literals, so they stay valid after the error object is gone.
std::string_view ParseError::code() const {
  switch (kind) {
    case ParseErrorKind::kExpectedToken: return "E0003";
    case ParseErrorKind::kExpectedCharRange: return "E0004";
    case ParseErrorKind::kExpectedMessageField: return "E0005";
    case ParseErrorKind::kExpectedTermField: return "E0006";
    case ParseErrorKind::kForbiddenCallee: return "E0008";
    case ParseErrorKind::kMissingDefaultVariant: return "E0010";
    case ParseErrorKind::kMissingVariants: return "E0011";
    case ParseErrorKind::kMissingValue: return "E0012";
    case ParseErrorKind::kExpectedLiteral: return "E0014";
    case ParseErrorKind::kMultipleDefaultVariants: return "E0015";
    case ParseErrorKind::kMessageReferenceAsSelector: return "E0016";
    case ParseErrorKind::kTermReferenceAsSelector: return "E0017";
    case ParseErrorKind::kMessageAttributeAsSelector: return "E0018";
    case ParseErrorKind::kTermAttributeAsPlaceable: return "E0019";
    case ParseErrorKind::kUnterminatedStringLiteral: return "E0020";
    case ParseErrorKind::kPositionalArgumentFollowsNamed: return "E0021";
    case ParseErrorKind::kDuplicatedNamedArgument: return "E0022";
    case ParseErrorKind::kUnknownEscapeSequence: return "E0025";
    case ParseErrorKind::kInvalidUnicodeEscapeSequence: return "E0026";
    case ParseErrorKind::kUnbalancedClosingBrace: return "E0027";
    case ParseErrorKind::kExpectedInlineExpression: return "E0028";
    case ParseErrorKind::kExpectedSimpleExpressionAsSelector: return "E0029";
    // Shares E0001 with the final return for unlisted values, so this code alone does not identify
    // the kind.
    case ParseErrorKind::kNestingTooDeep: return "E0001";
  }
  return "E0001";
}

}  // namespace yelmo::i18n::fluent
