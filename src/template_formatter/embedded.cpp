// Verbatim bodies and embedded regions: the bodies of pre, textarea, script, style and y-raw are
// never changed and are recorded for verification; script and style bodies are also recorded as
// regions an outside formatter may be offered.
#include <array>

#include "template_formatter/source.h"
#include "template_formatter/walk_internal.h"

namespace yelmo::template_formatter {
namespace {

// The whole trimmed and lower-cased type value is compared with these entries, so they must stay
// lower-case. A value with parameters, such as "text/javascript; charset=utf-8", matches none of
// them.
constexpr std::array<std::string_view, 17> kJavaScriptTypes = {
    "module", "application/ecmascript", "application/javascript", "application/x-ecmascript",
    "application/x-javascript", "text/ecmascript", "text/javascript", "text/javascript1.0", "text/javascript1.1",
    "text/javascript1.2", "text/javascript1.3", "text/javascript1.4", "text/javascript1.5", "text/jscript",
    "text/livescript", "text/x-ecmascript", "text/x-javascript"};

// (element, language) of a script or style tag, or nothing for any other tag.
std::optional<std::pair<uint8_t, uint8_t>> embedded_language(const tp::HtmlStartTag& tag) {
  std::string name = ascii_lower(tag.name.content);
  // Element 0 is script and 1 is style; language 0 is JavaScript, 1 is CSS and 2 is another
  // language or one that cannot be told from the tag.
  uint8_t element, language;
  if (name == "script") {
    element = 0;
    language = 0;
  } else if (name == "style") {
    element = 1;
    language = 1;
  } else {
    return std::nullopt;
  }
  const tp::HtmlAttr* type = nullptr;
  size_t count = 0;
  for (const tp::HtmlAttr& attr : tag.attrs) {
    if (ascii_lower(attr.key.content) == "type") {
      type = &attr;
      ++count;
    }
  }
  if (count == 0) return std::pair{element, language};
  // With a repeated or non-static type the language cannot be told, so it becomes 2 instead of the
  // element's default.
  if (count > 1 || type->kind != tp::HtmlAttrKind::Static) return std::pair{element, uint8_t{2}};
  if (!type->inner_value) return std::pair{element, language};
  std::string_view value = type->inner_value->content;
  while (!value.empty() && is_html_space(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_html_space(value.back())) value.remove_suffix(1);
  // A blank type counts like a missing one: a style tag with type " " gives (1, 1). For script, "
  // Module " is trimmed and lowered to "module" and gives (0, 0), while "application/json" gives
  // (0, 2).
  if (value.empty()) return std::pair{element, language};
  std::string lowered = ascii_lower(value);
  if (element == 0) {
    for (std::string_view known : kJavaScriptTypes) {
      if (lowered == known) return std::pair{element, uint8_t{0}};
    }
    return std::pair{element, uint8_t{2}};
  }
  return std::pair{element, lowered == "text/css" ? uint8_t{1} : uint8_t{2}};
}

}  // namespace

FormatResult<Unit> formatter_capture_special_body(const tp::Node::WithBody& node, const WalkContext& context,
                                                  uint32_t column, StructuralEditPlan& plan) {
  // Token indexes are shifted by base_offset to index document_text. The range runs from just
  // after the start tag to the first byte of the end tag.
  uint32_t start = context.base_offset + node.start_tag.token.end_index;
  uint32_t end = context.base_offset + node.end_tag.token.start_index;
  if (auto language = embedded_language(node.start_tag)) {
    bool has_expression = false;
    for (const tp::TemplateElement& element : node.body.elements) {
      has_expression = has_expression || std::holds_alternative<tp::Expr>(element.value);
    }
    // The region takes language before element, the reverse of the pair's order. Language 2 is
    // recorded as well, and prepare_embedded_plan turns it into a notice.
    plan.embedded_regions.push_back(
        EmbeddedRegion{start, end, column, language->second, language->first, static_cast<uint8_t>(has_expression)});
  }
  if (formatter_tag_layout_class(node.start_tag.name.content) == 3) {
    // This must come before substr, which throws when start is past the end and silently shortens
    // the body when only end is.
    if (!is_valid_range(context.document_text, start, end) || end > context.document_text.size()) {
      return format_fail(formatter_span_error("verbatim body is not valid UTF-8 source", start, end));
    }
    plan.verbatim_bodies.emplace_back(context.document_text.substr(start, end - start));
  }
  return Unit{};
}

}  // namespace yelmo::template_formatter
