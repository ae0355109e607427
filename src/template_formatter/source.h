// Source edits: the formatter's one unit of change, and the operations the edit-pass loop runs on
// lists of them (push under the protection rules, validate, apply, move foreign spans), plus the
// one way the formatter parses a text it produced.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/utf8.h"
#include "template_formatter/format_error.h"
#include "template_formatter/plan.h"
#include "template_parser/ast/parse_options.h"
#include "template_parser/ast/template.h"
#include "template_parser/parse_error.h"

namespace yelmo::template_formatter {

using support::is_char_boundary;
inline bool is_valid_range(std::string_view text, uint32_t start, uint32_t end) {
  return start <= end && is_char_boundary(text, start) && is_char_boundary(text, end);
}
// Tab, line feed, form feed, carriage return and space (vertical tab is not included).
inline bool is_html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
inline bool is_html_blank(std::string_view text) {
  for (char c : text) {
    if (!is_html_space(c)) return false;
  }
  return true;
}
// A byte loop: find_first_of would search its two-byte set once per byte of the text.
inline bool has_line_break(std::string_view text) {
  for (char c : text) {
    if (c == '\n' || c == '\r') return true;
  }
  return false;
}
// A copy with ASCII letters lower-cased (tag names, attribute keys and type values).
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
// Unicode scalar values in `text` (which must be valid UTF-8).
inline size_t char_count(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// True when an edit of start..end touches the protected range (insertions and replacements differ).
bool edit_touches(const ProtectedRange& range, uint32_t start, uint32_t end);
// The same for a list sorted by start and merged (formatter_merge_protected_ranges), as a finished
// plan's protected ranges are; the edit functions below take such lists.
bool edit_touches_any(const std::vector<ProtectedRange>& ranges, uint32_t start, uint32_t end);

// Layout adds only line breaks and indentation, but a long line of inline tags lays out as a
// staircase (each broken tag indented at its own column, which moves right with every tag), so a
// laid-out text can grow with the square of its input. Every text of a format run stays within
// formatter_output_budget(input bytes), far above what any written template needs; a run that
// would exceed it fails with formatter_output_budget_error.
size_t formatter_output_budget(size_t input_size);
FormatError formatter_output_budget_error(size_t input_size);
// The failure of a layout or a planning that would write more new text than it was allowed to
// (formatter_start_tag_layout_edits, formatter_plan_structural_edits): the edit passes turn it
// into formatter_output_budget_error, or plan their text another way.
FormatError formatter_write_limit_error();
bool formatter_is_write_limit_error(const FormatError& error);

FormatResult<Unit> formatter_push_edit(std::string_view text, const std::vector<ProtectedRange>& protected_ranges,
                                       std::vector<SourceEdit>& edits, uint32_t start, uint32_t end,
                                       std::string_view replacement);
FormatResult<Unit> formatter_check_edits(std::string_view text, const std::vector<SourceEdit>& edits,
                                         const std::vector<ProtectedRange>& protected_ranges);
FormatResult<std::string> formatter_apply_edits(std::string_view text, const std::vector<SourceEdit>& edits,
                                                const std::vector<ProtectedRange>& protected_ranges);
FormatResult<std::vector<template_parser::ForeignSpan>> formatter_move_foreign_spans(
    const std::vector<template_parser::ForeignSpan>& spans, const std::vector<SourceEdit>& edits);
// Trivial options take the plain path (Python back-end, no user rules); others the projected one.
template_parser::ParseResult<template_parser::Template> formatter_reparse(
    std::string_view text, const template_parser::ParseOptions& options);

}  // namespace yelmo::template_formatter
