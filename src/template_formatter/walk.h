// The structural walk and the planning step around it: the one pass that reads a parsed template
// together with its source text, checks that they agree and fills a StructuralEditPlan. It never
// changes text; the first inconsistency ends it with a FormatError.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "template_formatter/format_error.h"
#include "template_formatter/plan.h"
#include "template_parser/ast/foreign_span.h"
#include "template_parser/ast/template.h"

namespace yelmo::template_formatter {

// The columns a plan lays out from. A projected column is the one its position will have once the
// plan's earlier edits on its line are applied (see ProjectedColumns); the present and the
// projected columns agree on a text the plan leaves unchanged.
enum class PlanColumns : uint8_t {
  Present,
  Projected,
  // Projected, but for the widths given to the Python formatter, which come from present columns.
  ProjectedLayout,
};

struct PlanOptions {
  PlanColumns columns = PlanColumns::Present;
  // The most new text the walk may write (formatted Python values, and the start-tag edits it
  // computes); by default the output budget of the text's size plus twice its size.
  std::optional<size_t> max_written;
  // The walk computes and counts the edits of every start tag, not only those it projects.
  bool count_layouts = false;
};

// Registers the comments, runs the walk, checks that every template comment was placed and puts
// the plan's lists in their fixed order. `spans` are the foreign spans in force for `text`. A walk
// that would write more than `options.max_written` fails with formatter_write_limit_error as soon
// as it would.
FormatResult<StructuralEditPlan> formatter_plan_structural_edits(std::string_view text,
                                                                 const template_parser::Template& parsed,
                                                                 const std::vector<template_parser::ForeignSpan>& spans,
                                                                 const PlanOptions& options = {});

// Merges ranges sorted by (start, end): overlapping and touching ranges become one; the end and
// its `open_end` come from the range reaching furthest (both must be open when the ends are equal).
std::vector<ProtectedRange> formatter_merge_protected_ranges(const std::vector<ProtectedRange>& sorted);

}  // namespace yelmo::template_formatter
