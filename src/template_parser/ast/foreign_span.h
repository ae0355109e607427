// ForeignSpan: a caller's declaration of one half-open byte range of the parser's input whose
// syntax belongs to an outside template provider. Nothing is checked here; the parser judges
// the spans against the text it parses.
#pragma once

#include <cstdint>
#include <string>

namespace yelmo::template_parser {

struct ForeignSpan {
  uint32_t start_byte = 0;
  uint32_t end_byte = 0;
  std::string provider;
  uint32_t ordinal = 0;
  bool may_control_body = false;

  bool operator==(const ForeignSpan&) const = default;
};

}  // namespace yelmo::template_parser
