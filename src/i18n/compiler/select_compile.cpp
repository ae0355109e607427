// Select expression compilation (select_compile.h).
#include "i18n/compiler/select_compile.h"

#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "i18n/argument_forms.h"
#include "i18n/compiler/expression_span.h"
#include "support/sha256.h"

namespace yelmo::i18n::compiler {
namespace {

// Turns a select expression into the text of a runtime select with its mapped spans. The selector
// is reduced to a variable and a mode, and the variable's declared type then picks the numeric or
// the string form. Both forms write their selector line and leave the variants to one shared
// writer, which compiles each variant's pattern one nesting level deeper. The first refusal ends
// the compile and is returned as an error, so no partial fragment gets out.
constexpr std::string_view kSelectorUnsupported = "I18N_SELECTOR_UNSUPPORTED";

constexpr std::string_view kPluralCategories[] = {"zero", "one", "two", "few", "many", "other"};

bool is_plural_category(std::string_view name) {
  for (std::string_view category : kPluralCategories) {
    // The comparison is exact and case-sensitive, so "One" is not a category.
    if (category == name) return true;
  }
  return false;
}

enum class SelectionMode : uint8_t { kCardinal, kOrdinal };

struct Selector {
  // Points into the syntax tree, so a Selector must not outlive the select expression it was read
  // from.
  const fluent::VariableReference* variable = nullptr;
  SelectionMode mode = SelectionMode::kCardinal;
};

fluent::Span key_span(const fluent::VariantKey& key) {
  if (const auto* name = std::get_if<fluent::Identifier>(&key)) return name->name.span();
  return std::get<fluent::NumberLiteral>(key).value.span();
}

support::Unexpected<I18nError> fail_at(const PatternLink& inputs, std::string_view code, std::string message,
                                       fluent::Span span) {
  return support::unexpected(pattern_error_at(inputs, code, std::move(message), span.start, span.end));
}

// A plain variable (cardinal) or NUMBER($v, type: "ordinal").
I18nResult<Selector> read_selector(const fluent::InlineExpression& selector, fluent::Span span,
                                   const PatternLink& inputs) {
  if (const auto* variable = std::get_if<fluent::VariableReference>(&selector.node)) {
    return Selector{variable, SelectionMode::kCardinal};
  }
  const auto* function = std::get_if<fluent::FunctionReference>(&selector.node);
  if (function == nullptr || function->id.name.view() != "NUMBER") {
    return fail_at(inputs, kSelectorUnsupported,
                   "selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", span);
  }
  const fluent::CallArguments& arguments = function->arguments;
  const fluent::VariableReference* variable = nullptr;
  // The pointer stays null for a wrong argument count and for an argument that is no variable, so
  // the one check below refuses NUMBER(), NUMBER(5) and NUMBER($a, $b) alike.
  if (arguments.positional.size() == 1) variable = std::get_if<fluent::VariableReference>(&arguments.positional[0].node);
  if (variable == nullptr) {
    return fail_at(inputs, "I18N_ORDINAL_SELECTOR", "ordinal selector requires exactly one variable", span);
  }
  const fluent::StringLiteral* type = nullptr;
  // The option must stand alone: a second named argument leaves `type` null and refuses the
  // selector, even beside a correct type: "ordinal". Testing the size first also keeps the index
  // valid.
  if (arguments.named.size() == 1 && arguments.named[0].name.name.view() == "type") {
    type = std::get_if<fluent::StringLiteral>(&arguments.named[0].value.node);
  }
  if (type == nullptr || type->value.view() != "ordinal") {
    return fail_at(inputs, kSelectorUnsupported, "NUMBER selector must use the literal option type: \"ordinal\"",
                   span);
  }
  return Selector{variable, SelectionMode::kOrdinal};
}

// The variant lines: a line feed, four spaces, "*" for the default, "[key] " and the compiled
// pattern; `key_text` gives each variant's written key. Ends with a line feed.
template <typename KeyText>
I18nResult<support::Unit> append_variants(CompiledFragment& fragment, const fluent::SelectExpression& select,
                                          const PatternLink& inputs, KeyText&& key_text) {
  for (const fluent::Variant& variant : select.variants) {
    fragment.text.append("\n    ");
    if (variant.is_default) fragment.text.push_back('*');
    fragment.text.push_back('[');
    // Called exactly once per variant, in variant order; the numeric form hands out its keys by
    // counting these calls.
    fragment.text.append(key_text(variant.key));
    fragment.text.append("] ");
    auto value = compile_linked_pattern(variant.value, inputs.nested());
    if (!value.ok()) return support::unexpected(std::move(value).error());
    append_compiled_fragment(fragment, *value);
  }
  // Puts the " }" of the enclosing placeable on a line of its own after the last variant.
  fragment.text.push_back('\n');
  return support::Unit{};
}

I18nResult<CompiledFragment> compile_string_select(const fluent::SelectExpression& select, std::string_view variable,
                                                   fluent::Span selector_span, const PatternLink& inputs) {
  // Number keys are refused before any text is written, which is what lets the key lambda below
  // take the identifier without a check. Identifier keys are not held to the plural categories
  // here: [one] is just the string "one".
  for (const fluent::Variant& variant : select.variants) {
    if (std::holds_alternative<fluent::NumberLiteral>(variant.key)) {
      return fail_at(inputs, "I18N_STRING_SELECTOR_NUMBER_VARIANT",
                     "string selector $" + std::string(variable) + " cannot use numeric variants", selector_span);
    }
  }
  CompiledFragment fragment;
  fragment.text = "$" + std::string(variable) + " ->";
  auto variants = append_variants(fragment, select, inputs, [](const fluent::VariantKey& key) {
    return std::string(std::get<fluent::Identifier>(key).name.view());
  });
  if (!variants.ok()) return support::unexpected(std::move(variants).error());
  return fragment;
}

I18nResult<CompiledFragment> compile_numeric_select(const fluent::SelectExpression& select, std::string_view variable,
                                                    SelectionMode mode, fluent::Span selector_span,
                                                    const PatternLink& inputs) {
  // Exact keys first, in variant order, then the plural categories.
  std::vector<std::pair<std::string, std::string>> exact_pairs;  // canonical value, compiled key
  std::set<std::string> canonical_seen;
  // Indexed like the variants. A key is either a number or an identifier, so the two passes below
  // fill each slot exactly once, and a bad number key is reported before a bad category even when
  // it comes later in the source.
  std::vector<std::string> compiled_keys(select.variants.size());
  for (size_t i = 0; i < select.variants.size(); ++i) {
    const auto* number = std::get_if<fluent::NumberLiteral>(&select.variants[i].key);
    if (number == nullptr) continue;
    std::optional<std::string> canonical = canonical_decimal_text(number->value.view());
    if (!canonical.has_value()) return support::unexpected(check_exact_selector_value(inputs, *number));
    // Duplicates are judged on the canonical text, so two spellings of one value collide although
    // their source text differs.
    if (!canonical_seen.insert(*canonical).second) {
      return fail_at(inputs, "I18N_EXACT_SELECTOR_DUPLICATE",
                     "exact selector value " + *canonical + " is declared more than once", number->value.span());
    }
    // The hash makes a valid Fluent identifier out of a value that may hold a sign or a decimal
    // point, and the prefix keeps it apart from the category names.
    compiled_keys[i] = "exact-" + support::sha256_hex(*canonical);
    exact_pairs.emplace_back(std::move(*canonical), compiled_keys[i]);
  }
  for (size_t i = 0; i < select.variants.size(); ++i) {
    const auto* name = std::get_if<fluent::Identifier>(&select.variants[i].key);
    if (name == nullptr) continue;
    if (!is_plural_category(name->name.view())) {
      return fail_at(inputs, "I18N_SELECTOR_VARIANT", "unsupported plural category " + std::string(name->name.view()),
                     name->name.span());
    }
    compiled_keys[i] = std::string(name->name.view());
  }

  std::string call = "YELMO_PLURAL($" + std::string(variable);
  std::optional<std::string> exact_text;
  if (!exact_pairs.empty()) {
    std::string joined;
    // Canonical values 0 and 1 give "0:exact-H0,1:exact-H1", where H0 and H1 stand for their
    // hashes. The same generated keys head the variant lines, so a key returned by the call
    // selects its variant.
    for (const auto& [value, key] : exact_pairs) {
      if (!joined.empty()) joined.push_back(',');
      joined += value + ":" + key;
    }
    call += ", exact: \"" + joined + "\"";
    // Moved only after the text has been copied into the call; without number keys the span
    // carries no exact text.
    exact_text = std::move(joined);
  }
  if (mode == SelectionMode::kOrdinal) call += ", mode: \"ordinal\"";
  call.push_back(')');

  CompiledFragment fragment;
  // The span covers the generated call alone and maps it to the authored selector; the arrow is
  // appended after it.
  push_mapped_span(fragment, call, mode == SelectionMode::kOrdinal ? kSpanOrdinalSelector : kSpanPluralSelector,
                   std::move(exact_text), selector_span.start, selector_span.end);
  fragment.text.append(" ->");
  size_t next = 0;
  auto variants = append_variants(fragment, select, inputs,
                                  [&](const fluent::VariantKey&) { return compiled_keys[next++]; });
  if (!variants.ok()) return support::unexpected(std::move(variants).error());
  return fragment;
}

}  // namespace

// Builds the error without testing anything; the caller has already found that the key has no
// canonical form.
I18nError check_exact_selector_value(const PatternLink& inputs, const fluent::NumberLiteral& key) {
  return pattern_error_at(inputs, "I18N_EXACT_SELECTOR_VALUE",
                          "exact selector value " + std::string(key.value.view()) +
                              " is not canonical numeric input",
                          key.value.start(), key.value.end());
}

I18nResult<CompiledFragment> compile_select_expression(const fluent::SelectExpression& select,
                                                       const PatternLink& inputs) {
  // Located first because the selector's span places most of the refusals that follow.
  auto span = source_map_check_reference(select.selector, inputs.input().source);
  if (!span.ok()) return support::unexpected(std::move(span).error());

  // Compares identifier keys only, and does so before the variable's type is known, so the rule
  // holds for both forms. Number keys are compared later by canonical value. The views point into
  // the syntax tree, which outlives this set.
  std::set<std::string_view> names;
  for (const fluent::Variant& variant : select.variants) {
    const auto* name = std::get_if<fluent::Identifier>(&variant.key);
    if (name != nullptr && !names.insert(name->name.view()).second) {
      return fail_at(inputs, "I18N_SELECTOR_VARIANT_DUPLICATE",
                     "selector variant " + std::string(name->name.view()) + " is declared more than once",
                     key_span(variant.key));
    }
  }

  auto selector = read_selector(select.selector, *span, inputs);
  if (!selector.ok()) return support::unexpected(std::move(selector).error());
  const std::string variable(selector->variable->id.name.view());
  const auto type = inputs.types.find(variable);
  // An undeclared variable gets an empty type name, matches neither form and ends in the type
  // error below.
  const std::string_view type_name = type == inputs.types.end() ? std::string_view() : std::string_view(type->second);
  if (type_name == "int" || type_name == "Decimal") {
    return compile_numeric_select(select, variable, selector->mode, *span, inputs);
  }
  // An ordinal selector on a str variable falls through to the type error, since ordinals need a
  // number.
  if (type_name == "str" && selector->mode == SelectionMode::kCardinal) {
    return compile_string_select(select, variable, *span, inputs);
  }
  return fail_at(inputs, "I18N_SELECTOR_TYPE", "selector $" + variable + " must have type int or Decimal", *span);
}

I18nResult<CompiledFragment> compile_select_expression(const fluent::SelectExpression& select,
                                                       const MessageRef& reference, size_t catalog,
                                                       const LinkGraph& link, const PackageGraph& graph,
                                                       const ParamTypeMap& types) {
  // Starts at depth 0, so nested selects must use the other overload to keep the depth count.
  return compile_select_expression(select, PatternLink{reference, catalog, link, graph, types});
}

}  // namespace yelmo::i18n::compiler
