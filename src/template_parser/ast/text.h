// Text: a run of plain template text, one of the four kinds of template element.
#pragma once

#include "template_parser/ast/token.h"

namespace yelmo::template_parser {

struct Text {
  Token token;

  bool operator==(const Text&) const = default;
};

}  // namespace yelmo::template_parser
