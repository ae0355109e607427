// HtmlAttr: one attribute of a start tag, as written, with its kind, comments, used variables,
// the `<y-fill>` data binding when it is one, and the foreign regions inside its value.
#pragma once

#include <optional>
#include <vector>

#include "template_parser/ast/comment.h"
#include "template_parser/ast/fill_data_pattern.h"
#include "template_parser/ast/foreign_source_part.h"
#include "template_parser/ast/html_attr_kind.h"
#include "template_parser/ast/indirect.h"
#include "template_parser/ast/token.h"

namespace yelmo::template_parser {

struct HtmlAttr {
  Token token;                                       // name and value as written
  Token key;                                         // the name
  std::optional<Token> value;                        // with its quotes; absent for a boolean attribute
  std::optional<Token> inner_value;                  // without its quotes
  std::optional<char32_t> quote_char;                // '"' or '\''; absent when unquoted or no value
  HtmlAttrKind kind = HtmlAttrKind::Static;
  std::vector<Comment> comments;
  std::vector<Token> used_variables;
  // Only on the `data` attribute of `<y-fill>`; boxed, since it is large and the other attributes
  // leave it empty.
  OptionalIndirect<FillDataPattern> fill_data_pattern;
  std::vector<ForeignSourcePart> foreign_parts;      // regions wholly inside the value

  bool operator==(const HtmlAttr&) const = default;
};

}  // namespace yelmo::template_parser
