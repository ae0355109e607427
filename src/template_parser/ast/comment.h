// Comment: a comment found in the template (`{# ... #}`, `<!-- ... -->`, or a `#` comment of a
// host-language expression), kept so that tools such as the formatter can put it back.
#pragma once

#include "template_parser/ast/token.h"

namespace yelmo::template_parser {

struct Comment {
  Token token;  // the whole comment, delimiters included
  Token value;  // the text between the delimiters, with its own position

  bool operator==(const Comment&) const = default;
};

}  // namespace yelmo::template_parser
