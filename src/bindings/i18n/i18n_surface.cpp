// The `i18n` submodule: locale helpers, the catalog classes and I18nCompileError.
#include "bindings/module/exceptions.h"
#include "bindings/module/surface.h"
#include "bindings/runtime/placeholder.h"

namespace yelmo::bindings {
namespace {

YELMO_PLACEHOLDER_FUNCTION(canonicalize_locale,
    "canonicalize_locale(value)\n--\n\nParse a strict Unicode BCP 47 locale identifier and apply CLDR aliases.");
YELMO_PLACEHOLDER_FUNCTION(locale_direction,
    "locale_direction(value)\n--\n\nReturn the writing direction derived from a canonical locale's likely script.");

ClassSpec describe_text_catalog() {
  ClassSpec spec{.name = "TextCatalog"};
  spec.doc = "TextCatalog(locale, source, origin)\n--\n\nA checked expression-free source unit kept for compatibility.";
  spec.slots = {{Py_tp_new, reinterpret_cast<void*>(&placeholder_new)}};
  return spec;
}

ClassSpec describe_catalog_compiler() {
  ClassSpec spec{.name = "CatalogCompiler"};
  spec.doc = "CatalogCompiler()\n--\n\nStateful parser cache for one complete project catalog graph.";
  spec.slots = {{Py_tp_new, reinterpret_cast<void*>(&placeholder_new)}};
  return spec;
}

ClassSpec describe_compiled_catalog() {
  return ClassSpec{.name = "CompiledCatalog", .doc = "Immutable checked project catalog and runtime."};
}

TypeCell text_catalog_cell(describe_text_catalog);
TypeCell catalog_compiler_cell(describe_catalog_compiler);
TypeCell compiled_catalog_cell(describe_compiled_catalog);

}  // namespace

std::span<const SurfaceItem> i18n_surface() {
  static const SurfaceItem items[] = {
      SurfaceItem::of(canonicalize_locale_def),
      SurfaceItem::of(locale_direction_def),
      SurfaceItem::of(text_catalog_cell),
      SurfaceItem::of(catalog_compiler_cell),
      SurfaceItem::of(compiled_catalog_cell),
      SurfaceItem::of(i18n_compile_error_type(), "I18nCompileError"),
  };
  return items;
}

}  // namespace yelmo::bindings
