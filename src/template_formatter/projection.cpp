// Building and rendering the contract projection.
#include "template_formatter/projection.h"

#include <algorithm>

#include "python_safe_eval/expression_front_end.h"
#include "python_syntax/dump.h"
#include "template_formatter/source.h"
#include "template_formatter/walk_internal.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_formatter {
namespace {

using Failure = support::Unexpected<ProjectionFailure>;

// Nested templates in attribute values recurse; the same bound as the walk.
constexpr size_t kMaxProjectionDepth = kMaxWalkDepth;

Failure fail_with(std::string message) { return {ProjectionFailure{std::move(message)}}; }

// A Python text by its syntax tree when it parses, else by its trimmed text.
std::string python_form(std::string_view text) {
  auto parsed = python_safe_eval::parse_python_expression(text);
  if (!parsed.ok()) return "raw:" + std::string(tp::trim_unicode_whitespace(text));
  return "py:" + python_syntax::expression_fingerprint(*parsed->body());
}

support::Result<Unit, ProjectionFailure> project_body(const tp::Template& body, size_t depth,
                                                      std::vector<std::string>& out);

support::Result<std::string, ProjectionFailure> attribute_form(const tp::HtmlStartTag& tag, const tp::HtmlAttr& attr,
                                                               size_t depth, std::vector<std::string>& nested) {
  std::string form = " " + attr.key.content;
  if (!attr.inner_value) return form;
  std::string key = ascii_lower(attr.key.content);
  std::string name = ascii_lower(tag.name.content);
  const std::string& inner = attr.inner_value->content;
  if (!attr.foreign_parts.empty()) return form + "=raw:" + inner;
  if (key == "y-for" || (name == "y-for" && key == "each")) return form + "=" + python_form("(None for " + inner + "\n)");
  if (name == "y-fill" && key == "data" && attr.fill_data_pattern) {
    const tp::FillDataPattern& pattern = *attr.fill_data_pattern;
    if (pattern.whole) return form + "=whole:" + pattern.whole->content;
    form += "={";
    for (const tp::FillDataField& field : pattern.fields) form += field.source.content + ">" + field.target.content + ",";
    if (pattern.rest) form += "**" + pattern.rest->content;
    return form + "}";
  }
  if (attr.kind == tp::HtmlAttrKind::Expression || key == "#y-key") return form + "=" + python_form(inner);
  if (attr.kind == tp::HtmlAttrKind::Template) {
    NestedText text = formatter_strip_fragment_delimiters(inner);
    auto parsed = formatter_reparse(text.text, tp::ParseOptions{});
    if (!parsed.ok()) return form + "=raw:" + inner;
    if (depth + 1 >= kMaxProjectionDepth) return fail_with("template nesting is too deep to project");
    nested.push_back(std::string(2 * (depth + 1), ' ') + "[" + attr.key.content + (text.fragment ? " fragment" : "") + "]");
    auto r = project_body(parsed.value(), depth + 2, nested);
    if (!r.ok()) return fail_with(std::move(r).error().message);
    return form + "=nested";
  }
  return form + "=" + std::string(1, attr.quote_char ? static_cast<char>(*attr.quote_char) : ' ') + inner;
}

support::Result<Unit, ProjectionFailure> project_body(const tp::Template& body, size_t depth,
                                                      std::vector<std::string>& out) {
  std::string indent(2 * depth, ' ');
  for (const tp::TemplateElement& element : body.elements) {
    if (const auto* node = std::get_if<tp::Node>(&element.value)) {
      const tp::HtmlStartTag& tag = node->start_tag();
      std::string line = indent + "<" + tag.name.content;
      std::vector<std::string> nested;
      for (const tp::HtmlAttr& attr : tag.attrs) {
        auto form = attribute_form(tag, attr, depth, nested);
        if (!form.ok()) return fail_with(std::move(form).error().message);
        line += form.value();
      }
      for (const tp::ForeignSourcePart& part : tag.foreign_parts) line += " foreign:" + part.token.content;
      const auto* with_body = std::get_if<tp::Node::WithBody>(&node->value);
      out.push_back(line + (with_body ? ">" : "/>"));
      out.insert(out.end(), nested.begin(), nested.end());
      if (with_body) {
        if (depth + 1 >= kMaxProjectionDepth) return fail_with("template nesting is too deep to project");
        auto r = project_body(with_body->body, depth + 1, out);
        if (!r.ok()) return r;
        out.push_back(indent + "</" + with_body->end_tag.name.content + ">");
      }
    } else if (const auto* expr = std::get_if<tp::Expr>(&element.value)) {
      out.push_back(indent + "{{" + python_form(expr->value.content) + "}}");
    } else if (const auto* text = std::get_if<tp::Text>(&element.value)) {
      if (!is_html_blank(text->token.content)) out.push_back(indent + "text:" + text->token.content);
    } else {
      const auto& foreign = std::get<tp::ForeignSourcePart>(element.value);
      out.push_back(indent + "foreign:" + foreign.provider + "#" + std::to_string(foreign.ordinal) + ":" +
                    foreign.token.content);
    }
  }
  return Unit{};
}

}  // namespace

support::Result<DocumentProjection, ProjectionFailure> formatter_build_document_projection(
    std::string_view text, const tp::ParseOptions& options) {
  auto parsed = formatter_reparse(text, options);
  if (!parsed.ok()) {
    return fail_with("Yelmo parse failed while building the formatter contract projection: Parse error: " +
                     parsed.error().display());
  }
  DocumentProjection projection;
  auto body = project_body(parsed.value(), 0, projection.body);
  if (!body.ok()) return fail_with(std::move(body).error().message);
  std::string length = std::to_string(text.size());
  std::vector<std::tuple<uint8_t, uint32_t, uint32_t, std::string>> seen;
  for (const tp::Comment& comment : parsed->comments) {
    for (auto [token, label] : {std::pair{&comment.token, "comment"}, std::pair{&comment.value, "comment value"}}) {
      if (!is_valid_range(text, token->start_index, token->end_index) || token->end_index > text.size()) {
        return fail_with("invalid " + std::string(label) + " span " + std::to_string(token->start_index) + ".." +
                         std::to_string(token->end_index) + " for a " + length + "-byte source");
      }
      if (text.substr(token->start_index, token->end_index - token->start_index) != token->content) {
        return fail_with(std::string(label) + " span " + std::to_string(token->start_index) + ".." +
                         std::to_string(token->end_index) + " does not match its token content");
      }
    }
    const std::string& token_text = comment.token.content;
    uint8_t kind = comment_kind_of(token_text);
    auto key = std::tuple{kind, comment.token.start_index, comment.token.end_index, token_text};
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    std::string content = token_text;
    if (kind == 2) {
      std::string_view python = token_text;
      if (!python.empty() && python.front() == '#') python.remove_prefix(1);
      content = std::string(tp::trim_unicode_whitespace(python));
    }
    projection.comments.push_back(CommentProjection{kind, std::move(content)});
  }
  std::stable_sort(projection.comments.begin(), projection.comments.end(),
                   [](const CommentProjection& a, const CommentProjection& b) {
                     return a.kind != b.kind ? a.kind < b.kind : a.content < b.content;
                   });
  return projection;
}

std::string document_projection_text(const DocumentProjection& projection) {
  std::string out = "DocumentProjection {";
  for (const std::string& line : projection.body) out += "\n" + line;
  static constexpr const char* kKinds[] = {"Template", "Html", "Python"};
  for (const CommentProjection& comment : projection.comments) {
    out += "\ncomment " + std::string(kKinds[comment.kind]) + ": " + comment.content;
  }
  return out + "\n}";
}

}  // namespace yelmo::template_formatter
