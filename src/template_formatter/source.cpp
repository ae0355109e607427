// Source edits and the formatter's reparse.
#include "template_formatter/source.h"

#include <algorithm>

#include "template_parser/lang/template_language.h"
#include "template_parser/parser.h"

namespace yelmo::template_formatter {

namespace tp = template_parser;

// An empty edit (`start == end`) is an insertion and is tested as a point; any other edit is
// tested as a half-open interval. For a range 10 to 20, a replacement of 20 to 25 only abuts it
// and does not touch, while an insertion at 10 does.
bool edit_touches(const ProtectedRange& range, uint32_t start, uint32_t end) {
  if (start == end) {
    if (range.start > start) return false;
    // An insertion exactly at the range's end still counts as touching unless `open_end` is 1, so
    // text is not added right behind such a range.
    return start < range.end || (start == range.end && range.open_end != 1);
  }
  return start < range.end && range.start < end;
}

// Needs `ranges` sorted and disjoint, since the binary search relies on ascending ends.
bool edit_touches_any(const std::vector<ProtectedRange>& ranges, uint32_t start, uint32_t end) {
  // Sorted and disjoint, the ranges have ascending ends: only the first range that ends at or
  // after `start`, and the one after it, can touch the edit.
  auto first = std::partition_point(ranges.begin(), ranges.end(),
                                    [&](const ProtectedRange& range) { return range.end < start; });
  // Two candidates are enough. The first may end exactly at `start` and so miss a replacement that
  // reaches into the second. If the first ends later and still misses, it begins at or past `end`,
  // and so do the ranges after it.
  for (auto it = first; it != ranges.end() && it - first < 2; ++it) {
    if (edit_touches(*it, start, end)) return true;
  }
  return false;
}

// A fixed 32 MiB plus 32 bytes per input byte, so small inputs still get ample room: 1,000 bytes
// of input allow 33,586,432 bytes.
size_t formatter_output_budget(size_t input_size) { return (size_t{32} << 20) + 32 * input_size; }

FormatError formatter_output_budget_error(size_t input_size) {
  const size_t limit = formatter_output_budget(input_size);
  return formatter_unsupported_error("Formatted output would exceed " + std::to_string(limit) +
                                         " bytes for an input of " + std::to_string(input_size) + " bytes",
                                     std::nullopt);
}

namespace {
// Shared by the function that builds the error and the one that recognises it, because the text
// itself is the identifying mark.
constexpr std::string_view kWriteLimitMessage = "formatter would write more than its output budget allows";
}  // namespace

FormatError formatter_write_limit_error() {
  return formatter_unsupported_error(std::string(kWriteLimitMessage), std::nullopt);
}

// Compares the kind and the whole message, so an error reworded or prefixed on its way up is no
// longer recognised.
bool formatter_is_write_limit_error(const FormatError& error) {
  return error.kind == FormatErrorKind::Unsupported && error.message == kWriteLimitMessage;
}

// Success does not mean an edit was recorded: one that changes nothing or touches a protected
// range is dropped silently. Order and overlap are not examined here but in
// `formatter_check_edits`.
FormatResult<Unit> formatter_push_edit(std::string_view text, const std::vector<ProtectedRange>& protected_ranges,
                                       std::vector<SourceEdit>& edits, uint32_t start, uint32_t end,
                                       std::string_view replacement) {
  if (!is_valid_range(text, start, end)) {
    return format_fail(formatter_span_error("formatter source span is not on UTF-8 boundaries", start, end));
  }
  // The range was validated above, so this `substr` cannot run past the text.
  if (text.substr(start, end - start) == replacement) return Unit{};
  if (edit_touches_any(protected_ranges, start, end)) return Unit{};
  edits.push_back(SourceEdit{std::string(replacement), start, end});
  return Unit{};
}

// Edits must arrive sorted by position. A protected range that is hit is an error here, unlike in
// `formatter_push_edit`, which should already have filtered such edits out.
FormatResult<Unit> formatter_check_edits(std::string_view text, const std::vector<SourceEdit>& edits,
                                         const std::vector<ProtectedRange>& protected_ranges) {
  uint32_t previous_end = 0;
  for (const SourceEdit& edit : edits) {
    if (!is_valid_range(text, edit.start, edit.end)) {
      return format_fail(
          formatter_span_error("formatter source span is not on UTF-8 boundaries", edit.start, edit.end));
    }
    // Edits that merely meet are allowed, so one ending at 8 may be followed by one starting at 8.
    if (edit.start < previous_end) {
      return format_fail(formatter_invariant_error("formatter produced overlapping source edits"));
    }
    if (edit_touches_any(protected_ranges, edit.start, edit.end)) {
      return format_fail(formatter_invariant_error("formatter edit intersects a protected suppression range"));
    }
    previous_end = edit.end;
  }
  return Unit{};
}

// All edit offsets refer to the original `text`, so the output is built in one forward pass and no
// offset needs adjusting.
FormatResult<std::string> formatter_apply_edits(std::string_view text, const std::vector<SourceEdit>& edits,
                                                const std::vector<ProtectedRange>& protected_ranges) {
  if (auto checked = formatter_check_edits(text, edits, protected_ranges); !checked.ok()) {
    return format_fail(std::move(checked).error());
  }
  size_t reserve = text.size();
  for (const SourceEdit& edit : edits) {
    size_t removed = edit.end - edit.start;
    // Only growth is added, which avoids unsigned wrap-around for shrinking edits and leaves the
    // reservation at or above the final size.
    if (edit.replacement.size() > removed) reserve += edit.replacement.size() - removed;
  }
  std::string out;
  out.reserve(reserve);
  uint32_t cursor = 0;
  for (const SourceEdit& edit : edits) {
    if (edit.start < cursor || !is_char_boundary(text, cursor) || !is_char_boundary(text, edit.start)) {
      return format_fail(
          formatter_span_error("formatter edit does not fall on UTF-8 source boundaries", edit.start, edit.end));
    }
    // Copies the untouched text between the previous edit and this one; the replacement then
    // stands in for the skipped bytes.
    out.append(text.substr(cursor, edit.start - cursor));
    out.append(edit.replacement);
    cursor = edit.end;
  }
  if (!is_char_boundary(text, cursor)) {
    return format_fail(
        formatter_span_error("formatter edit cursor does not fall on a UTF-8 source boundary", cursor, cursor));
  }
  out.append(text.substr(cursor));
  return out;
}

// Both ends of a span shift by the same amount, taken from the edits before its start, so an edit
// inside a span does not change its length.
FormatResult<std::vector<tp::ForeignSpan>> formatter_move_foreign_spans(const std::vector<tp::ForeignSpan>& spans,
                                                                        const std::vector<SourceEdit>& edits) {
  std::vector<tp::ForeignSpan> moved;
  moved.reserve(spans.size());
  // A span moves by the growth of the leading edits that end at or before its start: prefix sums
  // of the growth, found by a search (the edits are sorted and do not overlap, so their ends rise).
  std::vector<int64_t> growth(edits.size() + 1, 0);
  size_t leading = 0;  // edits before the first one that ends after an earlier one's end
  for (; leading < edits.size(); ++leading) {
    // The search below needs rising ends, so the prefix sums stop at the first edit that breaks
    // the order.
    if (leading > 0 && edits[leading].end < edits[leading - 1].end) break;
    const SourceEdit& edit = edits[leading];
    // Signed arithmetic, since a shrinking edit contributes a negative amount. Replacing bytes 4
    // to 6 with five bytes adds 3, so a span starting at 10 moves to 13.
    growth[leading + 1] =
        growth[leading] + static_cast<int64_t>(edit.replacement.size()) - static_cast<int64_t>(edit.end - edit.start);
  }
  for (const tp::ForeignSpan& span : spans) {
    // An edit ending exactly at the span's start counts as before it, so an insertion at that
    // point pushes the span along.
    auto first_after = std::partition_point(edits.begin(), edits.begin() + static_cast<std::ptrdiff_t>(leading),
                                            [&](const SourceEdit& edit) { return edit.end <= span.start_byte; });
    int64_t delta = growth[static_cast<size_t>(first_after - edits.begin())];
    // Past the rising prefix (never, for the checked edits of a pass) the edits are read one by one.
    if (first_after == edits.begin() + static_cast<std::ptrdiff_t>(leading)) {
      for (auto it = first_after; it != edits.end() && it->end <= span.start_byte; ++it) {
        delta += static_cast<int64_t>(it->replacement.size()) - static_cast<int64_t>(it->end - it->start);
      }
    }
    int64_t start = static_cast<int64_t>(span.start_byte) + delta;
    int64_t end = static_cast<int64_t>(span.end_byte) + delta;
    // Checked while still 64-bit, because the casts below would otherwise wrap silently.
    if (start < 0 || end < 0 || start > UINT32_MAX || end > UINT32_MAX) {
      return format_fail(formatter_invariant_error("formatter edit moved a foreign span out of bounds"));
    }
    tp::ForeignSpan copy = span;
    copy.start_byte = static_cast<uint32_t>(start);
    copy.end_byte = static_cast<uint32_t>(end);
    moved.push_back(std::move(copy));
  }
  return moved;
}

tp::ParseResult<tp::Template> formatter_reparse(std::string_view text, const tp::ParseOptions& options) {
  // With no foreign spans, no offset and no root source, the text stands alone and is parsed
  // directly as a Python template; otherwise the options must go along so that positions and
  // embedded spans are taken into account.
  if (options.foreign_spans.empty() && options.source_offset == 0 && !options.root_source) {
    return tp::parse_template_source(text, tp::select_template_language(tp::TargetLanguage::Python), nullptr);
  }
  return tp::parse_template_with_options(text, std::nullopt, nullptr, options);
}

}  // namespace yelmo::template_formatter
