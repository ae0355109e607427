// Token: one lexical unit of a Python source text with its kind and half-open byte range. The token
// stream keeps everything the tokenizer sees, comments and line-structure tokens included, since the
// formatter reads comment positions and their neighbours from it.
#pragma once

#include <cstdint>
#include <string_view>

namespace yelmo::python_syntax {

enum class TokenKind : uint8_t {
  // Trivia and line structure.
  kComment,
  kNewline,            // end of a logical line
  kNonLogicalNewline,  // a line break inside brackets, or a blank or comment-only line
  kIndent,
  kDedent,
  kEndOfFile,
  // Atoms.
  kName,
  kInt,
  kFloat,
  kComplex,
  kString,
  kFStringStart,
  kFStringMiddle,
  kFStringEnd,
  kTStringStart,
  kTStringMiddle,
  kTStringEnd,
  // Keywords that may appear in an expression.
  kFalse,
  kNone,
  kTrue,
  kAnd,
  kAsync,
  kAwait,
  kElse,
  kFor,
  kFrom,
  kIf,
  kIn,
  kIs,
  kLambda,
  kNot,
  kOr,
  kYield,
  kKeyword,  // any other hard keyword (def, class, return ...), never valid in an expression
  // Operators and delimiters.
  kLpar,
  kRpar,
  kLsqb,
  kRsqb,
  kLbrace,
  kRbrace,
  kColon,
  kComma,
  kSemi,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kVbar,
  kAmper,
  kLess,
  kGreater,
  kEqual,
  kDot,
  kPercent,
  kEqEqual,
  kNotEqual,
  kLessEqual,
  kGreaterEqual,
  kTilde,
  kCircumflex,
  kLeftShift,
  kRightShift,
  kDoubleStar,
  kPlusEqual,
  kMinEqual,
  kStarEqual,
  kSlashEqual,
  kPercentEqual,
  kAmperEqual,
  kVbarEqual,
  kCircumflexEqual,
  kLeftShiftEqual,
  kRightShiftEqual,
  kDoubleStarEqual,
  kDoubleSlash,
  kDoubleSlashEqual,
  kAt,
  kAtEqual,
  kRarrow,
  kEllipsis,
  kColonEqual,
  kExclamation,
};

struct Token {
  TokenKind kind;
  uint32_t start;
  uint32_t end;
};

// The fixed name of a token kind ("Name", "Int", "Lpar", "Comment" ...), used in diagnostics and in
// the formatter's comment signatures.
std::string_view token_kind_name(TokenKind kind);

// True for comments, line-structure tokens and the end of the file: the tokens the grammar skips.
inline bool is_trivia(TokenKind kind) { return kind <= TokenKind::kEndOfFile; }

}  // namespace yelmo::python_syntax
