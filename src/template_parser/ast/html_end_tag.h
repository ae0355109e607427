// HtmlEndTag: the closing tag of a node with a body.
#pragma once

#include <vector>

#include "template_parser/ast/comment.h"
#include "template_parser/ast/token.h"

namespace yelmo::template_parser {

struct HtmlEndTag {
  Token token;                    // from "</" to ">"
  Token name;                     // the name as written
  std::vector<Comment> comments;  // comments after the name, in source order

  bool operator==(const HtmlEndTag&) const = default;
};

}  // namespace yelmo::template_parser
