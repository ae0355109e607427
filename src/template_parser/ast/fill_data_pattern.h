// FillDataPattern and FillDataField: the parsed binding of a `<y-fill>` tag's `data` attribute,
// either one name for the whole slot-data record or a one-level destructuring with an optional
// rest item. The records place no constraint across fields; the parser keeps the forms apart.
#pragma once

#include <optional>
#include <vector>

#include "template_parser/ast/token.h"

namespace yelmo::template_parser {

struct FillDataField {
  Token source;  // the slot-data key read
  Token target;  // the template variable introduced (a copy of `source` without "as")

  bool operator==(const FillDataField&) const = default;
};

struct FillDataPattern {
  Token token;                        // the whole binding, without the attribute's quotes
  std::optional<Token> whole;         // `data="name"`: the variable that gets the whole record
  std::vector<FillDataField> fields;  // a destructuring's selected fields, in written order
  std::optional<Token> rest;          // the name after "**", when present

  bool operator==(const FillDataPattern&) const = default;
};

}  // namespace yelmo::template_parser
