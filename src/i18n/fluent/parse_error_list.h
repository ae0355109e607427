// The one-line text in which catalog code reports every syntax error of a parsed Fluent resource
// (a TextCatalog source, a compiled bundle cut down for the browser).
#pragma once

#include <string>

#include "i18n/fluent/syntax_tree.h"

namespace yelmo::i18n::fluent {

// A bracketed list with one record per error, in source order, giving the error's range, the
// range of the Junk entry it lies in, its code and its text:
// [ParseError { range: 4..5, entry: 0..6, kind: E0003, message: "..." }].
std::string parse_errors_debug(const Resource& resource);

}  // namespace yelmo::i18n::fluent
