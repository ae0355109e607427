// Foreign spans: validation of the projection options, masking before the grammar runs, the
// elements of text that holds spans, and the rules for spans inside tags and attribute values.
// Spans are sorted once per parse, so each lookup is a binary search.
#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "support/hash_key.h"
#include "support/utf8.h"
#include "template_parser/parser_context.h"
#include "template_parser/parser_internal.h"
#include "template_parser/tag_tables.h"

namespace yelmo::template_parser {
namespace {

// Prints a half-open range, so 3..7 means bytes 3 to 6. The 64-bit parameters let an end beyond
// the 32-bit limit print without wrapping, as window_end in mask_foreign_spans may need.
std::string range_text(uint64_t start, uint64_t end) { return std::to_string(start) + ".." + std::to_string(end); }

// The three tie-breaks make the sorted order, and so which failing span is reported first,
// independent of the caller's order unless two spans agree in all four fields.
bool span_order(const ForeignSpan& a, const ForeignSpan& b) {
  if (a.start_byte != b.start_byte) return a.start_byte < b.start_byte;
  if (a.end_byte != b.end_byte) return a.end_byte < b.end_byte;
  if (a.provider != b.provider) return a.provider < b.provider;
  return a.ordinal < b.ordinal;
}

// Index of the first span whose end lies after `offset`.
size_t first_span_ending_after(const std::vector<ForeignSpan>& spans, uint32_t offset) {
  // The search needs the ends to rise along with the starts, which holds only for a sorted list
  // without overlaps, as project_template_source returns it. With spans 2..5 and 8..12, offset 5
  // gives index 1, and offset 12 gives 2, the list's size, meaning no such span.
  return static_cast<size_t>(
      std::partition_point(spans.begin(), spans.end(), [&](const ForeignSpan& s) { return s.end_byte <= offset; }) -
      spans.begin());
}

bool is_continuation_byte(std::string_view text, uint32_t offset) {
  // UTF-8 continuation bytes have the top bits 10, so such a byte at `offset` means the offset
  // lies inside a character. The end of the text counts as a boundary.
  return offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80;
}

std::string unsupported(std::string_view detail) { return "FOREIGN_SPAN_UNSUPPORTED_POSITION: " + std::string(detail); }

// The name [N, M) of the tag that the nearest "<" before `p` opens, when no ">" stands between
// that "<" and `p` and an ASCII letter (after one optional "/") starts the name; M is the first
// TAB, LF, FF, CR, space, "/" or ">" after N, or the end of the root.
std::optional<std::pair<size_t, size_t>> tag_name_before(std::string_view root, uint32_t p, TagOpenIndex& index) {
  // The positions of all angle brackets are collected on the first call and reused afterwards, so
  // one index must serve one root text only.
  if (!index.built) {
    for (size_t i = 0; i < root.size(); ++i) {
      if (root[i] == '<' || root[i] == '>') index.angles.push_back(static_cast<uint32_t>(i));
    }
    index.built = true;
  }
  // The entry before the lower bound is the nearest bracket strictly before `p`; if it is ">", no
  // tag is open there. In the root "x</di" with p = 5, the bracket is at 1, the slash moves the
  // name's start to 3, and the result is 3..5.
  const auto after = std::lower_bound(index.angles.begin(), index.angles.end(), p);
  if (after == index.angles.begin() || root[*(after - 1)] != '<') return std::nullopt;
  size_t n = *(after - 1) + 1;
  if (n < root.size() && root[n] == '/') ++n;
  if (n >= root.size() || !((root[n] >= 'a' && root[n] <= 'z') || (root[n] >= 'A' && root[n] <= 'Z'))) {
    return std::nullopt;
  }
  // The end of the last name looked up is kept, so many spans that follow the same "<" do not each
  // scan a long name again.
  if (index.name_start != n) {
    const size_t m = root.find_first_of("\t\n\f\r />", n);
    index.name_start = n;
    index.name_end = m == std::string_view::npos ? root.size() : m;
  }
  return std::pair<size_t, size_t>{n, index.name_end};
}

}  // namespace

// Checks the range first, then each span alone, then neighbouring spans. On success the spans are
// sorted, non-empty, disjoint and inside the projected range, which the binary searches in the
// functions below rely on.
ParseResult<ProjectedSource> project_template_source(const ParseOptions& options, std::string_view input) {
  // The sum is taken in 64 bits so that it cannot wrap: offset 4294967290 with 10 bytes of input
  // gives 4294967300 and is refused. Every later position therefore fits in 32 bits.
  const uint64_t end64 = static_cast<uint64_t>(options.source_offset) + input.size();
  if (end64 > std::numeric_limits<uint32_t>::max()) {
    return parse_fail(TemplateParseError::value("Projected template source range overflows u32"));
  }
  const auto end = static_cast<uint32_t>(end64);
  ProjectedSource out;
  // Without a root source the input is its own root, so a non-zero offset then fails the range
  // check: offset 2 with 5 bytes of input ends at 7, past the 5-byte root.
  out.root = options.root_source ? *options.root_source : std::string(input);
  const std::string_view root = out.root;
  const uint32_t offset = options.source_offset;
  if ((offset != 0 && (offset > root.size() || !support::is_char_boundary(root, offset))) ||
      (end != 0 && (end > root.size() || !support::is_char_boundary(root, end)))) {
    return parse_fail(TemplateParseError::value("Projected template range " + range_text(offset, end) +
                                                " is invalid for " + std::to_string(root.size()) +
                                                " root-source bytes"));
  }
  // This must follow the range check, because substr throws when its start lies past the end of
  // the text.
  if (root.substr(offset, end - offset) != input) {
    return parse_fail(TemplateParseError::value("Projected template input does not match root_source bytes " +
                                                range_text(offset, end)));
  }
  out.spans = foreign_span_list_clone(options.foreign_spans);
  // Callers usually pass spans in document order; a sorted list is left as it is.
  if (!std::is_sorted(out.spans.begin(), out.spans.end(), span_order)) {
    std::stable_sort(out.spans.begin(), out.spans.end(), span_order);
  }
  // Claim IDs seen so far, keyed by views of the providers in `out.spans` (which stays as it is
  // meanwhile) and hashed with the thread's key, since providers and ordinals are caller input.
  struct ClaimHash {
    uint64_t key;
    // Multiplying by an odd constant maps distinct ordinals to distinct 64-bit values, so the many
    // claims of one provider do not share a hash.
    size_t operator()(const std::pair<std::string_view, uint32_t>& claim) const noexcept {
      return support::keyed_text_hash(claim.first, key) ^ (size_t{claim.second} * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_set<std::pair<std::string_view, uint32_t>, ClaimHash> seen(out.spans.size(),
                                                                           ClaimHash{support::thread_hash_key()});
  for (const ForeignSpan& span : out.spans) {
    // Quoted only for a message: most spans pass every check.
    const auto provider_text = [&] { return quoted_text(span.provider); };
    if (span.provider.empty()) {
      return parse_fail(TemplateParseError::value("Foreign span provider must be a non-empty string"));
    }
    // Empty spans such as 4..4 are refused too. The overlap check after this loop depends on each
    // span covering at least one byte.
    if (span.start_byte >= span.end_byte) {
      return parse_fail(TemplateParseError::value("Foreign span for provider " + provider_text() +
                                                  " must satisfy start_byte < end_byte, got " +
                                                  range_text(span.start_byte, span.end_byte)));
    }
    // Such a span would also fail the projected-range check below; testing it here first gives the
    // more exact message.
    if (span.end_byte > root.size()) {
      return parse_fail(TemplateParseError::value("Foreign span for provider " + provider_text() +
                                                  " is out of bounds for " + std::to_string(root.size()) +
                                                  " source bytes: " + range_text(span.start_byte, span.end_byte)));
    }
    // A two-byte character at 4..6 may be owned whole, but a span that starts or ends at 5 is
    // refused.
    if ((span.start_byte != 0 && is_continuation_byte(root, span.start_byte)) ||
        (span.end_byte < root.size() && is_continuation_byte(root, span.end_byte))) {
      return parse_fail(TemplateParseError::value("Foreign span for provider " + provider_text() +
                                                  " must begin and end on UTF-8 boundaries: " +
                                                  range_text(span.start_byte, span.end_byte)));
    }
    // Spans elsewhere in the root are an error and are not filtered out. For the projected range
    // 10..20, a span 8..12 fails and 10..20 passes.
    if (span.start_byte < offset || span.end_byte > end) {
      return parse_fail(TemplateParseError::value("Foreign span for provider " + provider_text() +
                                                  " falls outside projected template bytes " +
                                                  range_text(offset, end) + ": " +
                                                  range_text(span.start_byte, span.end_byte)));
    }
    // The ID is the pair of provider and ordinal, so two providers may use the same ordinal.
    if (!seen.insert({std::string_view(span.provider), span.ordinal}).second) {
      return parse_fail(TemplateParseError::value("Foreign span claim ID is duplicated for provider " + provider_text() +
                                                  ", ordinal " + std::to_string(span.ordinal)));
    }
  }
  // Comparing neighbours is enough: once the spans are sorted and no neighbours overlap, the ends
  // rise too, so no pair further apart can overlap. Touching spans such as 2..5 and 5..9 are
  // allowed.
  for (size_t i = 1; i < out.spans.size(); ++i) {
    const ForeignSpan& previous = out.spans[i - 1];
    const ForeignSpan& span = out.spans[i];
    if (span.start_byte < previous.end_byte) {
      return parse_fail(TemplateParseError::value(
          "Foreign spans overlap: provider " + quoted_text(previous.provider) + " owns " +
          range_text(previous.start_byte, previous.end_byte) + ", provider " + quoted_text(span.provider) +
          " owns " + range_text(span.start_byte, span.end_byte)));
    }
  }
  return out;
}

// Returns a copy of `text` of the same length, so a position in the masked text plus window_start
// is still the position in the root. `spans` must be sorted and disjoint.
ParseResult<std::string> mask_foreign_spans(const std::vector<ForeignSpan>& spans, uint32_t window_start,
                                            std::string_view text) {
  std::string masked(text);
  if (spans.empty()) return masked;
  const uint64_t window_end = static_cast<uint64_t>(window_start) + text.size();
  for (size_t i = first_span_ending_after(spans, window_start); i < spans.size(); ++i) {
    const ForeignSpan& span = spans[i];
    if (span.start_byte >= window_end) break;
    // A span must lie wholly inside the window or wholly outside it. For the window 10..20, span
    // 8..12 is an error, while 12..15 blanks indexes 2 to 4 of the copy.
    if (span.start_byte < window_start || span.end_byte > window_end) {
      return parse_fail(TemplateParseError::value(
          "Foreign span for provider " + quoted_text(span.provider) + " crosses a nested template boundary: " +
          range_text(span.start_byte, span.end_byte) + " versus " + range_text(window_start, window_end)));
    }
    // Each byte becomes one space, so a multi-byte character turns into several; as spans end on
    // character boundaries, the rest stays valid UTF-8. Line breaks are kept so that the masked
    // text has the same lines.
    for (uint32_t b = span.start_byte; b < span.end_byte; ++b) {
      char& c = masked[b - window_start];
      if (c != '\n' && c != '\r') c = ' ';
    }
  }
  return masked;
}

// Only the first candidate needs a look, since later spans start later. Touching is no overlap:
// 5..8 against span 8..12 gives false.
bool expression_overlaps_foreign_span(const std::vector<ForeignSpan>& spans, uint32_t start, uint32_t end) {
  const size_t i = first_span_ending_after(spans, start);
  return i < spans.size() && spans[i].start_byte < end;
}

// Returns a part for each span inside start..end and fails if one crosses either edge. With
// `claim` set, a span is handed out once and skipped by later claiming calls; without it, the
// flags are neither read nor changed.
ParseResult<std::vector<ForeignSourcePart>> check_foreign_span_boundary(const ParserContext& context,
                                                                        uint32_t start, uint32_t end, bool claim) {
  std::vector<ForeignSourcePart> parts;
  const std::vector<ForeignSpan>& spans = *context.foreign_spans;
  if (spans.empty()) return parts;  // the common case: a template without foreign source
  for (size_t i = first_span_ending_after(spans, start); i < spans.size(); ++i) {
    const ForeignSpan& span = spans[i];
    if (span.start_byte >= end) break;
    const auto message = [&] {
      return unsupported("provider " + quoted_text(span.provider) + " span " +
                         range_text(span.start_byte, span.end_byte) + " crosses a Yelmo source boundary");
    };
    // The error range is clipped to start..end, so it points into the source being checked even
    // when the span reaches out on both sides.
    if (span.start_byte < start) {
      return parse_fail(context.root_error(start, std::min(span.end_byte, end), message()));
    }
    if (span.end_byte > end) return parse_fail(context.root_error(span.start_byte, end, message()));
    if (claim) {
      // A context may have been given its spans after it was made: the flags follow the list.
      if (context.claimed->size() < spans.size()) context.claimed->resize(spans.size(), false);
      // Flags go by index in the span list, so the list must not be reordered between calls. The
      // crossing checks come earlier and still apply to claimed spans.
      if ((*context.claimed)[i]) continue;
      (*context.claimed)[i] = true;
    }
    auto token = context.token_from_range(span.start_byte, span.end_byte);
    if (!token.ok()) return parse_fail(std::move(token).error());
    parts.push_back(ForeignSourcePart{std::move(token).value(), span.provider, span.ordinal, span.may_control_body});
  }
  return parts;
}

ParseResult<Unit> build_text_elements(std::vector<TemplateElement>& elements, Token text,
                                      const ParserContext& context) {
  auto parts = check_foreign_span_boundary(context, text.start_index, text.end_index);
  if (!parts.ok()) return parse_fail(std::move(parts).error());
  if (parts.value().empty()) {
    reserve_first_elements(elements);
    elements.emplace_back(Text{std::move(text)});
    return Unit{};
  }
  // Room for a text before every part, the part, and a text after the last: one allocation for a
  // text holding many spans, and geometric growth kept across calls.
  const size_t needed = elements.size() + 2 * parts.value().size() + 1;
  // Reserving just `needed` could reallocate on each call. With 7 elements, capacity 8 and one
  // part, `needed` is 10 and 16 are reserved.
  if (needed > elements.capacity()) elements.reserve(std::max(needed, 2 * elements.capacity()));
  const std::string_view root = context.root_text();
  uint32_t pos = text.start_index;
  for (ForeignSourcePart& part : parts.value()) {
    // Both ends are copied out because the part is moved into `elements` before `pos` is advanced.
    const uint32_t p = part.token.start_index;
    const uint32_t q = part.token.end_index;
    // A span may not own the name of a tag that text opens just before it.
    if (auto name = tag_name_before(root, p, *context.tag_opens); name && p < name->second && name->first < q) {
      // The name is read from the root and not from the masked text. In "<em>" with a span over
      // "em", masking leaves "<  >", which the text rule accepts, but the root shows the name 1..3
      // that the span would own.
      return parse_fail(context.root_error(p, q, unsupported("provider " + quoted_text(part.provider) + " span " +
                                                             range_text(p, q) + " cannot own a tag name")));
    }
    // No empty text is made when a span opens the text or touches the one before it.
    if (pos < p) {
      auto piece = context.token_from_range(pos, p);
      if (!piece.ok()) return parse_fail(std::move(piece).error());
      elements.emplace_back(Text{std::move(piece).value()});
    }
    elements.emplace_back(std::move(part));
    pos = q;
  }
  if (pos < text.end_index) {
    auto piece = context.token_from_range(pos, text.end_index);
    if (!piece.ok()) return parse_fail(std::move(piece).error());
    elements.emplace_back(Text{std::move(piece).value()});
  }
  return Unit{};
}

// Returns the parts that stand between the attributes of a tag, and refuses tags whose name,
// attributes or form cannot be combined with foreign source.
ParseResult<std::vector<ForeignSourcePart>> check_foreign_tag_positions(uint32_t tag_start, uint32_t tag_end,
                                                                        const Token& name,
                                                                        const std::vector<HtmlAttr>& attrs,
                                                                        bool is_self_closing,
                                                                        const ParserContext& context) {
  // Without spans no attribute holds foreign parts, and the tag owns none.
  if (context.foreign_spans->empty()) return std::vector<ForeignSourcePart>{};
  auto found = check_foreign_span_boundary(context, tag_start, tag_end);
  if (!found.ok()) return parse_fail(std::move(found).error());
  std::vector<ForeignSourcePart> parts = std::move(found).value();
  // A static attribute holding foreign source brings the raw-tag rules below into force even when
  // no part stands between attributes.
  const HtmlAttr* static_with_parts = nullptr;
  for (const HtmlAttr& attr : attrs) {
    if (attr.kind == HtmlAttrKind::Static && !attr.foreign_parts.empty()) {
      static_with_parts = &attr;
      break;
    }
  }
  if (parts.empty() && static_with_parts == nullptr) return parts;
  auto overlaps = [](const Token& a, const Token& b) {
    // Ranges that only touch do not overlap: a name at 1..4 and a part at 4..6 pass.
    return a.start_index < b.end_index && b.start_index < a.end_index;
  };
  for (const ForeignSourcePart& part : parts) {
    bool bad = overlaps(part.token, name);
    for (const HtmlAttr& attr : attrs) bad = bad || overlaps(part.token, attr.token);
    if (bad) {
      return parse_fail(context.token_error(
          part.token, unsupported("foreign source cannot own a tag name, attribute name, or partial attribute")));
    }
  }
  // These tags return before the raw-tag rules, so their static attribute values may hold foreign
  // source beside dynamic attributes; only parts between attributes are refused.
  if (starts_with_y(name.content)) {
    if (!parts.empty()) {
      return parse_fail(context.token_error(
          parts.front().token, unsupported("foreign source cannot create or remove component inputs between attributes")));
    }
    return parts;
  }
  // static_with_parts is not null when `parts` is empty, because of the early return above, and
  // its foreign_parts were found non-empty.
  const Token& first = parts.empty() ? static_with_parts->foreign_parts.front().token : parts.front().token;
  for (const HtmlAttr& attr : attrs) {
    const std::string_view key = attr.key.content;
    // The length tests keep short keys from matching. The three-character prefixes are compared
    // exactly, but the nine-character one ignores ASCII case, so "DATA-YEV-x" counts as well.
    const bool extension_owned =
        (key.size() >= 3 && (key.substr(0, 3) == "@y-" || key.substr(0, 3) == ":y-" || key.substr(0, 3) == "$y-")) ||
        (key.size() >= 9 && ascii_iequals(key.substr(0, 9), "data-yev-"));
    // Every attribute of the tag is tested, not just those holding foreign source, so one dynamic
    // attribute is enough to refuse the tag.
    if (attr.kind != HtmlAttrKind::Static || extension_owned) {
      return parse_fail(context.token_error(
          first, unsupported("a foreign raw start tag cannot also use Yelmo dynamic or extension-owned attributes")));
    }
  }
  // With foreign source, "<br/>" passes because br is a void element, while "<div/>" is refused.
  if (is_self_closing && !is_void_element(name.content)) {
    return parse_fail(context.token_error(
        first, unsupported("foreign source on a non-void self-closing tag would bypass Yelmo's expansion semantics")));
  }
  return parts;
}

}  // namespace yelmo::template_parser
