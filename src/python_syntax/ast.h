// The typed syntax tree of one Python expression. Every node is a record in the Arena of its parse
// and carries its half-open byte range in the parsed text. The node kinds follow the interpreter's
// own expression grammar one to one; string literals keep their parts (implicit concatenation) so
// that a generator can print them as written. Children are plain pointers that a rewrite may
// replace in place; created nodes may carry any range (the code generator ignores ranges).
#pragma once

#include <cstdint>
#include <string_view>

#include "python_syntax/arena.h"

namespace yelmo::python_syntax {

enum class ExprKind : uint8_t {
  kBoolOp,
  kNamedExpr,
  kBinOp,
  kUnaryOp,
  kLambda,
  kIfExp,
  kDict,
  kSet,
  kListComp,
  kSetComp,
  kDictComp,
  kGeneratorExp,
  kAwait,
  kYield,
  kYieldFrom,
  kCompare,
  kCall,
  kFString,
  kTString,
  kStringLiteral,
  kBytesLiteral,
  kNumberLiteral,
  kBooleanLiteral,
  kNoneLiteral,
  kEllipsisLiteral,
  kAttribute,
  kSubscript,
  kStarred,
  kName,
  kList,
  kTuple,
  kSlice,
};

// The interpreter's class name of the kind ("BinOp", "Name" ...).
std::string_view expr_kind_name(ExprKind kind);

enum class ExprContext : uint8_t { kLoad, kStore, kDel };
enum class BoolOperator : uint8_t { kAnd, kOr };
enum class BinaryOperator : uint8_t {
  kAdd, kSub, kMult, kMatMult, kDiv, kMod, kPow, kLShift, kRShift, kBitOr, kBitXor, kBitAnd, kFloorDiv,
};
enum class UnaryOperator : uint8_t { kInvert, kNot, kUAdd, kUSub };
enum class CompareOperator : uint8_t { kEq, kNotEq, kLt, kLtE, kGt, kGtE, kIs, kIsNot, kIn, kNotIn };

std::string_view bool_operator_name(BoolOperator op);      // "And"
std::string_view binary_operator_name(BinaryOperator op);  // "Add"
std::string_view unary_operator_name(UnaryOperator op);    // "USub"
std::string_view compare_operator_name(CompareOperator op);
std::string_view binary_operator_text(BinaryOperator op);   // "+"
std::string_view unary_operator_text(UnaryOperator op);     // "-", "not"
std::string_view compare_operator_text(CompareOperator op); // "not in"

struct Expr {
  ExprKind kind;
  uint32_t start;
  uint32_t end;

  // Checked downcast: the caller must have tested `kind`; a mismatch is a broken invariant.
  template <typename T>
  T& as() { return *static_cast<T*>(this); }
  template <typename T>
  const T& as() const { return *static_cast<const T*>(this); }
  template <typename T>
  bool is() const { return kind == T::kKind; }
};

struct BoolOpExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kBoolOp;
  BoolOperator op;
  Span<Expr*> values;  // two or more
};

struct NamedExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kNamedExpr;
  Expr* target;  // a Name in store context
  Expr* value;
};

struct BinOpExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kBinOp;
  Expr* left;
  BinaryOperator op;
  Expr* right;
};

struct UnaryOpExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kUnaryOp;
  UnaryOperator op;
  Expr* operand;
};

struct Parameter {
  std::string_view name;
  uint32_t start;  // range of the name
  uint32_t end;
  Expr* default_value;  // null when the parameter has no default
};

struct Parameters {
  Span<Parameter> posonly;  // before "/"
  Span<Parameter> args;
  Parameter* vararg;        // "*name", null when absent
  Span<Parameter> kwonly;
  Parameter* kwarg;         // "**name", null when absent
};

struct LambdaExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kLambda;
  Parameters* parameters;  // never null; empty lists for "lambda: ..."
  Expr* body;
};

struct IfExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kIfExp;
  Expr* test;
  Expr* body;
  Expr* orelse;
};

struct DictItem {
  Expr* key;  // null for a "**mapping" unpacking
  Expr* value;
};

struct DictExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kDict;
  Span<DictItem> items;
};

struct SetExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kSet;
  Span<Expr*> elts;
};

struct Comprehension {
  Expr* target;  // store context
  Expr* iter;
  Span<Expr*> ifs;
  bool is_async;
  uint32_t start;  // from "async"/"for" to the end of the last condition
  uint32_t end;
};

struct ComprehensionExpr : Expr {  // list, set and generator comprehensions
  Expr* elt;
  Span<Comprehension> generators;
};
struct ListCompExpr : ComprehensionExpr { static constexpr ExprKind kKind = ExprKind::kListComp; };
struct SetCompExpr : ComprehensionExpr { static constexpr ExprKind kKind = ExprKind::kSetComp; };
struct GeneratorExpr : ComprehensionExpr {
  static constexpr ExprKind kKind = ExprKind::kGeneratorExp;
  bool parenthesized;  // false for the bare form, the only argument of a call
};

struct DictCompExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kDictComp;
  Expr* key;  // null is reserved for an unpacking comprehension the grammar does not have yet
  Expr* value;
  Span<Comprehension> generators;
};

struct AwaitExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kAwait;
  Expr* value;
};

struct YieldExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kYield;
  Expr* value;  // null for a bare "yield"
};

struct YieldFromExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kYieldFrom;
  Expr* value;
};

struct CompareExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kCompare;
  Expr* left;
  Span<CompareOperator> ops;
  Span<Expr*> comparators;  // as many as ops
};

struct Keyword {
  std::string_view arg;  // empty for "**mapping"
  Expr* value;
  uint32_t start;  // from the name (or "**") to the end of the value
  uint32_t end;
};

// A call keeps positional arguments (starred ones as Starred nodes) and keywords apart, as the
// interpreter's tree does; `for_each_argument` in ast_walk.h restores the written order.
struct CallExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kCall;
  Expr* func;
  Span<Expr*> args;
  Span<Keyword> keywords;
};

// How a literal part was written: its prefix letters and its quotes.
struct StringFlags {
  bool raw = false;
  bool unicode = false;  // "u" prefix
  bool bytes = false;
  bool triple = false;
  char quote = '\'';
};

struct StringPart {
  std::string_view value;  // decoded text; lone surrogates are kept as three-byte sequences
  StringFlags flags;
  uint32_t start;
  uint32_t end;
};

// A str literal: one or more parts, or a created literal (no parts) that prints in repr() style.
struct StringLiteralExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kStringLiteral;
  std::string_view value;  // the parts' values concatenated
  Span<StringPart> parts;
};

struct BytesLiteralExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kBytesLiteral;
  std::string_view value;  // raw bytes
  Span<StringPart> parts;
};

enum class NumberKind : uint8_t { kInt, kFloat, kComplex };

// A number keeps the text it was written as (underscores, base prefix and all); numeric values are
// derived on demand (literals.h), which keeps arbitrary-size integers exact.
struct NumberLiteralExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kNumberLiteral;
  NumberKind number_kind;
  std::string_view text;
};

struct BooleanLiteralExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kBooleanLiteral;
  bool value;
};
struct NoneLiteralExpr : Expr { static constexpr ExprKind kKind = ExprKind::kNoneLiteral; };
struct EllipsisLiteralExpr : Expr { static constexpr ExprKind kKind = ExprKind::kEllipsisLiteral; };

struct FormatSpec;

// One element of an f-string or t-string: literal text (with doubled braces already reduced) or a
// replacement field.
struct InterpolatedElement {
  bool is_literal;
  std::string_view literal;  // literal elements: decoded text
  Expr* expression;          // replacement fields
  std::string_view debug_text;  // "{x = }" self-documenting marker: the text from after "{" through "="
  char conversion;              // 0, 's', 'r' or 'a'
  FormatSpec* format_spec;      // null when there is none
  uint32_t start;  // literal text, or the field from "{" to "}"
  uint32_t end;
};

struct FormatSpec {
  Span<InterpolatedElement> elements;
  uint32_t start;  // after ":" up to the closing "}"
  uint32_t end;
};

// A part of an f-string or t-string: a plain str literal (f-strings only) or an interpolated literal.
struct InterpolatedPart {
  bool is_literal;            // a plain string part
  std::string_view value;     // plain parts: decoded text
  Span<InterpolatedElement> elements;  // interpolated parts
  StringFlags flags;
  uint32_t start;
  uint32_t end;
};

struct FStringExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kFString;
  Span<InterpolatedPart> parts;
};

struct TStringExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kTString;
  Span<InterpolatedPart> parts;
};

struct AttributeExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kAttribute;
  Expr* value;
  std::string_view attr;
  ExprContext ctx;
};

struct SubscriptExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kSubscript;
  Expr* value;
  Expr* slice;
  ExprContext ctx;
};

struct StarredExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kStarred;
  Expr* value;
  ExprContext ctx;
};

struct NameExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kName;
  std::string_view id;  // NFKC-normalised as the interpreter does
  ExprContext ctx;
};

struct ListExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kList;
  Span<Expr*> elts;
  ExprContext ctx;
};

struct TupleExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kTuple;
  Span<Expr*> elts;
  ExprContext ctx;
  bool parenthesized;
};

struct SliceExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kSlice;
  Expr* lower;  // each null when absent
  Expr* upper;
  Expr* step;
};

}  // namespace yelmo::python_syntax
