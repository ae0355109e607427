// The structural walk (one call per body: the root template, an element body, or a nested
// template in an attribute value) and the planning step that runs it. Five phases per body: range
// checks, suppression, comment association, layout, then the elements themselves.
#include "template_formatter/walk.h"

#include <algorithm>
#include <deque>
#include <variant>

#include "template_formatter/newline.h"
#include "template_formatter/source.h"
#include "template_formatter/walk_internal.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_formatter {

ByteRange element_span(const tp::TemplateElement& element) {
  if (const auto* node = std::get_if<tp::Node>(&element.value)) {
    if (const auto* with_body = std::get_if<tp::Node::WithBody>(node->value.get())) {
      return {with_body->start_tag.token.start_index, with_body->end_tag.token.end_index};
    }
    const tp::Token& token = node->start_tag().token;
    return {token.start_index, token.end_index};
  }
  if (const auto* expr = std::get_if<tp::Expr>(&element.value)) return {expr->token.start_index, expr->token.end_index};
  if (const auto* text = std::get_if<tp::Text>(&element.value)) return {text->token.start_index, text->token.end_index};
  const auto& foreign = std::get<tp::ForeignSourcePart>(element.value);
  return {foreign.token.start_index, foreign.token.end_index};
}

bool is_whitespace_text(const tp::TemplateElement& element) {
  const auto* text = std::get_if<tp::Text>(&element.value);
  return text != nullptr && is_html_blank(text->token.content);
}

std::vector<const tp::Comment*> formatter_sorted_template_comments(const std::vector<tp::Comment>& comments) {
  std::vector<const tp::Comment*> sorted;
  for (const tp::Comment& comment : comments) {
    if (comment.token.content.substr(0, 2) == "{#") sorted.push_back(&comment);
  }
  stable_sort_unless_sorted(sorted.begin(), sorted.end(), [](const tp::Comment* a, const tp::Comment* b) {
    return std::pair(a->token.start_index, a->token.end_index) < std::pair(b->token.start_index, b->token.end_index);
  });
  return sorted;
}

std::vector<const tp::Comment*> formatter_body_comments(const std::vector<const tp::Comment*>& sorted,
                                                         const tp::Template& body, uint32_t body_start,
                                                         uint32_t body_end) {
  std::vector<const tp::Comment*> result;
  auto it = std::lower_bound(sorted.begin(), sorted.end(), body_start,
                             [](const tp::Comment* c, uint32_t at) { return c->token.start_index < at; });
  const auto& elements = body.elements;
  for (; it != sorted.end() && (*it)->token.start_index <= body_end; ++it) {
    uint32_t start = (*it)->token.start_index, end = (*it)->token.end_index;
    if (end > body_end) continue;
    if (!result.empty() && result.back()->token.start_index == start && result.back()->token.end_index == end) {
      continue;
    }
    // Elements stand in text order: only the last one starting at or before the comment can hold it.
    auto after = std::upper_bound(elements.begin(), elements.end(), start, [](uint32_t at, const tp::TemplateElement& e) {
      return at < element_span(e).first;
    });
    bool inside = false;
    for (auto holder = after; holder != elements.begin() && !inside;) {
      --holder;
      ByteRange span = element_span(*holder);
      inside = start >= span.first && end <= span.second;
      if (span.first < start) break;  // earlier elements end before this one starts
    }
    if (!inside) result.push_back(*it);
  }
  return result;
}

namespace {

// The token's text stands at its offsets in the parsed text and in the document.
bool span_matches(const WalkContext& context, const tp::Token& token) {
  uint32_t start = token.start_index, end = token.end_index;
  if (!(is_valid_range(context.parsed_text, start, end) && end <= context.parsed_text.size() &&
        context.parsed_text.substr(start, end - start) == token.content)) {
    return false;
  }
  // In a root body the parsed text is the document: the second test would repeat the first.
  if (context.base_offset == 0 && context.parsed_text.data() == context.document_text.data() &&
      context.parsed_text.size() == context.document_text.size()) {
    return true;
  }
  uint32_t abs_start = context.base_offset + start, abs_end = context.base_offset + end;
  return is_valid_range(context.document_text, abs_start, abs_end) && abs_end <= context.document_text.size() &&
         context.document_text.substr(abs_start, abs_end - abs_start) == token.content;
}

FormatError span_mismatch(const WalkContext& context, const tp::Token& token, std::string_view label) {
  return formatter_span_error(std::string(label) + " span does not match its source content",
                              context.base_offset + token.start_index, context.base_offset + token.end_index);
}

// Returns the refusal of a token whose span does not match its text (the error is built only then).
#define YELMO_SPAN_CHECK(token, label)                                                           \
  do {                                                                                           \
    if (!span_matches(context, token)) return format_fail(span_mismatch(context, token, label)); \
  } while (false)

#define YELMO_TRY(expr)                                        \
  do {                                                         \
    auto yelmo_try_result = (expr);                            \
    if (!yelmo_try_result.ok()) return format_fail(std::move(yelmo_try_result).error()); \
  } while (false)

void protect(StructuralEditPlan& plan, uint32_t start, uint32_t end) {
  plan.protected_ranges.push_back(ProtectedRange{start, end, 0});
}

// The start tag structure check: name inside the tag, items in order, only whitespace between.
FormatResult<Unit> start_tag_items(std::string_view document, ByteRange tag, ByteRange name,
                                   uint32_t delimiter_start, const std::vector<StartTagItem>& items) {
  if (!(tag.first <= name.first && name.second <= tag.second && name.second <= delimiter_start)) {
    return format_fail(formatter_span_error("start tag child span lies outside its tag", tag.first, tag.second));
  }
  uint32_t cursor = name.second;
  for (const StartTagItem& item : items) {
    if (item.span.first < cursor || item.span.second > delimiter_start) {
      return format_fail(formatter_span_error("start tag items overlap or are out of order", item.span.first,
                                              item.span.second));
    }
    if (!is_html_blank(document.substr(cursor, item.span.first - cursor))) {
      return format_fail(
          formatter_span_error("start tag item gap contains non-whitespace source", cursor, item.span.first));
    }
    cursor = item.span.second;
  }
  if (!is_html_blank(document.substr(cursor, delimiter_start - cursor))) {
    return format_fail(
        formatter_span_error("start tag delimiter gap contains non-whitespace source", cursor, delimiter_start));
  }
  return Unit{};
}

// Steps 1 to 7 of a node: its start tag's checks, suppression, comments, layout and Python
// values. Gives the formatting state of each attribute.
FormatResult<std::vector<bool>> start_node(const WalkContext& context, const tp::Node& node, bool enabled,
                                           ElementColumn column, StructuralEditPlan& plan) {
  const uint32_t base = context.base_offset;
  const tp::HtmlStartTag& tag = node.start_tag();
  // 1. Foreign parts of the tag and of its attributes stay untouched.
  for (const tp::ForeignSourcePart& part : tag.foreign_parts) {
    YELMO_SPAN_CHECK(part.token, "foreign start-tag source");
    protect(plan, base + part.token.start_index, base + part.token.end_index);
  }
  for (const tp::HtmlAttr& attr : tag.attrs) {
    for (const tp::ForeignSourcePart& part : attr.foreign_parts) {
      YELMO_SPAN_CHECK(part.token, "foreign start-tag source");
      protect(plan, base + part.token.start_index, base + part.token.end_index);
    }
  }
  // 2-3. The tag, its name, delimiter and items.
  YELMO_SPAN_CHECK(tag.token, "start tag");
  YELMO_SPAN_CHECK(tag.name, "start tag name");
  StartTagLayout layout;
  const bool own_layout = tag.foreign_parts.empty();
  if (own_layout) {
    std::string_view delimiter = tag.is_self_closing ? "/>" : ">";
    uint32_t tag_start = base + tag.token.start_index, tag_end = base + tag.token.end_index;
    if (tag_end < delimiter.size()) {
      return format_fail(formatter_span_error("start tag is shorter than its delimiter", tag_start, tag_end));
    }
    uint32_t delimiter_start = tag_end - static_cast<uint32_t>(delimiter.size());
    if (!is_valid_range(context.document_text, delimiter_start, tag_end) ||
        context.document_text.substr(delimiter_start, delimiter.size()) != delimiter) {
      return format_fail(
          formatter_span_error("start tag delimiter does not match its parser flag", delimiter_start, tag_end));
    }
    for (const tp::HtmlAttr& attr : tag.attrs) {
      YELMO_SPAN_CHECK(attr.token, "attribute");
      YELMO_SPAN_CHECK(attr.key, "attribute key");
      if (attr.value) YELMO_SPAN_CHECK(*attr.value, "attribute value");
      if (attr.inner_value) YELMO_SPAN_CHECK(*attr.inner_value, "attribute inner value");
      StartTagItem item;
      item.kind = StartTagItem::Kind::Attribute;
      item.span = {base + attr.token.start_index, base + attr.token.end_index};
      item.key = {base + attr.key.start_index, base + attr.key.end_index};
      if (attr.value) item.value = ByteRange{base + attr.value->start_index, base + attr.value->end_index};
      layout.items.push_back(item);
    }
    for (const tp::Comment& comment : tag.comments) {
      YELMO_SPAN_CHECK(comment.token, "start tag comment");
      StartTagItem item;
      item.kind = StartTagItem::Kind::Comment;
      item.span = {base + comment.token.start_index, base + comment.token.end_index};
      layout.items.push_back(item);
    }
    stable_sort_unless_sorted(layout.items.begin(), layout.items.end(),
                     [](const StartTagItem& a, const StartTagItem& b) { return a.span < b.span; });
    // A comment the parser lists twice is one item.
    layout.items.erase(std::unique(layout.items.begin(), layout.items.end(),
                                   [](const StartTagItem& a, const StartTagItem& b) {
                                     return a.kind == StartTagItem::Kind::Comment &&
                                            b.kind == StartTagItem::Kind::Comment && a.span == b.span;
                                   }),
                       layout.items.end());
    YELMO_TRY(start_tag_items(context.document_text, {tag_start, tag_end},
                              {base + tag.name.start_index, base + tag.name.end_index}, delimiter_start,
                              layout.items));
    layout.tag_start = tag_start;
    layout.tag_end = tag_end;
    layout.name_start = base + tag.name.start_index;
    layout.name_end = base + tag.name.end_index;
    layout.delimiter_start = delimiter_start;
    layout.delimiter_end = tag_end;
    layout.column = column.width;
  }
  // 4-5. Suppression inside the tag, then its comments.
  auto attribute_flags = formatter_start_tag_skip(tag, base, enabled, plan);
  if (!attribute_flags.ok()) return format_fail(std::move(attribute_flags).error());
  const auto* with_body = std::get_if<tp::Node::WithBody>(node.value.get());
  YELMO_TRY(formatter_attribute_comments(tag, with_body != nullptr || tag.is_self_closing, context, plan));
  // 6. The tag's own layout record.
  if (own_layout && context.may_break_lines) {
    if (with_body != nullptr && with_body->start_tag.token.end_index == with_body->end_tag.token.start_index) {
      layout.empty_body = ByteRange{base + with_body->start_tag.token.end_index, base + with_body->end_tag.token.end_index};
    }
    plan.start_tags.push_back(std::move(layout));
  }
  // 7. Python-valued attributes.
  const size_t first_value = plan.replacements.size();
  if (context.format_expressions) {
    const uint32_t width_column = context.python_unprojected ? column.unprojected : column.width;
    YELMO_TRY(formatter_format_attribute_values(context, tag, column.width, width_column, plan));
  }
  // A projecting plan records the tag's edits, new attribute values included, so that the columns
  // after the tag are those of its laid-out text; every such plan, and one that counts its layouts,
  // counts the bytes they write (PlanOptions).
  if (own_layout && context.may_break_lines && (context.projected->enabled() || context.count_layouts)) {
    // The ranges that can touch the tag's edits, as the edit passes will see them (merged); a tag
    // inside one range has no edits at all.
    const StartTagLayout& laid = plan.start_tags.back();
    std::vector<SourceEdit> edits;
    bool laid_out = false;
    if (!context.protected_index->covers(laid.tag_start, laid.tag_end)) {
      std::vector<ProtectedRange> near;
      if (context.protected_index->overlaps(laid.tag_start, laid.tag_end) ||
          context.protected_index->holds(laid.tag_start) || context.protected_index->holds(laid.tag_end)) {
        // Ranges equal in both offsets merge alike in any order (open ends combine by "and").
        context.protected_index->collect_meeting(laid.tag_start, laid.tag_end, near);
        stable_sort_unless_sorted(near.begin(), near.end(), [](const ProtectedRange& a, const ProtectedRange& b) {
          return a.start != b.start ? a.start < b.start : a.end < b.end;
        });
        near = formatter_merge_protected_ranges(near);
      }
      auto written = formatter_start_tag_layout_edits(context.document_text, near, laid, context.newline,
                                                      context.writes->room(), edits);
      if (!written.ok() && formatter_is_write_limit_error(written.error())) {
        return format_fail(std::move(written).error());
      }
      laid_out = written.ok();
    }
    if (laid_out) {
      size_t bytes = 0;
      for (const SourceEdit& edit : edits) bytes += edit.replacement.size();
      context.writes->spend(bytes);  // within the room, which the layout was given
    }
    if (laid_out && context.projected->enabled()) {
      edits.insert(edits.end(), plan.replacements.begin() + static_cast<std::ptrdiff_t>(first_value),
                   plan.replacements.end());
      stable_sort_unless_sorted(edits.begin(), edits.end(),
                       [](const SourceEdit& a, const SourceEdit& b) { return a.start < b.start; });
      for (const SourceEdit& edit : edits) {
        if (!context.protected_index->touches(edit.start, edit.end)) {
          context.projected->record(edit.start, edit.end, edit.replacement);
        }
      }
    }
  }
  return std::move(attribute_flags).value();
}

// A body between its phases 1 to 4 and the end of its elements.
struct BodyVisit {
  WalkContext context;
  const tp::Template* body = nullptr;
  uint32_t body_start = 0;
  std::optional<ParentTag> parent;
  BodySuppression suppression;
  std::vector<ElementColumn> columns;
  size_t next_break = 0, last_break = 0;  // the body's own line breaks in the plan
  size_t next_element = 0;
};

// A node between its start tag (steps 1 to 7) and its end tag: its nested templates are walked
// first, then its body.
struct NodeVisit {
  const WalkContext* context = nullptr;  // the enclosing body's
  const tp::Node* node = nullptr;
  bool enabled = true;
  ElementColumn column;
  std::vector<bool> attribute_flags;
  size_t next_attribute = 0;
  bool body_walked = false;
  // The nested template being walked, and its sorted comments.
  std::optional<tp::ParseResult<tp::Template>> nested;
  std::vector<const tp::Comment*> nested_comments;
};

// The walk's pending bodies and nodes, innermost last. A deque keeps each visit in place while
// others are added, so a visit may point into the one below it.
using Visits = std::deque<std::variant<BodyVisit, NodeVisit>>;

// Phases 1 to 4 of a body; its elements are then visited from the visit this pushes.
FormatResult<Unit> open_body(Visits& visits, const WalkContext& context, const tp::Template& body,
                             uint32_t body_start, uint32_t body_end, std::optional<ParentTag> parent, bool enabled,
                             StructuralEditPlan& plan) {
  const uint32_t base = context.base_offset;
  // 1. Range checks.
  if (!is_valid_range(context.parsed_text, body_start, body_end) || body_end > context.parsed_text.size()) {
    return format_fail(formatter_span_error("template body span is not valid UTF-8 source", base + body_start,
                                            base + body_end));
  }
  for (const tp::TemplateElement& element : body.elements) {
    ByteRange span = element_span(element);
    if (!is_valid_range(context.parsed_text, span.first, span.second) || span.second > context.parsed_text.size()) {
      return format_fail(formatter_span_error("template element span is not valid UTF-8 source", base + span.first,
                                              base + span.second));
    }
  }
  std::vector<const tp::Comment*> comments = formatter_body_comments(*context.comments, body, body_start, body_end);
  // 2-4. Suppression, comment association, layout.
  auto suppression = formatter_suppress_body(body, comments, body_start, body_end, base, enabled, plan);
  if (!suppression.ok()) return format_fail(std::move(suppression).error());
  YELMO_TRY(formatter_associate_body_comments(body, comments, body_start, body_end, context, plan));
  const size_t first_break = plan.line_breaks.size();
  auto columns = formatter_layout_body(body, comments, body_start, body_end, parent, context, plan);
  if (!columns.ok()) return format_fail(std::move(columns).error());
  BodyVisit visit;
  visit.context = context;
  visit.body = &body;
  visit.body_start = body_start;
  visit.parent = std::move(parent);
  visit.suppression = std::move(suppression).value();
  visit.columns = std::move(columns).value();
  visit.next_break = first_break;
  visit.last_break = plan.line_breaks.size();
  visits.emplace_back(std::move(visit));
  return Unit{};
}

// Records the body's line breaks that end at or before `position` as the columns' edits, so that
// every column is the one its element will have after this pass.
void record_breaks_before(BodyVisit& visit, uint64_t position, const StructuralEditPlan& plan) {
  const WalkContext& context = visit.context;
  for (; visit.next_break < visit.last_break && plan.line_breaks[visit.next_break].end <= position;
       ++visit.next_break) {
    const LineBreak& line_break = plan.line_breaks[visit.next_break];
    if (context.protected_index->touches(line_break.start, line_break.end)) continue;
    context.projected->record_break(line_break.start, line_break.end, context.newline, line_break.indent);
  }
}

// Phase 5 of a body, one element: a node is started and left on `visits`.
FormatResult<Unit> visit_element(Visits& visits, BodyVisit& visit, StructuralEditPlan& plan) {
  const WalkContext& context = visit.context;
  const size_t i = visit.next_element++;
  const tp::TemplateElement& element = visit.body->elements[i];
  const uint32_t element_start = context.base_offset + element_span(element).first;
  record_breaks_before(visit, element_start, plan);
  if (const auto* node = std::get_if<tp::Node>(&element.value)) {
    ElementColumn column = visit.columns[i];
    if (!column.fixed) {
      column.width = context.projected->column(element_start);
      column.unprojected = context.column_index->column(element_start);
    }
    const bool enabled = visit.suppression.element_enabled[i];
    auto flags = start_node(context, *node, enabled, column, plan);
    if (!flags.ok()) return format_fail(std::move(flags).error());
    NodeVisit started;
    started.context = &visit.context;
    started.node = node;
    started.enabled = enabled;
    started.column = column;
    started.attribute_flags = std::move(flags).value();
    visits.emplace_back(std::move(started));
  } else if (const auto* expr = std::get_if<tp::Expr>(&element.value)) {
    YELMO_SPAN_CHECK(expr->token, "expression");
    YELMO_SPAN_CHECK(expr->value, "expression value");
    if (context.format_expressions) {
      YELMO_TRY(formatter_format_expression_element(context, *expr, visit.body_start, visit.parent, plan));
    }
  } else if (const auto* text = std::get_if<tp::Text>(&element.value)) {
    YELMO_SPAN_CHECK(text->token, "text");
  } else {
    const auto& foreign = std::get<tp::ForeignSourcePart>(element.value);
    YELMO_SPAN_CHECK(foreign.token, "foreign source");
    protect(plan, context.base_offset + foreign.token.start_index, context.base_offset + foreign.token.end_index);
  }
  return Unit{};
}

// Step 8 of a node, its next nested template: reparsed and its body opened. False when none is left.
FormatResult<bool> open_nested_template(Visits& visits, NodeVisit& visit, StructuralEditPlan& plan) {
  const WalkContext& context = *visit.context;
  const tp::HtmlStartTag& tag = visit.node->start_tag();
  const uint32_t base = context.base_offset;
  for (; visit.next_attribute < tag.attrs.size(); ++visit.next_attribute) {
    const tp::HtmlAttr& attr = tag.attrs[visit.next_attribute];
    if (attr.kind == tp::HtmlAttrKind::Template && attr.inner_value && attr.foreign_parts.empty()) break;
  }
  if (visit.next_attribute == tag.attrs.size()) return false;
  const size_t i = visit.next_attribute++;
  const tp::HtmlAttr& attr = tag.attrs[i];
  NestedText nested = formatter_strip_fragment_delimiters(attr.inner_value->content);
  uint64_t nested_start = static_cast<uint64_t>(base) + attr.inner_value->start_index + nested.offset;
  uint64_t nested_end = nested_start + nested.text.size();
  if (nested_end > UINT32_MAX) {
    return format_fail(formatter_invariant_error("nested template range overflows source offsets"));
  }
  tp::ParseOptions options;
  for (const tp::ForeignSpan& span : *context.foreign_spans) {
    if (!(span.start_byte < nested_end && nested_start < span.end_byte)) continue;
    if (span.start_byte < nested_start || span.end_byte > nested_end) {
      return format_fail(formatter_span_error("foreign span crosses a nested template boundary", span.start_byte,
                                              span.end_byte));
    }
    tp::ForeignSpan copy = span;
    copy.start_byte -= static_cast<uint32_t>(nested_start);
    copy.end_byte -= static_cast<uint32_t>(nested_start);
    options.foreign_spans.push_back(std::move(copy));
  }
  visit.nested.emplace(formatter_reparse(nested.text, options));
  if (!visit.nested->ok()) {
    return format_fail(formatter_invariant_error(
        "nested template parsed in the outer document but not in the formatter: Parse error: " +
        visit.nested->error().display()));
  }
  WalkContext child = context;
  child.fixed_indent = visit.column.width + (nested.fragment ? 4 : 2);
  child.unprojected_fixed_indent = visit.column.unprojected + (nested.fragment ? 4 : 2);
  child.closing_indent = nested.fragment ? std::optional<uint32_t>(visit.column.width + 2) : std::nullopt;
  child.parsed_text = nested.text;
  visit.nested_comments = formatter_sorted_template_comments(visit.nested->value().comments);
  child.comments = &visit.nested_comments;
  child.base_offset = static_cast<uint32_t>(nested_start);
  YELMO_TRY(open_body(visits, child, visit.nested->value(), 0, static_cast<uint32_t>(nested.text.size()),
                      std::nullopt, visit.attribute_flags[i], plan));
  return true;
}

// Step 9 of a node with a body, up to its body: the end tag's checks, then the body opened.
FormatResult<Unit> open_node_body(Visits& visits, const NodeVisit& visit, const tp::Node::WithBody& with_body,
                                  StructuralEditPlan& plan) {
  const WalkContext& context = *visit.context;
  const tp::HtmlStartTag& tag = with_body.start_tag;
  YELMO_SPAN_CHECK(with_body.end_tag.token, "end tag");
  YELMO_SPAN_CHECK(with_body.end_tag.name, "end tag name");
  YELMO_TRY(formatter_end_tag_comments(with_body.end_tag, context.base_offset, plan));
  YELMO_TRY(formatter_capture_special_body(with_body, context, visit.column.width, plan));
  bool verbatim = formatter_tag_layout_class(tag.name.content) == 3;
  WalkContext child = context;
  child.fixed_indent.reset();
  child.closing_indent.reset();
  child.unprojected_fixed_indent.reset();
  child.may_break_lines = context.may_break_lines && visit.column.known && !verbatim;
  child.format_expressions = context.format_expressions && !verbatim;
  return open_body(visits, child, with_body.body, with_body.start_tag.token.end_index,
                   with_body.end_tag.token.start_index, ParentTag{tag.name.content.str(), visit.column.width, visit.column.unprojected},
                   visit.enabled, plan);
}

// The walk of one body and everything inside it, nested templates included. Bodies and nodes wait
// on a list of visits rather than on the native stack, so the depth of a template costs heap
// memory only and every step runs at the same stack depth, however deep its element stands.
// Gives the formatting state at the end of the body.
FormatResult<bool> structural_walk(const WalkContext& context, const tp::Template& body, uint32_t body_start,
                                   uint32_t body_end, bool enabled, StructuralEditPlan& plan) {
  Visits visits;
  YELMO_TRY(open_body(visits, context, body, body_start, body_end, std::nullopt, enabled, plan));
  bool returned = true;  // the end state of the body whose walk ended last
  for (;;) {
    if (auto* visit = std::get_if<BodyVisit>(&visits.back())) {
      if (visit->next_element < visit->body->elements.size()) {
        YELMO_TRY(visit_element(visits, *visit, plan));
        continue;
      }
      record_breaks_before(*visit, UINT64_MAX, plan);
      returned = visit->suppression.end_state;
      visits.pop_back();
      if (visits.empty()) return returned;
      continue;
    }
    NodeVisit& visit = std::get<NodeVisit>(visits.back());
    const auto* with_body = std::get_if<tp::Node::WithBody>(visit.node->value.get());
    if (!visit.body_walked) {
      // 8. Nested templates in attribute values (their end states are not used).
      auto opened = open_nested_template(visits, visit, plan);
      if (!opened.ok()) return format_fail(std::move(opened).error());
      if (opened.value()) continue;
      visit.nested.reset();
      visit.body_walked = true;
      // 9. The body.
      if (with_body != nullptr) {
        YELMO_TRY(open_node_body(visits, visit, *with_body, plan));
        continue;
      }
    } else if (with_body != nullptr) {
      // 9. The end tag, in the state its body's walk ended with.
      YELMO_TRY(formatter_end_tag_skip(with_body->end_tag, visit.context->base_offset, returned, plan));
    }
    visits.pop_back();
  }
}

}  // namespace
std::vector<ProtectedRange> formatter_merge_protected_ranges(const std::vector<ProtectedRange>& sorted) {
  std::vector<ProtectedRange> merged;
  for (const ProtectedRange& range : sorted) {
    if (merged.empty() || merged.back().end < range.start) {
      merged.push_back(range);
      continue;
    }
    ProtectedRange& last = merged.back();
    if (range.end > last.end) {
      last.end = range.end;
      last.open_end = range.open_end;
    } else if (range.end == last.end) {
      last.open_end &= range.open_end;
    }
  }
  return merged;
}

FormatResult<StructuralEditPlan> formatter_plan_structural_edits(std::string_view text, const tp::Template& parsed,
                                                                 const std::vector<tp::ForeignSpan>& spans,
                                                                 const PlanOptions& options) {
  StructuralEditPlan plan;
  for (const tp::Comment& comment : parsed.comments) {
    const tp::Token& token = comment.token;
    if (!is_valid_range(text, token.start_index, token.end_index) || token.end_index > text.size() ||
        text.substr(token.start_index, token.end_index - token.start_index) != token.content) {
      return format_fail(formatter_span_error("comment span does not match its source content", token.start_index,
                                              token.end_index));
    }
    uint8_t kind = comment_kind_of(token.content);
    CommentKey key{token.start_index, token.end_index, kind};
    if (plan.comment_inventory.count(key) != 0) continue;
    CommentRecord record;
    record.text = token.content;
    record.kind = kind;
    record.placement = kind;
    plan.comment_inventory.emplace(key, std::move(record));
  }
  const ColumnIndex column_index(text);
  ProjectedColumns projected(column_index, options.columns != PlanColumns::Present);
  WalkContext context;
  context.column_index = &column_index;
  context.projected = &projected;
  context.newline = formatter_detect_newline(text);
  context.python_unprojected = options.columns == PlanColumns::ProjectedLayout;
  context.count_layouts = options.count_layouts;
  PythonFormatCache python_cache;
  context.python_cache = &python_cache;
  ProtectedIndex protected_index(plan.protected_ranges, text.size());
  context.protected_index = &protected_index;
  PlanWrites writes(options.max_written.value_or(formatter_output_budget(text.size()) + 2 * text.size()));
  context.writes = &writes;
  context.document_text = text;
  context.parsed_text = text;
  const std::vector<const tp::Comment*> sorted_comments = formatter_sorted_template_comments(parsed.comments);
  context.comments = &sorted_comments;
  context.foreign_spans = &spans;
  auto walked = structural_walk(context, parsed, 0, static_cast<uint32_t>(text.size()), true, plan);
  if (!walked.ok()) return format_fail(std::move(walked).error());
  plan.projected_columns_moved = projected.moved();
  size_t unplaced = 0;
  for (const auto& [key, record] : plan.comment_inventory) unplaced += record.placement == 0;
  if (unplaced > 0) {
    return format_fail(formatter_invariant_error("formatter could not associate " + std::to_string(unplaced) +
                                                 " template comment(s)"));
  }
  stable_sort_unless_sorted(plan.start_tags.begin(), plan.start_tags.end(),
                   [](const StartTagLayout& a, const StartTagLayout& b) { return a.tag_start < b.tag_start; });
  stable_sort_unless_sorted(plan.line_breaks.begin(), plan.line_breaks.end(),
                   [](const LineBreak& a, const LineBreak& b) { return a.start < b.start; });
  stable_sort_unless_sorted(plan.replacements.begin(), plan.replacements.end(),
                   [](const SourceEdit& a, const SourceEdit& b) { return a.start < b.start; });
  stable_sort_unless_sorted(plan.protected_ranges.begin(), plan.protected_ranges.end(),
                   [](const ProtectedRange& a, const ProtectedRange& b) {
                     return a.start != b.start ? a.start < b.start : a.end < b.end;
                   });
  plan.protected_ranges = formatter_merge_protected_ranges(plan.protected_ranges);
  return plan;
}

}  // namespace yelmo::template_formatter
