// Suppression comments: "fmt: off" disables formatting from its position to the end of its scope
// (or a later "fmt: on"), "fmt: skip" protects the one item that follows it. The passes append
// protected ranges to the plan and hand each element and attribute its formatting state.
#include <algorithm>

#include "template_formatter/source.h"
#include "template_formatter/walk_internal.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_formatter {
namespace {

enum class Directive { None, Off, On, Skip };

Directive directive_of(const tp::Comment& comment) {
  std::string_view text = tp::trim_unicode_whitespace(comment.value.content);
  if (text == "fmt: off") return Directive::Off;
  if (text == "fmt: on") return Directive::On;
  if (text == "fmt: skip") return Directive::Skip;
  return Directive::None;
}

void protect(StructuralEditPlan& plan, uint32_t start, uint32_t end, uint8_t open_end) {
  plan.protected_ranges.push_back(ProtectedRange{start, end, open_end});
}

// The scope rule for "fmt: off" and "fmt: on"; other comments leave the state unchanged.
FormatResult<bool> suppression_scope(bool state, const tp::Comment& comment, uint32_t base) {
  Directive directive = directive_of(comment);
  uint32_t start = base + comment.token.start_index;
  uint32_t end = base + comment.token.end_index;
  if (directive == Directive::Off) {
    if (!state) {
      return format_fail(formatter_suppression_error(
          "nested 'fmt: off' directives are not allowed in an inherited disabled scope", start, end));
    }
    return false;
  }
  if (directive == Directive::On) {
    if (state) {
      return format_fail(formatter_suppression_error(
          "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope", start, end));
    }
    return true;
  }
  return state;
}

struct Item {
  ByteRange span;
  const tp::TemplateElement* element = nullptr;  // or
  const tp::Comment* comment = nullptr;
  const tp::HtmlAttr* attr = nullptr;
  size_t index = 0;
};

// Sorts the items stably by span; `split` items come first, then the comments. Each part usually
// stands in order already, and two ordered parts are merged (the same stable order, in time
// linear in the items).
void sort_items(std::vector<Item>& items, size_t split) {
  const auto less = [](const Item& a, const Item& b) { return a.span < b.span; };
  const auto middle = items.begin() + static_cast<std::ptrdiff_t>(split);
  if (std::is_sorted(items.begin(), middle, less) && std::is_sorted(middle, items.end(), less)) {
    std::inplace_merge(items.begin(), middle, items.end(), less);
  } else {
    std::stable_sort(items.begin(), items.end(), less);
  }
}

}  // namespace

NestedText formatter_strip_fragment_delimiters(std::string_view inner) {
  size_t lead = 0;
  while (lead < inner.size() && is_html_space(inner[lead])) ++lead;
  size_t end = inner.size();
  while (end > lead && is_html_space(inner[end - 1])) --end;
  std::string_view trimmed = inner.substr(lead, end - lead);
  if (trimmed.size() >= 5 && trimmed.substr(0, 2) == "<>" && trimmed.substr(trimmed.size() - 3) == "</>") {
    return NestedText{static_cast<uint32_t>(lead + 2), trimmed.substr(2, trimmed.size() - 5), true};
  }
  return NestedText{0, inner, false};
}

FormatResult<BodySuppression> formatter_suppress_body(const tp::Template& body,
                                                      const std::vector<const tp::Comment*>& comments,
                                                      uint32_t body_start, uint32_t body_end, uint32_t base,
                                                      bool state, StructuralEditPlan& plan) {
  if (state && comments.empty()) {  // nothing can switch formatting off: every element stays enabled
    return BodySuppression{std::vector<bool>(body.elements.size(), true), true};
  }
  std::vector<Item> items;
  items.reserve(body.elements.size() + comments.size());
  for (size_t i = 0; i < body.elements.size(); ++i) {
    items.push_back(Item{element_span(body.elements[i]), &body.elements[i], nullptr, nullptr, i});
  }
  for (const tp::Comment* comment : comments) {
    items.push_back(Item{{comment->token.start_index, comment->token.end_index}, nullptr, comment, nullptr, 0});
  }
  sort_items(items, body.elements.size());
  BodySuppression result;
  result.element_enabled.assign(body.elements.size(), true);
  // For each element index, the first element from it on that can be a "fmt: skip" target (the
  // element count where none follows); made on the first "fmt: skip", so that many of them before
  // a long run of blank texts cost one pass over the run.
  std::vector<size_t> next_target;
  bool s = state;
  uint32_t cursor = body_start;
  for (const Item& item : items) {
    if (!s) protect(plan, base + cursor, base + item.span.first, 0);
    if (item.comment != nullptr) {
      Directive directive = directive_of(*item.comment);
      if (directive == Directive::Skip) {
        // The target: the first following element that is not a whitespace-only text.
        // Elements stand in text order, so the first one after the comment is found by a search.
        const size_t count = body.elements.size();
        if (next_target.empty()) {
          next_target.resize(count + 1, count);
          for (size_t i = count; i > 0; --i) {
            next_target[i - 1] = is_whitespace_text(body.elements[i - 1]) ? next_target[i] : i - 1;
          }
        }
        std::optional<ByteRange> target;
        const uint32_t at = item.comment->token.start_index;
        auto after = std::partition_point(body.elements.begin(), body.elements.end(),
                                          [&](const tp::TemplateElement& e) { return element_span(e).first <= at; });
        const size_t found = next_target[static_cast<size_t>(after - body.elements.begin())];
        if (found < count) target = element_span(body.elements[found]);
        if (!target) {
          return format_fail(formatter_suppression_error(
              "'fmt: skip' must be followed by a node, expression, or rendered text",
              base + item.comment->token.start_index, base + item.comment->token.end_index));
        }
        protect(plan, base + target->first, base + target->second, 1);
      } else if (directive == Directive::Off || directive == Directive::On) {
        auto next = suppression_scope(s, *item.comment, base);
        if (!next.ok()) return format_fail(std::move(next).error());
        s = next.value();
      } else if (!s) {
        protect(plan, base + item.span.first, base + item.span.second, 0);
      }
    } else {
      result.element_enabled[item.index] = s;
      if (!s && !std::holds_alternative<tp::Node>(item.element->value)) {
        protect(plan, base + item.span.first, base + item.span.second, 0);
      }
    }
    cursor = item.span.second;
  }
  if (!s) protect(plan, base + cursor, base + body_end, 0);
  result.end_state = s;
  return result;
}

FormatResult<std::vector<bool>> formatter_start_tag_skip(const tp::HtmlStartTag& tag, uint32_t base, bool state,
                                                         StructuralEditPlan& plan) {
  if (state && tag.comments.empty()) return std::vector<bool>(tag.attrs.size(), true);
  std::vector<Item> items;
  items.reserve(tag.attrs.size() + tag.comments.size());
  for (size_t i = 0; i < tag.attrs.size(); ++i) {
    items.push_back(Item{{tag.attrs[i].token.start_index, tag.attrs[i].token.end_index}, nullptr, nullptr,
                         &tag.attrs[i], i});
  }
  for (const tp::Comment& comment : tag.comments) {
    items.push_back(Item{{comment.token.start_index, comment.token.end_index}, nullptr, &comment, nullptr, 0});
  }
  sort_items(items, tag.attrs.size());
  std::vector<bool> flags(tag.attrs.size(), true);
  // For each item, the first attribute item after it (the item count where none follows); made
  // on the first "fmt: skip", so that a run of them costs one pass over the items.
  std::vector<size_t> next_attribute;
  bool s = state;
  uint32_t cursor = tag.name.end_index;
  uint32_t delimiter_start = tag.token.end_index - (tag.is_self_closing ? 2 : 1);
  for (size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    if (item.attr != nullptr) {
      flags[item.index] = s;
      if (!s) {
        protect(plan, base + cursor, base + item.span.first, 0);
        const tp::HtmlAttr& attr = *item.attr;
        if (attr.kind == tp::HtmlAttrKind::Template && attr.inner_value) {
          NestedText nested = formatter_strip_fragment_delimiters(attr.inner_value->content);
          uint32_t nested_start = attr.inner_value->start_index + nested.offset;
          uint32_t nested_end = nested_start + static_cast<uint32_t>(nested.text.size());
          protect(plan, base + item.span.first, base + nested_start, 0);
          protect(plan, base + nested_end, base + item.span.second, 0);
        } else {
          protect(plan, base + item.span.first, base + item.span.second, 0);
        }
      }
    } else {
      const tp::Comment& comment = *item.comment;
      if (!s) protect(plan, base + cursor, base + item.span.first, 0);
      Directive directive = directive_of(comment);
      if (directive == Directive::Skip) {
        if (next_attribute.empty()) {
          next_attribute.resize(items.size(), items.size());
          for (size_t j = items.size() - 1; j > 0; --j) {
            next_attribute[j - 1] = items[j].attr != nullptr ? j : next_attribute[j];
          }
        }
        const Item* target = next_attribute[k] < items.size() ? &items[next_attribute[k]] : nullptr;
        if (target == nullptr) {
          return format_fail(formatter_suppression_error(
              "'fmt: skip' inside a start tag must be followed by an attribute", base + comment.token.start_index,
              base + comment.token.end_index));
        }
        protect(plan, base + target->span.first, base + target->span.second, 1);
      } else if (directive == Directive::Off || directive == Directive::On) {
        auto next = suppression_scope(s, comment, base);
        if (!next.ok()) return format_fail(std::move(next).error());
        s = next.value();
      } else if (!s) {
        protect(plan, base + item.span.first, base + item.span.second, 0);
      }
    }
    cursor = item.span.second;
  }
  if (!s) protect(plan, base + cursor, base + delimiter_start, 0);
  return flags;
}

FormatResult<Unit> formatter_end_tag_skip(const tp::HtmlEndTag& tag, uint32_t base, bool state,
                                          StructuralEditPlan& plan) {
  std::vector<const tp::Comment*> comments;
  for (const tp::Comment& comment : tag.comments) comments.push_back(&comment);
  stable_sort_unless_sorted(comments.begin(), comments.end(), [](const tp::Comment* a, const tp::Comment* b) {
    return a->token.start_index < b->token.start_index;
  });
  bool s = state;
  uint32_t cursor = tag.name.end_index;
  for (const tp::Comment* comment : comments) {
    if (!s) protect(plan, base + cursor, base + comment->token.start_index, 0);
    Directive directive = directive_of(*comment);
    if (directive == Directive::Skip) {
      return format_fail(formatter_suppression_error("'fmt: skip' inside an end tag has no formatting target",
                                                     base + comment->token.start_index,
                                                     base + comment->token.end_index));
    }
    if (directive == Directive::Off || directive == Directive::On) {
      auto next = suppression_scope(s, *comment, base);
      if (!next.ok()) return format_fail(std::move(next).error());
      s = next.value();
    } else if (!s) {
      protect(plan, base + comment->token.start_index, base + comment->token.end_index, 0);
    }
    cursor = comment->token.end_index;
  }
  if (!s) protect(plan, base + cursor, base + tag.token.end_index - 1, 0);
  return Unit{};
}

}  // namespace yelmo::template_formatter
