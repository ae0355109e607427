// Code generator: prints an expression tree as Python source on one line. Operators get single
// spaces around them, a call's arguments keep their written order, and parentheses are added only
// where the tree needs them to read back the same (plus around tuples, generator expressions,
// walrus and yield expressions, which always carry their own). Parsed literals print as the
// source wrote them (prefixes, quotes, escapes, number spelling); created literals (no parts) print
// in the quote style of repr().
#pragma once

#include <string>
#include <string_view>

#include "python_syntax/ast.h"

namespace yelmo::python_syntax {

// Python source for `expr`. `source` is the text the tree was parsed from: parsed literal nodes,
// f-strings and t-strings are printed from their ranges in it (f-strings and t-strings always
// print as written, since the parser never creates them). Recursion is bounded by kMaxTreeDepth
// for parsed trees; a created tree must stay within it as well.
std::string generate_expression(const Expr& expr, std::string_view source);

// generate_expression appending to `out`, for a caller that reuses one buffer.
void append_expression(std::string& out, const Expr& expr, std::string_view source);

// repr() of a str value: single quotes unless the text holds a single quote and no double quote;
// backslash, the quote, and non-printable characters escaped as repr() escapes them.
std::string python_string_repr(std::string_view value);
// python_string_repr appending to `out`.
void append_python_string_repr(std::string& out, std::string_view value);

// repr() of a bytes value.
std::string python_bytes_repr(std::string_view value);

}  // namespace yelmo::python_syntax
