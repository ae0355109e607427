// The contract projection: a text reduced to what formatting must not change (tag names,
// attribute keys and values or their meaning, non-blank text, foreign source, Python expressions
// by syntax tree, nested templates, comments). The driver requires input and output to agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"
#include "template_parser/ast/parse_options.h"

namespace yelmo::template_formatter {

struct CommentProjection {
  uint8_t kind = 0;  // 0 template, 1 html, 2 python
  std::string content;
  bool operator==(const CommentProjection&) const = default;
};

struct DocumentProjection {
  std::vector<std::string> body;  // one line per structural item, indented by depth
  std::vector<CommentProjection> comments;
  bool operator==(const DocumentProjection&) const = default;
};

// The projection of `text` parsed with `options`, or the ProjectionError's display text.
struct ProjectionFailure {
  std::string message;
};
support::Result<DocumentProjection, ProjectionFailure> formatter_build_document_projection(
    std::string_view text, const template_parser::ParseOptions& options);
// The pretty text form used in the "projection changed" message.
std::string document_projection_text(const DocumentProjection& projection);

}  // namespace yelmo::template_formatter
