// The walk's Python steps: re-emission of "{{ }}" expressions and the formatting of Python-valued
// attributes (y-for clauses, y-fill data bindings, expression attributes, #y-key). Each appends a
// replacement edit over the expression or the value between the quotes.
#include <algorithm>

#include "python_syntax/dump.h"
#include "template_formatter/newline.h"
#include "template_formatter/python.h"
#include "template_formatter/source.h"
#include "template_formatter/walk_internal.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_formatter {
namespace {

constexpr uint32_t kLineWidth = 100;
constexpr uint32_t kExpressionDelimiterWidth = 6;  // "{{ " and " }}"

// A refusal of the built-in expression formatter is reported at the value it refused.
FormatError located(FormatError error, uint32_t start, uint32_t end) {
  if (error.kind == FormatErrorKind::Unsupported && !error.range) error.range = ByteRange{start, end};
  return error;
}

// True when `text` holds a Unicode White_Space character or one of the ASCII bytes of `extra`.
bool has_unicode_space_or(std::string_view text, std::string_view extra) {
  for (size_t i = 0; i < text.size();) {
    support::DecodedChar c = support::decode_utf8(text, i);
    std::string_view character = text.substr(i, c.length);
    if (c.length == 1 && extra.find(character) != std::string_view::npos) return true;
    if (tp::trim_unicode_whitespace(character).empty()) return true;
    i += c.length;
  }
  return false;
}

bool contains_unescaped_quote(std::string_view text, char quote) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    size_t backslashes = 0;
    while (backslashes < i && text[i - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return true;
  }
  return false;
}

// The rest of a loop clause's formatting once its wrapper `w1` is laid out as `formatted`:
// `reference` is the parse of `w1` the result must match (tree and comments), read as a wrapped
// parse when `reference_wrapped`.
FormatResult<std::optional<std::string>> finish_loop_clause(const std::string& w1,
                                                            const python_safe_eval::ParsedPythonExpression& reference,
                                                            bool reference_wrapped, FormattedPython formatted) {
  const std::string& f = formatted.text;
  // The formatter's check read `f` alone when it could; that parse is the one of `f`.
  auto parsed = formatted.bare_parse
                    ? decltype(python_safe_eval::parse_python_expression(f))(std::move(*formatted.bare_parse))
                    : python_safe_eval::parse_python_expression(f);
  if (!parsed.ok()) {
    return format_fail(
        formatter_python_parse_error("Python expression provider returned an invalid y-for wrapper: ", parsed.error()));
  }
  const auto& tokens = parsed->tokens();
  auto for_token = std::find_if(tokens.begin(), tokens.end(),
                                [](const python_syntax::Token& t) { return t.kind == python_syntax::TokenKind::kFor; });
  if (for_token == tokens.end()) return format_fail(formatter_invariant_error("Python provider removed the y-for keyword"));
  auto close = std::find_if(tokens.rbegin(), tokens.rend(),
                            [](const python_syntax::Token& t) { return t.kind == python_syntax::TokenKind::kRpar; });
  if (close == tokens.rend()) return format_fail(formatter_invariant_error("Python provider removed the y-for close"));
  if (for_token->end > close->start || !is_char_boundary(f, for_token->end) || !is_char_boundary(f, close->start)) {
    return format_fail(formatter_invariant_error("Python provider returned invalid y-for token ranges"));
  }
  std::string c(tp::trim_unicode_whitespace(std::string_view(f).substr(for_token->end, close->start - for_token->end)));
  std::string w2 = "(None for " + c + "\n)";
  // A clause that comes back as written wraps to `w1`, whose parse it would repeat: the same tree
  // and the same comments.
  if (w2 == w1) return std::optional<std::string>(std::move(c));
  auto second = python_safe_eval::parse_python_expression(w2);
  if (!second.ok()) {
    return format_fail(
        formatter_python_parse_error("Python expression provider returned an invalid y-for clause: ", second.error()));
  }
  if (!python_syntax::equal_ignoring_positions(*reference.body(), *second->body())) {
    return format_fail(formatter_invariant_error("Python expression provider changed the y-for syntax tree"));
  }
  if (formatter_python_comment_signatures(second.value()) !=
      formatter_python_comment_signatures(reference, reference_wrapped)) {
    return format_fail(formatter_invariant_error("Python expression provider changed y-for comments"));
  }
  return std::optional<std::string>(std::move(c));
}

FormatResult<std::optional<std::string>> loop_clause(std::string_view clause, uint32_t width,
                                                     std::string_view newline) {
  std::string w1 = "(None for " + std::string(clause) + std::string(newline) + ")";
  // The formatter reads `w1` as a template expression; where that parse shows that `w1` alone
  // parses to the same tree with the same comments, it stands for the parse of `w1` too.
  auto wrapped = formatter_parse_template_expression(w1);
  if (wrapped.ok() && formatter_parses_alone_as_wrapped(wrapped.value(), w1)) {
    if (formatter_python_pragma_probe(wrapped.value())) return std::optional<std::string>();
    auto formatted = formatter_format_parsed_python_expression_keeping_parse(w1, wrapped.value(), width, newline);
    if (!formatted.ok()) return format_fail(std::move(formatted).error());
    return finish_loop_clause(w1, wrapped.value(), true, std::move(formatted).value());
  }
  auto first = python_safe_eval::parse_python_expression(w1);
  if (first.ok() && formatter_python_pragma_probe(first.value())) return std::optional<std::string>();
  if (!first.ok()) {
    return format_fail(
        formatter_python_parse_error("Yelmo accepted a y-for clause that the formatter provider rejected: ", first.error()));
  }
  auto formatted = formatter_format_python_expression_keeping_parse(w1, width, newline);
  if (!formatted.ok()) return format_fail(std::move(formatted).error());
  return finish_loop_clause(w1, first.value(), false, std::move(formatted).value());
}

// The kept result of (kind, text, width) in this plan's cache, or `compute()`'s, kept when it
// succeeds (a failure is produced again at each occurrence).
template <typename Compute>
FormatResult<std::optional<std::string>> cached_python_format(const WalkContext& context, PythonFormatCache::Kind kind,
                                                              std::string_view text, uint32_t width, Compute&& compute) {
  auto& formatted = context.python_cache->formatted;
  if (auto found = formatted.find(std::tuple{kind, text, width}); found != formatted.end()) return found->second;
  FormatResult<std::optional<std::string>> result = compute();
  if (result.ok()) formatted.emplace(std::tuple{kind, std::string(text), width}, result.value());
  return result;
}

// The formatted expression for `width`, or no value when a pragma leaves it as written.
FormatResult<std::optional<std::string>> format_expression(const WalkContext& context, std::string_view source,
                                                           uint32_t width) {
  return cached_python_format(
      context, PythonFormatCache::Kind::Expression, source, width,
      [&]() -> FormatResult<std::optional<std::string>> {
        auto parsed = formatter_parse_template_expression(source);
        if (parsed.ok() && formatter_python_pragma_probe(parsed.value())) return std::optional<std::string>();
        auto formatted = parsed.ok()
                             ? formatter_format_parsed_python_expression(source, parsed.value(), width, context.newline)
                             : formatter_format_python_expression(source, width, context.newline);
        if (!formatted.ok()) return format_fail(std::move(formatted).error());
        return std::optional<std::string>(std::move(formatted).value());
      });
}

FormatResult<std::optional<std::string>> format_loop_clause(const WalkContext& context, std::string_view clause,
                                                            uint32_t width) {
  return cached_python_format(context, PythonFormatCache::Kind::LoopClause, clause, width,
                              [&] { return loop_clause(clause, width, context.newline); });
}

std::string fill_binding(const tp::FillDataPattern& pattern, uint32_t width) {
  if (pattern.whole) return pattern.whole->content.str();
  std::vector<std::string> parts;
  for (const tp::FillDataField& field : pattern.fields) {
    parts.push_back(field.source.content == field.target.content
                        ? field.source.content.str()
                        : field.source.content + " as " + field.target.content);
  }
  if (pattern.rest) parts.push_back("**" + pattern.rest->content);
  if (parts.empty()) return "{}";
  std::string one_line = "{";
  for (size_t i = 0; i < parts.size(); ++i) one_line += (i ? ", " : "") + parts[i];
  one_line += "}";
  if (char_count(one_line) <= width) return one_line;
  std::string multi = "{";
  for (size_t i = 0; i < parts.size(); ++i) multi += (i ? ",\n  " : "\n  ") + parts[i];
  multi += ",\n}";
  return multi;
}

}  // namespace

AttributeValueRoute formatter_attribute_value_route(std::string_view tag_name, const tp::HtmlAttr& attr) {
  const std::string key = ascii_lower(attr.key.content);
  const std::string name = ascii_lower(tag_name);
  // A fill's data binding is read by its own rule (its pattern), whatever its kind.
  const bool python = attr.kind != tp::HtmlAttrKind::Static;
  if (python && (key == "y-for" || (name == "y-for" && key == "each"))) {
    // The parser reads a loop clause under the exact names only; under other capitals the value is
    // an expression to it, laid out as a loop clause where it reads as one.
    const bool exact = attr.key.content == "y-for" || (tag_name == "y-for" && attr.key.content == "each");
    if (exact || (attr.inner_value &&
                  python_safe_eval::parse_python_expression("(None for " + attr.inner_value->content + "\n)").ok())) {
      return AttributeValueRoute::LoopClause;
    }
  }
  if (name == "y-fill" && key == "data") return AttributeValueRoute::FillData;
  if (python && (attr.kind == tp::HtmlAttrKind::Expression || key == "#y-key")) return AttributeValueRoute::Expression;
  return AttributeValueRoute::None;
}

FormatResult<Unit> formatter_format_expression_element(const WalkContext& context, const tp::Expr& expr,
                                                       uint32_t body_start, const std::optional<ParentTag>& parent,
                                                       StructuralEditPlan& plan) {
  uint32_t s = context.base_offset + expr.token.start_index;
  uint32_t e = context.base_offset + expr.token.end_index;
  if (context.protected_index->overlaps(s, e)) return Unit{};
  // The column is the one the expression will have after the edits planned before it on its line.
  if (!is_char_boundary(context.document_text, s)) {
    return format_fail(formatter_span_error("layout position is not valid UTF-8 source", s, s));
  }
  if (!is_char_boundary(context.document_text, e)) {
    return format_fail(formatter_span_error("expression suffix is not valid UTF-8 source", e, e));
  }
  const uint32_t column = context.projected->column(s);
  const uint32_t suffix = context.column_index->suffix(e);
  const bool opens_body = parent && expr.token.start_index == body_start;
  const uint32_t indent = opens_body ? parent->indent : column;
  const uint32_t width_indent = !context.python_unprojected ? indent
                                : opens_body                ? parent->unprojected_indent
                                                            : context.column_index->column(s);
  uint64_t used = static_cast<uint64_t>(width_indent) + suffix + kExpressionDelimiterWidth;
  uint32_t width = used > kLineWidth ? 0 : static_cast<uint32_t>(kLineWidth - used);
  std::string_view newline = context.newline;
  auto formatted = format_expression(context, expr.value.content, width);
  if (!formatted.ok()) return format_fail(located(std::move(formatted).error(), s, e));
  if (!formatted.value()) return Unit{};  // a pragma keeps the expression as written
  auto emitted = formatter_emit_expression(*formatted.value(), indent, newline, has_line_break(expr.token.content),
                                           context.writes->room());
  if (!emitted || !context.writes->spend(emitted->size())) return format_fail(context.writes->refusal());
  plan.replacements.push_back(SourceEdit{std::move(*emitted), s, e});
  context.projected->record(s, e, plan.replacements.back().replacement);
  return Unit{};
}

FormatResult<Unit> formatter_format_attribute_values(const WalkContext& context, const tp::HtmlStartTag& tag,
                                                     uint32_t column, uint32_t width_column,
                                                     StructuralEditPlan& plan) {
  std::string_view newline = context.newline;
  const std::string_view tag_name = tag.name.content;
  for (const tp::HtmlAttr& attr : tag.attrs) {
    if (!attr.inner_value) continue;
    uint32_t start = context.base_offset + attr.inner_value->start_index;
    uint32_t end = context.base_offset + attr.inner_value->end_index;
    if (context.protected_index->overlaps(start, end)) continue;
    const AttributeValueRoute route = formatter_attribute_value_route(tag_name, attr);
    if (route == AttributeValueRoute::None) continue;
    uint64_t used = static_cast<uint64_t>(width_column) + 5 + char_count(attr.key.content);
    uint32_t width = used > kLineWidth ? 0 : static_cast<uint32_t>(kLineWidth - used);
    const auto& inner = attr.inner_value->content;
    std::string value;
    if (route == AttributeValueRoute::LoopClause) {
      auto clause = format_loop_clause(context, inner, width);
      if (!clause.ok()) return format_fail(located(std::move(clause).error(), start, end));
      if (!clause.value()) continue;
      value = std::move(*clause.value());
    } else if (route == AttributeValueRoute::FillData) {
      if (!attr.fill_data_pattern) continue;
      value = fill_binding(*attr.fill_data_pattern, width);
    } else {
      auto formatted = format_expression(context, inner, width);
      if (!formatted.ok()) return format_fail(located(std::move(formatted).error(), start, end));
      if (!formatted.value()) continue;  // a pragma keeps the value as written
      value = std::move(*formatted.value());
    }
    if (attr.quote_char) {
      if (*attr.quote_char < 0x80 && contains_unescaped_quote(value, static_cast<char>(*attr.quote_char))) continue;
    } else if (value.find_first_of("/=>") != std::string::npos || has_unicode_space_or(value, "\v")) {
      continue;
    }
    std::string normalized = formatter_normalize_newlines(value);
    const std::vector<std::string_view> lines = formatter_split_lines(normalized, false);
    // Every line after the first goes on a line of its own, indented two spaces past the tag.
    size_t size = 0;
    for (size_t i = 0; i < lines.size(); ++i) size += (i > 0 ? newline.size() + column + 2 : 0) + lines[i].size();
    if (!context.writes->spend(size)) return format_fail(context.writes->refusal());
    std::string replacement;
    replacement.reserve(size);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) {
        replacement.append(newline);
        replacement.append(column + 2, ' ');
      }
      replacement.append(lines[i]);
    }
    plan.replacements.push_back(SourceEdit{std::move(replacement), start, end});
  }
  return Unit{};
}

}  // namespace yelmo::template_formatter
