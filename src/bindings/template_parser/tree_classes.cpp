// Placeholders of the template tree classes: each carries its name, text signature and the first
// line of its docstring, and refuses construction with NotImplementedError until the tree classes
// are built.
#include "bindings/template_parser/tree_classes.h"

#include "bindings/runtime/placeholder.h"

namespace yelmo::bindings {
namespace {

struct PlaceholderClass {
  const char* name;
  const char* doc;
  bool constructible;
  bool subclassable;
};

constexpr PlaceholderClass kClasses[] = {
    {"ParseDiagnostic", "Machine-readable details for one template parse failure.", false, false},
    {"Token", "Token(content, start_index, end_index, line_col)\n--\n\nRepresents a section in the template string.",
     true, false},
    {"Comment", "Comment(token, value)\n--\n\nRepresents a template comment like `{# ... #}` or `<!-- ... -->`", true,
     false},
    {"HtmlAttrKind", "The kind of HTML attribute, determining how it should be processed", false, false},
    {"FillDataField",
     "FillDataField(source, target)\n--\n\nOne source-to-target field in a `<y-fill data=\"{ ... }\">` binding.",
     true, false},
    {"FillDataPattern",
     "FillDataPattern(token, whole, fields, rest)\n--\n\nParsed binding form for a `<y-fill>` `data` attribute.", true,
     false},
    {"HtmlAttr",
     "HtmlAttr(token, key, value, inner_value, quote_char, kind, comments, used_variables, "
     "fill_data_pattern=None, foreign_parts=...)\n--\n\nRepresents an HTML attribute",
     true, false},
    {"HtmlStartTag",
     "HtmlStartTag(token, name, attrs, is_self_closing, comments, foreign_parts=...)\n--\n\n"
     "Represents an HTML tag (start tag, or self-closing tag)",
     true, false},
    {"HtmlEndTag", "HtmlEndTag(token, name, comments)\n--\n\nRepresents an HTML end tag", true, false},
    {"Expr", "Expr(token, value, used_variables, comments)\n--\n\nRepresents a template expression `{{ ... }}`", true,
     false},
    {"Text", "Text(token)\n--\n\nRepresents plain text in a template", true, false},
    {"ForeignSourcePart",
     "ForeignSourcePart(token, provider, ordinal=0, may_control_body=False)\n--\n\n"
     "Original source owned by an installed external template provider",
     true, false},
    {"Node", "Represents a node in the template tree (AST version)", false, true},
    {"TemplateElement", "Represents a single element in a template", false, true},
    {"StaticNamedSlot",
     "StaticNamedSlot(token, required)\n--\n\nRepresents a slot WITH KNOWN NAME, defined by a `<y-slot>` tag", true,
     false},
    {"Template", "Template(elements, comments, used_variables, slots)\n--\n\nRepresents a complete parsed template",
     true, false},
    {"TagRules",
     "TagRules(allowed_attrs=None, required_attrs=..., allowed_slots=None, required_slots=..., "
     "slot_data_fields=...)\n--\n\nAttribute validation rules for special tags",
     true, false},
    {"ForeignSpan",
     "ForeignSpan(start_byte, end_byte, provider, ordinal=0, may_control_body=False)\n--\n\n"
     "One half-open UTF-8 byte range whose syntax belongs to an external\ntemplate provider.",
     true, false},
    {"ParseOptions",
     "ParseOptions(foreign_spans=..., source_offset=0, root_source=None)\n--\n\n"
     "Optional parser inputs. The default is exactly the pre-interop parser.",
     true, false},
};
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

template <size_t I>
ClassSpec describe() {
  const PlaceholderClass& c = kClasses[I];
  ClassSpec spec{.name = c.name, .doc = c.doc, .subclassable = c.subclassable};
  if (c.constructible) spec.slots = {{Py_tp_new, reinterpret_cast<void*>(&placeholder_new)}};
  return spec;
}

template <size_t... I>
std::array<TypeCell, kClassCount>& cells(std::index_sequence<I...>) {
  static std::array<TypeCell, kClassCount> all = {TypeCell(&describe<I>)...};
  return all;
}

}  // namespace

std::span<const SurfaceItem> template_tree_classes() {
  static const auto items = [] {
    std::array<SurfaceItem, kClassCount> out{};
    auto& all = cells(std::make_index_sequence<kClassCount>{});
    for (size_t i = 0; i < kClassCount; ++i) out[i] = SurfaceItem::of(all[i]);
    return out;
  }();
  return items;
}

}  // namespace yelmo::bindings
