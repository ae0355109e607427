// Child enumeration of the expression tree in the fixed walk order that every analysis uses:
// operands left to right, a call's callee and then its arguments in written order, a lambda's
// defaults before its body, a comprehension's element before its generators (target, iterable,
// conditions), the fields of f-strings and t-strings with their format specifiers.
#pragma once

#include "python_syntax/ast.h"

namespace yelmo::python_syntax {

// Calls `visit(Expr*& slot)` for each direct child slot of `expr`, in walk order; the visitor may
// replace the child through the slot. Absent optional children are skipped.
template <typename Visit>
void for_each_child(Expr& expr, Visit&& visit);

namespace walk_detail {

template <typename Visit>
void visit_elements(Span<InterpolatedElement> elements, Visit& visit) {
  for (InterpolatedElement& element : elements) {
    if (element.is_literal) continue;
    visit(element.expression);
    if (element.format_spec != nullptr) visit_elements(element.format_spec->elements, visit);
  }
}

template <typename Visit>
void visit_generators(Span<Comprehension> generators, Visit& visit) {
  for (Comprehension& generator : generators) {
    visit(generator.target);
    visit(generator.iter);
    for (Expr*& condition : generator.ifs) visit(condition);
  }
}

template <typename Visit>
void visit_optional(Expr*& slot, Visit& visit) {
  if (slot != nullptr) visit(slot);
}

}  // namespace walk_detail

// Calls `visit(Expr*& value, Keyword* keyword)` for each argument of a call in written order:
// positional ones (starred included) with a null keyword, keyword ones (and "**" unpackings) with
// theirs. Created calls whose ranges are not in source order list positional arguments first.
// The slots are those of the call's lists (views), so a const call still hands out its slots.
template <typename Visit>
void for_each_argument(const CallExpr& call, Visit&& visit) {
  if (call.keywords.empty()) {  // most calls, every created one but `call(...)` among them
    for (Expr*& argument : call.args) visit(argument, static_cast<Keyword*>(nullptr));
    return;
  }
  uint32_t a = 0;
  uint32_t k = 0;
  while (a < call.args.size || k < call.keywords.size) {
    bool take_positional = k >= call.keywords.size ||
                           (a < call.args.size && call.args[a]->start <= call.keywords[k].start);
    if (take_positional) {
      visit(call.args[a++], static_cast<Keyword*>(nullptr));
    } else {
      Keyword& keyword = call.keywords[k++];
      visit(keyword.value, &keyword);
    }
  }
}

template <typename Visit>
void for_each_child(Expr& expr, Visit&& visit) {
  using namespace walk_detail;
  switch (expr.kind) {
    case ExprKind::kBoolOp:
      for (Expr*& value : expr.as<BoolOpExpr>().values) visit(value);
      return;
    case ExprKind::kNamedExpr: {
      auto& e = expr.as<NamedExpr>();
      visit(e.target);
      visit(e.value);
      return;
    }
    case ExprKind::kBinOp: {
      auto& e = expr.as<BinOpExpr>();
      visit(e.left);
      visit(e.right);
      return;
    }
    case ExprKind::kUnaryOp:
      visit(expr.as<UnaryOpExpr>().operand);
      return;
    case ExprKind::kLambda: {
      auto& e = expr.as<LambdaExpr>();
      for (Parameter& p : e.parameters->posonly) visit_optional(p.default_value, visit);
      for (Parameter& p : e.parameters->args) visit_optional(p.default_value, visit);
      for (Parameter& p : e.parameters->kwonly) visit_optional(p.default_value, visit);
      visit(e.body);
      return;
    }
    case ExprKind::kIfExp: {
      auto& e = expr.as<IfExpr>();
      visit(e.test);
      visit(e.body);
      visit(e.orelse);
      return;
    }
    case ExprKind::kDict:
      for (DictItem& item : expr.as<DictExpr>().items) {
        visit_optional(item.key, visit);
        visit(item.value);
      }
      return;
    case ExprKind::kSet:
      for (Expr*& elt : expr.as<SetExpr>().elts) visit(elt);
      return;
    case ExprKind::kListComp:
    case ExprKind::kSetComp:
    case ExprKind::kGeneratorExp: {
      auto& e = static_cast<ComprehensionExpr&>(expr);
      visit(e.elt);
      visit_generators(e.generators, visit);
      return;
    }
    case ExprKind::kDictComp: {
      auto& e = expr.as<DictCompExpr>();
      visit_optional(e.key, visit);
      visit(e.value);
      visit_generators(e.generators, visit);
      return;
    }
    case ExprKind::kAwait:
      visit(expr.as<AwaitExpr>().value);
      return;
    case ExprKind::kYield:
      visit_optional(expr.as<YieldExpr>().value, visit);
      return;
    case ExprKind::kYieldFrom:
      visit(expr.as<YieldFromExpr>().value);
      return;
    case ExprKind::kCompare: {
      auto& e = expr.as<CompareExpr>();
      visit(e.left);
      for (Expr*& comparator : e.comparators) visit(comparator);
      return;
    }
    case ExprKind::kCall: {
      auto& e = expr.as<CallExpr>();
      visit(e.func);
      for_each_argument(e, [&visit](Expr*& value, Keyword*) { visit(value); });
      return;
    }
    case ExprKind::kFString:
      for (InterpolatedPart& part : expr.as<FStringExpr>().parts) visit_elements(part.elements, visit);
      return;
    case ExprKind::kTString:
      for (InterpolatedPart& part : expr.as<TStringExpr>().parts) visit_elements(part.elements, visit);
      return;
    case ExprKind::kAttribute:
      visit(expr.as<AttributeExpr>().value);
      return;
    case ExprKind::kSubscript: {
      auto& e = expr.as<SubscriptExpr>();
      visit(e.value);
      visit(e.slice);
      return;
    }
    case ExprKind::kStarred:
      visit(expr.as<StarredExpr>().value);
      return;
    case ExprKind::kList:
      for (Expr*& elt : expr.as<ListExpr>().elts) visit(elt);
      return;
    case ExprKind::kTuple:
      for (Expr*& elt : expr.as<TupleExpr>().elts) visit(elt);
      return;
    case ExprKind::kSlice: {
      auto& e = expr.as<SliceExpr>();
      visit_optional(e.lower, visit);
      visit_optional(e.upper, visit);
      visit_optional(e.step, visit);
      return;
    }
    case ExprKind::kStringLiteral:
    case ExprKind::kBytesLiteral:
    case ExprKind::kNumberLiteral:
    case ExprKind::kBooleanLiteral:
    case ExprKind::kNoneLiteral:
    case ExprKind::kEllipsisLiteral:
    case ExprKind::kName:
      return;
  }
}

}  // namespace yelmo::python_syntax
