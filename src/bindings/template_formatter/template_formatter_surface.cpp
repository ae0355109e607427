// The `template_formatter` submodule: formatting of authored template text. The functions convert
// their arguments, run the plain C++ formatter and turn its FormatError into TemplateFormatError.
#include <optional>
#include <string>

#include "bindings/module/exceptions.h"
#include "bindings/module/surface.h"
#include "bindings/runtime/binder.h"
#include "bindings/runtime/call_routines.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "bindings/runtime/placeholder.h"
#include "bindings/template_parser/tree_objects.h"
#include "template_formatter/python.h"
#include "template_formatter/template_formatter.h"

namespace yelmo::bindings {
namespace {

namespace tf = template_formatter;
namespace tp = template_parser;

constexpr const char* kFormatTemplateDoc =
    "format_template(source, *, options=None)\n--\n\n"
    "Format authored Yelmo template text without app discovery or global state.\n\n"
    "Raises `TemplateFormatError` with a stable `code`, optional UTF-8 byte\n"
    "`range`, and optional parser `diagnostic` when the formatter refuses the\n"
    "input.";

constexpr Param kFormatTemplateParams[] = {
    {"source"},
    {"options", false, true},
};

PyResult<tp::ParseOptions> extract_format_options(PyObject* value) {
  if (value == nullptr || value == Py_None) return tp::ParseOptions{};
  return extract_clone<tp::ParseOptions>(value);
}

PyResult<PyRef> new_int(uint32_t value) {
  PyObject* object = PyLong_FromUnsignedLong(value);
  if (object == nullptr) return fail(PyError::fetch());
  return PyRef::steal(object);
}

// The TemplateFormatError of `error`, its four attributes set in order; a failure to set one is
// raised instead and the remaining attributes are skipped.
PyError formatter_raise_template_format_error(const tf::FormatError& error) {
  PyRef exception = PyError::make(template_format_error_type().get(), error.message).normalized();
  PyObject* object = exception.get();
  if (PyObject_SetAttrString(object, "code", new_str(tf::format_error_code(error.kind)).get()) != 0) {
    return PyError::fetch();
  }
  if (auto r = py_setattr_string(object, "message", error.message); !r.ok()) return std::move(r).error();
  if (error.range) {
    auto start = new_int(error.range->first);
    if (!start.ok()) return std::move(start).error();
    auto end = new_int(error.range->second);
    if (!end.ok()) return std::move(end).error();
    PyObject* pair = PyTuple_Pack(2, start->get(), end->get());
    if (pair == nullptr) return PyError::fetch();
    PyRef owned = PyRef::steal(pair);
    if (PyObject_SetAttrString(object, "range", owned.get()) != 0) return PyError::fetch();
  } else if (auto r = py_setattr_none(object, "range"); !r.ok()) {
    return std::move(r).error();
  }
  if (error.diagnostic) {
    auto diagnostic = into_py_object(tp::ParseDiagnostic(*error.diagnostic));
    if (!diagnostic.ok()) return std::move(diagnostic).error();
    if (auto r = py_set_diagnostic_attribute(object, std::move(diagnostic).value()); !r.ok()) {
      return std::move(r).error();
    }
  } else if (auto r = py_setattr_none(object, "diagnostic"); !r.ok()) {
    return std::move(r).error();
  }
  return PyError::from_raised(std::move(exception));
}

PyObject* format_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<2> bound;
    if (auto r = bind_fastcall({"format_template()", kFormatTemplateParams}, args, nargs, kwnames, bound.data());
        !r.ok()) {
      return fail(std::move(r).error());
    }
    auto source = convert_argument("source", bound[0], extract_text);
    if (!source.ok()) return fail(std::move(source).error());
    auto options = convert_argument("options", bound[1], extract_format_options);
    if (!options.ok()) return fail(std::move(options).error());
    auto formatted = tf::formatter_format_and_verify(source.value(), options.value());
    if (!formatted.ok()) return fail(formatter_raise_template_format_error(formatted.error()));
    return new_str(formatted.value());
  });
}

PyObject* python_expression_provider(PyObject*, PyObject*) {
  return trap_object([&]() -> PyResult<PyRef> { return new_str(tf::kPythonExpressionProvider); });
}

PyMethodDef format_template_def = fastcall_def("format_template", &format_template, kFormatTemplateDoc);
PyMethodDef python_expression_provider_def = noargs_def(
    "python_expression_provider", &python_expression_provider,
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
