// The `template_parser` submodule: parsing, compiling, browser-script analysis and the tree classes.
// Module assembly adds the four name constants after these items.
#include <vector>

#include "bindings/module/surface.h"
#include "bindings/runtime/placeholder.h"
#include "bindings/template_parser/browser_script_surface.h"
#include "bindings/template_parser/tree_classes.h"

namespace yelmo::bindings {
namespace {

YELMO_PLACEHOLDER_FUNCTION(parse_template,
    "parse_template(input, lang=None, user_rules=None, *, options=None)\n--\n\n"
    "Parse a Yelmo template string into a Template AST.");
YELMO_PLACEHOLDER_FUNCTION(compile_template,
    "compile_template(template, lang=None)\n--\n\nCompile a parsed Template AST into host-language source code.");
}  // namespace

std::span<const SurfaceItem> template_parser_surface() {
  static const std::vector<SurfaceItem> items = [] {
    std::vector<SurfaceItem> out = {
        SurfaceItem::of(parse_template_def),
        SurfaceItem::of(compile_template_def),
        SurfaceItem::of(analyze_browser_source_def),
        SurfaceItem::of(analyze_component_scope_writes_def),
        SurfaceItem::of(analyze_component_source_def),
        SurfaceItem::of(analyze_component_members_def),
    };
    for (const SurfaceItem& item : template_tree_classes()) out.push_back(item);
    return out;
  }();
  return items;
}

}  // namespace yelmo::bindings
