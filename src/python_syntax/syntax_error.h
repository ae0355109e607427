// SyntaxError: the one failure of the Python tokenizer, parser and front-end checks: a kind, a
// message in the interpreter's style, and the half-open byte range of the offending text.
#pragma once

#include <cstdint>
#include <string>

namespace yelmo::python_syntax {

enum class SyntaxErrorKind : uint8_t {
  kLexical,  // the tokenizer refused the text (bad literal, unterminated string, stray character)
  kSyntax,   // the grammar refused the token sequence
  kNesting,  // the expression nests deeper than the parser's bound
  kOther,    // a free message from a later check (a repeated keyword argument ...)
};

struct SyntaxError {
  SyntaxErrorKind kind = SyntaxErrorKind::kSyntax;
  std::string message;
  uint32_t start = 0;
  uint32_t end = 0;

  // "{message} at byte range {start}..{end}"; callers parse this form back, so it is fixed.
  std::string display() const {
    return message + " at byte range " + std::to_string(start) + ".." + std::to_string(end);
  }
};

}  // namespace yelmo::python_syntax
