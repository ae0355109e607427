// ParseOptions: the optional parser inputs. The default (no spans, offset 0, no root source)
// makes the parser behave exactly as without options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "template_parser/ast/foreign_span.h"

namespace yelmo::template_parser {

struct ParseOptions {
  std::vector<ForeignSpan> foreign_spans;  // in the caller's order
  uint32_t source_offset = 0;              // byte origin of the input inside `root_source`
  std::optional<std::string> root_source;  // the outer source of a projected nested parse

  bool operator==(const ParseOptions&) const = default;
};

// An independent copy of a span list (each provider text newly allocated, order kept), as the
// parser takes the spans of the options it was given.
inline std::vector<ForeignSpan> foreign_span_list_clone(const std::vector<ForeignSpan>& spans) { return spans; }

}  // namespace yelmo::template_parser
