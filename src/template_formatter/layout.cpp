// Block layout and indentation: a body is laid out one item per line only when every item in it
// is block-level; any inline content keeps the body's whitespace unchanged. Two spaces per level.
// The decisions become LineBreak records; every element gets the column it will stand at.
#include <algorithm>
#include <array>
#include <cctype>

#include "support/stack_bounds.h"
#include "template_formatter/source.h"
#include "template_formatter/walk_internal.h"

namespace yelmo::template_formatter {
namespace {

// An element has a lead edge facing what comes before it and a trail edge facing what follows.
// Layouts are computed from the innermost control tag bodies outwards, merged along if and for
// chains, and then compared across each gap of a body to decide on a line break. A transparent
// lead means that the gap decisions look through the item to its neighbours.
constexpr uint8_t kEdgeBlock = 0, kEdgeInline = 1, kEdgeSelfClosingDirective = 2, kEdgeTransparent = 3;
// The order matters: element_layout tests for the if, elif and else kinds together with "<=
// kControlElse".
constexpr uint8_t kControlIf = 0, kControlElif = 1, kControlElse = 2, kControlFor = 3, kControlEmpty = 4,
                  kControlNone = 5;

// Only ASCII letters are folded; other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A new name must keep the sort order and the array size. A name longer than ten bytes would also
// need the length checks and the lowering buffers below enlarged, since they reject longer names
// before looking here.
constexpr std::array<std::string_view, 50> kBlockNames = {  // sorted, lower case
    "address", "article", "aside",  "blockquote", "body",   "caption", "colgroup", "dd",      "details", "dialog",
    "dir",     "div",     "dl",     "dt",         "fieldset", "figcaption", "figure", "footer", "form",  "h1",
    "h2",      "h3",      "h4",     "h5",         "h6",     "head",    "header",   "hgroup",  "hr",      "html",
    "li",      "main",    "menu",   "nav",        "ol",     "p",       "pre",      "script",  "search",  "section",
    "style",   "summary", "table",  "tbody",      "td",     "tfoot",   "th",       "thead",   "tr",      "ul"};

// The list is sorted, so the names with one first letter stand together: a lower-cased name is
// compared only with those.
static_assert(std::is_sorted(kBlockNames.begin(), kBlockNames.end()));
bool in_lowered_block_list(std::string_view lowered) {
  if (lowered.empty() || lowered.size() > 10) return false;  // "blockquote" and "figcaption" are the longest
  const char first = lowered.front();
  // The search compares first letters only and lands on the first name with that letter. For "h7"
  // it starts at "h1", walks through "html" and stops at "li" without a match.
  auto it = std::lower_bound(kBlockNames.begin(), kBlockNames.end(), first,
                             [](std::string_view name, char c) { return name.front() < c; });
  for (; it != kBlockNames.end() && it->front() == first; ++it) {
    if (*it == lowered) return true;
  }
  return false;
}
bool in_block_list(std::string_view name) {
  // This check must precede the loop, which writes into a ten-byte buffer.
  if (name.size() > 10) return false;
  char lowered[10];
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return in_lowered_block_list(std::string_view(lowered, name.size()));
}

// Serves both tag names and attribute keys, and matches exact lower case only, unlike the HTML
// names above.
uint8_t control_kind(std::string_view name) {
  if (name == "y-if") return kControlIf;
  if (name == "y-elif") return kControlElif;
  if (name == "y-else") return kControlElse;
  if (name == "y-for") return kControlFor;
  if (name == "y-empty") return kControlEmpty;
  return kControlNone;
}

// Gives the members of an if or for chain one shared pair of edges. An edge is block only when the
// chain is closed by y-else or y-empty and that edge is block in each member. So y-if and y-elif
// around paragraphs become inline without a y-else, and so does a y-for with no y-empty after it.
void apply_control_chains(std::vector<ElementLayout>& layouts) {
  // Chains are runs of significant elements (a control tag, or anything but transparent); the
  // rewrite below keeps every member significant, so the runs can be found while rewriting.
  const size_t n = layouts.size();
  // Blank text and HTML comments between two members are skipped and do not split a chain. A
  // control element counts even when its lead is transparent. Returns n when nothing is left.
  const auto next_significant = [&](size_t i) {
    while (i < n && layouts[i].control == kControlNone && layouts[i].lead == kEdgeTransparent) ++i;
    return i;
  };
  size_t k = next_significant(0);
  while (k < n) {
    uint8_t kind = layouts[k].control;
    size_t last = k;  // the last member of the chain
    bool complete = false;
    if (kind == kControlFor) {
      size_t j = next_significant(k + 1);
      if (j < n && layouts[j].control == kControlEmpty) {
        last = j;
        complete = true;
      }
    } else if (kind == kControlIf) {
      // The chain takes y-elif members up to the first y-else. Any other significant element ends
      // it early and leaves it incomplete.
      for (size_t j = next_significant(k + 1); j < n; j = next_significant(j + 1)) {
        uint8_t next = layouts[j].control;
        if (next != kControlElif && next != kControlElse) break;
        last = j;
        if (next == kControlElse) {
          complete = true;
          break;
        }
      }
    } else {
      // An element that opens no chain, including a y-elif, y-else or y-empty without its opener,
      // keeps the edges it has.
      k = next_significant(k + 1);
      continue;
    }
    // Starting from complete makes both edges of an unfinished chain inline, whatever its members
    // are.
    bool lead_block = complete, trail_block = complete;
    for (size_t m = k; m <= last; m = next_significant(m + 1)) {
      const ElementLayout& member = layouts[m];
      if (member.lead != kEdgeBlock) lead_block = false;
      // A member with a transparent lead has no usable trail, so it turns both edges of the chain
      // inline.
      uint8_t trail = member.lead == kEdgeTransparent ? kEdgeTransparent : member.trail;
      if (trail != kEdgeBlock) trail_block = false;
    }
    for (size_t m = k; m <= last; m = next_significant(m + 1)) {
      layouts[m].lead = lead_block ? kEdgeBlock : kEdgeInline;
      layouts[m].trail = trail_block ? kEdgeBlock : kEdgeInline;
    }
    // The element that ended the chain is examined next as a possible opener, so two y-if elements
    // in a row form two chains.
    k = next_significant(last + 1);
  }
}

// A body's elements and template comments are merged into one list of these, sorted by position,
// so that the gaps between neighbours can be walked in order.
struct BodyItem {
  ByteRange span;  // absolute
  uint8_t lead = kEdgeInline;
  uint8_t trail = kEdgeInline;
  std::optional<size_t> element;  // index of the element, or none for a comment
  uint8_t next_lead = kEdgeTransparent;  // the nearest lead class from this item on
  bool broke_before = false;             // a line break was planned in the gap before it
};

// The body of a control tag (named y-if, y-for ...), whose edges come from its body's layouts.
const tp::Template* control_tag_body(const tp::TemplateElement& element) {
  const auto* node = std::get_if<tp::Node>(&element.value);
  if (node == nullptr || control_kind(node->start_tag().name.content) == kControlNone) return nullptr;
  // A control tag without a body gives null here, which element_layout treats differently from a
  // body that is present but empty.
  const auto* with_body = std::get_if<tp::Node::WithBody>(node->value.get());
  return with_body != nullptr ? &with_body->body : nullptr;
}

// The layout of one element; `children` holds the layouts of its body when it is a control tag
// with a body (control_tag_body), and is null otherwise.
ElementLayout element_layout(const tp::TemplateElement& element, const std::string* parent,
                             const std::vector<ElementLayout>* children) {
  {
    ElementLayout layout;
    if (const auto* text = std::get_if<tp::Text>(&element.value)) {
      std::string_view t = text->token.content;
      if (is_html_blank(t)) {
        // The gap and chain code checks the lead before it uses a trail, so the block trail set
        // here does not make blank text count as a block.
        layout.lead = kEdgeTransparent;
        layout.trail = kEdgeBlock;
      } else if (t.size() >= 4 && t.substr(0, 4) == "<!--" && t.substr(t.size() - 3) == "-->") {
        // An HTML comment held as text is looked through just like blank text.
        layout.lead = kEdgeTransparent;
        layout.trail = kEdgeBlock;
      } else if (parent != nullptr || t.size() == 1 || (t.substr(0, 2) != "<!" && t.substr(0, 2) != "<?")) {
        // Inside any parent, non-blank text that is not a comment is inline. Without a parent,
        // only text opening with "<!" or "<?" gets past this branch.
        layout.lead = layout.trail = kEdgeInline;
      } else if (t.back() == '>') {
        // A declaration such as "<!DOCTYPE html>" outside any parent stands on a line of its own.
        layout.lead = layout.trail = kEdgeBlock;
      }
    } else if (const auto* node = std::get_if<tp::Node>(&element.value)) {
      const tp::HtmlStartTag& tag = node->start_tag();
      std::string_view name = tag.name.content;
      layout.control = control_kind(name);
      // The tag name wins over attributes, and the conditional attributes win over y-for and
      // y-empty whatever their order in the tag. A div with both y-for and y-if therefore takes
      // part in an if chain.
      if (layout.control == kControlNone) {
        for (const tp::HtmlAttr& attr : tag.attrs) {
          std::string_view key = attr.key.content;
          if (key == "y-elif" || key == "y-else" || key == "y-if") {
            layout.control = control_kind(key);
            break;
          }
        }
      }
      if (layout.control == kControlNone) {
        for (const tp::HtmlAttr& attr : tag.attrs) {
          std::string_view key = attr.key.content;
          if (key == "y-empty" || key == "y-for") {
            layout.control = control_kind(key);
            break;
          }
        }
      }
      if (control_kind(name) != kControlNone) {
        layout.is_control_tag = true;
        if (children != nullptr) {
          // The lead comes from the first child that is not transparent and the trail from the
          // last. A body of "Hi" followed by a paragraph gives an inline lead and a block trail.
          // The children already carry their chain results.
          std::optional<uint8_t> lead, trail;
          for (const ElementLayout& child : *children) {
            if (child.lead != kEdgeTransparent) {
              lead = child.lead;
              break;
            }
          }
          for (auto it = children->rbegin(); it != children->rend(); ++it) {
            if (it->lead != kEdgeTransparent && it->trail != kEdgeTransparent) {
              trail = it->trail;
              break;
            }
          }
          if (lead && trail) {
            layout.lead = *lead;
            layout.trail = *trail;
          } else {
            // A body with only blanks or comments offers no edge, so the tag itself becomes
            // transparent.
            layout.lead = kEdgeTransparent;
            layout.trail = kEdgeBlock;
          }
        } else {
          layout.lead = kEdgeTransparent;
          layout.trail = kEdgeSelfClosingDirective;
        }
      } else {
        bool block = in_block_list(name);
        if (parent != nullptr) {
          // These names are missing from the block list because they count as block only directly
          // inside a matching parent.
          if (iequals(*parent, "select") && (iequals(name, "option") || iequals(name, "optgroup"))) block = true;
          if (iequals(*parent, "optgroup") && iequals(name, "option")) block = true;
        }
        layout.lead = layout.trail = block ? kEdgeBlock : kEdgeInline;
      }
      if (layout.control <= kControlElse) {
        for (const tp::HtmlAttr& attr : tag.attrs) {
          if (attr.key.content == "y-empty" || attr.key.content == "y-for") {
            // A loop attribute on a conditional element hides its lead. When the element belongs
            // to an if chain, apply_control_chains then makes the whole chain inline.
            layout.lead = kEdgeTransparent;
            break;
          }
        }
      }
    }
    return layout;
  }
}

}  // namespace

// Returns one layout per element at the same index as in the body. A control tag's body is
// finished first, because the tag takes its edges from the children. For y-if and y-else that each
// hold a paragraph, both bodies are laid out in turn, both tags become block, and the closed chain
// keeps them block.
std::vector<ElementLayout> formatter_control_tag_layout(const tp::Template& body, const std::string* parent) {
  // Control tags nest through their bodies: the bodies waiting for a control tag's body to be laid
  // out stand on a list, not on the native stack, so any depth the parser builds is laid out alike
  // on every thread.
  struct Pending {
    const tp::Template* body;
    std::optional<std::string> parent;
    std::vector<ElementLayout> layouts;
  };
  std::vector<Pending> pending;
  pending.push_back(Pending{&body, parent ? std::optional<std::string>(*parent) : std::nullopt, {}});
  pending.back().layouts.reserve(body.elements.size());
  std::vector<ElementLayout> finished;  // the layouts of the body laid out last
  bool child_finished = false;          // and they belong to the next element of the body on top
  for (;;) {
    // This reference is invalid after a push or pop on the vector, so those branches continue and
    // fetch the top again.
    Pending& top = pending.back();
    const size_t next = top.layouts.size();
    if (next == top.body->elements.size()) {
      // Chains are merged once the whole body is laid out and before the enclosing tag reads its
      // edges.
      apply_control_chains(top.layouts);
      finished = std::move(top.layouts);
      pending.pop_back();
      if (pending.empty()) return finished;
      child_finished = true;
      continue;
    }
    const tp::TemplateElement& element = top.body->elements[next];
    const tp::Template* child = control_tag_body(element);
    // The flag tells the first visit to a control tag, which descends into its body, from the
    // return, which uses the finished layouts. Without it the same body would be pushed forever.
    if (child != nullptr && !child_finished) {
      // Within this body the parent name is that of the control tag, not of the element around it.
      std::string own(std::get<tp::Node>(element.value).start_tag().name.content);
      pending.push_back(Pending{child, std::move(own), {}});
      pending.back().layouts.reserve(child->elements.size());
      continue;
    }
    const std::string* owner = top.parent ? &*top.parent : nullptr;
    top.layouts.push_back(element_layout(element, owner, child != nullptr ? &finished : nullptr));
    // Cleared so that a control tag that follows as a sibling has its own body laid out.
    child_finished = false;
  }
}

// Class 3 keeps whitespace untouched, class 1 allows breaks next to block content, and class 2
// allows none. formatter_layout_body uses 0 when there is no parent.
uint8_t formatter_tag_layout_class(std::string_view name) {
  if (name.size() > 10) return 2;  // longer than every name below
  char buffer[10];
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view lowered(buffer, name.size());
  // Must come before the block list, which also contains pre, script and style.
  if (lowered == "pre" || lowered == "style" || lowered == "script" || lowered == "textarea") return 3;
  if (name == "y-raw") return 3;
  if (name == "y-if" || name == "y-for" || name == "y-fill" || name == "y-elif" || name == "y-else" ||
      name == "y-empty") {
    return 1;
  }
  if (in_lowered_block_list(lowered) || lowered == "select" ||
      lowered == "optgroup") {
    return 1;
  }
  return 2;
}

FormatResult<uint32_t> formatter_layout_column(std::string_view text, uint32_t position) {
  if (!is_char_boundary(text, position)) {
    return format_fail(formatter_span_error("layout position is not valid UTF-8 source", position, position));
  }
  // The search starts one byte before the position, so a line break at the position itself is not
  // counted. In "ab\n  cd", position 5 finds the break at 2 and gives column 2. Position 0 is
  // always column 0.
  size_t line_start = text.find_last_of("\r\n", position == 0 ? std::string_view::npos : position - 1);
  line_start = (line_start == std::string_view::npos || position == 0) ? 0 : line_start + 1;
  return static_cast<uint32_t>(char_count(text.substr(line_start, position - line_start)));
}

// Turns the body into sorted items, checks them against the source, and decides for each gap
// whether to add a LineBreak to the plan. The result holds one column per element of the body, in
// body order. A failure returns before the columns are built.
FormatResult<std::vector<ElementColumn>> formatter_layout_body(const tp::Template& body,
                                                               const std::vector<const tp::Comment*>& comments,
                                                               uint32_t body_start, uint32_t body_end,
                                                               const std::optional<ParentTag>& parent,
                                                               const WalkContext& context, StructuralEditPlan& plan) {
  std::string_view document = context.document_text;
  uint32_t base = context.base_offset;
  std::vector<ElementLayout> layouts =
      formatter_control_tag_layout(body, parent ? &parent->name : nullptr);

  std::vector<BodyItem> items;
  items.reserve(body.elements.size() + comments.size());
  for (size_t i = 0; i < body.elements.size(); ++i) {
    // Blank text becomes part of a gap and not an item, so the gaps cover all the whitespace that
    // a break may replace.
    if (is_whitespace_text(body.elements[i])) continue;
    ByteRange span = element_span(body.elements[i]);
    items.push_back(BodyItem{{base + span.first, base + span.second}, layouts[i].lead, layouts[i].trail, i});
  }
  for (const tp::Comment* comment : comments) {
    items.push_back(BodyItem{{base + comment->token.start_index, base + comment->token.end_index},
                             kEdgeTransparent, kEdgeInline, std::nullopt});
  }
  stable_sort_unless_sorted(items.begin(), items.end(), [](const BodyItem& a, const BodyItem& b) { return a.span < b.span; });

  // Each item must start at or after the end of the previous one and stay within the body. The gap
  // loop relies on this to get ranges whose start is not past their end.
  uint32_t cursor = base + body_start;
  for (const BodyItem& item : items) {
    if (item.span.first < cursor || item.span.second > base + body_end) {
      return format_fail(formatter_span_error("body items overlap or lie outside their body", item.span.first,
                                              item.span.second));
    }
    if (!is_valid_range(document, item.span.first, item.span.second)) {
      return format_fail(
          formatter_span_error("body item is not valid UTF-8 source", item.span.first, item.span.second));
    }
    cursor = item.span.second;
  }

  uint8_t parent_class = parent ? formatter_tag_layout_class(parent->name) : 0;
  bool control_not_block = false, any_inline = false;
  for (const ElementLayout& layout : layouts) {
    // One control tag that is not block on both edges stops all breaks in this body. A control tag
    // with a blank body is such a case, since its lead is transparent.
    if (layout.is_control_tag && (layout.lead != kEdgeBlock || layout.trail != kEdgeBlock)) control_not_block = true;
    if (layout.lead != kEdgeTransparent && (layout.lead == kEdgeInline || layout.trail == kEdgeInline)) {
      any_inline = true;
    }
  }
  auto covered = [&](const BodyItem& item) { return context.protected_index->covers(item.span.first, item.span.second); };
  bool has_content = false, some_uncovered = false;
  for (const BodyItem& item : items) {
    if (item.lead == kEdgeTransparent) continue;
    has_content = true;
    if (!covered(item)) some_uncovered = true;
  }
  // When all content is protected, only the first and last gap may still break, and only if
  // neither end of the body lies in a protected range.
  bool some_unprotected = !has_content || some_uncovered;
  bool layout_open = true;
  if (!some_unprotected) {
    auto inside = [&](uint32_t offset) { return context.protected_index->holds(offset); };
    layout_open = !(inside(base + body_start) || inside(base + body_end));
  }
  bool may_break = layout_open && !control_not_block && !any_inline && context.may_break_lines;

  uint32_t child_indent = 0, closing_indent = 0;
  if (parent) {
    child_indent = parent->indent + 2;
    closing_indent = parent->indent;
  } else {
    if (context.fixed_indent) {
      child_indent = *context.fixed_indent;
    } else if (!items.empty()) {
      uint32_t first = items.front().span.first;
      // Without a parent or a fixed indent, the first item's column in the source sets the indent
      // for the whole body.
      child_indent = is_char_boundary(document, first) ? context.column_index->column(first) : 0;
    }
    closing_indent = context.closing_indent ? *context.closing_indent : child_indent;
  }
  // Follows the same two-space steps from the unprojected indent of the parent. Expression
  // formatting measures its width from this value when the context asks for unprojected columns.
  const uint32_t unprojected_indent = parent                   ? parent->unprojected_indent + 2
                                      : context.fixed_indent ? context.unprojected_fixed_indent.value_or(child_indent)
                                                             : child_indent;

  size_t n = items.size();
  // The nearest edge classes around each gap, from one pass each way.
  for (size_t j = n; j > 0; --j) {
    // Going backwards, a transparent item inherits the class of the item after it. A comment
    // followed by a paragraph therefore gets the block class.
    const uint8_t after = j < n ? items[j].next_lead : kEdgeTransparent;
    items[j - 1].next_lead = items[j - 1].lead != kEdgeTransparent ? items[j - 1].lead : after;
  }
  uint8_t p = kEdgeTransparent;
  // There is one gap more than there are items: gap k lies before item k, and the last one runs to
  // the end of the body.
  for (size_t k = 0; k <= n; ++k) {
    uint32_t start = k == 0 ? base + body_start : items[k - 1].span.second;
    uint32_t end = k == n ? base + body_end : items[k].span.first;
    if (!is_valid_range(document, start, end)) {
      return format_fail(formatter_span_error("structural body gap is not valid UTF-8 source", start, end));
    }
    // A break replaces the whole gap, so source text found here would be lost.
    if (!is_html_blank(document.substr(start, end - start))) {
      return format_fail(formatter_span_error("body gap contains non-whitespace source", start, end));
    }
    // A comment leaves p unchanged, so the trail of the last significant item carries across it.
    if (k > 0 && items[k - 1].lead != kEdgeTransparent && items[k - 1].trail != kEdgeTransparent) {
      p = items[k - 1].trail;
    }
    const uint8_t nx = k < n ? items[k].next_lead : kEdgeTransparent;
    bool p_present = p != kEdgeTransparent, n_present = nx != kEdgeTransparent;
    // Only 2 asks for a break; 0 and 1 both leave the gap as it is. If nothing on either side is
    // significant, as in an empty body or one with only comments, the value stays 1.
    uint8_t decision = 1;
    if (parent_class == 3) {
      decision = 0;
    } else if (parent_class == 2) {
      decision = 1;
    } else if (p_present && n_present) {
      decision = (p == kEdgeBlock && nx == kEdgeBlock) ? 2 : 1;
    } else if (p_present != n_present) {
      uint8_t present = p_present ? p : nx;
      if (parent_class == 0) {
        // Without a parent, whitespace must already be there, so a document that starts directly
        // with "<p>" gets no line break in front of it.
        decision = (present == kEdgeBlock && start != end) ? 2 : 1;
      } else {
        // Inside a block parent even an empty gap breaks: in "<div><p>x</p></div>" the paragraph
        // moves to its own line at indent plus two, and the closing tag returns to the parent's
        // indent.
        decision = present == kEdgeBlock ? 2 : 1;
      }
    }
    if (decision == 2 && may_break && (k == 0 || k == n || some_unprotected)) {
      plan.line_breaks.push_back(LineBreak{start, end, k == n ? closing_indent : child_indent});
      if (k < n) items[k].broke_before = true;
    }
  }

  // The walk replaces every width that is not fixed here by the element's projected column.
  std::vector<ElementColumn> columns(body.elements.size());
  for (size_t i = 0; i < body.elements.size(); ++i) {
    uint32_t start = base + element_span(body.elements[i]).first;
    bool boundary = is_char_boundary(document, start);
    // A start inside a multi-byte character has no column to project, so that element is fixed at
    // the child indent.
    columns[i] = ElementColumn{boundary ? 0 : child_indent, true, !boundary, boundary ? 0 : unprojected_indent};
  }
  for (size_t k = 0; k < n; ++k) {
    if (!items[k].element) continue;
    // After a planned break, or in a parentless body with a fixed indent, the element's column is
    // already decided and must not be replaced by a projected one.
    if (items[k].broke_before || (!parent && context.fixed_indent)) {
      columns[*items[k].element].width = child_indent;
      columns[*items[k].element].unprojected = unprojected_indent;
      columns[*items[k].element].fixed = true;
    }
  }
  for (size_t i = 0; i < layouts.size(); ++i) {
    if (layouts[i].is_control_tag && (layouts[i].lead != kEdgeBlock || layouts[i].trail != kEdgeBlock)) {
      // Uses the same test that forbids breaks above, and marks the column of such a control tag
      // as not known.
      columns[i].known = false;
    }
  }
  return columns;
}

}  // namespace yelmo::template_formatter
