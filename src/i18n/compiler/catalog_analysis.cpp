// Catalog source analysis and the `@param` grammar (catalog_analysis.h).
#include "i18n/compiler/catalog_analysis.h"

#include <memory>
#include <utility>

#include "i18n/compiler/bidi_controls.h"
#include "i18n/compiler/decoded_string_bidi.h"
#include "i18n/compiler/pattern_variables.h"
#include "i18n/compiler/source_position.h"
#include "i18n/fluent/parser.h"
#include "support/sha256.h"
#include "support/utf8.h"

namespace yelmo::i18n::compiler {
namespace {

using support::Unit;

constexpr std::string_view kParamSyntax = "I18N_PARAM_SYNTAX";

// Unicode White_Space.
constexpr bool is_white_space(char32_t c) {
  // This is wider than ASCII: a no-break space U+00A0 or an ideographic space U+3000 separates the
  // parts of a @param line. The zero-width space U+200B is not in the set and counts as part of a
  // word.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Returns a view into the argument, advancing by whole decoded characters so that the result never
// starts inside one.
std::string_view trim_start(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const support::DecodedChar c = support::decode_utf8(text, i);
    if (!is_white_space(c.code_point)) break;
    i += c.length;
  }
  return text.substr(i);
}

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  size_t end = text.size();
  while (end > 0) {
    // The last byte may be a continuation byte, so step back to the start of its character before
    // decoding. For a trailing U+00A0, bytes C2 A0, `lead` moves from A0 to C2 and both bytes are
    // dropped together.
    size_t lead = end - 1;
    while (lead > 0 && !support::is_char_boundary(text, lead)) --lead;
    if (!is_white_space(support::decode_utf8(text, lead).code_point)) break;
    end = lead;
  }
  return text.substr(0, end);
}

// The first white-space character's offset in `text`, or its size.
size_t find_white_space(std::string_view text) {
  // Returning the size when nothing is found lets the caller take substr(0, result) as the whole
  // remaining word.
  size_t i = 0;
  while (i < text.size()) {
    const support::DecodedChar c = support::decode_utf8(text, i);
    if (is_white_space(c.code_point)) return i;
    i += c.length;
  }
  return text.size();
}

// Only ASCII letters, digits and underscores pass, so a Fluent variable with a hyphen, such as
// $user-name, cannot be declared.
bool is_param_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_param_type(std::string_view type) {
  // The comparison is exact and case-sensitive: "decimal" and "Str" are refused.
  return type == "str" || type == "int" || type == "Decimal" || type == "datetime" || type == "Slot";
}

I18nError located(std::string_view code, std::string message, const CatalogSpec& catalog, size_t start, size_t end) {
  return diagnostic_set_location(I18nError::of(code, std::move(message)), catalog.path, catalog.source, start, end);
}

// The first raw bidi control of the source, as its failure.
std::optional<I18nError> find_raw_bidi_control(const CatalogSpec& catalog) {
  // Scans the authored text itself, so controls in comments are found too, which a walk over
  // parsed patterns would not reach.
  const std::string_view source = catalog.source;
  for (size_t i = 0; i < source.size();) {
    const support::DecodedChar c = support::decode_utf8(source, i);
    if (is_bidi_control(c.code_point)) {
      return located("I18N_BIDI_CONTROL_CATALOG", "authored catalog contains a prohibited bidi-control character",
                     catalog, i, i + c.length);
    }
    i += c.length;
  }
  return std::nullopt;
}

// The bidi checks of an entry's value and attribute patterns, in order.
template <typename Entry>
I18nResult<Unit> check_entry_bidi(const Entry& entry, const fluent::Pattern* value, const CatalogSourceView& view,
                                  std::string_view identifier) {
  // The value is null for a message that has only attributes.
  if (value != nullptr) {
    if (auto r = check_decoded_string_bidi(*value, view, identifier); !r.ok()) return r;
  }
  for (const fluent::Attribute& attribute : entry.attributes) {
    if (auto r = check_decoded_string_bidi(attribute.value, view, identifier); !r.ok()) return r;
  }
  return Unit{};
}

// The duplicate-definition failure at the second identifier, related to the first.
I18nError duplicate_error(std::string_view code, std::string message, const CatalogSpec& catalog,
                          const fluent::Identifier& first, const fluent::Identifier& second,
                          std::string_view message_id) {
  // The error itself points at the second definition; the first is attached as a related location,
  // whose line and column have to be worked out here from its byte offset.
  I18nError error = located(code, std::move(message), catalog, second.span.start, second.span.end);
  error = diagnostic_set_message_id(std::move(error), message_id);
  const LineColumn position = source_offset_to_line_column(catalog.source, first.span.start);
  return diagnostic_push_related(std::move(error), I18nRelatedLocation{"previous definition is here", catalog.path,
                                                                       first.span.start, first.span.end,
                                                                       position.line, position.column});
}

// Adds one message or term to `entries` after its bidi and duplicate checks.
template <typename Entry>
I18nResult<Unit> add_entry(std::map<std::string, Entry>& entries, const Entry& entry, const fluent::Pattern* value,
                           const CatalogSpec& catalog, std::string_view duplicate_code, std::string duplicate_message,
                           std::string_view message_id) {
  const CatalogSourceView view{catalog.path, catalog.source, nullptr};
  // Runs before the duplicate test, so a second definition that also holds a bidi control in a
  // string literal is reported for the control.
  if (auto r = check_entry_bidi(entry, value, view, message_id); !r.ok()) return r;
  std::string key(entry.id.name.view());
  // The lookup has to come before the insertion, because emplace would silently drop the second
  // definition. Messages and terms use separate maps, so message "brand" and term "-brand" do not
  // collide.
  if (auto previous = entries.find(key); previous != entries.end()) {
    return support::unexpected(duplicate_error(duplicate_code, std::move(duplicate_message), catalog,
                                               previous->second.id, entry.id, message_id));
  }
  entries.emplace(std::move(key), entry);
  return Unit{};
}

// One `@param` line, trimmed and known to begin with "@param".
I18nResult<std::pair<std::string, ParamDeclaration>> parse_param_line(std::string_view line, const fluent::Text& raw,
                                                                      const fluent::Message& message,
                                                                      const CatalogSourceView& catalog) {
  // Failures cover the whole raw comment line, not the trimmed part. For "@param {int} $count -
  // Number of items" the steps below yield type "int", name "count" and description "Number of
  // items".
  auto fail_line = [&](std::string_view code, std::string text) {
    return support::unexpected(diagnostic_at_span(code, std::move(text), catalog, message, raw.start(), raw.end()));
  };
  const std::string invalid_declaration = "invalid @param declaration " + std::string(line);
  // The space after the tag is optional, so "@param{int} $n" is accepted. The caller matches only
  // a prefix, so "@params {int} $n" also arrives here and fails because "s" is not an opening
  // brace.
  std::string_view rest = trim(line.substr(std::string_view("@param").size()));
  if (!rest.starts_with('{')) return fail_line(kParamSyntax, invalid_declaration);
  const size_t close = rest.find('}', 1);
  if (close == std::string_view::npos) return fail_line(kParamSyntax, invalid_declaration);
  // The text between the braces is not trimmed, so "{ int }" is reported as an unsupported type.
  const std::string_view type = rest.substr(1, close - 1);
  if (!is_param_type(type)) {
    return fail_line("I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type " + std::string(type));
  }
  rest = trim(rest.substr(close + 1));
  // The word runs up to white space, so the dash of a description must stand apart: "$count-
  // items" gives the word "$count-", which the name check refuses. A lone "$" leaves an empty name
  // and is refused there as well.
  const std::string_view word = rest.substr(0, find_white_space(rest));
  if (word.empty() || !word.starts_with('$')) return fail_line(kParamSyntax, invalid_declaration);
  const std::string_view name = word.substr(1);
  if (!is_param_name(name)) return fail_line(kParamSyntax, "invalid @param variable " + std::string(word));
  rest = trim(rest.substr(word.size()));
  ParamDeclaration declaration{std::string(type), std::nullopt, raw.start(), raw.end()};
  if (!rest.empty()) {
    if (!rest.starts_with('-')) {
      return fail_line(kParamSyntax, "invalid @param description in " + std::string(line) +
                                         "; expected '-' before the description");
    }
    const std::string_view description = trim(rest.substr(1));
    // A dash with nothing after it is accepted and means the same as no description.
    if (!description.empty()) declaration.description = std::string(description);
  }
  return std::pair<std::string, ParamDeclaration>(std::string(name), std::move(declaration));
}

}  // namespace

I18nResult<ParsedCatalog> analyze_catalog_source(const CatalogSpec& catalog) {
  // Comes before parsing, so a catalog with both a bidi control and a syntax error reports the
  // control.
  if (auto bidi = find_raw_bidi_control(catalog)) return support::unexpected(std::move(*bidi));

  auto parsed = fluent::parse_resource(std::string_view(catalog.source));
  if (!parsed.ok()) {
    return i18n_fail("I18N_FTL_SYNTAX", "catalog source of " + std::to_string(parsed.error().size) +
                                            " bytes is too large to parse");
  }
  const fluent::Resource& resource = parsed.value();
  if (!resource.errors.empty()) {
    // Only the first syntax error is reported; the others are dropped.
    const fluent::ParseError& first = resource.errors.front();
    return support::unexpected(located("I18N_FTL_SYNTAX", first.message(), catalog, first.span.start, first.span.end));
  }

  ParsedCatalog result;
  // The first failing entry ends the analysis. Standalone comments match none of the branches and
  // are passed over.
  for (const fluent::Entry& entry : resource.body) {
    if (const auto* message = std::get_if<fluent::Message>(&entry.node)) {
      const std::string_view id = message->id.name.view();
      auto r = add_entry(result.messages, *message, message->value ? &*message->value : nullptr, catalog,
                         "I18N_DUPLICATE_MESSAGE", "message " + std::string(id) + " is defined twice", id);
      if (!r.ok()) return support::unexpected(std::move(r).error());
    } else if (const auto* term = std::get_if<fluent::Term>(&entry.node)) {
      // The dash is put back for diagnostics only; `terms` is keyed by the bare name.
      const std::string message_id = "-" + std::string(term->id.name.view());
      auto r = add_entry(result.terms, *term, &term->value, catalog, "I18N_DUPLICATE_TERM",
                         "term " + message_id + " is defined twice", message_id);
      if (!r.ok()) return support::unexpected(std::move(r).error());
    } else if (std::holds_alternative<fluent::Junk>(entry.node)) {
      // Reached only if the parser leaves Junk without recording an error, since recorded errors
      // have already returned above.
      return i18n_fail("I18N_FTL_JUNK", "catalog " + catalog.path + " contains an unparsed Junk entry");
    }
  }
  // The digest covers the exact source bytes, so editing a mere comment changes it.
  result.digest = support::sha256_hex(catalog.source);
  return result;
}

CatalogNameIndex build_catalog_name_index(const ParsedCatalog& parsed) {
  CatalogNameIndex index;
  for (const auto& [id, message] : parsed.messages) index.insert_or_assign(id, message.id.span);
  // The dash lets both kinds share one index: Fluent identifiers start with a letter, so no
  // message id can equal a prefixed term name.
  for (const auto& [id, term] : parsed.terms) index.insert_or_assign("-" + id, term.id.span);
  return index;
}

I18nResult<ParamDeclarations> parse_param_comment(const fluent::Message& message, const CatalogSourceView& catalog) {
  ParamDeclarations declarations;
  if (!message.comment.has_value()) return declarations;
  for (const fluent::Text& raw : message.comment->lines) {
    const std::string_view line = trim(raw.view());
    // Other comment lines are ordinary prose and are ignored, so a message without a comment and
    // one with prose alone both give an empty result.
    if (!line.starts_with("@param")) continue;
    auto parsed = parse_param_line(line, raw, message, catalog);
    if (!parsed.ok()) return support::unexpected(std::move(parsed).error());
    auto [name, declaration] = std::move(parsed).value();
    // Tested before emplace, which would otherwise keep the first declaration and hide the second;
    // the error is placed on the repeated line.
    if (declarations.contains(name)) {
      return support::unexpected(diagnostic_at_span("I18N_PARAM_DUPLICATE", "duplicate @param for $" + name, catalog,
                                                    message, raw.start(), raw.end()));
    }
    declarations.emplace(std::move(name), std::move(declaration));
  }
  return declarations;
}

I18nResult<ParamTypes> parse_catalog_param_declarations(const fluent::Message& message,
                                                        const CatalogSourceView& catalog) {
  auto declarations = parse_param_comment(message, catalog);
  if (!declarations.ok()) return support::unexpected(std::move(declarations).error());
  ParamTypes types;
  // Names are already unique here, so no type is lost; descriptions and comment positions are left
  // behind.
  for (auto& [name, declaration] : declarations.value()) types.emplace(name, std::move(declaration.type));
  return types;
}

I18nResult<Unit> check_unused_params(const fluent::Message& message, const ParamTypes& declarations,
                                     const CatalogSourceView& catalog) {
  // Gathers variables from the value and the attributes together, so a parameter used in one
  // attribute alone counts as used. Only the message's own patterns are looked at: a variable that
  // appears solely in a referenced message does not count.
  std::set<std::string> used;
  if (message.value.has_value()) used.merge(collect_sorted_pattern_variables(*message.value));
  for (const fluent::Attribute& attribute : message.attributes) {
    used.merge(collect_sorted_pattern_variables(attribute.value));
  }
  for (const auto& [name, type] : declarations) {
    if (used.contains(name)) continue;
    const std::string id(message.id.name.view());
    // The first unused name ends the check. ParamTypes carries no comment positions, so the error
    // is placed at the message's definition instead of at the @param line.
    return support::unexpected(diagnostic_at_message_definition(
        "I18N_PARAM_UNUSED", "source message " + id + " declares unused $" + name, catalog, id));
  }
  return Unit{};
}

}  // namespace yelmo::i18n::compiler
