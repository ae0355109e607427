// The edit-pass loop (with the start-tag layout it owns) and the format-and-verify driver.
#include "template_formatter/template_formatter.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "template_formatter/newline.h"
#include "template_formatter/projection.h"
#include "template_formatter/source.h"
#include "template_formatter/walk.h"
#include "template_formatter/walk_internal.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_formatter {
namespace {

namespace tp = template_parser;

constexpr size_t kOneLineTagWidth = 100;
constexpr size_t kLongItemChars = 50;  // two or more items with one this long go one per line
// The first plans of a run give the Python formatter the widths of present columns, the later
// ones those of projected columns, so that a long line whose every element moves when the one
// before it moves settles in a few passes. The Python formatter keeps part of what it once wrote
// (a magic trailing comma, the block form of an expression), so a formatted expression depends on
// the widths it met on the way; plans that lay out from projected columns give it the same ones.
constexpr size_t kPlansWithPresentPythonWidths = 4;

FormatResult<std::string_view> slice(std::string_view text, uint32_t start, uint32_t end) {
  if (!is_valid_range(text, start, end) || end > text.size()) {
    return format_fail(formatter_span_error("formatter source span is not on UTF-8 boundaries", start, end));
  }
  return text.substr(start, end - start);
}

// What the layout needs of an item's text: an attribute with a value reads "key=value" once laid
// out (unless a protected range keeps its own spelling), every other item its source.
struct ItemText {
  bool line_break = false;
  size_t chars = 0;
};

FormatResult<ItemText> start_tag_item_text(std::string_view text, const std::vector<ProtectedRange>& protected_ranges,
                                           const StartTagItem& item) {
  if (item.kind == StartTagItem::Kind::Attribute && item.value) {
    auto key = slice(text, item.key.first, item.key.second);
    if (!key.ok()) return format_fail(std::move(key).error());
    auto value = slice(text, item.value->first, item.value->second);
    if (!value.ok()) return format_fail(std::move(value).error());
    if (!edit_touches_any(protected_ranges, item.key.second, item.value->first)) {
      return ItemText{has_line_break(key.value()) || has_line_break(value.value()),
                      char_count(key.value()) + 1 + char_count(value.value())};
    }
  }
  auto whole = slice(text, item.span.first, item.span.second);
  if (!whole.ok()) return format_fail(std::move(whole).error());
  return ItemText{has_line_break(whole.value()), char_count(whole.value())};
}

// True when the tag closes with "/>" right after an attribute whose value has no quotes.
bool ends_with_unquoted_value(std::string_view text, const StartTagLayout& layout) {
  if (layout.items.empty() || layout.delimiter_end - layout.delimiter_start != 2) return false;
  const StartTagItem& last = layout.items.back();
  if (last.kind != StartTagItem::Kind::Attribute || !last.value || last.value->first >= last.value->second ||
      last.value->first >= text.size()) {
    return false;
  }
  const char first = text[last.value->first];
  return first != '"' && first != '\'';
}

// A refusal met while planning a later text is still a refusal, not a broken invariant; its range
// points into that later text, so it is dropped.
FormatError unlocated(FormatError error) {
  error.range.reset();
  return error;
}

// A later text that cannot be planned: a refusal stays one, anything else is a broken invariant.
FormatError later_plan_error(FormatError error) {
  if (error.kind == FormatErrorKind::Unsupported) return unlocated(std::move(error));
  return formatter_invariant_error("an intermediate formatter pass failed source validation: " + error.message);
}

// The size of a pass's text once the edits pushed so far apply, counted as they are pushed, so
// that a pass past its limit stops while it lays out rather than after writing the text.
class PassBudget {
 public:
  PassBudget(size_t limit, size_t text_size)
      : limit_(static_cast<int64_t>(limit)), size_(static_cast<int64_t>(text_size)) {}

  // Counts the edits added to `edits` since the last call; true once the text exceeds the limit.
  bool exceeded(const std::vector<SourceEdit>& edits) {
    for (; counted_ < edits.size(); ++counted_) {
      const SourceEdit& edit = edits[counted_];
      size_ += static_cast<int64_t>(edit.replacement.size()) - static_cast<int64_t>(edit.end - edit.start);
    }
    return size_ > limit_;
  }
  // The bytes the text may still grow by (counted edits within the limit).
  size_t room() const { return static_cast<size_t>(limit_ - size_); }

 private:
  int64_t limit_;
  int64_t size_;
  size_t counted_ = 0;
};

tp::ParseOptions options_with(std::vector<tp::ForeignSpan> spans) {
  tp::ParseOptions options;
  options.foreign_spans = std::move(spans);
  return options;
}

// Kind and text of every template and markup comment, sorted (template first, then by bytes).
std::vector<std::pair<uint8_t, std::string>> comment_inventory(const StructuralEditPlan& plan) {
  std::vector<std::pair<uint8_t, std::string>> out;
  for (const auto& [key, record] : plan.comment_inventory) {
    if (record.kind <= 1) out.emplace_back(record.kind, record.text);
  }
  std::stable_sort(out.begin(), out.end());
  return out;
}

FormatResult<std::vector<std::string>> protected_texts(const StructuralEditPlan& plan, std::string_view text) {
  std::vector<std::string> out;
  for (const ProtectedRange& range : plan.protected_ranges) {
    if (!is_valid_range(text, range.start, range.end) || range.end > text.size()) {
      return format_fail(
          formatter_span_error("protected formatter range is not valid UTF-8 source", range.start, range.end));
    }
    out.emplace_back(text.substr(range.start, range.end - range.start));
  }
  return out;
}

}  // namespace

FormatResult<Unit> formatter_start_tag_layout_edits(std::string_view text,
                                                    const std::vector<ProtectedRange>& protected_ranges,
                                                    const StartTagLayout& layout, std::string_view newline,
                                                    size_t max_written, std::vector<SourceEdit>& edits) {
  const auto& guarded = protected_ranges;
  const size_t first_edit = edits.size();
  bool any_line_break = false, any_long = false;
  size_t item_chars = 0;
  for (const StartTagItem& item : layout.items) {
    auto item_text = start_tag_item_text(text, guarded, item);
    if (!item_text.ok()) return format_fail(std::move(item_text).error());
    any_line_break = any_line_break || item_text->line_break;
    any_long = any_long || item_text->chars > kLongItemChars;
    item_chars += item_text->chars;
  }
  const size_t count = layout.items.size();
  // An unquoted value reads up to the next space, so a "/>" written right after it would become
  // part of it: the one-line layout keeps one space there.
  const size_t closing_space = ends_with_unquoted_value(text, layout) ? 1 : 0;
  bool multi_line = false;
  if (any_line_break) {
    multi_line = true;
  } else if (count >= 2 && any_long) {
    multi_line = true;
  } else {
    auto opening = slice(text, layout.tag_start, layout.name_end);
    if (!opening.ok()) return format_fail(std::move(opening).error());
    auto closing = slice(text, layout.delimiter_start, layout.delimiter_end);
    if (!closing.ok()) return format_fail(std::move(closing).error());
    size_t width = count + closing_space + layout.column + char_count(opening.value()) + char_count(closing.value());
    if (layout.empty_body) {
      auto body = slice(text, layout.empty_body->first, layout.empty_body->second);
      if (!body.ok()) return format_fail(std::move(body).error());
      width += char_count(body.value());
    }
    multi_line = width + item_chars > kOneLineTagWidth;
  }
  size_t valued = 0;
  for (const StartTagItem& item : layout.items) {
    if (item.kind != StartTagItem::Kind::Attribute || !item.value) continue;
    ++valued;
    auto r = formatter_push_edit(text, guarded, edits, item.key.second, item.value->first, "=");
    if (!r.ok()) return r;
  }
  if (layout.items.empty()) return formatter_push_edit(text, guarded, edits, layout.name_end, layout.delimiter_start, "");
  // The spacing is written out on the first edit that can land: a tag that protection keeps as
  // it stands (a "fmt: skip" target, a disabled region) costs nothing for its column, however far
  // right a long line puts it.
  std::string separator, closing;
  bool spacing_written = false;
  const auto push_spacing = [&](uint32_t start, uint32_t end, bool last) -> FormatResult<Unit> {
    if (!is_valid_range(text, start, end)) {
      return format_fail(formatter_span_error("formatter source span is not on UTF-8 boundaries", start, end));
    }
    if (edit_touches_any(guarded, start, end)) return Unit{};
    if (!spacing_written) {
      spacing_written = true;
      separator = " ";
      closing = std::string(closing_space, ' ');
      if (multi_line) {
        separator = std::string(newline) + std::string(layout.column + 2, ' ');
        closing = std::string(newline) + std::string(layout.column, ' ');
      }
    }
    return formatter_push_edit(text, guarded, edits, start, end, last ? closing : separator);
  };
  // The edits write at most `most` bytes (fewer when some match their text or meet a protected
  // range); a layout that could write more than `max_written` counts what it writes and stops at
  // the edit that passes it.
  const size_t separator_size = multi_line ? newline.size() + layout.column + 2 : 1;
  const size_t closing_size = multi_line ? newline.size() + layout.column : closing_space;
  const size_t most = valued + count * separator_size + closing_size;
  size_t written = 0, counted = first_edit;
  const auto exceeded = [&]() __attribute__((always_inline)) {
    if (most <= max_written) return false;
    for (; counted < edits.size(); ++counted) written += edits[counted].replacement.size();
    return written > max_written;
  };
  const auto refused = [] { return format_fail(formatter_write_limit_error()); };
  auto r = push_spacing(layout.name_end, layout.items.front().span.first, false);
  if (!r.ok()) return r;
  if (exceeded()) return refused();
  for (size_t i = 1; i < layout.items.size(); ++i) {
    r = push_spacing(layout.items[i - 1].span.second, layout.items[i].span.first, false);
    if (!r.ok()) return r;
    if (exceeded()) return refused();
  }
  auto last = push_spacing(layout.items.back().span.second, layout.delimiter_start, true);
  if (last.ok() && exceeded()) return refused();
  return last;
}

namespace {

using ParseResult = tp::ParseResult<tp::Template>;
using SharedParse = std::shared_ptr<const ParseResult>;

// The parses one format call keeps. Parsing is a pure function of the text and the options, and
// the checks read the input and the output several times each, and the second run the texts of
// the first run's passes: a parse asked again for the same bytes with equal options is the kept
// one. Besides the input's and the output's parses at most kKeptPassParses of the first run's
// passes are kept, so that a call holds a bounded number of trees whatever its number of passes.
constexpr size_t kKeptPassParses = 4;

class ParseMemo {
 public:
  SharedParse parse(std::string_view text, const tp::ParseOptions& options) const {
    if (SharedParse kept = find(text, options)) return kept;
    return std::make_shared<const ParseResult>(formatter_reparse(text, options));
  }
  // Keeps `result`, the parse of `text` with `options`.
  void keep(std::string_view text, const tp::ParseOptions& options, SharedParse result) {
    if (!find(text, options)) kept_.push_back(Kept{std::string(text), options, std::move(result)});
  }
  // Keeps the parse of a pass's text while fewer than kKeptPassParses are kept.
  void keep_pass(std::string_view text, const tp::ParseOptions& options, SharedParse result) {
    if (pass_parses_ == kKeptPassParses) return;
    ++pass_parses_;
    keep(text, options, std::move(result));
  }

 private:
  SharedParse find(std::string_view text, const tp::ParseOptions& options) const {
    for (const Kept& kept : kept_) {
      if (kept.text == text && kept.options == options) return kept.result;
    }
    return nullptr;
  }

  struct Kept {
    std::string text;
    tp::ParseOptions options;
    SharedParse result;
  };
  std::vector<Kept> kept_;
  size_t pass_parses_ = 0;
};

// A stable format with the parses it made of its input and (when the last one read the output
// with the output's spans) of its output.
struct TracedFormat {
  StableFormat result;
  SharedParse input_parse;
  SharedParse output_parse;
};

// Which columns the plans of one run lay out from. The first plans lay out from present columns,
// as the edit passes always have, until a pass planned so would grow its text past
// present_columns_limit: a long line whose elements are each laid out where the line's earlier
// breaks are about to move them from (a staircase as wide as the line, which the next pass takes
// back). From then on every plan lays out from projected columns, the ones its own edits will
// give, which settle such a line in one pass and write about the stable text's size.
class PassColumns {
 public:
  explicit PassColumns(size_t input_size) : input_size_(input_size) {}

  // The columns of the plan made after `passes` passes.
  PlanColumns of(size_t passes) const {
    if (passes >= kPlansWithPresentPythonWidths) return PlanColumns::Projected;
    return present_layout_ ? PlanColumns::Present : PlanColumns::ProjectedLayout;
  }
  // Whether a pass plan of these columns may still be made again from projected ones.
  bool may_change(PlanColumns columns) const { return present_layout_ && columns == PlanColumns::Present; }
  void change() { present_layout_ = false; }
  // The size a pass's text may reach: past it, a plan that may change its columns is made again
  // from projected ones, and any other plan is refused by the output budget.
  size_t text_limit(bool changeable) const {
    return changeable ? 4 * input_size_ + kPresentLayoutSlack : formatter_output_budget(input_size_);
  }
  // A pass of a text of `text_size` bytes whose plan writes more new text than text_limit plus
  // twice that size passes text_limit whatever else it removes. A plan that may change its columns
  // counts its start tags' edits too, so that it fails before the whole of a staircase is planned.
  PlanOptions options(PlanColumns columns, bool changeable, size_t text_size) const {
    return PlanOptions{columns, text_limit(changeable) + 2 * text_size, changeable};
  }
  FormatError refusal() const { return formatter_output_budget_error(input_size_); }

 private:
  static constexpr size_t kPresentLayoutSlack = size_t{64} << 10;
  size_t input_size_;
  bool present_layout_ = true;
};

struct ColumnPlan {
  FormatResult<StructuralEditPlan> plan;
  PlanColumns columns;
  bool changeable = false;  // PassColumns::may_change when it was made
};

// The plan of `text` made after `passes` passes; a plan from present columns that writes past its
// limit is made again from projected ones. A failure to write within the limit is left to the
// caller (PassColumns::refusal).
ColumnPlan plan_pass(std::string_view text, const tp::Template& tree, const std::vector<tp::ForeignSpan>& spans,
                     size_t passes, PassColumns& columns) {
  PlanColumns chosen = columns.of(passes);
  bool changeable = columns.may_change(chosen);
  auto plan = formatter_plan_structural_edits(text, tree, spans, columns.options(chosen, changeable, text.size()));
  if (!plan.ok() && changeable && formatter_is_write_limit_error(plan.error())) {
    columns.change();
    chosen = columns.of(passes);
    changeable = false;
    plan = formatter_plan_structural_edits(text, tree, spans, columns.options(chosen, false, text.size()));
  }
  return ColumnPlan{std::move(plan), chosen, changeable};
}

// With `keep_passes`, the parses of the passes' texts go into `memo` (ParseMemo::keep_pass).
// Every pass's text stays within the output budget of an input of `input_size` bytes.
FormatResult<TracedFormat> apply_until_stable(std::string_view text, const tp::ParseOptions& options,
                                              ParseMemo& memo, bool keep_passes, size_t input_size) {
  SharedParse input_parse = memo.parse(text, options);
  const ParseResult& parsed = *input_parse;
  if (!parsed.ok()) return format_fail(formatter_error_from_parse_error(parsed.error()));
  PassColumns pass_columns(input_size);
  ColumnPlan first = plan_pass(text, parsed.value(), options.foreign_spans, 0, pass_columns);
  if (!first.plan.ok()) {
    if (formatter_is_write_limit_error(first.plan.error())) return format_fail(pass_columns.refusal());
    return format_fail(std::move(first.plan).error());
  }
  auto& first_plan = first.plan;
  const StructuralEditPlan& p0 = first_plan.value();
  const size_t limit = p0.start_tags.size() + p0.line_breaks.size() + p0.replacements.size() + 2;
  std::string current(text);
  std::optional<StructuralEditPlan> later_plan;  // the plan of `current` once it is a later text
  const StructuralEditPlan* active = &p0;
  PlanColumns active_columns = first.columns;
  bool active_changeable = first.changeable;
  std::vector<tp::ForeignSpan> spans = options.foreign_spans;
  SharedParse tree = input_parse;  // the parse of `current` with `spans`
  // A plan of a later text, or of the present one made again: a failure to write within the limit
  // is the output budget's refusal; any other failure of the input's plan is returned unchanged,
  // while for a later text a refusal stays one and anything else is a broken invariant.
  const auto adopt = [&](ColumnPlan next, bool of_input) -> FormatResult<Unit> {
    if (!next.plan.ok()) {
      if (formatter_is_write_limit_error(next.plan.error())) return format_fail(pass_columns.refusal());
      if (of_input) return format_fail(std::move(next.plan).error());
      return format_fail(later_plan_error(std::move(next.plan).error()));
    }
    later_plan = std::move(next.plan).value();
    active = &*later_plan;
    active_columns = next.columns;
    active_changeable = next.changeable;
    return Unit{};
  };
  for (size_t passes = 0;;) {
    const StructuralEditPlan& plan = *active;
    std::string_view newline = formatter_detect_newline(current);
    std::vector<SourceEdit> edits;
    PassBudget budget(pass_columns.text_limit(active_changeable), current.size());
    bool over = false;  // the pass's text would pass its limit
    for (const LineBreak& line_break : plan.line_breaks) {
      if (over) break;
      auto r = formatter_push_edit(current, plan.protected_ranges, edits, line_break.start, line_break.end,
                                   std::string(newline) + std::string(line_break.indent, ' '));
      if (!r.ok()) return format_fail(std::move(r).error());
      over = budget.exceeded(edits);
    }
    for (const SourceEdit& replacement : plan.replacements) {
      if (over) break;
      auto r = formatter_push_edit(current, plan.protected_ranges, edits, replacement.start, replacement.end,
                                   replacement.replacement);
      if (!r.ok()) return format_fail(std::move(r).error());
      over = budget.exceeded(edits);
    }
    for (const StartTagLayout& layout : plan.start_tags) {
      if (over) break;
      // Its edits replace bytes of the tag only, so writing more than this would pass the limit.
      const size_t writable = budget.room() + (layout.tag_end - layout.tag_start);
      auto r = formatter_start_tag_layout_edits(current, plan.protected_ranges, layout, newline, writable, edits);
      if (!r.ok() && !formatter_is_write_limit_error(r.error())) return format_fail(std::move(r).error());
      over = !r.ok() || budget.exceeded(edits);
    }
    if (over) {
      if (!active_changeable) return format_fail(pass_columns.refusal());
      // Laid out from present columns, this text would grow as a staircase: plan it again.
      pass_columns.change();
      auto again = adopt(plan_pass(current, (*tree).value(), spans, passes, pass_columns), passes == 0);
      if (!again.ok()) return format_fail(std::move(again).error());
      continue;
    }
    stable_sort_unless_sorted(edits.begin(), edits.end(), [](const SourceEdit& a, const SourceEdit& b) {
      return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    auto applied = formatter_apply_edits(current, edits, plan.protected_ranges);
    if (!applied.ok()) return format_fail(std::move(applied).error());
    auto moved = formatter_move_foreign_spans(spans, edits);
    if (!moved.ok()) return format_fail(std::move(moved).error());
    if (applied.value() == current) {
      // Only a text that the plan of its present columns leaves unchanged is stable.
      if (active_columns != PlanColumns::Present && plan.projected_columns_moved) {
        const PlanColumns present = PlanColumns::Present;
        auto check = adopt(ColumnPlan{formatter_plan_structural_edits(
                                          current, (*tree).value(), spans,
                                          pass_columns.options(present, false, current.size())),
                                      present, false},
                           false);
        if (!check.ok()) return format_fail(std::move(check).error());
        continue;
      }
      TracedFormat traced{StableFormat{std::move(first_plan).value(), std::move(applied).value(),
                                       options_with(std::move(moved).value())},
                          std::move(input_parse), nullptr};
      // `tree` read these bytes; it is the output's parse when its spans are the output's too.
      if (spans == traced.result.options.foreign_spans) traced.output_parse = std::move(tree);
      return traced;
    }
    tp::ParseOptions next_options = options_with(moved.value());
    SharedParse reparsed = memo.parse(applied.value(), next_options);
    if (!reparsed->ok()) {
      return format_fail(formatter_invariant_error("an intermediate formatter pass did not reparse: Parse error: " +
                                                   reparsed->error().display()));
    }
    if (keep_passes) memo.keep_pass(applied.value(), next_options, reparsed);
    auto next =
        adopt(plan_pass(applied.value(), reparsed->value(), moved.value(), passes + 1, pass_columns), false);
    if (!next.ok()) return format_fail(std::move(next).error());
    current = std::move(applied).value();
    tree = std::move(reparsed);
    spans = std::move(moved).value();
    if (++passes >= limit) {
      return format_fail(formatter_invariant_error("formatter did not converge after " + std::to_string(limit) +
                                                   " passes"));
    }
  }
}

}  // namespace

FormatResult<StableFormat> formatter_apply_until_stable(std::string_view text, const tp::ParseOptions& options) {
  ParseMemo memo;
  auto traced = apply_until_stable(text, options, memo, false, text.size());
  if (!traced.ok()) return format_fail(std::move(traced).error());
  return std::move(traced).value().result;
}

FormatResult<std::string> formatter_format_and_verify(std::string_view source, const tp::ParseOptions& options) {
  // 1-2. Validate the options against the text and rebase the spans onto it.
  auto projected = tp::project_template_source(options, source);
  if (!projected.ok()) return format_fail(formatter_error_from_parse_error(projected.error()));
  std::vector<tp::ForeignSpan> spans;
  for (tp::ForeignSpan span : projected->spans) {
    if (span.start_byte < options.source_offset) {
      return format_fail(formatter_error_from_parse_error(
          tp::TemplateParseError::value("Foreign span starts before its projected source")));
    }
    if (span.end_byte < options.source_offset) {
      return format_fail(formatter_error_from_parse_error(
          tp::TemplateParseError::value("Foreign span ends before its projected source")));
    }
    span.start_byte -= options.source_offset;
    span.end_byte -= options.source_offset;
    spans.push_back(std::move(span));
  }
  const tp::ParseOptions formatting = options_with(std::move(spans));
  // 3-4. Two runs must agree. The second one, and every later check, reads the parses of the
  // input, of the passes and of the output that the first one made (see ParseMemo).
  ParseMemo memo;
  auto first = apply_until_stable(source, formatting, memo, true, source.size());
  if (!first.ok()) return format_fail(std::move(first).error());
  const StableFormat& r1 = first->result;
  memo.keep(source, formatting, first->input_parse);
  SharedParse output_parse = first->output_parse ? first->output_parse : memo.parse(r1.output, r1.options);
  memo.keep(r1.output, r1.options, output_parse);
  {
    auto second = apply_until_stable(source, formatting, memo, false, source.size());
    if (!second.ok()) {
      return format_fail(formatter_invariant_error(
          "formatter could not reproduce its edit plan during verification: " + second.error().message));
    }
    if (second->result.output != r1.output || second->result.options != r1.options) {
      return format_fail(
          formatter_invariant_error("formatted template does not match the deterministic structural edit plan"));
    }
  }
  // 5. The contract projection is unchanged.
  const std::string contract = "formatted template changed the structural layout contract: ";
  ProjectionFingerprints fingerprints;  // the Python values both texts share are read once
  const auto projection_refusal = [&](const ProjectionFailure& failure) {
    if (failure.too_deep) {
      return formatter_unsupported_error("template nesting is too deep to format", std::nullopt);
    }
    return formatter_invariant_error(contract + failure.message);
  };
  auto before = formatter_build_document_projection(source, *first->input_parse, fingerprints);
  if (!before.ok()) return format_fail(projection_refusal(before.error()));
  auto after = formatter_build_document_projection(r1.output, *output_parse, fingerprints);
  if (!after.ok()) return format_fail(projection_refusal(after.error()));
  if (!(before.value() == after.value())) {
    return format_fail(formatter_invariant_error(
        contract + "formatter contract projection changed\nbefore: " + projection_pretty_text(before.value()) +
        "\nafter: " + projection_pretty_text(after.value())));
  }
  // 6-7. The output reparses and plans.
  const ParseResult& reparsed = *output_parse;
  if (!reparsed.ok()) {
    return format_fail(
        formatter_invariant_error("formatted template did not reparse: Parse error: " + reparsed.error().display()));
  }
  auto replanned = formatter_plan_structural_edits(r1.output, reparsed.value(), r1.options.foreign_spans);
  if (!replanned.ok()) return format_fail(std::move(replanned).error());
  const StructuralEditPlan& q = replanned.value();
  // 8-10. Comments, protected bytes and verbatim bodies are unchanged.
  if (comment_inventory(r1.plan) != comment_inventory(q)) {
    return format_fail(formatter_invariant_error("formatted template changed the canonical markup comment inventory"));
  }
  auto protected_before = protected_texts(r1.plan, source);
  if (!protected_before.ok()) return format_fail(std::move(protected_before).error());
  auto protected_after = protected_texts(q, r1.output);
  if (!protected_after.ok()) return format_fail(std::move(protected_after).error());
  if (protected_before.value() != protected_after.value()) {
    return format_fail(formatter_invariant_error("formatted template changed protected suppression bytes"));
  }
  if (r1.plan.verbatim_bodies != q.verbatim_bodies) {
    return format_fail(formatter_invariant_error("formatted template changed a verbatim body"));
  }
  // 11. A second formatting of the output changes nothing.
  auto again = apply_until_stable(r1.output, r1.options, memo, false, source.size());
  if (!again.ok()) {
    if (again.error().kind == FormatErrorKind::Unsupported) return format_fail(unlocated(std::move(again).error()));
    return format_fail(formatter_invariant_error("formatted template failed its second pass: " + again.error().message));
  }
  if (again->result.output != r1.output || again->result.options != r1.options) {
    return format_fail(formatter_invariant_error("formatted template was not byte-idempotent"));
  }
  return std::move(first).value().result.output;
}

}  // namespace yelmo::template_formatter
