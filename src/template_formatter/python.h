// Python expression formatting for the template formatter: one expression is wrapped as the
// argument of a call, laid out by the built-in Python code formatter (python_code_formatter.h),
// cut back out of the wrapper and accepted only when it has the same syntax tree and the same
// comments, each in the same place. Also the suppression-pragma probe, the line-suffix width and
// the comment signatures that prove comments survive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python_safe_eval/expression_front_end.h"
#include "template_formatter/format_error.h"

namespace yelmo::template_formatter {

// The pinned identity of the built-in expression formatter (name@x.y.z+ten hex digits).
inline constexpr std::string_view kPythonExpressionProvider = "yelmo-expression-format@0.2.0+3b8d41f6c2";

// One comment of a parsed expression with its neighbourhood: the comment text without its "#" and
// surrounding white space, the nearest significant tokens before and after it ("Kind:text"), and
// whether it ends a line of code. Equal signatures before and after formatting prove that every
// comment stayed in its place.
struct PythonCommentSignature {
  std::string text;
  std::optional<std::string> before;
  std::optional<std::string> after;
  bool trailing = false;

  bool operator==(const PythonCommentSignature&) const = default;
};

// One signature per comment token of `parsed`, in token order. The two parentheses of the wrapper
// that formatter_parse_template_expression adds are not neighbours of any comment, so a wrapped
// parse gives the signatures of the author's text.
std::vector<PythonCommentSignature> formatter_python_comment_signatures(
    const python_safe_eval::ParsedPythonExpression& parsed, bool template_wrapped = false);

// Parses one expression of a template as the template parser reads it: inside the wrapper
// "(\n" + source + "\n)", so that it may span lines outside any bracket and end in a comment. A
// source that closes the wrapper's parenthesis early ("a) + (b") is refused. Positions of the
// result are in the wrapped text (`source()` of the result); the error's range is in `source`.
support::Result<python_safe_eval::ParsedPythonExpression, python_safe_eval::PythonSyntaxError>
formatter_parse_template_expression(std::string_view source);

// The failure of a parse the formatter makes of a Python text it built or was given (a wrapper,
// its own output, a template expression the parser accepted): a nesting past the expression
// parser's bounds, fixed or those of this thread's stack, is the formatter's refusal of a template
// too deep to format; any other failure is `context` and the error, a broken self-check.
FormatError formatter_python_parse_error(std::string_view context, const python_safe_eval::PythonSyntaxError& error);

// The token stream python_syntax::parse_expression_module gives for `wrapper`, made from `parsed`
// without reading the wrapper again, into `tokens`. True only when the text T of `parsed` is one
// parenthesized atom (as formatter_parse_template_expression's "(\n" expression "\n)" is),
// `wrapper` is "x(" T ")\n" (the formatting wrapper of a "\n" document), and T is far enough
// inside the parser's bracket, nesting, tree-depth and stack bounds that the module parse provably
// succeeds with these tokens; otherwise false, `tokens` unspecified, and the caller parses the
// wrapper.
bool formatter_wrapper_tokens(const python_safe_eval::ParsedPythonExpression& parsed, std::string_view wrapper,
                              std::vector<python_syntax::Token>& tokens);

// True when a comment token of the parse is one of the Python formatter's suppression pragmas.
bool formatter_python_pragma_probe(const python_safe_eval::ParsedPythonExpression& parsed);
// Characters from byte `position` of `source` to the next line break or the end of the text.
FormatResult<uint32_t> formatter_python_expression_suffix(std::string_view source, uint32_t position);
// The formatted expression (no surrounding white space), or `source` unchanged when it carries a
// pragma. `width` is the column budget of the expression on its line.
FormatResult<std::string> formatter_format_python_expression(std::string_view source, uint32_t width,
                                                             std::string_view newline);
// formatter_format_python_expression, with the parse its check made of the result when it read
// the result alone (python_safe_eval::parse_python_expression of `text`): a caller that needs the
// result's tokens takes them from there rather than parsing the same text again.
struct FormattedPython {
  std::string text;
  std::optional<python_safe_eval::ParsedPythonExpression> bare_parse;
};
FormatResult<FormattedPython> formatter_format_python_expression_keeping_parse(std::string_view source,
                                                                               uint32_t width,
                                                                               std::string_view newline);
// The same for a `source` the caller already parsed with formatter_parse_template_expression.
FormatResult<std::string> formatter_format_parsed_python_expression(
    std::string_view source, const python_safe_eval::ParsedPythonExpression& parsed, uint32_t width,
    std::string_view newline);
FormatResult<FormattedPython> formatter_format_parsed_python_expression_keeping_parse(
    std::string_view source, const python_safe_eval::ParsedPythonExpression& parsed, uint32_t width,
    std::string_view newline);

// True when `wrapped`, the formatter_parse_template_expression parse of `text`, shows that `text` is
// one parenthesized atom and the stack is deep enough (as for formatter_wrapper_tokens): then
// python_safe_eval::parse_python_expression(text) succeeds with the tree of `wrapped` (positions
// aside) and the comments of `wrapped` read as a wrapped parse, since the atom parses alike alone
// and inside the wrapper's parentheses, one nesting level less deep.
bool formatter_parses_alone_as_wrapped(const python_safe_eval::ParsedPythonExpression& wrapped,
                                       std::string_view text);

}  // namespace yelmo::template_formatter
