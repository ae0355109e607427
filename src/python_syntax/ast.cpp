// Names of node kinds and operators; see ast.h.
#include "python_syntax/ast.h"

#include <array>

namespace yelmo::python_syntax {

// Turns node kinds and operators into text by using the enumerator's value as an index into a
// constant table; only the boolean operators use a plain test instead. Each table must therefore
// keep the order of its enum in ast.h, and nothing checks the index, so a value outside the enum
// would read past the end. The returned views point at string literals and stay valid for the
// whole run.
std::string_view expr_kind_name(ExprKind kind) {
  // Names can differ from the enumerators: kFString has value 17 and gives "JoinedStr", and
  // kTString after it gives "TemplateStr".
  static constexpr std::array<std::string_view, 32> kNames{
      "BoolOp", "NamedExpr", "BinOp", "UnaryOp", "Lambda", "IfExp", "Dict", "Set", "ListComp", "SetComp",
      "DictComp", "GeneratorExp", "Await", "Yield", "YieldFrom", "Compare", "Call", "JoinedStr", "TemplateStr",
      "StringLiteral", "BytesLiteral", "NumberLiteral", "BooleanLiteral", "NoneLiteral", "EllipsisLiteral",
      "Attribute", "Subscript", "Starred", "Name", "List", "Tuple", "Slice",
  };
  return kNames[static_cast<size_t>(kind)];
}

std::string_view bool_operator_name(BoolOperator op) { return op == BoolOperator::kAnd ? "And" : "Or"; }

std::string_view binary_operator_name(BinaryOperator op) {
  static constexpr std::array<std::string_view, 13> kNames{
      "Add", "Sub", "Mult", "MatMult", "Div", "Mod", "Pow", "LShift", "RShift", "BitOr", "BitXor", "BitAnd", "FloorDiv"};
  return kNames[static_cast<size_t>(op)];
}

std::string_view binary_operator_text(BinaryOperator op) {
  // kFloorDiv comes last in the enum, not beside kDiv, so "//" sits at index 12.
  static constexpr std::array<std::string_view, 13> kTexts{"+", "-", "*", "@", "/", "%", "**", "<<", ">>", "|", "^", "&", "//"};
  return kTexts[static_cast<size_t>(op)];
}

std::string_view unary_operator_name(UnaryOperator op) {
  static constexpr std::array<std::string_view, 4> kNames{"Invert", "Not", "UAdd", "USub"};
  return kNames[static_cast<size_t>(op)];
}

std::string_view unary_operator_text(UnaryOperator op) {
  // "not" carries no trailing space; whoever prints it before an operand must separate the two.
  static constexpr std::array<std::string_view, 4> kTexts{"~", "not", "+", "-"};
  return kTexts[static_cast<size_t>(op)];
}

std::string_view compare_operator_name(CompareOperator op) {
  static constexpr std::array<std::string_view, 10> kNames{"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};
  return kNames[static_cast<size_t>(op)];
}

std::string_view compare_operator_text(CompareOperator op) {
  static constexpr std::array<std::string_view, 10> kTexts{"==", "!=", "<", "<=", ">", ">=", "is", "is not", "in", "not in"};
  return kTexts[static_cast<size_t>(op)];
}

}  // namespace yelmo::python_syntax
