// Building and rendering the contract projection.
//
// The builders append the compact text of each value to one output string in text order, so a
// value is written once and never copied into its parent. The compact form of a value:
//   record   Name { field: value, field: value }
//   variant  Name(value)          (an optional value is Some(value) or None)
//   list     [value, value]       (empty: [])
//   pair     (value, value)
//   unit     Name
//   text     "..." and character '.', with the escapes of the debug forms
//   boolean  true or false
#include "template_formatter/projection.h"

#include <algorithm>
#include <map>
#include <cstring>
#include <optional>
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

using namespace std::string_view_literals;

using Failure = support::Unexpected<ProjectionFailure>;
template <typename T>
using Built = support::Result<T, ProjectionFailure>;

// Element bodies and template-valued attributes recurse, one level each. The bound lies beyond
// every tree the parser builds (each nested template nests its own bodies), so only the thread's
// stack can stop a parsed text: where less than the module's stack margin would remain below the
// next level (its frames are small, and the Python values below it keep their own margin).
constexpr size_t kMaxProjectionDepth = (tp::kMaxNestedTemplateDepth + 1) * (tp::kMaxNodeDepth + 1);

bool projection_too_deep(size_t depth) { return depth + 1 >= kMaxProjectionDepth || support::stack_is_short(); }

// Printable ASCII but the quote and the backslash stands for itself in a debug text.
bool is_plain_text_byte(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

// The length of the run of plain bytes at the start of `text`, eight bytes at a time: a word is
// plain when no byte is below 0x20, at or above 0x7f, a quote or a backslash.
size_t plain_run(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const auto has_zero = [](uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const bool high = (word & kHighs) != 0;
    const bool control = ((word - kOnes * 0x20) & ~word & kHighs) != 0;  // some byte below 0x20
    const bool del = has_zero(word ^ (kOnes * 0x7f));
    if (high || control || del || has_zero(word ^ (kOnes * '"')) || has_zero(word ^ (kOnes * '\\'))) break;
  }
  while (i < text.size() && is_plain_text_byte(text[i])) ++i;
  return i;
}

// support::append_debug_text, with runs of plain ASCII copied as they are; every other run goes
// through the shared form (its escapes depend on each character alone).
void append_text(std::string& out, std::string_view value) {
  out.push_back('"');
  for (size_t i = 0; i < value.size();) {
    const size_t plain_end = i + plain_run(value.substr(i));
    out.append(value.substr(i, plain_end - i));
    if (plain_end == value.size()) break;
    size_t other_end = plain_end;
    while (other_end < value.size() && !is_plain_text_byte(value[other_end])) ++other_end;
    const size_t at = out.size();
    support::append_debug_text(out, value.substr(plain_end, other_end - plain_end));
    out.pop_back();     // its closing quote
    out.erase(at, 1);   // and its opening one
    i = other_end;
  }
  out.push_back('"');
}

// `Some("...")` or `None`.
void append_optional_text(std::string& out, std::optional<std::string_view> value) {
  if (!value) {
    out += "None"sv;
    return;
  }
  out += "Some("sv;
  append_text(out, *value);
  out += ")"sv;
}
template <typename T>
std::optional<std::string_view> content_of(const std::optional<T>& token) {
  return token ? std::optional<std::string_view>(token->content) : std::nullopt;
}

// `Name(` text `)`
void append_variant_text(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += "("sv;
  append_text(out, value);
  out += ")"sv;
}

// Opens a list or a record's field list; item() writes the separator before each entry.
class Separated {
 public:
  explicit Separated(std::string& out) : out_(out) {}
  std::string& item() {
    if (!first_) out_ += ", "sv;
    first_ = false;
    return out_;
  }

 private:
  std::string& out_;
  bool first_ = true;
};

Failure fail_with(std::string message) { return {ProjectionFailure{std::move(message)}}; }
Failure fail_too_deep() { return {ProjectionFailure{"template nesting is too deep to project", true}}; }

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

using Fingerprints = ProjectionFingerprints;

Built<Unit> python_fingerprint_text(std::string& out, std::string_view value, std::string_view label,
                                    bool template_wrapped);

// `template_wrapped`: `value` is a template expression, read as the parser reads it (see
// formatter_parse_template_expression); otherwise a text the caller already wrapped.
[[gnu::noinline]] Built<Unit> python_fingerprint(Fingerprints& fingerprints, std::string& out, std::string_view value,
                               std::string_view label, bool template_wrapped) {
  auto& known = fingerprints.by_text[template_wrapped ? 1 : 0];
  if (auto found = known.find(value); found != known.end()) {
    out += found->second;
    return Unit{};
  }
  std::string text;
  auto built = python_fingerprint_text(text, value, label, template_wrapped);
  if (!built.ok()) return built;
  out += text;
  known.emplace(std::string(value), std::move(text));
  return Unit{};
}

Built<Unit> python_fingerprint_text(std::string& out, std::string_view value, std::string_view label,
                                    bool template_wrapped) {
  auto parsed = template_wrapped ? formatter_parse_template_expression(value)
                                 : python_safe_eval::parse_python_expression(value);
  if (!parsed.ok()) {
    return fail_with("Python projection failed for " + std::string(label) + ": " + parsed.error().display());
  }
  out += "Python { syntax: "sv;
  append_text(out, python_syntax::expression_fingerprint(*parsed->body()));
  out += ", comments: ["sv;
  Separated comments(out);
  std::string signature_text;
  for (const PythonCommentSignature& signature : formatter_python_comment_signatures(parsed.value(), template_wrapped)) {
    signature_text = signature.text;
    signature_text += "|"sv;
    append_optional_text(signature_text, signature.before);
    signature_text += signature.trailing ? "|true|" : "|false|";
    append_optional_text(signature_text, signature.after);
    append_text(comments.item(), signature_text);
  }
  out += "] }"sv;
  return Unit{};
}

Built<Unit> document_projection(Fingerprints& fingerprints, std::string& out, std::string_view text_value,
                                const tp::ParseOptions& options,
                                size_t depth);

Built<Unit> attribute_projection(Fingerprints& fingerprints, std::string& out, std::string_view source,
                                 std::string_view tag_name,
                                 const tp::HtmlAttr& attr, size_t depth) {
  PROJECTION_TRY(check_token(source, "attribute", attr.token));
  PROJECTION_TRY(check_token(source, "attribute key", attr.key));
  if (attr.value) PROJECTION_TRY(check_token(source, "attribute value", *attr.value));
  if (attr.inner_value) PROJECTION_TRY(check_token(source, "attribute inner value", *attr.inner_value));
  static constexpr std::string_view kKinds[] = {"Static", "Expression", "Template", "Meta"};
  out += "AttrProjection { key: "sv;
  append_text(out, attr.key.content);
  out += ", kind: "sv;
  out += kKinds[static_cast<uint8_t>(attr.kind) & 3];
  out += ", quote_char: "sv;
  if (attr.quote_char) {
    out += "Some("sv;
    support::append_debug_char(out, *attr.quote_char);
    out += ")"sv;
  } else {
    out += "None"sv;
  }
  out += ", value: "sv;
  const AttributeValueRoute route = formatter_attribute_value_route(tag_name, attr);
  if (!attr.inner_value) {
    out += "None"sv;
  } else if (!attr.foreign_parts.empty()) {
    append_variant_text(out, "Exact", attr.inner_value->content);
  } else if (route == AttributeValueRoute::LoopClause) {
    auto clause =
        python_fingerprint(fingerprints, out, "(None for " + attr.inner_value->content + "\n)", "y-for clause", false);
    if (!clause.ok()) return clause;
  } else if (route == AttributeValueRoute::FillData && attr.fill_data_pattern) {
    const tp::FillDataPattern& pattern = *attr.fill_data_pattern;
    out += "FillData { whole: "sv;
    append_optional_text(out, content_of(pattern.whole));
    out += ", fields: ["sv;
    Separated fields(out);
    for (const tp::FillDataField& field : pattern.fields) {
      append_text(fields.item() += "("sv, field.source.content);
      out += ", "sv;
      append_text(out, field.target.content);
      out += ")"sv;
    }
    out += "], rest: "sv;
    append_optional_text(out, content_of(pattern.rest));
    out += " }"sv;
  } else if (route == AttributeValueRoute::Expression ||
             (route == AttributeValueRoute::FillData && attr.kind == tp::HtmlAttrKind::Expression)) {
    auto python = python_fingerprint(fingerprints, out, attr.inner_value->content, "attribute expression", true);
    if (!python.ok()) return python;
  } else if (attr.kind == tp::HtmlAttrKind::Template) {
    std::string_view inner = attr.inner_value->content;
    NestedText nested = formatter_strip_fragment_delimiters(inner);
    std::string_view prefix, suffix;
    if (nested.fragment) {
      prefix = inner.substr(0, nested.offset);
      suffix = inner.substr(nested.offset + nested.text.size());
    }
    if (projection_too_deep(depth)) return fail_too_deep();
    out += "Template { prefix: "sv;
    append_text(out, prefix);
    out += ", document: "sv;
    auto document = document_projection(fingerprints, out, nested.text, tp::ParseOptions{}, depth + 1);
    if (!document.ok()) return document;
    out += ", suffix: "sv;
    append_text(out, suffix);
    out += " }"sv;
  } else {
    append_variant_text(out, "Exact", attr.inner_value->content);
  }
  out += " }"sv;
  return Unit{};
}

[[gnu::noinline]] Built<Unit> start_tag_projection(Fingerprints& fingerprints, std::string& out, std::string_view source,
                                 const tp::HtmlStartTag& tag,
                                 size_t depth) {
  PROJECTION_TRY(check_token(source, "start tag", tag.token));
  PROJECTION_TRY(check_token(source, "start tag name", tag.name));
  out += "StartTagProjection { name: "sv;
  append_text(out, tag.name.content);
  out += ", attrs: ["sv;
  Separated attrs(out);
  for (const tp::HtmlAttr& attr : tag.attrs) {
    auto projected = attribute_projection(fingerprints, attrs.item(), source, tag.name.content, attr, depth);
    if (!projected.ok()) return projected;
  }
  // The item order: attributes by key, and the comments outside every attribute, by position.
  struct OrderItem {
    uint32_t start;
    bool comment;
    std::string_view text;
  };
  std::vector<OrderItem> order;
  order.reserve(tag.attrs.size() + tag.comments.size());
  for (const tp::HtmlAttr& attr : tag.attrs) order.push_back(OrderItem{attr.token.start_index, false, attr.key.content});
  for (const tp::Comment& comment : tag.comments) {
    PROJECTION_TRY(check_token(source, "start tag comment", comment.token));
    // Attributes stand in text order: only the last one starting at or before the comment can hold it.
    auto after = std::partition_point(tag.attrs.begin(), tag.attrs.end(), [&](const tp::HtmlAttr& attr) {
      return attr.token.start_index <= comment.token.start_index;
    });
    bool inside = after != tag.attrs.begin() && comment.token.end_index <= (after - 1)->token.end_index;
    if (!inside) order.push_back(OrderItem{comment.token.start_index, true, comment.token.content});
  }
  std::stable_sort(order.begin(), order.end(), [](const OrderItem& a, const OrderItem& b) { return a.start < b.start; });
  out += "], item_order: ["sv;
  Separated items(out);
  for (const OrderItem& item : order) append_variant_text(items.item(), item.comment ? "Comment" : "Attr", item.text);
  out += "], is_self_closing: "sv;
  out += tag.is_self_closing ? "true"sv : "false"sv;
  out += ", foreign_source: "sv;
  if (tag.foreign_parts.empty()) {
    out += "None"sv;
  } else {
    append_variant_text(out, "Some", tag.token.content);
  }
  out += " }"sv;
  return Unit{};
}

// `Some(EndTagProjection { .. })` of an end tag (apart from the recursive walk, so that the walk's
// frames stay small).
[[gnu::noinline]] Built<Unit> end_tag_projection(std::string& out, std::string_view source,
                                                 const tp::HtmlEndTag& close) {
  PROJECTION_TRY(check_token(source, "end tag", close.token));
  PROJECTION_TRY(check_token(source, "end tag name", close.name));
  std::vector<const tp::Comment*> sorted;
  sorted.reserve(close.comments.size());
  for (const tp::Comment& comment : close.comments) sorted.push_back(&comment);
  std::stable_sort(sorted.begin(), sorted.end(), [](const tp::Comment* a, const tp::Comment* b) {
    return a->token.start_index < b->token.start_index;
  });
  out += "Some(EndTagProjection { name: "sv;
  append_text(out, close.name.content);
  out += ", source: "sv;
  append_text(out, close.token.content);
  out += ", comments: ["sv;
  Separated texts(out);
  for (const tp::Comment* comment : sorted) {
    PROJECTION_TRY(check_token(source, "end tag comment", comment->token));
    append_text(texts.item(), comment->token.content);
  }
  out += "] })"sv;
  return Unit{};
}

// One body item: an element (`comment` null) or a body comment, with its span and edge classes.
struct WorkItem {
  ByteRange span;
  const tp::TemplateElement* element = nullptr;
  const tp::Comment* comment = nullptr;
  uint8_t lead = 1, trail = 1;
};

Built<Unit> body_projection(Fingerprints& fingerprints, std::string& out, std::string_view source,
                            const tp::Template& body, uint32_t start,
                            uint32_t end, uint8_t owner_class, const std::string* owner_name,
                            const std::vector<const tp::Comment*>& comments, size_t depth);

// The projection of one element item (`Text(..)`, `Node(..)`, `Expr(..)`).
Built<Unit> element_projection(Fingerprints& fingerprints, std::string& out, std::string_view source,
                               const tp::TemplateElement& element,
                               const std::vector<const tp::Comment*>& comments, size_t depth) {
  if (const auto* t = std::get_if<tp::Text>(&element.value)) {
    append_variant_text(out, "Text", t->token.content);
  } else if (const auto* node = std::get_if<tp::Node>(&element.value)) {
    out += "Node(NodeProjection { start_tag: "sv;
    auto start_tag = start_tag_projection(fingerprints, out, source, node->start_tag(), depth);
    if (!start_tag.ok()) return start_tag;
    out += ", end_tag: "sv;
    const auto* with_body = std::get_if<tp::Node::WithBody>(node->value.get());
    if (with_body == nullptr) {
      out += "None, body: None })"sv;
      return Unit{};
    }
    const tp::HtmlEndTag& close = with_body->end_tag;
    auto end_tag = end_tag_projection(out, source, close);
    if (!end_tag.ok()) return end_tag;
    out += ", body: "sv;
    if (projection_too_deep(depth)) return fail_too_deep();
    const std::string name = with_body->start_tag.name.content.str();
    out += "Some("sv;
    auto projected = body_projection(fingerprints, out, source, with_body->body, with_body->start_tag.token.end_index,
                                     close.token.start_index, formatter_tag_layout_class(name), &name, comments,
                                     depth + 1);
    if (!projected.ok()) return projected;
    out += ") })"sv;
  } else if (const auto* foreign = std::get_if<tp::ForeignSourcePart>(&element.value)) {
    append_variant_text(out, "Text", foreign->token.content);
  } else {
    const auto& expr = std::get<tp::Expr>(element.value);
    std::string python;
    auto fingerprint = python_fingerprint(fingerprints, python, expr.value.content, "template expression", true);
    if (!fingerprint.ok()) return fingerprint;
    append_variant_text(out, "Expr", python);
  }
  return Unit{};
}

// The token checks of an element that come before its item is built.
[[gnu::noinline]] Built<Unit> check_element_tokens(std::string_view source, const tp::TemplateElement& element) {
  if (const auto* t = std::get_if<tp::Text>(&element.value)) return check_token(source, "text", t->token);
  if (const auto* foreign = std::get_if<tp::ForeignSourcePart>(&element.value)) {
    return check_token(source, "foreign source", foreign->token);
  }
  if (const auto* expr = std::get_if<tp::Expr>(&element.value)) {
    PROJECTION_TRY(check_token(source, "expression", expr->token));
    return check_token(source, "expression value", expr->value);
  }
  return Unit{};
}

// The order check of a body's items and its `gaps` list, which closes the body's projection.
[[gnu::noinline]] Built<Unit> body_gaps(std::string& out, std::string_view source, const std::vector<WorkItem>& items,
                                        uint32_t start, uint32_t end, uint8_t owner_class) {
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
  out += "], gaps: ["sv;
  Separated gaps(out);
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
    if (structural) {
      gaps.item() += "Structural"sv;
    } else {
      append_variant_text(gaps.item(), "Exact", gap);
    }
  }
  out += "] }"sv;
  return Unit{};
}


Built<Unit> body_projection(Fingerprints& fingerprints, std::string& out, std::string_view source,
                            const tp::Template& body, uint32_t start,
                            uint32_t end, uint8_t owner_class, const std::string* owner_name,
                            const std::vector<const tp::Comment*>& comments, size_t depth) {
  if (!is_valid_range(source, start, end) || end > source.size()) {
    return fail_with("invalid body span " + std::to_string(start) + ".." + std::to_string(end) + " for a " +
                     std::to_string(source.size()) + "-byte source");
  }
  std::vector<ElementLayout> layouts = formatter_control_tag_layout(body, owner_name);
  // The items are the elements (but blank texts) and the body comments, in span order (elements
  // first among equal spans). Both come in text order, so the order is one merge; the values are
  // written in it, while errors keep their precedence: every element's before any comment's.
  std::vector<WorkItem> elements;
  elements.reserve(body.elements.size());
  for (size_t i = 0; i < body.elements.size(); ++i) {
    const tp::TemplateElement& element = body.elements[i];
    const auto* t = std::get_if<tp::Text>(&element.value);
    elements.push_back(WorkItem{element_span(element), &element, nullptr, layouts[i].lead, layouts[i].trail});
    if (t != nullptr && is_html_blank(t->token.content)) elements.back().element = nullptr;  // checked, not an item
  }
  std::vector<WorkItem> body_comments;
  for (const tp::Comment* comment : formatter_body_comments(comments, body, start, end)) {
    body_comments.push_back(WorkItem{{comment->token.start_index, comment->token.end_index}, nullptr, comment, 3, 1});
  }
  const auto by_span = [](const WorkItem& a, const WorkItem& b) { return a.span < b.span; };
  std::vector<WorkItem> items;
  items.reserve(elements.size() + body_comments.size());
  std::optional<ProjectionFailure> comment_failure;
  out += "BodyProjection { items: ["sv;
  Separated written(out);
  const auto element_item = [&](const WorkItem& item, std::string& into) -> Built<Unit> {
    auto checked = check_element_tokens(source, *item.element);
    if (!checked.ok()) return checked;
    return element_projection(fingerprints, into, source, *item.element, comments, depth);
  };
  const auto comment_item = [&](const WorkItem& item, std::string& into) {
    const tp::Token& token = item.comment->token;
    auto checked = check_token(source, "template comment", token);
    if (!checked.ok()) {
      if (!comment_failure) comment_failure = std::move(checked).error();
      return;
    }
    append_variant_text(into, "TemplateComment", token.content);
  };
  const auto is_item = [](const WorkItem& item) { return item.element != nullptr || item.comment != nullptr; };
  std::vector<WorkItem> kept;
  kept.reserve(elements.size());
  for (const WorkItem& item : elements) {
    if (is_item(item)) kept.push_back(item);
  }
  if (std::is_sorted(kept.begin(), kept.end(), by_span) &&
      std::is_sorted(body_comments.begin(), body_comments.end(), by_span)) {
    size_t next_comment = 0;
    for (const WorkItem& item : elements) {
      if (!is_item(item)) {
        // A blank text is checked in its place but makes no item.
        auto checked = check_element_tokens(source, body.elements[static_cast<size_t>(&item - elements.data())]);
        if (!checked.ok()) return checked;
        continue;
      }
      for (; next_comment < body_comments.size() && body_comments[next_comment].span < item.span; ++next_comment) {
        items.push_back(body_comments[next_comment]);
        if (!comment_failure) comment_item(body_comments[next_comment], written.item());
      }
      items.push_back(item);
      auto built = element_item(item, written.item());
      if (!built.ok()) return built;
    }
    for (; next_comment < body_comments.size(); ++next_comment) {
      items.push_back(body_comments[next_comment]);
      if (!comment_failure) comment_item(body_comments[next_comment], written.item());
    }
  } else {
    // Out of text order (never from the parser): each item on its own, then in span order.
    std::vector<std::pair<WorkItem, std::string>> built_items;
    for (const WorkItem& item : elements) {
      if (!is_item(item)) {
        auto checked = check_element_tokens(source, body.elements[static_cast<size_t>(&item - elements.data())]);
        if (!checked.ok()) return checked;
        continue;
      }
      built_items.emplace_back(item, std::string());
      auto built = element_item(item, built_items.back().second);
      if (!built.ok()) return built;
    }
    for (const WorkItem& item : body_comments) {
      built_items.emplace_back(item, std::string());
      comment_item(item, built_items.back().second);
    }
    std::stable_sort(built_items.begin(), built_items.end(),
                     [](const auto& a, const auto& b) { return a.first.span < b.first.span; });
    for (auto& [item, text] : built_items) {
      items.push_back(item);
      if (!comment_failure) written.item() += text;
    }
  }
  if (comment_failure) return fail_with(std::move(comment_failure->message));
  return body_gaps(out, source, items, start, end, owner_class);
}

Built<Unit> parsed_document_projection(Fingerprints& fingerprints, std::string& out, std::string_view source,
                                       const tp::ParseResult<tp::Template>& parsed, size_t depth);

Built<Unit> document_projection(Fingerprints& fingerprints, std::string& out, std::string_view source,
                                const tp::ParseOptions& options,
                                size_t depth) {
  return parsed_document_projection(fingerprints, out, source, formatter_reparse(source, options), depth);
}

// document_projection of `source` read as `parsed`.
Built<Unit> parsed_document_projection(Fingerprints& fingerprints, std::string& out, std::string_view source,
                                       const tp::ParseResult<tp::Template>& parsed, size_t depth) {
  if (!parsed.ok()) {
    // A nested template the walk read but this reparse could not, deep on a stack running short,
    // met the parser's own stack bound.
    if (depth > 0 && support::stack_is_short(2 * support::kStackMarginBytes)) return fail_too_deep();
    return fail_with("Yelmo parse failed while building the formatter contract projection: Parse error: " +
                     parsed.error().display());
  }
  out += "DocumentProjection { body: "sv;
  auto body = body_projection(fingerprints, out, source, parsed.value(), 0, static_cast<uint32_t>(source.size()), 0,
                              nullptr,
                              formatter_sorted_template_comments(parsed->comments), depth);
  if (!body.ok()) return body;
  // Each (kind, range, text) once, ordered by kind and content; entries that tie on both print
  // alike, so their order among themselves does not show.
  struct Entry {
    uint8_t kind;
    std::string_view content;
    uint32_t start, end;
    std::string_view text;
    auto key() const { return std::tie(kind, content, start, end, text); }
  };
  std::vector<Entry> entries;
  entries.reserve(parsed->comments.size());
  for (const tp::Comment& comment : parsed->comments) {
    PROJECTION_TRY(check_token(source, "comment", comment.token));
    PROJECTION_TRY(check_token(source, "comment value", comment.value));
    std::string_view token_text = comment.token.content;
    uint8_t kind = comment_kind_of(token_text);
    std::string_view content = token_text;
    if (kind == 2) {
      std::string_view python = token_text;
      if (!python.empty() && python.front() == '#') python.remove_prefix(1);
      content = tp::trim_unicode_whitespace(python);
    }
    entries.push_back(Entry{kind, content, comment.token.start_index, comment.token.end_index, token_text});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key() < b.key(); });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) { return a.key() == b.key(); }),
                entries.end());
  static constexpr std::string_view kKinds[] = {"Template", "Html", "Python"};
  out += ", comments: ["sv;
  Separated projected(out);
  for (const Entry& entry : entries) {
    projected.item() += "CommentProjection { kind: "sv;
    out += kKinds[entry.kind];
    out += ", content: "sv;
    append_text(out, entry.content);
    out += " }"sv;
  }
  out += "] }"sv;
  return Unit{};
}

// The end of the quoted text or character starting at `at` (its opening quote).
size_t skip_quoted(std::string_view text, size_t at) {
  const char quote = text[at];
  size_t i = at + 1;
  while (i < text.size() && text[i] != quote) i += text[i] == '\\' ? 2 : 1;
  return std::min(i + 1, text.size());
}

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string projection_compact_text(const ProjectionValue& value) { return value.compact; }

// Reads the compact form once, left to right, with an explicit stack of the open records, lists,
// pairs and variants: a record puts each field on its own line, a variant its value, a list or a
// pair each item, one level (4 spaces) deeper and followed by ","; an empty list stays "[]".
std::string projection_pretty_text(const ProjectionValue& value) {
  std::string_view text = value.compact;
  enum class Open : uint8_t { Record, List, Paren };
  std::vector<Open> open;
  std::string out;
  out.reserve(text.size() * 2);
  const auto line = [&](size_t level) {
    out.push_back('\n');
    out.append(4 * level, ' ');
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const size_t end = skip_quoted(text, i);
      out.append(text.substr(i, end - i));
      i = end;
    } else if (is_name_byte(c)) {
      size_t end = i;
      while (end < text.size() && is_name_byte(text[end])) ++end;
      out.append(text.substr(i, end - i));
      i = end;
      if (text.substr(i, 3) == " { ") {
        out += " {"sv;
        open.push_back(Open::Record);
        i += 3;
        if (text.substr(i, 2) == " }") {  // a record without fields
          open.pop_back();
          line(open.size());
          out += "}"sv;
          i += 2;
        } else {
          line(open.size());
        }
      } else if (text.substr(i, 1) == "(") {
        out += "("sv;
        open.push_back(Open::Paren);
        ++i;
        line(open.size());
      } else if (text.substr(i, 2) == ": ") {  // a field name
        out += ": "sv;
        i += 2;
      }
    } else if (c == '[') {
      if (text.substr(i, 2) == "[]") {
        out += "[]"sv;
        i += 2;
      } else {
        out += "["sv;
        open.push_back(Open::List);
        ++i;
        line(open.size());
      }
    } else if (c == '(') {
      out += "("sv;
      open.push_back(Open::Paren);
      ++i;
      line(open.size());
    } else if (text.substr(i, 2) == ", " && !open.empty()) {
      out += ","sv;
      line(open.size());
      i += 2;
    } else if ((text.substr(i, 2) == " }" && !open.empty() && open.back() == Open::Record) ||
               (c == ']' && !open.empty() && open.back() == Open::List) ||
               (c == ')' && !open.empty() && open.back() == Open::Paren)) {
      const Open closing = open.back();
      open.pop_back();
      out += ","sv;
      line(open.size());
      out += closing == Open::Record ? "}" : closing == Open::List ? "]" : ")";
      i += closing == Open::Record ? 2 : 1;
    } else {
      out.push_back(c);  // not produced by the builders
      ++i;
    }
  }
  return out;
}

support::Result<ProjectionValue, ProjectionFailure> formatter_build_document_projection(
    std::string_view source, const tp::ParseOptions& options) {
  Fingerprints fingerprints;
  return formatter_build_document_projection(source, formatter_reparse(source, options), fingerprints);
}

support::Result<ProjectionValue, ProjectionFailure> formatter_build_document_projection(
    std::string_view source, const tp::ParseResult<tp::Template>& parsed, ProjectionFingerprints& fingerprints) {
  ProjectionValue value;
  value.compact.reserve(4 * source.size() + 256);  // the usual size, so that it is seldom moved
  auto built = parsed_document_projection(fingerprints, value.compact, source, parsed, 0);
  if (!built.ok()) return Failure{std::move(built).error()};
  return value;
}

}  // namespace yelmo::template_formatter
