// The `template_formatter` submodule: formatting of authored template text.
#include "bindings/module/exceptions.h"
#include "bindings/module/surface.h"
#include "bindings/runtime/placeholder.h"

namespace yelmo::bindings {
namespace {

PyObject* python_expression_provider_placeholder(PyObject*, PyObject*) {
  return raise_not_built("python_expression_provider");
}

YELMO_PLACEHOLDER_FUNCTION(format_template,
    "format_template(source, *, options=None)\n--\n\n"
    "Format authored Yelmo template text without app discovery or global state.\n\n"
    "Raises `TemplateFormatError` with a stable `code`, optional UTF-8 byte\n"
    "`range`, and optional parser `diagnostic` when the formatter refuses the\n"
    "input.");
PyMethodDef python_expression_provider_def = noargs_def(
    "python_expression_provider", &python_expression_provider_placeholder,
    "python_expression_provider()\n--\n\nReturn the pinned identity of the built-in Python expression formatter.");
YELMO_PLACEHOLDER_FUNCTION(prepare_embedded_format,
    "prepare_embedded_format(source)\n--\n\n"
    "Prepare structural Yelmo output and discover safe embedded provider regions.");
YELMO_PLACEHOLDER_FUNCTION(finish_embedded_format,
    "finish_embedded_format(plan, results)\n--\n\nValidate provider replies and atomically compose the prepared plan.");

ClassSpec describe_embedded_format_plan() {
  return ClassSpec{.name = "_EmbeddedFormatPlan",
                   .doc = "Opaque source-bound handle used to finish an embedded-formatting pass."};
}

TypeCell embedded_format_plan_cell(describe_embedded_format_plan);

}  // namespace

std::span<const SurfaceItem> template_formatter_surface() {
  static const SurfaceItem items[] = {
      SurfaceItem::of(format_template_def),
      SurfaceItem::of(python_expression_provider_def),
      SurfaceItem::of(prepare_embedded_format_def),
      SurfaceItem::of(finish_embedded_format_def),
      SurfaceItem::of(embedded_format_plan_cell),
      SurfaceItem::of(template_format_error_type(), "TemplateFormatError"),
  };
  return items;
}

}  // namespace yelmo::bindings
