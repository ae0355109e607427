// NFKC names: introduced and used variables are compared after Unicode NFKC normalisation, the
// form Python gives identifiers, in the parser, its Python back-end and the compiler.
#pragma once

#include <string>
#include <string_view>

namespace yelmo::template_parser {

// The NFKC form of `name` (ASCII names come back unchanged without a trip through ICU).
std::string nfkc_name(std::string_view name);

}  // namespace yelmo::template_parser
