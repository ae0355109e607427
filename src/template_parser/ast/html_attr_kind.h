// HtmlAttrKind: how an attribute is to be processed. The numbering is fixed: Python's int() of a
// kind gives it.
#pragma once

#include <cstdint>

namespace yelmo::template_parser {

enum class HtmlAttrKind : uint8_t {
  Static = 0,      // literal text, or a boolean attribute without a value
  Expression = 1,  // a host-language expression
  Template = 2,    // template text with expressions inside; always has an inner value
  Meta = 3,        // a `#y-` meta attribute, handled by its tag and never compiled as an attribute
};

inline constexpr HtmlAttrKind kHtmlAttrKinds[] = {HtmlAttrKind::Static, HtmlAttrKind::Expression,
                                                  HtmlAttrKind::Template, HtmlAttrKind::Meta};

// The member's name: "Static", "Expression", "Template" or "Meta".
inline const char* html_attr_kind_name(HtmlAttrKind kind) {
  switch (kind) {
    case HtmlAttrKind::Static: return "Static";
    case HtmlAttrKind::Expression: return "Expression";
    case HtmlAttrKind::Template: return "Template";
    case HtmlAttrKind::Meta: return "Meta";
  }
  return "Static";
}

}  // namespace yelmo::template_parser
