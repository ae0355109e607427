// Building and rendering the contract projection.
#include "template_formatter/projection.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include "python_safe_eval/expression_front_end.h"
#include "python_syntax/dump.h"
#include "support/debug_form.h"
#include "support/stack_bounds.h"
#include "template_formatter/python.h"
#include "template_formatter/source.h"
#include "template_formatter/walk_internal.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_formatter {
namespace {

using V = ProjectionValue;
using Failure = support::Unexpected<ProjectionFailure>;
template <typename T>
using Built = support::Result<T, ProjectionFailure>;

// Bodies and nested documents recurse; the walk's bound applies (deeper texts never plan).
constexpr size_t kMaxProjectionDepth = kMaxWalkDepth;

// Values are built bottom-up and moved into their parents, never copied: a copy at every level
// would cost the depth of the tree times its size.
V leaf(V::Kind kind, std::string_view name = {}) {
  V v;
  v.kind = kind;
  v.name = std::string(name);
  return v;
}
V with_children(V v, V first) {
  v.children.push_back(std::move(first));
  return v;
}
V text(std::string_view value) { return leaf(V::Kind::Text, value); }
V unit(std::string_view name) { return leaf(V::Kind::Unit, name); }
V variant(std::string_view name, V payload) { return with_children(leaf(V::Kind::Variant, name), std::move(payload)); }
V list(std::vector<V> items) {
  V v = leaf(V::Kind::List);
  v.children = std::move(items);
  return v;
}
V pair(V a, V b) {
  V v = with_children(leaf(V::Kind::Pair), std::move(a));
  v.children.push_back(std::move(b));
  return v;
}
V none() { return V{}; }
V some(V value) { return with_children(leaf(V::Kind::Some), std::move(value)); }
V optional_text(const std::optional<std::string>& value) { return value ? some(text(*value)) : none(); }
V boolean(bool value) {
  V v = leaf(V::Kind::Bool);
  v.flag = value;
  return v;
}
V character(char32_t c) {
  V v = leaf(V::Kind::Char);
  support::append_debug_char(v.name, c);
  return v;
}
// A field of a record under construction; `mutable` lets the record move it out of its list.
struct Field {
  std::string_view name;
  mutable V value;
};
V record(std::string_view name, std::initializer_list<Field> fields) {
  V v = leaf(V::Kind::Record, name);
  v.field_names.reserve(fields.size());
  v.children.reserve(fields.size());
  for (const Field& field : fields) {
    v.field_names.emplace_back(field.name);
    v.children.push_back(std::move(field.value));
  }
  return v;
}

Failure fail_with(std::string message) { return {ProjectionFailure{std::move(message)}}; }

Built<Unit> check_region(std::string_view source, std::string_view label, uint32_t start, uint32_t end,
                         std::string_view token_text) {
  if (!is_valid_range(source, start, end) || end > source.size()) {
    return fail_with("invalid " + std::string(label) + " span " + std::to_string(start) + ".." + std::to_string(end) +
                     " for a " + std::to_string(source.size()) + "-byte source");
  }
  if (source.substr(start, end - start) != token_text) {
    return fail_with(std::string(label) + " span " + std::to_string(start) + ".." + std::to_string(end) +
                     " does not match its token content");
  }
  return Unit{};
}
Built<Unit> check_token(std::string_view source, std::string_view label, const tp::Token& token) {
  return check_region(source, label, token.start_index, token.end_index, token.content);
}

#define PROJECTION_TRY(expr)                                                         \
  do {                                                                               \
    auto projection_try_result = (expr);                                             \
    if (!projection_try_result.ok()) return fail_with(std::move(projection_try_result).error().message); \
  } while (false)

// `template_wrapped`: `value` is a template expression, read as the parser reads it (see
// formatter_parse_template_expression); otherwise a text the caller already wrapped.
Built<V> python_fingerprint(std::string_view value, std::string_view label, bool template_wrapped) {
  auto parsed = template_wrapped ? formatter_parse_template_expression(value)
                                 : python_safe_eval::parse_python_expression(value);
  if (!parsed.ok()) {
    return fail_with("Python projection failed for " + std::string(label) + ": " + parsed.error().display());
  }
  std::vector<V> comments;
  for (const PythonCommentSignature& signature : formatter_python_comment_signatures(parsed.value(), template_wrapped)) {
    comments.push_back(text(signature.text + "|" + projection_compact_text(optional_text(signature.before)) + "|" +
                            (signature.trailing ? "true" : "false") + "|" +
                            projection_compact_text(optional_text(signature.after))));
  }
  return record("Python", {{"syntax", text(python_syntax::expression_fingerprint(*parsed->body()))},
                           {"comments", list(std::move(comments))}});
}

Built<V> document_projection(std::string_view text_value, const tp::ParseOptions& options, size_t depth);

Built<V> attribute_projection(std::string_view source, const std::string& tag_name, const tp::HtmlAttr& attr,
                              size_t depth) {
  PROJECTION_TRY(check_token(source, "attribute", attr.token));
  PROJECTION_TRY(check_token(source, "attribute key", attr.key));
  if (attr.value) PROJECTION_TRY(check_token(source, "attribute value", *attr.value));
  if (attr.inner_value) PROJECTION_TRY(check_token(source, "attribute inner value", *attr.inner_value));
  std::string key = ascii_lower(attr.key.content);
  std::string name = ascii_lower(tag_name);
  V value;
  if (!attr.inner_value) {
    value = unit("None");
  } else if (!attr.foreign_parts.empty()) {
    value = variant("Exact", text(attr.inner_value->content));
  } else if (key == "y-for" || (name == "y-for" && key == "each")) {
    auto clause = python_fingerprint("(None for " + attr.inner_value->content + "\n)", "y-for clause", false);
    if (!clause.ok()) return clause;
    value = std::move(clause).value();
  } else if (name == "y-fill" && key == "data" && attr.fill_data_pattern) {
    const tp::FillDataPattern& pattern = *attr.fill_data_pattern;
    std::vector<V> fields;
    for (const tp::FillDataField& field : pattern.fields) fields.push_back(pair(text(field.source.content), text(field.target.content)));
    value = record("FillData", {{"whole", pattern.whole ? some(text(pattern.whole->content)) : none()},
                                {"fields", list(std::move(fields))},
                                {"rest", pattern.rest ? some(text(pattern.rest->content)) : none()}});
  } else if (attr.kind == tp::HtmlAttrKind::Expression || key == "#y-key") {
    auto python = python_fingerprint(attr.inner_value->content, "attribute expression", true);
    if (!python.ok()) return python;
    value = std::move(python).value();
  } else if (attr.kind == tp::HtmlAttrKind::Template) {
    std::string_view inner = attr.inner_value->content;
    NestedText nested = formatter_strip_fragment_delimiters(inner);
    std::string prefix, suffix;
    if (nested.fragment) {
      prefix = std::string(inner.substr(0, nested.offset));
      suffix = std::string(inner.substr(nested.offset + nested.text.size()));
    }
    if (depth + 1 >= kMaxProjectionDepth || support::stack_is_short(kWalkStackMargin)) return fail_with("template nesting is too deep to project");
    auto document = document_projection(nested.text, tp::ParseOptions{}, depth + 1);
    if (!document.ok()) return document;
    value = record("Template", {{"prefix", text(prefix)}, {"document", std::move(document).value()},
                                {"suffix", text(suffix)}});
  } else {
    value = variant("Exact", text(attr.inner_value->content));
  }
  static constexpr const char* kKinds[] = {"Static", "Expression", "Template", "Meta"};
  return record("AttrProjection", {{"key", text(attr.key.content)},
                                   {"kind", unit(kKinds[static_cast<uint8_t>(attr.kind) & 3])},
                                   {"quote_char", attr.quote_char ? some(character(*attr.quote_char)) : none()},
                                   {"value", std::move(value)}});
}

Built<V> start_tag_projection(std::string_view source, const tp::HtmlStartTag& tag, size_t depth) {
  PROJECTION_TRY(check_token(source, "start tag", tag.token));
  PROJECTION_TRY(check_token(source, "start tag name", tag.name));
  std::vector<V> attrs;
  std::vector<std::pair<uint32_t, V>> order;
  for (const tp::HtmlAttr& attr : tag.attrs) {
    auto projected = attribute_projection(source, tag.name.content, attr, depth);
    if (!projected.ok()) return projected;
    attrs.push_back(std::move(projected).value());
    order.emplace_back(attr.token.start_index, variant("Attr", text(attr.key.content)));
  }
  for (const tp::Comment& comment : tag.comments) {
    PROJECTION_TRY(check_token(source, "start tag comment", comment.token));
    // Attributes stand in text order: only the last one starting at or before the comment can hold it.
    auto after = std::partition_point(tag.attrs.begin(), tag.attrs.end(), [&](const tp::HtmlAttr& attr) {
      return attr.token.start_index <= comment.token.start_index;
    });
    bool inside = after != tag.attrs.begin() && comment.token.end_index <= (after - 1)->token.end_index;
    if (!inside) order.emplace_back(comment.token.start_index, variant("Comment", text(comment.token.content)));
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<V> items;
  for (auto& [start, item] : order) items.push_back(std::move(item));
  return record("StartTagProjection",
                {{"name", text(tag.name.content)},
                 {"attrs", list(std::move(attrs))},
                 {"item_order", list(std::move(items))},
                 {"is_self_closing", boolean(tag.is_self_closing)},
                 {"foreign_source", tag.foreign_parts.empty() ? none() : some(text(tag.token.content))}});
}

struct WorkItem {
  V item;
  ByteRange span;
  uint8_t lead = 1, trail = 1;
};

Built<V> body_projection(std::string_view source, const tp::Template& body, uint32_t start, uint32_t end,
                         uint8_t owner_class, const std::string* owner_name,
                         const std::vector<const tp::Comment*>& comments,
                         size_t depth) {
  if (!is_valid_range(source, start, end) || end > source.size()) {
    return fail_with("invalid body span " + std::to_string(start) + ".." + std::to_string(end) + " for a " +
                     std::to_string(source.size()) + "-byte source");
  }
  std::vector<ElementLayout> layouts = formatter_control_tag_layout(body, owner_name, depth);
  std::vector<WorkItem> items;
  for (size_t i = 0; i < body.elements.size(); ++i) {
    const tp::TemplateElement& element = body.elements[i];
    ByteRange span = element_span(element);
    std::optional<V> item;
    if (const auto* t = std::get_if<tp::Text>(&element.value)) {
      PROJECTION_TRY(check_token(source, "text", t->token));
      if (!is_html_blank(t->token.content)) item = variant("Text", text(t->token.content));
    } else if (const auto* node = std::get_if<tp::Node>(&element.value)) {
      auto start_tag = start_tag_projection(source, node->start_tag(), depth);
      if (!start_tag.ok()) return start_tag;
      V end_tag = none(), child = none();
      if (const auto* with_body = std::get_if<tp::Node::WithBody>(node->value.get())) {
        const tp::HtmlEndTag& close = with_body->end_tag;
        PROJECTION_TRY(check_token(source, "end tag", close.token));
        PROJECTION_TRY(check_token(source, "end tag name", close.name));
        std::vector<const tp::Comment*> sorted;
        for (const tp::Comment& comment : close.comments) sorted.push_back(&comment);
        std::stable_sort(sorted.begin(), sorted.end(), [](const tp::Comment* a, const tp::Comment* b) {
          return a->token.start_index < b->token.start_index;
        });
        std::vector<V> texts;
        for (const tp::Comment* comment : sorted) {
          PROJECTION_TRY(check_token(source, "end tag comment", comment->token));
          texts.push_back(text(comment->token.content));
        }
        end_tag = some(record("EndTagProjection", {{"name", text(close.name.content)},
                                                   {"source", text(close.token.content)},
                                                   {"comments", list(std::move(texts))}}));
        if (depth + 1 >= kMaxProjectionDepth || support::stack_is_short(kWalkStackMargin)) return fail_with("template nesting is too deep to project");
        const std::string& name = with_body->start_tag.name.content;
        auto projected = body_projection(source, with_body->body, with_body->start_tag.token.end_index,
                                         close.token.start_index, formatter_tag_layout_class(name), &name, comments,
                                         depth + 1);
        if (!projected.ok()) return projected;
        child = some(std::move(projected).value());
      }
      item = variant("Node", record("NodeProjection", {{"start_tag", std::move(start_tag).value()},
                                                       {"end_tag", std::move(end_tag)},
                                                       {"body", std::move(child)}}));
    } else if (const auto* foreign = std::get_if<tp::ForeignSourcePart>(&element.value)) {
      PROJECTION_TRY(check_token(source, "foreign source", foreign->token));
      item = variant("Text", text(foreign->token.content));
    } else {
      const auto& expr = std::get<tp::Expr>(element.value);
      PROJECTION_TRY(check_token(source, "expression", expr.token));
      PROJECTION_TRY(check_token(source, "expression value", expr.value));
      auto python = python_fingerprint(expr.value.content, "template expression", true);
      if (!python.ok()) return python;
      item = variant("Expr", text(projection_compact_text(python.value())));
    }
    if (item) items.push_back(WorkItem{std::move(*item), span, layouts[i].lead, layouts[i].trail});
  }
  for (const tp::Comment* comment : formatter_body_comments(comments, body, start, end)) {
    const tp::Token& token = comment->token;
    PROJECTION_TRY(check_token(source, "template comment", token));
    items.push_back(WorkItem{variant("TemplateComment", text(token.content)), {token.start_index, token.end_index}, 3, 1});
  }
  std::stable_sort(items.begin(), items.end(), [](const WorkItem& a, const WorkItem& b) { return a.span < b.span; });
  uint32_t cursor = start;
  for (const WorkItem& item : items) {
    if (item.span.first < cursor || item.span.second > end) {
      return fail_with("body items overlap or are out of order at byte " + std::to_string(item.span.first));
    }
    cursor = item.span.second;
  }
  bool inline_flag = std::any_of(items.begin(), items.end(), [](const WorkItem& item) {
    return item.lead != 3 && (item.lead == 1 || item.trail == 1);
  });
  // The nearest edge classes around each gap, from one pass each way.
  std::vector<uint8_t> next_lead(items.size() + 1, 3);
  for (size_t j = items.size(); j > 0; --j) next_lead[j - 1] = items[j - 1].lead != 3 ? items[j - 1].lead : next_lead[j];
  uint8_t left = 3;
  std::vector<V> gaps;
  for (size_t k = 0; k <= items.size(); ++k) {
    uint32_t gap_start = k == 0 ? start : items[k - 1].span.second;
    uint32_t gap_end = k == items.size() ? end : items[k].span.first;
    if (!is_valid_range(source, gap_start, gap_end)) {
      return fail_with("invalid body gap span " + std::to_string(gap_start) + ".." + std::to_string(gap_end) +
                       " for a " + std::to_string(source.size()) + "-byte source");
    }
    std::string_view gap = source.substr(gap_start, gap_end - gap_start);
    if (!is_html_blank(gap)) {
      return fail_with("unclaimed non-whitespace source in body gap " + std::to_string(gap_start) + ".." +
                       std::to_string(gap_end));
    }
    if (k > 0 && items[k - 1].lead != 3 && items[k - 1].trail != 3) left = items[k - 1].trail;
    const uint8_t right = next_lead[k];
    bool structural = false;
    if (owner_class <= 1 && !inline_flag) {
      int present = (left != 3) + (right != 3);
      bool all_block = (left == 3 || left == 0) && (right == 3 || right == 0);
      structural = present > 0 && all_block && !(owner_class == 0 && gap.empty() && present == 1);
    }
    gaps.push_back(structural ? unit("Structural") : variant("Exact", text(gap)));
  }
  std::vector<V> projected_items;
  for (WorkItem& item : items) projected_items.push_back(std::move(item.item));
  return record("BodyProjection", {{"items", list(std::move(projected_items))}, {"gaps", list(std::move(gaps))}});
}

Built<V> document_projection(std::string_view source, const tp::ParseOptions& options, size_t depth) {
  auto parsed = formatter_reparse(source, options);
  if (!parsed.ok()) {
    return fail_with("Yelmo parse failed while building the formatter contract projection: Parse error: " +
                     parsed.error().display());
  }
  auto body = body_projection(source, parsed.value(), 0, static_cast<uint32_t>(source.size()), 0, nullptr,
                              formatter_sorted_template_comments(parsed->comments), depth);
  if (!body.ok()) return body;
  struct Entry {
    uint8_t kind;
    std::string content;
  };
  std::vector<Entry> entries;
  std::set<std::tuple<uint8_t, uint32_t, uint32_t, std::string_view>> seen;
  for (const tp::Comment& comment : parsed->comments) {
    for (auto [token, label] : {std::pair{&comment.token, "comment"}, std::pair{&comment.value, "comment value"}}) {
      PROJECTION_TRY(check_token(source, label, *token));
    }
    std::string_view token_text = comment.token.content;
    uint8_t kind = comment_kind_of(token_text);
    auto key = std::tuple{kind, comment.token.start_index, comment.token.end_index, token_text};
    if (!seen.insert(key).second) continue;
    std::string content(token_text);
    if (kind == 2) {
      std::string_view python = token_text;
      if (!python.empty() && python.front() == '#') python.remove_prefix(1);
      content = std::string(tp::trim_unicode_whitespace(python));
    }
    entries.push_back(Entry{kind, std::move(content)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.content < b.content;
  });
  static constexpr const char* kKinds[] = {"Template", "Html", "Python"};
  std::vector<V> projected;
  for (Entry& entry : entries) {
    projected.push_back(record("CommentProjection", {{"kind", unit(kKinds[entry.kind])},
                                                     {"content", text(entry.content)}}));
  }
  return record("DocumentProjection", {{"body", std::move(body).value()}, {"comments", list(std::move(projected))}});
}

void write(std::string& out, const V& value, bool pretty, size_t level) {
  auto line = [&](size_t at) {
    out.push_back('\n');
    out.append(4 * at, ' ');
  };
  switch (value.kind) {
    case V::Kind::Record:
      out += value.name;
      out += pretty ? " {" : " { ";
      for (size_t i = 0; i < value.children.size(); ++i) {
        if (pretty) line(level + 1);
        else if (i > 0) out += ", ";
        out += value.field_names[i] + ": ";
        write(out, value.children[i], pretty, level + 1);
        if (pretty) out += ",";
      }
      if (pretty) line(level);
      out += pretty ? "}" : " }";
      return;
    case V::Kind::Variant:
    case V::Kind::Some:
      out += value.kind == V::Kind::Some ? "Some" : value.name;
      out += "(";
      if (pretty) line(level + 1);
      write(out, value.children[0], pretty, level + 1);
      if (pretty) {
        out += ",";
        line(level);
      }
      out += ")";
      return;
    case V::Kind::List:
    case V::Kind::Pair: {
      bool is_list = value.kind == V::Kind::List;
      if (is_list && value.children.empty()) {
        out += "[]";
        return;
      }
      out += is_list ? "[" : "(";
      for (size_t i = 0; i < value.children.size(); ++i) {
        if (pretty) line(level + 1);
        else if (i > 0) out += ", ";
        write(out, value.children[i], pretty, level + 1);
        if (pretty) out += ",";
      }
      if (pretty) line(level);
      out += is_list ? "]" : ")";
      return;
    }
    case V::Kind::Unit: out += value.name; return;
    case V::Kind::None: out += "None"; return;
    case V::Kind::Text: support::append_debug_text(out, value.name); return;
    case V::Kind::Char: out += value.name; return;
    case V::Kind::Bool: out += value.flag ? "true" : "false"; return;
  }
}

}  // namespace

std::string projection_compact_text(const ProjectionValue& value) {
  std::string out;
  write(out, value, false, 0);
  return out;
}

std::string projection_pretty_text(const ProjectionValue& value) {
  std::string out;
  write(out, value, true, 0);
  return out;
}

support::Result<ProjectionValue, ProjectionFailure> formatter_build_document_projection(
    std::string_view source, const tp::ParseOptions& options) {
  return document_projection(source, options, 0);
}

}  // namespace yelmo::template_formatter
