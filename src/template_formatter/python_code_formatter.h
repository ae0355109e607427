// The built-in Python code formatter behind the template formatter's expression service: it lays
// out a parsed module of expression statements (the service's wrapper texts) under a line width,
// an indentation width and a line ending, in the common opinionated style: canonical spacing,
// splits at the outermost brackets first (right-hand side), then at the delimiters of the lowest
// binding priority, one element per line with an added trailing comma, a pre-existing trailing
// comma keeping its collection exploded, and comments kept after the token they follow or on their
// own line. Literals (strings, f-strings, t-strings and numbers) are printed exactly as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python_syntax/parser.h"
#include "support/result.h"

namespace yelmo::template_formatter {

enum class PythonLineEnding : uint8_t { kLineFeed, kCarriageReturnLineFeed, kCarriageReturn };

// The options a caller chooses. The rest is fixed: the source is an ordinary module of the parser's
// grammar (Python 3.10 and later), indentation is spaces, and every string keeps its quotes.
struct PythonFormatOptions {
  uint32_t line_width = 88;   // columns, indentation and trailing comments included
  uint32_t indent_width = 4;  // spaces per bracket level
  PythonLineEnding line_ending = PythonLineEnding::kLineFeed;
};

// Deepest nesting of line splits; past it a line is only broken after its comments, which is
// always valid inside brackets.
inline constexpr uint32_t kMaxLayoutDepth = 1000;

// The formatted text of `module`: every statement on its own lines, each line ended by the chosen
// line ending. Fails with an error text only for a token stream the formatter cannot pair up
// (which a successful parse rules out).
support::Result<std::string, std::string> format_python_module(const python_syntax::ParsedModule& module,
                                                               const PythonFormatOptions& options);
// The same for `tokens`, the token stream parse_expression_module gives for `source` (whose parse
// the caller knows to succeed): the formatter reads the tokens, never the trees.
support::Result<std::string, std::string> format_python_tokens(std::string_view source,
                                                               const std::vector<python_syntax::Token>& tokens,
                                                               const PythonFormatOptions& options);

// Display columns of `text`: East Asian wide and full-width characters count two, combining marks
// none, everything else one.
uint32_t python_text_width(std::string_view text);

}  // namespace yelmo::template_formatter
