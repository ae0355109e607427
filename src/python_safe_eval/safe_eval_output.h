// What one sandbox rewrite hands back besides the rewritten tree: the free variables the expression
// reads, the names it assigns with the walrus operator, and its comments, each with byte offsets,
// line and column in the author's own text (not the wrapped text the parser saw).
#pragma once

#include <cstdint>
#include <string>

namespace yelmo::python_safe_eval {

// A name with its place. start/end: half-open UTF-8 byte offsets into the author's source; line
// from 1; column from 1 in characters.
struct SafeEvalName {
  std::string text;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t line = 0;
  uint32_t column = 0;
};

// A "#" comment: text runs from the "#" to the end of its line (line break excluded); body is the
// text without the "#" (body_start = start + 1). Units as for SafeEvalName.
struct SafeEvalComment {
  std::string text;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t line = 0;
  uint32_t column = 0;
  std::string body;
  uint32_t body_start = 0;
  uint32_t body_end = 0;
  uint32_t body_line = 0;
  uint32_t body_column = 0;
};

}  // namespace yelmo::python_safe_eval
