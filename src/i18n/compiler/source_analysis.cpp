// The analysis JSON of one catalog source (source_analysis.h).
#include "i18n/compiler/source_analysis.h"

#include <algorithm>
#include <utility>

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/pattern_walk.h"

namespace yelmo::i18n::compiler {
namespace {

// Turns one catalog source into the JSON of its definitions and references, stopping at the first
// error, so a caller gets either the complete result or no JSON at all. analyze_source_json parses
// and checks the source, then walks its messages and terms, filling two separate token lists that
// are sorted by position before they are written. The collect functions only append, so one list
// can gather the references of many patterns and expressions.
constexpr std::string_view kEditorPackage = "yelmo-editor";

// `kind` is kept as a view, so callers pass string literals or other text that outlives the token.
AnalysisToken token_at(std::string_view kind, std::string token, const fluent::Span& span) {
  return AnalysisToken{kind, std::move(token), span.start, span.end};
}

// Expressions that are neither message nor term references add nothing, so this can serve as the
// visitor for a whole walk.
void add_reference(const fluent::InlineExpression& expression, std::vector<AnalysisToken>& out) {
  if (const auto* message = std::get_if<fluent::MessageReference>(&expression.node)) {
    std::string token(message->id.name.view());
    size_t end = message->id.span.end;
    if (message->attribute.has_value()) {
      token += ".";
      token += message->attribute->name.view();
      // The range grows to cover the attribute: with `menu` at 10..14 and `title` at 15..20, the
      // token "menu.title" gets the range 10..20.
      end = message->attribute->span.end;
    }
    out.push_back(AnalysisToken{"message", std::move(token), message->id.span.start, end});
  } else if (const auto* term = std::get_if<fluent::TermReference>(&expression.node)) {
    out.push_back(token_at("term", "-" + std::string(term->id.name.view()), term->id.span));
  }
}

// Definitions and references are listed by position: start, end, then token text.
void sort_tokens(std::vector<AnalysisToken>& tokens) {
  // Collection goes through messages first and terms after them, so the lists need sorting to
  // follow the source. The kind is not compared; tokens equal in range and text keep the order in
  // which they were collected.
  std::stable_sort(tokens.begin(), tokens.end(), [](const AnalysisToken& a, const AnalysisToken& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.token < b.token;
  });
}

// A null `value` is skipped and the attributes are still walked.
void collect_entry_references(const fluent::Pattern* value, const std::vector<fluent::Attribute>& attributes,
                              std::vector<AnalysisToken>& references) {
  if (value != nullptr) collect_pattern_references(*value, references);
  for (const fluent::Attribute& attribute : attributes) collect_pattern_references(attribute.value, references);
}

}  // namespace

void collect_pattern_references(const fluent::Pattern& pattern, std::vector<AnalysisToken>& out) {
  for_each_inline_expression(pattern, [&](const fluent::InlineExpression& expression) { add_reference(expression, out); });
}

void collect_expression_references(const fluent::Expression& expression, std::vector<AnalysisToken>& out) {
  auto visit = [&](const fluent::InlineExpression& inline_expression) { add_reference(inline_expression, out); };
  detail::walk_expression(expression, visit, 0);
}

// Writes the whole list, and an empty one still produces the member. Each item is closed before
// the next is opened and the array before returning, while `object` stays open for the caller's
// further members.
void write_analysis_token(support::JsonObjectWriter& object, std::string_view name,
                          const std::vector<AnalysisToken>& tokens) {
  support::JsonArrayWriter array(object.member(name));
  for (const AnalysisToken& token : tokens) {
    support::JsonObjectWriter item = support::JsonObjectWriter::open(array.item());
    support::json_write_string(item.member("kind"), token.kind);
    support::json_write_string(item.member("token"), token.token);
    support::json_write_unsigned(item.member("start"), token.start);
    support::json_write_unsigned(item.member("end"), token.end);
    item.close();
  }
  array.close();
}

I18nResult<std::string> analyze_source_json(std::string_view path, std::string_view source) {
  CatalogSpec catalog;
  catalog.path = std::string(path);
  catalog.package = std::string(kEditorPackage);
  catalog.layer = std::string(kEditorPackage);
  catalog.locale = "en-US";
  catalog.source = std::string(source);
  // `catalog` and `analyzed` must both live to the end of the function: `parsed` refers into the
  // result, and `view` is built from the catalog's path and source and points to `names`.
  auto analyzed = analyze_catalog_source(catalog);
  if (!analyzed.ok()) return support::unexpected(std::move(analyzed).error());
  const ParsedCatalog& parsed = analyzed.value();
  const CatalogNameIndex names = build_catalog_name_index(parsed);
  const CatalogSourceView view{catalog.path, catalog.source, &names};

  std::vector<AnalysisToken> definitions;
  std::vector<AnalysisToken> references;
  for (const auto& [id, message] : parsed.messages) {
    auto declared = parse_catalog_param_declarations(message, view);
    if (!declared.ok()) return support::unexpected(std::move(declared).error());
    // The unused-parameter check needs the declarations parsed just above, so it runs second. A
    // failure in either ends the analysis, and tokens already collected are dropped.
    if (auto r = check_unused_params(message, declared.value(), view); !r.ok()) {
      return support::unexpected(std::move(r).error());
    }
    definitions.push_back(token_at("message", id, message.id.span));
    if (message.value.has_value()) collect_pattern_references(*message.value, references);
    for (const fluent::Attribute& attribute : message.attributes) {
      // The definition's text is the full "id.attr" but its range is the attribute's own id,
      // unlike a reference, whose range starts at the message id.
      definitions.push_back(token_at("attribute", id + "." + std::string(attribute.id.name.view()), attribute.id.span));
      collect_pattern_references(attribute.value, references);
    }
  }
  for (const auto& [id, term] : parsed.terms) {
    definitions.push_back(token_at("term", "-" + id, term.id.span));
    // Attributes of a term are walked for their references only; no definition is listed for them.
    collect_entry_references(&term.value, term.attributes, references);
  }
  sort_tokens(definitions);
  sort_tokens(references);

  support::ByteBuffer out;
  support::JsonObjectWriter object = support::JsonObjectWriter::open(out);
  support::json_write_unsigned(object.member("schema_version"), 1);
  write_analysis_token(object, "definitions", definitions);
  write_analysis_token(object, "references", references);
  object.close();
  // The text is copied out because `out` is local, and only after `object` is closed, so that the
  // JSON is complete.
  return std::string(out.view());
}

}  // namespace yelmo::i18n::compiler
