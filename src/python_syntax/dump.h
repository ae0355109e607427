// Dump: the compact text form of a tree in the interpreter's own model (string parts joined,
// f-string literal text merged, numbers by value, names normalised). Without positions it is the
// comparable form: two trees that differ only in positions, layout, quoting, number spelling or
// redundant parentheses give the same text, and different trees give different texts.
#pragma once

#include <string>

#include "python_syntax/ast.h"

namespace yelmo::python_syntax {

struct DumpOptions {
  bool positions = false;  // "@start:end" after each node that has a range of its own
};

// The dump of `expr`. Recursion is bounded by the parser's kMaxTreeDepth for parsed trees;
// created trees must stay within it as well.
std::string dump_expression(const Expr& expr, DumpOptions options = {});

// The fingerprint of a tree: its dump without positions.
inline std::string expression_fingerprint(const Expr& expr) { return dump_expression(expr); }

// Position-free comparison: true when both trees have the same comparable form.
bool equal_ignoring_positions(const Expr& a, const Expr& b);

}  // namespace yelmo::python_syntax
