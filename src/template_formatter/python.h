// Python expression formatting for the template formatter: the built-in expression formatter
// (one-line canonical spacing over a conservative subset of the expression grammar, proven by
// reparsing and comparing syntax trees), the suppression-pragma probe and the line-suffix width.
// Expressions outside the subset, or that would need more than one line, are refused with an
// Unsupported error instead of being rewritten approximately.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python_safe_eval/expression_front_end.h"
#include "template_formatter/format_error.h"

namespace yelmo::template_formatter {

// The pinned identity of the built-in expression formatter (name@x.y.z+ten hex digits).
inline constexpr std::string_view kPythonExpressionProvider = "yelmo-expression-format@0.1.0+5f0c1e9a27";

// True when a comment token of the parse is one of the Python formatter's suppression pragmas.
bool formatter_python_pragma_probe(const python_safe_eval::ParsedPythonExpression& parsed);
// Characters from byte `position` of `source` to the next line break or the end of the text.
FormatResult<uint32_t> formatter_python_expression_suffix(std::string_view source, uint32_t position);
// The formatted expression (no surrounding white space), or `source` unchanged when it carries a
// pragma. `width` is the column budget of the expression on its line.
FormatResult<std::string> formatter_format_python_expression(std::string_view source, uint32_t width,
                                                             std::string_view newline);

}  // namespace yelmo::template_formatter
