// The rewriter on trees the parser cannot produce from text.
#include "python_safe_eval/rewriter.h"

#include <gtest/gtest.h>

#include "python_safe_eval/expression_front_end.h"
#include "python_syntax/builders.h"
#include "python_syntax/dump.h"

namespace yelmo::python_safe_eval {
namespace {

using namespace python_syntax;

TEST(SafeEvalRewriter, WalrusTargetMustBeAName) {
  // The grammar only allows a name before ":="; a tree built otherwise is refused, not rewritten.
  auto parsed = parse_python_expression("(x := y)");
  ASSERT_TRUE(parsed.ok());
  Arena& arena = parsed.value().arena();
  Expr* body = parsed.value().body();
  ASSERT_TRUE(body->is<NamedExpr>());
  body->as<NamedExpr>().target = make_attribute(arena, make_name(arena, "a", 1, 2), "b", 1, 4);
  SafeEvalRewriter rewriter;
  rewriter.arena = &arena;
  safe_eval_rewrite_expr(rewriter, body);
  EXPECT_EQ(rewriter.error, "Validation Error: Named expression target must be a simple variable name");
  EXPECT_TRUE(body->is<NamedExpr>());  // the node stays as parsed
  EXPECT_TRUE(rewriter.assigned_names.empty());
  ASSERT_EQ(rewriter.used_variables.size(), 1u);  // the value was still rewritten first
  EXPECT_EQ(rewriter.used_variables[0].text, "y");
}

TEST(SafeEvalRewriter, PositionsBelowTheOffsetBecomeZero) {
  auto parsed = parse_python_expression("ab");
  ASSERT_TRUE(parsed.ok());
  SafeEvalRewriter rewriter;
  rewriter.arena = &parsed.value().arena();
  rewriter.offset = 1;
  Expr* body = parsed.value().body();
  safe_eval_rewrite_expr(rewriter, body);
  EXPECT_FALSE(rewriter.error.has_value());
  EXPECT_EQ(dump_expression(*body),
            "Call(Name(variable,Load),[Name(context,Load),Name(source,Load),Tuple([Constant(I0,_),Constant(I1,_)],Load),"
            "Constant(S'ab',_)],[])");
  // Recorded names keep the unreduced positions.
  ASSERT_EQ(rewriter.used_variables.size(), 1u);
  EXPECT_EQ(rewriter.used_variables[0].start, 0u);
  EXPECT_EQ(rewriter.used_variables[0].end, 2u);
}

}  // namespace
}  // namespace yelmo::python_safe_eval
