// The JavaScript parser: recursive descent over the lexer's tokens into an arena-owned tree, with
// the early errors that the grammar's static semantics require (strict-mode rules, assignment
// targets, labels, duplicate parameters and exports, class element rules, private names). Binding
// redeclarations are the scope analysis' part (scope.h). A failed parse gives its first error and
// no tree; nesting deeper than kMaxNesting (or a tree taller than kMaxTreeHeight) is such a failure,
// and so is a thread stack that runs short first, so no input can exhaust the stack here or in a
// later walk. Left-leaning chains ('a + b + c', 'a.b()', see ast.h) are read by loops and do not
// add to the height: their length costs no stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "javascript/ast.h"
#include "support/result.h"

namespace yelmo::javascript {

// Recursion bound of the parser (nested statements, expressions and patterns).
constexpr uint32_t kMaxNesting = 1000;
// Height bound of the tree, which bounds every recursive walk over it.
constexpr uint32_t kMaxTreeHeight = 4000;

enum class Goal : uint8_t { Script, Module };

struct SyntaxError {
  std::string message;
  uint32_t position = 0;
};

// Parses `source` (UTF-8) as a whole program of `goal`. The tree lives in `arena`.
support::Result<Node*, SyntaxError> parse_program(std::string_view source, Goal goal, Arena& arena);

}  // namespace yelmo::javascript
