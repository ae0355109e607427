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

// Registers the comments, runs the walk, checks that every template comment was placed and puts
// the plan's lists in their fixed order. `spans` are the foreign spans in force for `text`.
// With `project_columns`, every column the plan uses is the one its position will have once the
// plan's earlier edits on its line are applied (see ProjectedColumns), not its present column; the
// two agree on a text the plan leaves unchanged.
FormatResult<StructuralEditPlan> formatter_plan_structural_edits(std::string_view text,
                                                                 const template_parser::Template& parsed,
                                                                 const std::vector<template_parser::ForeignSpan>& spans,
                                                                 bool project_columns = false);

// Merges ranges sorted by (start, end): overlapping and touching ranges become one; the end and
// its `open_end` come from the range reaching furthest (both must be open when the ends are equal).
std::vector<ProtectedRange> formatter_merge_protected_ranges(const std::vector<ProtectedRange>& sorted);

}  // namespace yelmo::template_formatter
