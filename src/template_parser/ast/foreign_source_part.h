// ForeignSourcePart: a region of the template whose syntax belongs to an outside template
// provider, kept whole. Provider, ordinal and flag are copied from the declaring ForeignSpan.
#pragma once

#include <cstdint>
#include <string>

#include "template_parser/ast/token.h"

namespace yelmo::template_parser {

struct ForeignSourcePart {
  Token token;                    // exactly the region's bytes
  std::string provider;           // the provider that owns the region
  uint32_t ordinal = 0;           // the caller's number for the region
  bool may_control_body = false;  // a host control-flow claim (may stand beside `<y-fill>` tags)

  bool operator==(const ForeignSourcePart&) const = default;
};

}  // namespace yelmo::template_parser
