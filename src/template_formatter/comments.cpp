// Comment association: records for every comment the walk reaches the scope that holds it, the
// element or attribute it is attached to, and how (its placement), so that no template comment can
// be moved or lost by a structure the formatter does not account for.
#include <algorithm>

#include "template_formatter/source.h"
#include "template_formatter/walk_internal.h"

namespace yelmo::template_formatter {
namespace {

// Placements written by the walk (3 and up); 0 means "not reached yet" for template comments.
constexpr uint8_t kBeforeElement = 3, kAfterElementSameLine = 4, kInBody = 5;
constexpr uint8_t kBeforeAttribute = 6, kAfterAttributeSameLine = 7, kInStartTag = 8, kInEndTag = 9,
                  kInAttribute = 10;

// Fills in the inventory record of one comment. The token offsets are relative to `base`, whereas
// `container` and `owner` must already be absolute. An existing association is overwritten.
FormatResult<Unit> associate(StructuralEditPlan& plan, const tp::Comment& comment, uint32_t base, uint8_t placement,
                             ByteRange container, std::optional<ByteRange> owner) {
  CommentKey key{base + comment.token.start_index, base + comment.token.end_index,
                 comment_kind_of(comment.token.content)};
  // The key must match in start, end and kind. A miss is reported as an invariant error instead of
  // adding a record, so a wrong `base` shows up here.
  auto found = plan.comment_inventory.find(key);
  if (found == plan.comment_inventory.end()) {
    return format_fail(formatter_invariant_error("formatter comment association did not match the parser inventory"));
  }
  found->second.associated = true;
  found->second.container = container;
  found->second.owner = owner;
  found->second.placement = placement;
  return Unit{};
}

// Takes an absolute range. The range is checked before the subtraction, which would wrap around if
// the end came before the start.
bool significant(std::string_view document, ByteRange span) {
  if (!is_valid_range(document, span.first, span.second)) return false;
  return !is_html_blank(document.substr(span.first, span.second - span.first));
}

// Placement of a comment between owners: same line as the previous one, directly before the next
// one, or free.
template <typename Spans>
std::pair<uint8_t, std::optional<ByteRange>> place(std::string_view document, const Spans& spans, uint32_t base,
                                                   uint32_t cs, uint32_t ce, uint8_t after_same_line,
                                                   uint8_t before_next, uint8_t free_standing) {
  // The spans stand in text order without overlapping, so both neighbours are found by a search.
  const ByteRange* previous = nullptr;
  const ByteRange* next = nullptr;
  // Finds the first span that ends after the comment starts; the one before it is the nearest span
  // wholly before the comment. With spans 0-5 and 12-20 and a comment at 7-11, that is 0-5, and
  // the search below finds 12-20.
  auto after_previous = std::partition_point(spans.begin(), spans.end(),
                                             [&](const ByteRange& span) { return span.second <= cs; });
  if (after_previous != spans.begin()) previous = &*(after_previous - 1);
  auto first_next = std::partition_point(spans.begin(), spans.end(),
                                         [&](const ByteRange& span) { return span.first < ce; });
  if (first_next != spans.end()) next = &*first_next;
  // The previous span is tried first, so it wins when the comment has neighbours on both sides of
  // one line. Only a line break in the gap rules it out; other text does not.
  if (previous != nullptr) {
    // Spans and comment offsets are relative to `base` while the document is indexed absolutely,
    // so `base` goes into the start but not into the length.
    std::string_view gap = document.substr(base + previous->second, cs - previous->second);
    if (!has_line_break(gap)) return {after_same_line, ByteRange{base + previous->first, base + previous->second}};
  }
  // Reached when there is no previous span or a line break follows it. Here the gap must be blank,
  // so any text in between, such as a second comment, leaves this comment free-standing.
  if (next != nullptr) {
    std::string_view gap = document.substr(base + ce, next->first - ce);
    if (is_html_blank(gap)) return {before_next, ByteRange{base + next->first, base + next->second}};
  }
  return {free_standing, std::nullopt};
}

}  // namespace

// Places each comment of a body against the elements around it and records the result through
// associate(). It stops at the first failure, and the records filled before that stay in the plan.
FormatResult<Unit> formatter_associate_body_comments(const tp::Template& body,
                                                     const std::vector<const tp::Comment*>& comments,
                                                     uint32_t body_start, uint32_t body_end,
                                                     const WalkContext& context, StructuralEditPlan& plan) {
  if (comments.empty()) return Unit{};
  uint32_t base = context.base_offset;
  std::vector<ByteRange> spans;
  for (const tp::TemplateElement& element : body.elements) {
    ByteRange span = element_span(element);
    // Blank elements are left out; otherwise white space next to a comment would become its owner
    // in place of the real element. The check needs absolute offsets, but the stored span stays
    // relative, as place() expects.
    if (significant(context.document_text, {base + span.first, base + span.second})) spans.push_back(span);
  }
  for (const tp::Comment* comment : comments) {
    auto [placement, owner] = place(context.document_text, spans, base, comment->token.start_index,
                                    comment->token.end_index, kAfterElementSameLine, kBeforeElement, kInBody);
    auto r = associate(plan, *comment, base, placement, {base + body_start, base + body_end}, owner);
    if (!r.ok()) return r;
  }
  return Unit{};
}

// Handles two groups: comments standing between attributes are placed like body comments, and
// comments inside an attribute are tied to that attribute.
FormatResult<Unit> formatter_attribute_comments(const tp::HtmlStartTag& tag, bool attribute_comments_listed,
                                                const WalkContext& context, StructuralEditPlan& plan) {
  uint32_t base = context.base_offset;
  std::vector<ByteRange> spans;
  // Only place() uses the spans, so they are not built for a tag without comments of its own. The
  // attribute loop at the end runs either way.
  if (!tag.comments.empty()) {
    spans.reserve(tag.attrs.size());
    for (const tp::HtmlAttr& attr : tag.attrs) spans.emplace_back(attr.token.start_index, attr.token.end_index);
  }
  ByteRange container{base + tag.token.start_index, base + tag.token.end_index};
  for (const tp::Comment& comment : tag.comments) {
    auto [placement, owner] = place(context.document_text, spans, base, comment.token.start_index,
                                    comment.token.end_index, kAfterAttributeSameLine, kBeforeAttribute, kInStartTag);
    auto r = associate(plan, comment, base, placement, container, owner);
    if (!r.ok()) return r;
  }
  for (const tp::HtmlAttr& attr : tag.attrs) {
    for (const tp::Comment& comment : attr.comments) {
      // Only comments opening with "{#" are handled here, which is why the key below can use the
      // fixed kind 0.
      if (comment.token.content.substr(0, 2) != "{#") continue;
      const CommentKey key{base + comment.token.start_index, base + comment.token.end_index, 0};
      auto found = plan.comment_inventory.find(key);
      if (found == plan.comment_inventory.end()) {
        // If the caller says the inventory lists attribute comments, a miss is an error; otherwise
        // the missing record is added.
        if (attribute_comments_listed) {
          return format_fail(
              formatter_invariant_error("formatter attribute comment did not match the parser inventory"));
        }
        // Not in the parser's inventory: accounted for here, as the inventory would list it.
        CommentRecord record;
        record.text = comment.token.content;
        found = plan.comment_inventory.emplace(key, std::move(record)).first;
      }
      // Unlike associate(), this keeps a placement that is already set, so a second pass over the
      // same attribute changes nothing. A record just added above is filled in here too.
      if (found->second.placement == 0) {
        ByteRange range{base + attr.token.start_index, base + attr.token.end_index};
        found->second.associated = true;
        // The attribute is both container and owner, since the comment lies within it.
        found->second.container = range;
        found->second.owner = range;
        found->second.placement = kInAttribute;
      }
    }
  }
  return Unit{};
}

// No neighbour search is needed: each comment gets the whole end tag as its container and the
// tag's name as its owner, wherever it stands in the tag.
FormatResult<Unit> formatter_end_tag_comments(const tp::HtmlEndTag& tag, uint32_t base, StructuralEditPlan& plan) {
  for (const tp::Comment& comment : tag.comments) {
    auto r = associate(plan, comment, base, kInEndTag, {base + tag.token.start_index, base + tag.token.end_index},
                       ByteRange{base + tag.name.start_index, base + tag.name.end_index});
    if (!r.ok()) return r;
  }
  return Unit{};
}

}  // namespace yelmo::template_formatter
