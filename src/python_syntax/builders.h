// Builders of created nodes and the deep copy of a tree, for rewrites that replace parts of a
// parsed tree. Every node is allocated in the given arena (normally the parse's own); created
// literals have no source parts, so the code generator prints them from their values.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "python_syntax/arena.h"
#include "python_syntax/ast.h"

namespace yelmo::python_syntax {

// A Name in load context; `id` is copied into the arena.
NameExpr* make_name(Arena& arena, std::string_view id, uint32_t start, uint32_t end);
// A str literal with `value` (copied), printed in repr() style.
StringLiteralExpr* make_string_literal(Arena& arena, std::string_view value, uint32_t start, uint32_t end);
// A decimal int literal.
NumberLiteralExpr* make_int_literal(Arena& arena, uint64_t value, uint32_t start, uint32_t end);
NoneLiteralExpr* make_none_literal(Arena& arena, uint32_t start, uint32_t end);
// A parenthesized tuple in load context.
TupleExpr* make_tuple_expr(Arena& arena, const std::vector<Expr*>& elts, uint32_t start, uint32_t end);
AttributeExpr* make_attribute(Arena& arena, Expr* value, std::string_view attr, uint32_t start, uint32_t end);
// A call; `args` and `keywords` print in that order unless their ranges say otherwise
// (for_each_argument orders by start offset, positional first on ties).
CallExpr* make_call(Arena& arena, Expr* func, const std::vector<Expr*>& args, const std::vector<Keyword>& keywords,
                    uint32_t start, uint32_t end);

// A deep copy of `expr` in `arena`: every node, list and parameter record is new; texts (identifiers,
// literal values) are shared views, so the texts the original points into must outlive the copy.
Expr* deep_copy(Arena& arena, const Expr& expr);

}  // namespace yelmo::python_syntax
