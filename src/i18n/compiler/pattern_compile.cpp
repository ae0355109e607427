// Pattern and inline expression compilation (pattern_compile.h).
#include "i18n/compiler/pattern_compile.h"

#include <optional>
#include <utility>
#include <variant>

#include "i18n/bidi_control.h"
#include "i18n/compiler/decoded_string_bidi.h"
#include "i18n/compiler/diagnostics.h"
#include "i18n/compiler/expression_span.h"
#include "i18n/compiler/pattern_walk.h"
#include "i18n/compiler/select_compile.h"
#include "i18n/format_registry.h"
#include "support/internal_fault.h"
#include "support/sha256.h"
#include "support/stack_bounds.h"

namespace yelmo::i18n::compiler {
namespace {

// Turns a parsed Fluent pattern into the text of a compiled entry, with mapped spans that tie
// references, variables and formatter calls to their place in the source. compile_linked_pattern
// copies text elements and sends placeables through compile_braced, which picks the select or the
// inline compiler; a nested placeable comes back to compile_braced. Message and term references
// become hashed ids that depend on the catalog they resolve to, and variables are checked against
// the declared types. The first error ends the compile of the pattern and is returned in place of
// a fragment.
constexpr std::string_view kFormatProfile = "I18N_FORMAT_PROFILE";

// The first 20 digits of the digest of the NUL-joined fields, after `prefix`.
std::string hashed_id(std::string_view prefix, std::initializer_list<std::string_view> fields) {
  std::string text;
  // A flag is used rather than a test for empty text, so an empty first field still gets its
  // separator: {"", "x"} is hashed as NUL then "x", not as "x" alone.
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) text.push_back('\0');
    text.append(field);
    first = false;
  }
  // Twenty hex digits keep 80 bits of the digest. With the prefix "yelmo-" an id is 26 characters
  // long.
  return std::string(prefix) + support::sha256_hex(text).substr(0, 20);
}

// Exceeding the limit throws instead of returning an I18nError; a depth equal to the limit still
// passes.
void check_depth(const PatternLink& inputs) {
  if (inputs.depth > kMaxPatternWalkDepth) throw support::InternalFault("pattern nesting exceeds the compile limit");
}

// A pattern the parser accepted may nest deeper than a small thread stack holds (it may have been
// parsed on another thread): that is the catalog's nesting error at the message, not a fault.
// Checked a little before the span walks' own margin, which run below this frame.
std::optional<I18nError> stack_short_error(const PatternLink& inputs) {
  if (!support::stack_is_short(support::kStackMarginBytes + 16 * 1024)) return std::nullopt;
  return diagnostic_at_message_definition("I18N_FTL_SYNTAX", fluent_nesting_error_text(), inputs.input().view(),
                                          inputs.reference.message_id);
}

// Copies a text element. A line feed is followed by four spaces: continuation lines of a compiled
// entry must be indented, and the common indent is taken away again when the entry is read, so
// the text reads back unchanged (the authored extra indent of a line is kept).
void append_pattern_text(std::string& out, std::string_view text) {
  // For example "a\n\nb" becomes "a\n    \n    b": a blank line gets the four spaces as well.
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') out.append("    ");
  }
}

// NUMBER and DATETIME on one variable with one literal profile.
I18nResult<CompiledFragment> compile_function(const fluent::FunctionReference& function, fluent::Span span,
                                              const PatternLink& inputs) {
  // The checks run in a fixed order (function name, operand, operand type, options, profile), and
  // the first to fail decides the error code. Each error covers the whole function reference, not
  // the argument at fault.
  const std::string name(function.id.name.view());
  auto fail = [&](std::string_view code, std::string message) {
    return support::unexpected(pattern_error_at(inputs, code, std::move(message), span.start, span.end));
  };
  if (name != "NUMBER" && name != "DATETIME") {
    return fail("I18N_FUNCTION_UNSUPPORTED", "authored function " + name + " is not supported");
  }
  const fluent::CallArguments& arguments = function.arguments;
  // The pointer stays null both for a wrong number of operands and for an operand that is no
  // variable, so NUMBER(5) and NUMBER($a, $b) give the same error.
  const fluent::VariableReference* operand = nullptr;
  if (arguments.positional.size() == 1) operand = std::get_if<fluent::VariableReference>(&arguments.positional[0].node);
  if (operand == nullptr) return fail("I18N_FORMAT_OPERAND", name + " requires exactly one variable operand");
  const std::string variable(operand->id.name.view());
  const auto type = inputs.types.find(variable);
  // The test against end() must come first, as the type is read through the iterator. NUMBER takes
  // int and Decimal, DATETIME takes datetime only, so DATETIME($n) with $n an int fails with
  // "DATETIME cannot format $n with type int".
  const bool formats = type != inputs.types.end() && (name == "NUMBER" ? type->second == "int" || type->second == "Decimal"
                                                                        : type->second == "datetime");
  if (!formats) {
    // A variable without a declared type (only possible inside a term) shows as "none".
    const std::string shown = type == inputs.types.end() ? std::string("none") : type->second;
    return fail("I18N_FORMAT_TYPE", name + " cannot format $" + variable + " with type " + shown);
  }
  // Must come before named[0] is read, which needs one element to exist.
  if (arguments.named.size() != 1) return fail(kFormatProfile, name + " requires one literal profile and no other options");
  const fluent::NamedArgument& option = arguments.named[0];
  if (option.name.name.view() != "profile") return fail(kFormatProfile, name + " requires a literal profile");
  const auto* literal = std::get_if<fluent::StringLiteral>(&option.value.node);
  if (literal == nullptr) return fail(kFormatProfile, name + " profile must be a string literal");
  const std::string profile(literal->value.view());
  // The profile is written between quotes below without escaping, so it is checked before any text
  // is built.
  if (!is_valid_profile_name(profile)) return fail(kFormatProfile, "invalid formatter profile " + profile);
  CompiledFragment fragment;
  // The call is rebuilt from its parts, not copied, so the authored spacing does not reach the
  // output: NUMBER( $n, profile:"short" ) gives NUMBER($n, profile: "short").
  push_mapped_span(fragment, name + "($" + variable + ", profile: \"" + profile + "\")",
                   name == "NUMBER" ? kSpanNumber : kSpanDatetime, profile, span.start, span.end);
  return fragment;
}

I18nResult<CompiledFragment> compile_variable(const fluent::VariableReference& variable, fluent::Span span,
                                              const PatternLink& inputs) {
  const std::string name(variable.id.name.view());
  const auto type = inputs.types.find(name);
  // A missing type here is an internal contract error without a source position, whereas
  // compile_function reports one as a located I18N_FORMAT_TYPE error.
  if (type == inputs.types.end()) return i18n_fail("I18N_INTERNAL_CONTRACT", "no source type for $" + name);
  CompiledFragment fragment;
  if (type->second == "str" || type->second == "scalar") {
    push_mapped_span(fragment, "YELMO_TEXT($" + name + ")", kSpanScalar, name, span.start, span.end);
  } else if (type->second == "Slot") {
    push_mapped_span(fragment, "SLOT($" + name + ")", kSpanSlot, name, span.start, span.end);
  } else {
    // Types such as int, Decimal and datetime end here: they have no plain form, and the author
    // has to choose a formatter.
    return support::unexpected(pattern_error_at(inputs, "I18N_FORMAT_REQUIRED",
                                                "$" + name + " has type " + type->second +
                                                    " and must use NUMBER or DATETIME",
                                                span.start, span.end));
  }
  return fragment;
}

// "{ ", the compiled expression, " }".
I18nResult<CompiledFragment> compile_braced(const fluent::Expression& expression, const PatternLink& inputs) {
  // Both branches get the nested inputs, whose depth check_depth tests. A placeable {$n} of type
  // str gives "{ YELMO_TEXT($n) }", and the doubled {{$n}} gives "{ { YELMO_TEXT($n) } }".
  const PatternLink inner = inputs.nested();
  I18nResult<CompiledFragment> compiled =
      std::holds_alternative<fluent::SelectExpression>(expression.node)
          ? compile_select_expression(std::get<fluent::SelectExpression>(expression.node), inner)
          : compile_inline_expression(std::get<fluent::InlineExpression>(expression.node), inner);
  if (!compiled.ok()) return compiled;
  CompiledFragment fragment;
  fragment.text = "{ ";
  append_compiled_fragment(fragment, *compiled);
  fragment.text.append(" }");
  return fragment;
}

}  // namespace

// The id depends on the selected locale as well as on the catalog's package, layer and path, so
// one catalog serving two locales yields two ids. The catalog's source is not hashed: editing a
// message leaves its id as it was. Definitions and references must pass the same values here, or a
// reference names an entry that does not exist.
std::string internal_message_id(std::string_view selected_locale, const MessageRef& reference,
                                const CatalogInput& catalog) {
  const std::string text_form = format_reference_id(reference);
  return hashed_id("yelmo-", {"v1", selected_locale, text_form, catalog.package, catalog.layer, catalog.path});
}

std::string internal_term_id(std::string_view selected_locale, std::string_view term_id, const CatalogInput& catalog) {
  // The differing version field and prefix keep term ids apart from message ids, even where the
  // names are equal.
  return hashed_id("yelmo-term-", {"v1-term", selected_locale, term_id, catalog.package, catalog.layer, catalog.path});
}

I18nError pattern_error_at(const PatternLink& inputs, std::string_view code, std::string message, size_t start,
                           size_t end) {
  const CatalogInput& catalog = inputs.input();
  I18nError error = diagnostic_set_location(I18nError::of(code, std::move(message)), catalog.path, catalog.source,
                                            start, end);
  // The message id is that of the entry being compiled, even when the error concerns something it
  // refers to.
  return diagnostic_set_message_id(std::move(error), inputs.reference.message_id);
}

I18nResult<CompiledFragment> compile_inline_expression(const fluent::InlineExpression& expression,
                                                       const PatternLink& inputs) {
  check_depth(inputs);
  if (auto short_stack = stack_short_error(inputs)) return support::unexpected(std::move(*short_stack));
  const CatalogInput& catalog = inputs.input();
  // The span is found before the kind of expression is known, since errors and mapped spans of the
  // branches below both use it.
  auto span = source_map_check_reference(expression, catalog.source);
  if (!span.ok()) return support::unexpected(std::move(span).error());
  CompiledFragment fragment;
  if (const auto* literal = std::get_if<fluent::StringLiteral>(&expression.node)) {
    // The literal's text still holds its escapes, so it needs a check of its own instead of the
    // contains_bidi_control used for plain text.
    if (string_literal_has_bidi_control(literal->value.view())) {
      return support::unexpected(pattern_error_at(inputs, "I18N_BIDI_CONTROL_CATALOG",
                                                  "decoded Fluent string contains a prohibited bidi-control character",
                                                  span->start, span->end));
    }
    // The raw text, escapes as authored, decodes to the authored value again.
    fragment.text = "\"" + std::string(literal->value.view()) + "\"";
  } else if (const auto* number = std::get_if<fluent::NumberLiteral>(&expression.node)) {
    // The digits are copied as authored, so 1.50 stays 1.50. Like string literals, numbers get no
    // mapped span.
    fragment.text = std::string(number->value.view());
  } else if (const auto* function = std::get_if<fluent::FunctionReference>(&expression.node)) {
    return compile_function(*function, *span, inputs);
  } else if (const auto* message = std::get_if<fluent::MessageReference>(&expression.node)) {
    const MessageRef target = message_ref_of(*message);
    const std::string text_form = format_reference_id(target);
    // The link graph must already hold every message the pattern refers to; a gap is an internal
    // error, not a mistake in the catalog.
    const auto found = inputs.link.messages.find(target);
    if (found == inputs.link.messages.end()) {
      return i18n_fail("I18N_INTERNAL_GRAPH", "linked graph omitted public reference " + text_form);
    }
    // The id is built from the catalog the link chose for the target, which may differ from the
    // one being compiled. A reference to an attribute also becomes a plain hashed id, and the
    // authored form survives only in the mapped span.
    push_mapped_span(fragment, internal_message_id(inputs.link.locale, target, inputs.graph.catalogs.at(found->second)),
                     kSpanPublicReference, text_form, span->start, span->end);
  } else if (const auto* term = std::get_if<fluent::TermReference>(&expression.node)) {
    if (term->attribute.has_value() || term->arguments.has_value()) {
      return support::unexpected(pattern_error_at(inputs, "I18N_PHASE0_SUBSET_EXPRESSION",
                                                  "term attributes and term arguments are outside this compiler slice",
                                                  span->start, span->end));
    }
    const std::string_view term_id = term->id.name.view();
    // A term is resolved in the catalog being compiled, without a lookup in the link graph. Two
    // catalogs that each define -brand therefore get separate ids for it.
    push_mapped_span(fragment, internal_term_id(inputs.link.locale, term_id, catalog), kSpanPrivateTerm,
                     "-" + std::string(term_id), span->start, span->end);
  } else if (const auto* variable = std::get_if<fluent::VariableReference>(&expression.node)) {
    return compile_variable(*variable, *span, inputs);
  } else {
    // Placeable is the one kind left, so std::get would throw on any other.
    return compile_braced(*std::get<fluent::Placeable>(expression.node).expression, inputs);
  }
  return fragment;
}

// Whether the pattern's text spans lines. Reading an entry takes the common indent of its
// continuation lines away, so a pattern whose every later line is indented further than its first
// (an authored "first\n  deeper") would lose that indent if it began on the entry's own line.
// Such a pattern is written as a block on the following lines instead, where its first line
// carries the base indent too.
bool spans_lines(const fluent::Pattern& pattern) {
  // Only text directly in this pattern counts; line feeds inside the variants of a select
  // expression are not looked at.
  for (const fluent::PatternElement& element : pattern.elements) {
    const auto* text = std::get_if<fluent::TextElement>(&element.node);
    if (text != nullptr && text->value.view().find('\n') != std::string_view::npos) return true;
  }
  return false;
}

I18nResult<CompiledPattern> compile_linked_pattern(const fluent::Pattern& pattern, const PatternLink& inputs) {
  check_depth(inputs);
  CompiledPattern compiled;
  // The four spaces match those append_pattern_text adds after a line feed. "first\n  deeper" is
  // written as "\n    first\n      deeper"; taking away the common indent of four restores it.
  // Begun on the entry's own line, the second line alone would set the common indent at six and
  // lose its two spaces.
  if (spans_lines(pattern)) compiled.text.append("\n    ");
  for (const fluent::PatternElement& element : pattern.elements) {
    if (const auto* text = std::get_if<fluent::TextElement>(&element.node)) {
      // Checked before the text is copied, and reported at the range of the text element rather
      // than at the whole pattern.
      if (contains_bidi_control(text->value.view())) {
        return support::unexpected(pattern_error_at(inputs, "I18N_BIDI_CONTROL_CATALOG",
                                                    "decoded catalog text contains a prohibited bidi-control character",
                                                    text->value.start(), text->value.end()));
      }
      append_pattern_text(compiled.text, text->value.view());
      continue;
    }
    // The inputs are passed on as they are, because compile_braced itself does the nesting; doing
    // it here too would count each level twice.
    auto placeable = compile_braced(*std::get<fluent::Placeable>(element.node).expression, inputs);
    if (!placeable.ok()) return support::unexpected(std::move(placeable).error());
    append_compiled_fragment(compiled, *placeable);
  }
  return compiled;
}

I18nResult<CompiledPattern> compile_linked_pattern(const fluent::Pattern& pattern, const MessageRef& reference,
                                                   size_t catalog, const LinkGraph& link, const PackageGraph& graph,
                                                   const ParamTypeMap& types) {
  // No depth is given, so the walk starts from the initial depth of PatternLink. Code already
  // inside a walk should call the overload taking PatternLink, or the nesting count starts again.
  return compile_linked_pattern(pattern, PatternLink{reference, catalog, link, graph, types});
}

I18nResult<CompiledFragment> compile_inline_expression(const fluent::InlineExpression& expression,
                                                       const MessageRef& reference, size_t catalog,
                                                       const LinkGraph& link, const PackageGraph& graph,
                                                       const ParamTypeMap& types) {
  // Starts a fresh walk at one expression, in the same way as the pattern overload above.
  return compile_inline_expression(expression, PatternLink{reference, catalog, link, graph, types});
}

}  // namespace yelmo::i18n::compiler
