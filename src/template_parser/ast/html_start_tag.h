// HtmlStartTag: the opening (or self-closing) tag of an element, component or directive.
#pragma once

#include <vector>

#include "template_parser/ast/comment.h"
#include "template_parser/ast/foreign_source_part.h"
#include "template_parser/ast/html_attr.h"
#include "template_parser/ast/token.h"

namespace yelmo::template_parser {

struct HtmlStartTag {
  Token token;                                   // from "<" to ">", a self-closing "/" included
  Token name;
  std::vector<HtmlAttr> attrs;                   // in source order
  bool is_self_closing = false;                  // written with "/" just before ">"
  std::vector<Comment> comments;                 // template comments between the tag's items
  std::vector<ForeignSourcePart> foreign_parts;  // foreign regions between the attributes

  bool operator==(const HtmlStartTag&) const = default;
};

}  // namespace yelmo::template_parser
