// Message resolution methods of CompiledCatalog, in table order: format, resolve_json, _resolve
// and resolve_rich_json. Each checks the receiver and takes its shared borrow, binds and converts
// its text arguments (`attribute` may also be None), runs the resolution core over the catalog's
// runtime state and presents the result; a catalog failure is raised as I18nCompileError.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/i18n/compiled_catalog.h"
#include "bindings/i18n/i18n_compile_error.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "i18n/runtime/message_resolution.h"
#include "i18n/runtime/rich_resolution.h"

namespace yelmo::bindings {
namespace {

// An omitted args_json becomes an empty JSON object, so the core still receives parseable JSON
// with no arguments in it rather than empty text.
constexpr std::string_view kDefaultArgsJson = "{}";

// The arguments of one resolution call, viewing the caller's strings.
struct ResolveCall {
  // The views point into the str arguments of the current call, so a ResolveCall must not be kept
  // after that call returns.
  std::string_view locale;
  std::string_view message_id;
  std::string_view args_json = kDefaultArgsJson;
  std::string_view slot_names_json;
  // Empty when the argument was omitted or None. An empty str is different: it arrives here as a
  // present attribute name of length zero.
  std::optional<std::string_view> attribute;
};

// Two outcomes are kept apart: the outer result carries a conversion failure, the inner optional
// carries absence. A null slot (not passed) and None both give the empty optional without an
// error.
PyResult<std::optional<std::string_view>> optional_text(const char* name, PyObject* value) {
  if (value == nullptr || value == Py_None) return std::optional<std::string_view>();
  auto text = convert_argument(name, value, extract_text_view);
  if (!text.ok()) return fail(std::move(text).error());
  return std::optional<std::string_view>(text.value());
}

// Binds and converts the plain methods' (locale, message_id, args_json="{}", attribute=None).
PyResult<ResolveCall> bind_plain(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  // An optional parameter that was not passed is a null slot, which is why bound[2] is tested
  // below and bound[3] goes through optional_text. The two required slots are converted untested,
  // relying on bind_fastcall to refuse a call that lacks them.
  Bound<4> bound{};
  if (auto r = bind_fastcall(signature, args, nargs, kwnames, bound.data()); !r.ok()) return fail(std::move(r).error());
  ResolveCall call;
  auto locale = convert_argument("locale", bound[0], extract_text_view);
  if (!locale.ok()) return fail(std::move(locale).error());
  call.locale = locale.value();
  auto message_id = convert_argument("message_id", bound[1], extract_text_view);
  if (!message_id.ok()) return fail(std::move(message_id).error());
  call.message_id = message_id.value();
  // Only null selects the default. An explicit None for args_json goes to the text conversion,
  // unlike None for attribute.
  if (bound[2] != nullptr) {
    auto args_json = convert_argument("args_json", bound[2], extract_text_view);
    if (!args_json.ok()) return fail(std::move(args_json).error());
    call.args_json = args_json.value();
  }
  auto attribute = optional_text("attribute", bound[3]);
  if (!attribute.ok()) return fail(std::move(attribute).error());
  call.attribute = attribute.value();
  return call;
}

// Runs a plain resolution method: receiver, arguments, resolve_message, then `present`.
template <typename Present>
PyObject* run_plain(PyObject* self, const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, Present&& present) noexcept {
  // The function is noexcept, so an exception that got past this point would end the process; the
  // whole body therefore runs inside trap_object.
  return trap_object([&] {
    // Binding, resolving and presenting all happen inside this callback, so the catalog reference
    // stays valid until the Python result is built. A bad receiver is reported before any bad
    // argument.
    return with_compiled_catalog(self, [&](const CompiledCatalogObject& catalog) -> PyResult<PyRef> {
      auto call = bind_plain(signature, args, nargs, kwnames);
      if (!call.ok()) return fail(std::move(call).error());
      auto resolved = i18n::runtime::resolve_message(catalog.runtime.resolution_source(), call->locale,
                                                     call->message_id, call->args_json, call->attribute);
      // Binding errors above keep their own Python type; only a failure of the core is converted
      // here. `present` therefore sees successful resolutions only.
      if (!resolved.ok()) return fail(make_i18n_compile_error(std::move(resolved).error()));
      return present(resolved.value());
    });
  });
}

// Shared by the three plain methods. bind_plain reads its slots by position in this table (0
// locale, 1 message_id, 2 args_json, 3 attribute), so a reordering here must be made there too.
// The false flag marks a parameter that may be left out.
constexpr Param kPlainParams[] = {{"locale"}, {"message_id"}, {"args_json", false}, {"attribute", false}};
const Signature kFormat{"CompiledCatalog.format()", kPlainParams};
const Signature kResolveJson{"CompiledCatalog.resolve_json()", kPlainParams};
const Signature kResolve{"CompiledCatalog._resolve()", kPlainParams};

// Returns the text alone; a caller that must know which locale answered needs resolve_json or
// _resolve.
PyObject* format(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return run_plain(self, kFormat, args, nargs, kwnames, [](const i18n::runtime::Resolution& resolution) {
    return PyResult<PyRef>(new_str(resolution.text));
  });
}

PyObject* resolve_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return run_plain(self, kResolveJson, args, nargs, kwnames, [](const i18n::runtime::Resolution& resolution) {
    return PyResult<PyRef>(new_str(i18n::runtime::write_resolution_json(resolution)));
  });
}

// (text, selected locale, used_fallback).
PyObject* resolve(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return run_plain(self, kResolve, args, nargs, kwnames, [](const i18n::runtime::Resolution& resolution) {
    PyRef text = new_str(resolution.text);
    PyRef selected = new_str(resolution.selected_locale);
    PyRef fallback = to_py_bool(resolution.used_fallback);
    // PyTuple_Pack takes its own references, so the three PyRefs can release theirs on return. A
    // result looks like ("Hello", "en", True).
    PyObject* tuple = PyTuple_Pack(3, text.get(), selected.get(), fallback.get());
    // The lambda has no declared return type, so both returns must spell out PyResult<PyRef>;
    // differing types would break the deduction.
    if (tuple == nullptr) return PyResult<PyRef>(fail_fetch());
    return PyResult<PyRef>(PyRef::steal(tuple));
  });
}

// Unlike in the plain methods, args_json is required here and has no default. Positions 0 to 3 are
// required texts and position 4 is the optional attribute.
constexpr Param kRichParams[] = {
    {"locale"}, {"message_id"}, {"args_json"}, {"slot_names_json"}, {"attribute", false}};
const Signature kResolveRich{"CompiledCatalog.resolve_rich_json()", kRichParams};

PyObject* resolve_rich_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return trap_object([&] {
    return with_compiled_catalog(self, [&](const CompiledCatalogObject& catalog) -> PyResult<PyRef> {
      Bound<5> bound{};
      if (auto r = bind_fastcall(kResolveRich, args, nargs, kwnames, bound.data()); !r.ok()) {
        return fail(std::move(r).error());
      }
      // Filled in kRichParams order: locale, message_id, args_json, slot_names_json. The loop
      // stops before position 4 because attribute may be None, which the plain text conversion is
      // not asked to handle.
      std::string_view texts[4];
      for (size_t i = 0; i < 4; ++i) {
        auto text = convert_argument(kRichParams[i].name, bound[i], extract_text_view);
        if (!text.ok()) return fail(std::move(text).error());
        texts[i] = text.value();
      }
      auto attribute = optional_text("attribute", bound[4]);
      if (!attribute.ok()) return fail(std::move(attribute).error());
      // The qualified name matters: the enclosing function is also called resolve_rich_json, and
      // this must reach the core's function.
      auto json = i18n::runtime::resolve_rich_json(catalog.runtime.resolution_source(), texts[0], texts[1],
                                                   texts[2], texts[3], attribute.value());
      if (!json.ok()) return fail(make_i18n_compile_error(std::move(json).error()));
      return new_str(json.value());
    });
  });
}

}  // namespace

// CPython reads the part of each doc string before the "--" line as the signature shown to users.
// It does not set any default: those come from the parameter tables and ResolveCall, so a changed
// default has to be edited in both places.
std::vector<PyMethodDef> compiled_catalog_resolve_methods() {
  return {
      fastcall_def("format", &format, "format($self, locale, message_id, args_json=\"{}\", attribute=None)\n--\n\n"),
      fastcall_def("resolve_json", &resolve_json,
                   "resolve_json($self, locale, message_id, args_json=\"{}\", attribute=None)\n--\n\n"),
      fastcall_def("_resolve", &resolve,
                   "_resolve($self, locale, message_id, args_json=\"{}\", attribute=None)\n--\n\n"),
      fastcall_def("resolve_rich_json", &resolve_rich_json,
                   "resolve_rich_json($self, locale, message_id, args_json, slot_names_json, attribute=None)\n--\n\n"),
  };
}

}  // namespace yelmo::bindings
