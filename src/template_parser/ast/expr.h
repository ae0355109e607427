// Expr: a template expression `{{ ... }}` with the outside variables it reads and the comments
// written inside it, as the host-language back-end reported them.
#pragma once

#include <vector>

#include "template_parser/ast/comment.h"
#include "template_parser/ast/token.h"

namespace yelmo::template_parser {

struct Expr {
  Token token;                        // the whole construct, from "{{" to "}}"
  Token value;                        // the expression text between the delimiters
  std::vector<Token> used_variables;  // outside variables read, in text order
  std::vector<Comment> comments;      // comments written in the expression, in text order

  bool operator==(const Expr&) const = default;
};

}  // namespace yelmo::template_parser
