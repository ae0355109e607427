// The Python expression front end: every part of the system that meets one Python expression
// (the sandbox rewrite, the template parser's Python back-end, the formatter) parses it here. It
// parses exactly one expression, refuses a call that repeats a keyword argument, and reports the
// first problem with its byte range; the wrapped entry maps ranges back into the author's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "python_syntax/ast.h"
#include "python_syntax/parser.h"
#include "python_syntax/syntax_error.h"
#include "support/result.h"

namespace yelmo::python_safe_eval {

// The parsed expression: tree, token stream (comments included) and the owned text; positions are
// byte offsets into the parsed text and are never shifted here.
using ParsedPythonExpression = python_syntax::ParsedExpression;
// The error record: kind, message and byte range; display() gives "{message} at byte range {s}..{e}".
using PythonSyntaxError = python_syntax::SyntaxError;

// Parses `text` (UTF-8) as one expression, then runs check_python_expression on it. Fails with the
// parser's first error or the first repeated keyword argument; never throws.
support::Result<ParsedPythonExpression, PythonSyntaxError> parse_python_expression(std::string_view text);

// Parses `wrapped`, a text the caller built around the author's text `authored`, which starts at
// byte `offset` of `wrapped`. On success the tree of `wrapped` (positions relative to `wrapped`);
// on failure the message "Parse error: {display}" with every byte range rewritten by
// remap_byte_ranges into a range of `authored`.
support::Result<ParsedPythonExpression, std::string> parse_python_expression_at(std::string_view wrapped,
                                                                                 std::string_view authored,
                                                                                 uint32_t offset);

// parse_python_expression_at for a state the caller owns, whose `source` holds the wrapped text
// (python_syntax::parse_expression_into): the tree goes into `state`. Returns the message on
// failure, nothing on success.
std::optional<std::string> parse_python_expression_at_into(python_syntax::ParseState& state, std::string_view authored,
                                                           uint32_t offset);

// The post-parse check: the first call, in walk order (sub-expressions before the call itself),
// that passes the same keyword twice gives "Duplicate keyword argument {name}" with the range of
// the repeated keyword argument (name, "=" and value). "**" unpackings take no part.
std::optional<PythonSyntaxError> check_python_expression(const python_syntax::Expr& expr);

// Rewrites every "byte range {s}..{e}" of `message`, left to right: both positions less `offset`
// (never below 0); the range gets ": '{snippet of authored}'" after it when it is non-empty and
// ends within `authored`. A digit run that does not fit 32 bits counts as 0.
std::string remap_byte_ranges(std::string_view message, std::string_view authored, uint32_t offset);

}  // namespace yelmo::python_safe_eval
