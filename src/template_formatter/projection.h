// The contract projection: a text reduced to what formatting must not change. Tag names,
// attribute keys and values stay exact source text; Python values become syntax-tree fingerprints
// with their comments; template-valued attributes are projected as documents of their own; the
// white space between body items is Exact where it is significant and Structural where the
// formatter may re-break it. The driver requires the projections of input and output to be equal.
//
// A projection is held as its compact text, written in one pass: every record, variant and unit
// of it is named and every text is quoted, so the text determines the value and two projections
// are equal exactly when their texts are. The pretty form is derived from the compact one.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "support/result.h"
#include "template_parser/ast/parse_options.h"
#include "template_parser/ast/template.h"
#include "template_parser/parse_error.h"

namespace yelmo::template_formatter {

struct ProjectionValue {
  std::string compact;

  bool operator==(const ProjectionValue&) const = default;
};

// The compact text form (one line) and the pretty form (4 spaces per level).
std::string projection_compact_text(const ProjectionValue& value);
std::string projection_pretty_text(const ProjectionValue& value);

// The failure of a projection build: the display text of its ProjectionError.
struct ProjectionFailure {
  std::string message;
  bool too_deep = false;  // the template nests deeper than this thread's stack lets it be projected
};

// `DocumentProjection { body, comments }` of `text` parsed with `options`.
support::Result<ProjectionValue, ProjectionFailure> formatter_build_document_projection(
    std::string_view text, const template_parser::ParseOptions& options);

// The projected Python values by text, wrapped as a template expression or not ([1] and [0]): a
// template repeats its expressions, and the value of a text is a function of the text alone, so
// each distinct one is parsed once however many projections share this record.
struct ProjectionFingerprints {
  std::map<std::string, std::string, std::less<>> by_text[2];
};

// The same for the parse the caller made of `text` with those options (formatter_reparse), with
// the values of `fingerprints` and adding the new ones to it.
support::Result<ProjectionValue, ProjectionFailure> formatter_build_document_projection(
    std::string_view text, const template_parser::ParseResult<template_parser::Template>& parsed,
    ProjectionFingerprints& fingerprints);

}  // namespace yelmo::template_formatter
