// The early errors of a regular-expression literal: its pattern must match the pattern grammar
// for its flags (the strict Unicode grammar with 'u' or 'v', the web-compatible one without).
#pragma once

#include <string_view>

namespace yelmo::javascript {

// Checks `body` (the text between the slashes, UTF-8) against `flags`. Returns an empty view when
// the pattern is valid, else a short description of the fault. Nesting deeper than a fixed bound
// is refused.
std::string_view check_regexp(std::string_view body, std::string_view flags);

}  // namespace yelmo::javascript
