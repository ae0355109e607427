// The `i18n` submodule: locale helpers, the catalog classes and I18nCompileError.
#include "bindings/i18n/catalog_compiler.h"
#include "bindings/i18n/compiled_catalog.h"
#include "bindings/i18n/text_catalog.h"
#include "bindings/module/exceptions.h"
#include "bindings/module/surface.h"
#include "bindings/runtime/binder.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "i18n/locale/canonical_locale.h"
#include "i18n/locale/writing_direction.h"
#include "support/icu_reserve.h"

namespace yelmo::bindings {
namespace {

constexpr const char* kCanonicalizeLocaleDoc =
    "canonicalize_locale(value)\n--\n\nParse a strict Unicode BCP 47 locale identifier and apply CLDR aliases.";
constexpr const char* kLocaleDirectionDoc =
    "locale_direction(value)\n--\n\nReturn the writing direction derived from a canonical locale's likely script.";

// One parameter table serves both functions; they differ only in the display name handed to
// bind_locale_value.
constexpr Param kValueParam[] = {{"value"}};

// Binds the one argument `value` (a str) and parses it as a canonical locale; a refusal of the
// text is a ValueError with the parser's message.
PyResult<i18n::locale::CanonicalLocale> bind_locale_value(const char* display, PyObject* const* args, Py_ssize_t nargs,
                                                          PyObject* kwnames) {
  Bound<1> bound;
  if (auto r = bind_fastcall({display, kValueParam}, args, nargs, kwnames, bound.data()); !r.ok()) {
    return fail(std::move(r).error());
  }
  auto text = convert_argument("value", bound[0], extract_text_view);
  if (!text.ok()) return fail(std::move(text).error());
  // It comes before the parse, the first step that needs that library; a call with bad arguments
  // has already returned by now.
  support::hold_icu_reserve();  // both answers come from the locale-data library
  auto canonical = i18n::locale::parse_canonical_locale(text.value());
  // Only a text the parser refuses becomes a ValueError here. Binding and conversion failures
  // above keep the error they came with.
  if (!canonical.ok()) return fail(PyExc_ValueError, std::move(canonical).error());
  return std::move(canonical).value();
}

// The answer is the tag of the parsed locale, not the input text, so an aliased spelling comes
// back replaced: with the CLDR aliases, "iw" becomes "he".
PyObject* canonicalize_locale(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    auto canonical = bind_locale_value("canonicalize_locale()", args, nargs, kwnames);
    if (!canonical.ok()) return fail(std::move(canonical).error());
    return new_str(canonical.value().tag);
  });
}

// The direction is computed from the canonical locale, so an alias and its replacement give the
// same answer.
PyObject* locale_direction(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    auto canonical = bind_locale_value("locale_direction()", args, nargs, kwnames);
    if (!canonical.ok()) return fail(std::move(canonical).error());
    const auto direction = i18n::locale::locale_direction(canonical.value());
    // A valid locale without a known direction is not an error: the caller gets None and must be
    // ready for it.
    if (!direction.has_value()) return PyRef::none();
    return new_str(i18n::locale::text_of(*direction));
  });
}

// These definitions need static storage and cannot be const: SurfaceItem::of takes a mutable
// reference and keeps its address, and the Python function object made from it goes on pointing
// there.
PyMethodDef canonicalize_locale_def = fastcall_def("canonicalize_locale", &canonicalize_locale, kCanonicalizeLocaleDoc);
PyMethodDef locale_direction_def = fastcall_def("locale_direction", &locale_direction, kLocaleDirectionDoc);

}  // namespace

// The span views a static array that is built on the first call, so it stays valid for the whole
// process. Its order is the order in which assembly appends the names to the submodule's __all__.
// The exception passes its short name explicitly, while a class is added under the name its cell
// reports.
std::span<const SurfaceItem> i18n_surface() {
  static const SurfaceItem items[] = {
      SurfaceItem::of(canonicalize_locale_def),
      SurfaceItem::of(locale_direction_def),
      SurfaceItem::of(text_catalog_type()),
      SurfaceItem::of(catalog_compiler_type()),
      SurfaceItem::of(compiled_catalog_type()),
      SurfaceItem::of(i18n_compile_error_type(), "I18nCompileError"),
  };
  return items;
}

}  // namespace yelmo::bindings
